// The repo rates of a contract: the list, new, changed and deleted rates sent to the server at
// once, the answer for a date that already has a rate, and the interest-parameter dialog.
#include <string>
#include <vector>

#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"
#include "plugin/contracts/kxhgyw_zqzyhgll.h"
#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/shell/kxPubUtils.h"
#include "toolkit/platform.h"

namespace kx::plugin::testing {
namespace {

// Runs the repo rate dialogs against a scripted server and a scripted platform. A test first
// queues the requests it expects with their answers, and the modal forms and message boxes with
// the scripts to play in them, then calls ShowRateList, AddRateDialog or AskInterestParameters,
// which plays them. The list is queried when it opens and again after a successful change, so
// those tests queue two list answers. A script that opens another dialog waits until that dialog's
// own script has finished.
constexpr char kNewCaption[] = "债券质押式回购利率_新建";
constexpr char kEditCaption[] = "债券质押式回购利率_编辑";

// One row of the server's list as a test writes it. The rate is in percent, 3.5 meaning 3.5%, and
// days is the number of interest days in a year.
struct Rate {
  DateTime day;
  double rate;
  int days;
};

// Builds a list answer with one row per rate, in the order given. The text key is derived from the
// day, so 1 January 2024 gives 20240101, and every row carries contract 42 and account set 7, the
// values the tests pass to ShowRateList.
RecordSet RateList(const std::vector<Rate>& rates) {
  RecordSet rows;
  rows.AddField({"VC_DATE", FieldType::Text});
  rows.AddField({"D_DATE", FieldType::Date});
  rows.AddField({"EN_LL", FieldType::Decimal, 18, 6});
  rows.AddField({"L_JXNTS", FieldType::Integer});
  rows.AddField({"L_BH", FieldType::Integer});
  rows.AddField({"L_ZTBH", FieldType::Integer});
  for (const Rate& r : rates)
    rows.AddRow({Variant(RateKeyText(r.day)), Variant(r.day), Variant(r.rate), Variant(r.days),
                 Variant(42), Variant(7)});
  return rows;
}

const std::vector<Rate> kTwoRates = {{Day(2024, 1, 1), 3.5, 365},
                                     {Day(2024, 2, 1), 2.1234567, 360}};

class RatesTest : public SideTableTest {
 protected:
  // Queues one list answer for contract 42. Call it once for each query a test causes; successive
  // calls answer successive queries, which is how a list changes after a save.
  void ServerLists(const std::vector<Rate>& rates) {
    server().Expect("GetZqzyhg_hgllList").Document("<Param l_bh=\"42\"/>").Rows(RateList(rates));
  }
  // The entry dialog's script: rate and days per year typed by the user (the date too, when
  // given), then OK.
  static std::function<void(tk::TForm&)> Enter(const char* rate, const char* days,
                                               DateTime day = DateTime()) {
    // Captures by value because the script runs after Enter has returned. For the two texts only
    // the pointers are copied, so the texts have to outlive the script, as literals do.
    return [=](tk::TForm& form) {
      auto& entry = As<TRateEntryForm>(form);
      // The interest-parameter dialog is played through here too but is no TZqzyhgLLSet, so the
      // cast yields null and the date is skipped. A zero day leaves the date the dialog opened
      // with.
      if (auto* withDate = dynamic_cast<TZqzyhgLLSet*>(&form); withDate && day.value != 0)
        withDate->dtpksrq->SetDateByUser(day);
      entry.edtLL->TypeText(rate);
      entry.edtNjxts->TypeText(days);
      entry.BBtnOK->Click();
    };
  }
};

TEST_F(RatesTest, ListShowsTheServersRates) {
  ServerLists(kTwoRates);
  platform->ExpectModal("TZqzyhgLLFrm", [](tk::TForm& form) {
    auto& list = As<TZqzyhgLLFrm>(form);
    EXPECT_EQ(list.Caption(), "回购利率设置");
    EXPECT_EQ(list.adsData->RecordCount(), 2);
    EXPECT_EQ(CellText(*list.FramList, 1, "D_DATE"), "2024-01-01");
    EXPECT_EQ(CellText(*list.FramList, 1, "EN_LL"), "3.50");
    EXPECT_EQ(CellText(*list.FramList, 2, "EN_LL"), "2.123457");
    EXPECT_EQ(CellText(*list.FramList, 2, "l_jxnts"), "360");
    ExpectColumns(*list.FramList, {{"VC_DATE", "调整日期", 0, false},
                                   {"D_DATE", "调整日期", 120, true},
                                   {"EN_LL", "利率(%)", 93, true},
                                   {"l_jxnts", "年计息天数", 100, true}});
    EXPECT_EQ(ToolBarCaptions(form),
              (std::vector<std::string>{"新建", "编辑", "删除", "刷新", "关闭"}));
    EXPECT_FALSE(list.PanelHead->Visible());
    EXPECT_FALSE(list.PanelFoot->Visible());
    EXPECT_FALSE(list.FramList->acFind->Visible());
    // The first row is current when the list opens, and its key is the date as text without
    // dashes, not the D_DATE value.
    EXPECT_EQ(list.FramList->CurrentKey(), Variant("20240101"));
    list.tbClose->Click();
  });
  EXPECT_FALSE(ShowRateList("7", 42, true));
}

TEST_F(RatesTest, NewRateIsSentAndBecomesTheCurrentRow) {
  ServerLists(kTwoRates);
  server()
      .Expect("GetZqzyhg_hgllAdd")
      .Document(
          "<Param l_bh=\"42\" d_date=\"2024-01-15\" l_ztbh=\"7\" en_ll=\"3.25\" "
          "en_njxts=\"365\"/>");
  // The new date falls between the two old ones, so the row to find is the second of three. A list
  // that just went to its first or last row would fail the RecNo check.
  ServerLists({kTwoRates[0], {Day(2024, 1, 15), 3.25, 365}, kTwoRates[1]});
  platform
      ->ExpectModal("TZqzyhgLLFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TZqzyhgLLFrm>(form);
                      EXPECT_TRUE(list.tbAdd->Click());
                      EXPECT_EQ(list.FramList->CurrentKey(), Variant("20240115"));
                      EXPECT_EQ(list.adsData->RecNo(), 2);
                      list.tbClose->Click();
                    })
      .ExpectModal("TZqzyhgLLSet", [](tk::TForm& form) {
        auto& entry = As<TZqzyhgLLSet>(form);
        EXPECT_EQ(entry.Caption(), kNewCaption);
        EXPECT_EQ(entry.LabelDesc->Caption(), "债券质押式回购利率信息");
        EXPECT_TRUE(entry.dtpksrq->Focused());
        EXPECT_FALSE(entry.dtpksrq->ReadOnly());
        EXPECT_EQ(entry.dtpksrq->Date(), DefaultBusinessDate());
        // Each case gives the typed text, the value and the text shown. Extra decimals are cut,
        // not rounded: 3.1234567 gives 3.123456. 1234.5 is over the limit and becomes 999.9999.
        ExpectTypedAmounts(*entry.edtLL, *entry.dtpksrq,
                           {{"3.1234567", 3.123456, "3.123456"},
                            {"1234.5", 999.9999, "999.9999"},
                            {"3.5", 3.5, "3.50"}});
        // The limit is the same here but the display has no decimals, so 999.9999 reads 1,000. The
        // point in 36.5 is not taken, which leaves 365.
        ExpectTypedAmounts(*entry.edtNjxts, *entry.dtpksrq,
                           {{"1234", 999.9999, "1,000"}, {"36.5", 365, "365"}});
        Enter("3.25", "365", Day(2024, 1, 15))(form);
      });
  ShowRateList("7", 42, true);
}

// Only the exact text -2 is turned into the message about a taken date. With a trailing space it
// is shown as it came, under the dialog's caption; an empty text shows nothing.
TEST_F(RatesTest, AFailedAddIsToldAndKeepsTheDialogOpen) {
  const struct {
    const char* error;
    const char* message;  // null: no box
    const char* title;
  } cases[] = {
      {"-2", "该日期的利率已存在！", "提示"},
      {"账套与回购信息的账套不一致", "账套与回购信息的账套不一致", kNewCaption},
      {"", nullptr, nullptr},
      {"-2 ", "-2 ", kNewCaption},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    server().Expect("GetZqzyhg_hgllAdd").Fail(-1, c.error);
    platform->ExpectModal("TZqzyhgLLSet", [](tk::TForm& form) {
      Enter("3.25", "365")(form);
      // mrNone means the dialog has not closed, so the entered rate is still there and the script
      // itself has to cancel.
      EXPECT_EQ(form.ModalResult(), tk::mrNone);
      EXPECT_EQ(As<TZqzyhgLLSet>(form).edtLL->Value(), 3.25);
      As<TZqzyhgLLSet>(form).BBtnCancel->Click();
    });
    if (c.message) platform->ExpectMessage(c.message, c.title, 0x30);
    Variant key;
    EXPECT_FALSE(AddRateDialog(42, "7", key));
    platform->Verify();
    server().Verify();
  }
}

// The edit dialog takes its values from a fresh item query, not from the list row. The item
// differs from the row, 2.5 against 2.1234567 and account set 9 against 7, and the 9 has to come
// back in the edit request.
TEST_F(RatesTest, EditingKeepsTheDateAndTheEntrysAccountSet) {
  ServerLists(kTwoRates);
  RecordSet item;
  item.AddField({"d_date", FieldType::Date});
  item.AddField({"EN_LL", FieldType::Decimal, 18, 6});
  item.AddField({"l_ztbh", FieldType::Integer});
  item.AddField({"L_JXNTS", FieldType::Integer});
  item.AddRow({Variant(Day(2024, 2, 1)), Variant(2.5), Variant(9), Variant(360)});
  server()
      .Expect("GetZqzyhg_hgllItem")
      .Document("<Param l_bh=\"42\" d_date=\"20240201\" />")
      .Rows(item);
  // The "-2" text means a taken date only when adding.
  server().Expect("GetZqzyhg_hgllEdit").Fail(-1, "-2");
  server()
      .Expect("GetZqzyhg_hgllEdit")
      .Document(
          "<Param l_bh=\"42\" d_date=\"2024-02-01\" l_ztbh=\"9\" en_ll=\"4.5\" "
          "en_njxts=\"365\"/>");
  // Queued once although OK is pressed twice: the refused edit does not reload the list.
  ServerLists(kTwoRates);
  platform
      ->ExpectModal("TZqzyhgLLFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TZqzyhgLLFrm>(form);
                      list.FramList->DBGridEh1->ClickCell(2, 1);
                      EXPECT_TRUE(list.tbEdit->Click());
                      list.tbClose->Click();
                    })
      .ExpectModal("TZqzyhgLLSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TZqzyhgLLSet>(form);
                     EXPECT_EQ(entry.Caption(), kEditCaption);
                     EXPECT_EQ(entry.dtpksrq->Date(), Day(2024, 2, 1));
                     EXPECT_EQ(entry.edtLL->Value(), 2.5);
                     EXPECT_EQ(entry.edtNjxts->Value(), 360);
                     EXPECT_EQ(entry.dtpksrq->Color(), kReadOnlyColor);
                     // Enter on the read-only date moves on to the rate, and on from there.
                     EXPECT_TRUE(entry.dtpksrq->Focused());
                     entry.dtpksrq->TypeText("\r");
                     EXPECT_TRUE(entry.edtLL->Focused());
                     // Text after the Enter goes to the control that then has the focus, so 4.5
                     // replaces the loaded 2.5 and 365 lands in the days field.
                     entry.edtLL->TypeText("4.5\r365");
                     EXPECT_EQ(entry.edtNjxts->Value(), 365);
                     EXPECT_FALSE(entry.dtpksrq->SetDateByUser(Day(2024, 3, 1)));
                     entry.BBtnOK->Click();
                     EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                     entry.BBtnOK->Click();
                   })
      .ExpectMessage("-2", kEditCaption, 0x30);
  ShowRateList("7", 42, true);
}

// Both dialogs refuse a rate or day count of zero, name the field in a message and put the focus
// there. An empty rate counts as zero.
TEST_F(RatesTest, RateAndDaysMustBeAboveZero) {
  const struct {
    const char* what;
    const char* rate;
    const char* days;
    const char* message;
    bool rateFocused;
  } cases[] = {
      {"rate 0", "0", "365", "请输入回购利率", true},
      {"rate left empty", "", "365", "请输入回购利率", true},
      {"days 0", "3.5", "0", "请输入年计息天数", false},
  };
  for (bool rateTable : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (rateTable ? " in the rate entry" : " when asked"));
      platform
          ->ExpectModal(rateTable ? "TZqzyhgLLSet" : "TZqzyhgLXJSSet",
                        [&](tk::TForm& form) {
                          auto& entry = As<TRateEntryForm>(form);
                          Enter(c.rate, c.days)(form);
                          EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                          EXPECT_EQ(entry.edtLL->Focused(), c.rateFocused);
                          EXPECT_EQ(entry.edtNjxts->Focused(), !c.rateFocused);
                          entry.BBtnCancel->Click();
                        })
          .ExpectMessage(c.message, "提示", 0x30);
      Variant key;
      // The -1 shows whether a cancelled AskInterestParameters wrote to the rate; AddRateDialog
      // does not receive it.
      double rate = -1, days = -1;
      EXPECT_FALSE(rateTable ? AddRateDialog(42, "7", key) : AskInterestParameters(rate, days));
      EXPECT_EQ(rate, -1);
      platform->Verify();
    }
  }
  EXPECT_TRUE(server().Documents("GetZqzyhg_hgllAdd").empty());
}

// The user types percent and the caller gets a fraction: 3.6 becomes 0.036. The day count is
// passed on unchanged, and no request goes to the server.
TEST_F(RatesTest, AskInterestParametersGivesTheRateAsAFraction) {
  platform->ExpectModal("TZqzyhgLXJSSet", [](tk::TForm& form) {
    auto& ask = As<TZqzyhgLXJSSet>(form);
    EXPECT_EQ(ask.Caption(), "债券质押式回购利率");
    EXPECT_EQ(ask.LabelDesc->Caption(), "债券质押式回购利率信息");
    EXPECT_TRUE(ask.edtLL->Focused());
    // The first Enter moves from the rate to the days, the second to the OK button without
    // pressing it, so the click is still needed.
    ask.edtLL->TypeText("3.6\r360\r");
    EXPECT_TRUE(ask.BBtnOK->Focused());
    ask.BBtnOK->Click();
  });
  double rate = 0, days = 0;
  EXPECT_TRUE(AskInterestParameters(rate, days));
  EXPECT_DOUBLE_EQ(rate, 0.036);
  EXPECT_EQ(days, 360);
  EXPECT_TRUE(server().Calls().empty());
}

// Three clicks on delete give two requests: the first is cancelled in the question box, the second
// is refused by the server, the third succeeds. Unlike adding and editing, deleting sends the
// row's text key, 20240201.
TEST_F(RatesTest, DeletingAsksAndSendsTheRowsDateText) {
  ServerLists(kTwoRates);
  server()
      .Expect("GetZqzyhg_hgllDel")
      .Document("<Param l_bh=\"42\" d_date=\"20240201\"/>")
      .Fail(-1, "该日期的利率不存在或已被删除");
  server().Expect("GetZqzyhg_hgllDel").Document("<Param l_bh=\"42\" d_date=\"20240201\"/>");
  ServerLists({kTwoRates[0]});
  platform
      ->ExpectModal("TZqzyhgLLFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TZqzyhgLLFrm>(form);
                      list.FramList->DBGridEh1->ClickCell(2, 1);
                      list.tbDel->Click();  // answered Cancel
                      list.tbDel->Click();  // fails
                      EXPECT_EQ(list.adsData->RecordCount(), 2);
                      list.tbDel->Click();
                      EXPECT_EQ(list.adsData->RecordCount(), 1);
                      list.tbClose->Click();
                    })
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDCANCEL)
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDOK)
      .ExpectMessage("该日期的利率不存在或已被删除", "回购利率删除条目", 0x30)
      .ExpectMessage("请确认是否删除所选的条目", "确认删除", 0x121, tk::IDOK);
  ShowRateList("7", 42, true);
}

TEST_F(RatesTest, ReadOnlyListCanBeRefreshedAndClosedOnly) {
  ServerLists(kTwoRates);
  ServerLists(kTwoRates);
  platform->ExpectModal("TZqzyhgLLFrm", ExpectOnlyRefreshAndClose);
  EXPECT_FALSE(ShowRateList("7", 42, false));
}

// A refresh that fails removes the old rows, and with no row to act on the edit button is
// disabled. The segment list keeps its rows in the same situation.
TEST_F(RatesTest, AFailedQueryEmptiesTheList) {
  ServerLists(kTwoRates);
  server().Expect("GetZqzyhg_hgllList").Fail(-1, "服务器忙");
  platform
      ->ExpectModal("TZqzyhgLLFrm",
                    [](tk::TForm& form) {
                      auto& list = As<TZqzyhgLLFrm>(form);
                      list.tbRefresh->Click();
                      EXPECT_EQ(list.FramList->DBGridEh1->RowCount(), 0);
                      EXPECT_FALSE(list.tbEdit->Enabled());
                      list.tbClose->Click();
                    })
      .ExpectMessage("服务器忙", "获取回购利率列表", 0x30);
  ShowRateList("7", 42, true);
}

}  // namespace
}  // namespace kx::plugin::testing
