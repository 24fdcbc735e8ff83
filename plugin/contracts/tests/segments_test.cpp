// The segments of a contract's total interest: the list, and new, changed and deleted segments
// sent to the server at once through the entry dialog.
#include <string>
#include <vector>

#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxZqzyhgFdzlxSet.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/shell/kxPubUtils.h"
#include "toolkit/platform.h"

namespace kx::plugin::testing {
namespace {

// Plays the segment list and its entry dialog against queued server answers, dialog scripts and
// message boxes, started by ShowSegments, AddSegmentDialog or EditSegmentDialog. A segment is
// identified within its contract by its start and end date together: item, edit and delete
// requests carry both, and the dialog hands them back as the new row's key. Editing therefore
// leaves the dates alone and changes the total interest. After a successful change the list is
// queried again and moves to the row concerned.
constexpr char kNewCaption[] = "股票质押式回购分段总利息_新建";
constexpr char kEditCaption[] = "股票质押式回购分段总利息_编辑";

// A period with its total interest. Both dates belong to the period, so a segment may start and
// end on the same day.
struct Segment {
  DateTime from, to;
  double total;
};

// Builds the rows of a list answer and, given a single segment, of an item answer too. The rows
// keep the order given, and each belongs to contract 42.
RecordSet Segments(const std::vector<Segment>& segments) {
  RecordSet rows;
  rows.AddField({"d_sdate", FieldType::Date});
  rows.AddField({"d_edate", FieldType::Date});
  rows.AddField({"en_zlx", FieldType::Decimal, 18, 2});
  rows.AddField({"l_bh", FieldType::Integer});
  for (const Segment& s : segments)
    rows.AddRow({Variant(s.from), Variant(s.to), Variant(s.total), Variant(42)});
  return rows;
}

const std::vector<Segment> kTwoSegments = {{Day(2024, 1, 1), Day(2024, 1, 31), 1234.5},
                                           {Day(2024, 2, 1), Day(2024, 2, 29), 0.1}};

class SegmentsTest : public SideTableTest {
 protected:
  void ServerLists(const std::vector<Segment>& segments) {
    server().Expect("VIVIVOD_FdzlxList").Document("<Param l_bh=\"42\"/>").Rows(Segments(segments));
  }
  // The entry dialog's script: dates and total interest typed by the user, then OK.
  static std::function<void(tk::TForm&)> Enter(DateTime from, DateTime to, const char* total) {
    // The dates and the pointer to the text are copied, because the script is played after Enter
    // has returned; the text itself has to live until then.
    return [=](tk::TForm& form) {
      auto& entry = As<TFdzlxSet>(form);
      entry.dtpksrq->SetDateByUser(from);
      entry.dtpjsrq->SetDateByUser(to);
      entry.edtZlx->TypeText(total);
      entry.BBtnOK->Click();
    };
  }
};

TEST_F(SegmentsTest, ListShowsTheServersSegments) {
  ServerLists(kTwoSegments);
  platform->ExpectModal("TFdzlxFrm", [](tk::TForm& form) {
    auto& list = As<TFdzlxFrm>(form);
    EXPECT_EQ(list.Caption(), "回购利息设置");
    EXPECT_FALSE(list.PanelHead->Visible());
    EXPECT_FALSE(list.PanelFoot->Visible());
    EXPECT_EQ(list.adsData->RecordCount(), 2);
    EXPECT_EQ(CellText(*list.FramList, 1, "d_sdate"), "2024-01-01");
    // The grid adds a thousands separator and fills up to two decimals, so 1234.5 reads 1,234.50
    // and 0.1 reads 0.10.
    EXPECT_EQ(CellText(*list.FramList, 1, "en_zlx"), "1,234.50");
    EXPECT_EQ(CellText(*list.FramList, 2, "en_zlx"), "0.10");
    ExpectColumns(*list.FramList, {{"d_sdate", "开始日期", 0, true},
                                   {"d_edate", "结束日期", 0, true},
                                   {"en_zlx", "总利息", 0, true},
                                   {"l_bh", "l_bh", 0, false}});
    EXPECT_EQ(ToolBarCaptions(form),
              (std::vector<std::string>{"新建", "编辑", "删除", "刷新", "关闭"}));
    EXPECT_TRUE(list.tbAdd->Enabled());
    list.tbClose->Click();
  });
  // Closing the list without a change returns false, even when changes were allowed.
  EXPECT_FALSE(ShowSegments(7, 42, true));
}

// Equal dates are the lower limit for the end date; one day earlier is refused in
// RefusedInputSendsNothing. The list begins empty, so adding has to work without a current row.
TEST_F(SegmentsTest, NewSegmentWithEqualDatesIsSentAndListed) {
  ServerLists({});
  server()
      .Expect("VIVIVOD_FdzlxAdd")
      .Document("<Param l_bh=\"42\" sdate=\"2024-01-10\" edate=\"2024-01-10\" en_zlx=\"1234.5\"/>");
  ServerLists({{Day(2024, 1, 10), Day(2024, 1, 10), 1234.5}});
  platform
      ->ExpectModal("TFdzlxFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TFdzlxFrm>(form);
                      EXPECT_TRUE(list.tbAdd->Click());
                      EXPECT_EQ(list.adsData->RecordCount(), 1);
                      list.tbClose->Click();
                    })
      .ExpectModal("TFdzlxSet", [](tk::TForm& form) {
        auto& entry = As<TFdzlxSet>(form);
        EXPECT_EQ(entry.Caption(), kNewCaption);
        EXPECT_EQ(entry.LabelTitle->Caption(), kNewCaption);
        EXPECT_EQ(entry.LabelDesc->Caption(), "分段总利息信息");
        EXPECT_TRUE(entry.dtpksrq->Focused());
        EXPECT_FALSE(entry.dtpjsrq->ReadOnly());
        EXPECT_EQ(entry.dtpksrq->Date(), DefaultBusinessDate());
        EXPECT_EQ(entry.dtpjsrq->Date(), DefaultBusinessDate());
        // The amount keeps two decimals, 0.125 giving 0.12, and is held at 9,999,999,999.99 when
        // more is typed.
        ExpectTypedAmounts(*entry.edtZlx, *entry.dtpksrq,
                           {{"1234567.5", 1234567.5, "1,234,567.50"},
                            {"0.125", 0.12, "0.12"},
                            {"99999999999", 9999999999.99, "9,999,999,999.99"}});
        Enter(Day(2024, 1, 10), Day(2024, 1, 10), "1234.5")(form);
        // OK sends the request while the dialog is still open, so mrOk here already means that the
        // server accepted it.
        EXPECT_EQ(entry.ModalResult(), tk::mrOk);
      });
  ShowSegments(7, 42, true);
}

// The request carries the amount without padding or separators: 1234.50 goes out as 1234.5, 1000
// has no point, and 9999999999.99 keeps all twelve digits without an exponent.
TEST_F(SegmentsTest, AmountsAreSentInTheirShortestForm) {
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {{"1234.5", "1234.5"},
               {"0.1", "0.1"},
               {"1234.50", "1234.5"},
               {"1000", "1000"},
               {"9999999999.99", "9999999999.99"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    server().Expect("VIVIVOD_FdzlxAdd").Attr("en_zlx", c.sent);
    platform->ExpectModal("TFdzlxSet", Enter(Day(2024, 1, 1), Day(2024, 1, 2), c.typed));
    Variant key;
    EXPECT_TRUE(AddSegmentDialog(42, key));
    // The key is a pair of date texts, start before end, written as in the request. The list uses
    // it to find the new row after the reload.
    EXPECT_EQ(key, Variant::Array({Variant("2024-01-01"), Variant("2024-01-02")}));
    platform->Verify();
  }
}

// Both checks belong to the dialog and run before a request is made. The end may not lie before
// the start, so 9 January after 10 January is refused, and a total of 0 counts as not entered.
TEST_F(SegmentsTest, RefusedInputSendsNothing) {
  const struct {
    const char* what;
    DateTime from, to;
    const char* total;
    const char* message;
    bool totalFocused;
  } cases[] = {
      {"end one day before start", Day(2024, 1, 10), Day(2024, 1, 9), "100",
       "结束日期不能小于开始日期", false},
      {"no total interest", Day(2024, 1, 10), Day(2024, 1, 11), "0", "请输入回购分段总利息", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform
        ->ExpectModal("TFdzlxSet",
                      [&](tk::TForm& form) {
                        auto& entry = As<TFdzlxSet>(form);
                        // Gives both cases the same starting point, so the focus check after the
                        // refusal does not depend on where the dialog put the focus when it
                        // opened.
                        entry.dtpksrq->SetFocus();
                        Enter(c.from, c.to, c.total)(form);
                        EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                        EXPECT_EQ(entry.edtZlx->Focused(), c.totalFocused);
                        entry.BBtnCancel->Click();
                      })
        .ExpectMessage(c.message, "提示", 0x30);
    Variant key;
    EXPECT_FALSE(AddSegmentDialog(42, key));
    // A cancelled dialog leaves the caller's key untouched, so there is no row to look for.
    EXPECT_TRUE(key.IsNull());
    platform->Verify();
  }
  EXPECT_TRUE(server().Documents("VIVIVOD_FdzlxAdd").empty());
}

// Presses OK three times on the same input. The first refusal has a text and shows a box, the
// second has none and shows nothing, and the third request is accepted, so the call returns true
// despite the earlier failures.
TEST_F(SegmentsTest, AFailedSaveKeepsTheDialogOpen) {
  server().Expect("VIVIVOD_FdzlxAdd").Fail(-1, "分段期间与已有的分段重叠");
  server().Expect("VIVIVOD_FdzlxAdd").Fail(-1, "");
  server().Expect("VIVIVOD_FdzlxAdd");
  platform
      ->ExpectModal("TFdzlxSet",
                    [](tk::TForm& form) {
                      auto& entry = As<TFdzlxSet>(form);
                      Enter(Day(2024, 1, 1), Day(2024, 1, 31), "10")(form);
                      EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                      EXPECT_EQ(entry.edtZlx->Value(), 10);
                      entry.BBtnOK->Click();  // fails without a text: no box
                      EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                      entry.BBtnOK->Click();
                    })
      .ExpectMessage("分段期间与已有的分段重叠", kNewCaption, 0x30);
  Variant key;
  EXPECT_TRUE(AddSegmentDialog(42, key));
}

// The dates of the clicked row go into the item query, whose answer fills the dialog. The edit
// request then repeats the same two dates with the new total, 88.8 in place of 0.1.
TEST_F(SegmentsTest, EditingChangesOnlyTheTotalInterest) {
  ServerLists(kTwoSegments);
  server()
      .Expect("VIVIVOD_FdzlxItem")
      .Document("<Param l_bh=\"42\" sdate=\"2024-02-01\" edate=\"2024-02-29\"/>")
      .Rows(Segments({kTwoSegments[1]}));
  server()
      .Expect("VIVIVOD_FdzlxEdit")
      .Document("<Param l_bh=\"42\" sdate=\"2024-02-01\" edate=\"2024-02-29\" en_zlx=\"88.8\"/>");
  ServerLists(kTwoSegments);
  platform
      ->ExpectModal("TFdzlxFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TFdzlxFrm>(form);
                      list.FramList->DBGridEh1->ClickCell(2, 0);
                      EXPECT_TRUE(list.tbEdit->Click());
                      list.tbClose->Click();
                    })
      .ExpectModal("TFdzlxSet", [](tk::TForm& form) {
        auto& entry = As<TFdzlxSet>(form);
        EXPECT_EQ(entry.Caption(), kEditCaption);
        EXPECT_EQ(entry.dtpksrq->Date(), Day(2024, 2, 1));
        EXPECT_EQ(entry.dtpjsrq->Date(), Day(2024, 2, 29));
        EXPECT_EQ(entry.edtZlx->Value(), 0.1);
        // Enter on the start date passes over the read-only end date.
        EXPECT_TRUE(entry.dtpksrq->Focused());
        entry.dtpksrq->TypeText("\r");
        EXPECT_TRUE(entry.edtZlx->Focused());
        // Both dates have to refuse the user: a changed date in the edit request would point to
        // another segment.
        for (auto* picker : {entry.dtpksrq, entry.dtpjsrq}) {
          EXPECT_TRUE(picker->ReadOnly());
          EXPECT_EQ(picker->Color(), kReadOnlyColor);
          EXPECT_FALSE(picker->SetDateByUser(Day(2024, 3, 1)));
        }
        entry.edtZlx->TypeText("88.8");
        entry.BBtnOK->Click();
      });
  ShowSegments(7, 42, true);
}

// With no item to load, the dialog still opens, with a total of 0 and both dates locked as in any
// edit. No message box is queued for the failed query, although it has a text.
TEST_F(SegmentsTest, EditingASegmentTheServerLacksShowsTheDefaults) {
  server().Expect("VIVIVOD_FdzlxItem").Fail(-1, "分段总利息不存在或已被删除");
  platform->ExpectModal("TFdzlxSet", [](tk::TForm& form) {
    auto& entry = As<TFdzlxSet>(form);
    EXPECT_EQ(entry.edtZlx->Value(), 0);
    EXPECT_TRUE(entry.dtpksrq->ReadOnly());
    EXPECT_TRUE(entry.dtpjsrq->ReadOnly());
    entry.BBtnCancel->Click();
  });
  EXPECT_FALSE(EditSegmentDialog(42, "2024-02-01", "2024-02-29"));
}

// The first click is cancelled, the second is refused by the server, the third succeeds and
// reloads the list. No row is clicked beforehand, so the requests concern the first one, January.
// A refused deletion shows a box even when its text is empty, unlike a refused save.
TEST_F(SegmentsTest, DeletingAsksAndSendsTheCurrentRow) {
  ServerLists(kTwoSegments);
  server().Expect("VIVIVOD_FdzlxDel").Fail(-1, "");
  server()
      .Expect("VIVIVOD_FdzlxDel")
      .Document("<Param l_bh=\"42\" sdate=\"2024-01-01\" edate=\"2024-01-31\"/>");
  ServerLists({kTwoSegments[1]});
  platform
      ->ExpectModal("TFdzlxFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TFdzlxFrm>(form);
                      list.tbDel->Click();  // answered Cancel: nothing sent
                      list.tbDel->Click();  // fails
                      EXPECT_EQ(list.adsData->RecordCount(), 2);
                      list.tbDel->Click();
                      EXPECT_EQ(list.adsData->RecordCount(), 1);
                      list.tbClose->Click();
                    })
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDCANCEL)
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDOK)
      .ExpectMessage("", "回购分段总利息删除条目", 0x30)
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDOK);
  ShowSegments(7, 42, true);
}

// After a change the list goes by the segment's key, not by the old row number. The test edits,
// adds, sorts and deletes in turn, and the server's answers are queued in that same order.
TEST_F(SegmentsTest, TheCurrentRowFollowsTheUsersSegment) {
  const Segment jan{Day(2024, 1, 1), Day(2024, 1, 31), 10};
  const Segment feb{Day(2024, 2, 1), Day(2024, 2, 19), 20};
  const Segment late{Day(2024, 2, 20), Day(2024, 2, 29), 30};
  const Segment mar{Day(2024, 3, 1), Day(2024, 3, 31), 40};
  ServerLists({jan, feb, mar});
  server().Expect("VIVIVOD_FdzlxItem").Rows(Segments({feb}));
  server().Expect("VIVIVOD_FdzlxEdit");
  ServerLists({jan, feb, mar});
  server().Expect("VIVIVOD_FdzlxAdd").Attr("sdate", "2024-02-20");
  ServerLists({jan, feb, late, mar});
  server().Expect("VIVIVOD_FdzlxDel").Attr("sdate", "2024-02-01");
  ServerLists({jan, late, mar});
  platform
      ->ExpectModal("TFdzlxFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TFdzlxFrm>(form);
                      tk::TDBGridEh& grid = *list.FramList->DBGridEh1;
                      grid.ClickCell(2, 0);
                      list.tbEdit->Click();
                      EXPECT_EQ(list.adsData->RecNo(), 2);  // still February
                      // Moves away first, so that row 3 after the addition can only come from the
                      // new segment's key: 20 February lies between the February and March rows.
                      grid.ClickCell(1, 0);
                      list.tbAdd->Click();
                      EXPECT_EQ(list.adsData->RecNo(), 3);  // the new segment
                      EXPECT_EQ(CellText(*list.FramList, 3, "d_sdate"), "2024-02-20");
                      grid.ClickCell(1, 0);
                      // The order becomes March, 20 February, 1 February, January. The current row
                      // moves along with January, from 1 to 4.
                      grid.ClickTitle(0);
                      grid.ClickTitle(0);  // descending: January goes last
                      EXPECT_EQ(list.adsData->RecNo(), 4);
                      grid.ClickCell(3, 0);  // 1 February
                      // The reload brings the rows in ascending order, but the list keeps its
                      // descending sort: March, 20 February, January. The deleted key cannot be
                      // found, so the row number 3 is kept and now means January.
                      list.tbDel->Click();
                      // Gone: the row that took its place, 1 January in this order.
                      EXPECT_EQ(list.adsData->RecNo(), 3);
                      EXPECT_EQ(CellText(*list.FramList, 3, "d_sdate"), "2024-01-01");
                      list.tbClose->Click();
                    })
      .ExpectModal("TFdzlxSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TFdzlxSet>(form);
                     // The server's next list still gives 20 for this segment; what counts here is
                     // the position, not the amount.
                     entry.edtZlx->TypeText("21");
                     entry.BBtnOK->Click();
                   })
      .ExpectModal("TFdzlxSet", Enter(Day(2024, 2, 20), Day(2024, 2, 29), "30"))
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDOK);
  ShowSegments(7, 42, true);
}

TEST_F(SegmentsTest, ReadOnlyListOffersNoChanges) {
  ServerLists(kTwoSegments);
  // Answers the refresh button, which stays usable when changes are not allowed.
  ServerLists(kTwoSegments);
  platform->ExpectModal("TFdzlxFrm", ExpectOnlyRefreshAndClose);
  EXPECT_FALSE(ShowSegments(7, 42, false));
}

// The rows of the last good query stay when a reload fails, unlike in the rate list. The first
// failure has a text and shows it; the second has none and passes without a box, with both rows
// still there.
TEST_F(SegmentsTest, AFailedReloadKeepsTheRows) {
  ServerLists(kTwoSegments);
  server().Expect("VIVIVOD_FdzlxList").Fail(-1, "服务器忙");
  server().Expect("VIVIVOD_FdzlxList").Fail(-1, "");
  platform
      ->ExpectModal("TFdzlxFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TFdzlxFrm>(form);
                      list.tbRefresh->Click();
                      list.tbRefresh->Click();  // without a text: no box
                      EXPECT_EQ(list.adsData->RecordCount(), 2);
                      list.tbClose->Click();
                    })
      .ExpectMessage("服务器忙", "获取回购分段总利息列表", 0x30);
  ShowSegments(7, 42, true);
}

}  // namespace
}  // namespace kx::plugin::testing
