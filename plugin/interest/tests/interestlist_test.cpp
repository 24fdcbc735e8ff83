// The interest list: what its columns show, the one query it runs for any filter, delete
// through the selection provider with a document per row, and the export that creates it
// inside a host container.
#include <memory>
#include <string>
#include <vector>

#include "plugin/contracts/tests/list_in_form.h"
#include "plugin/framework/tests/capturing_backend.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx.h"
#include "plugin/interest/tests/interest_fixture.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

// The two server methods the tests script. Comparing server().Methods() with these names pins
// which calls went out and in which order.
constexpr char kList[] = "GetZqzyhglx_List";
constexpr char kDelete[] = "GetGpzyhg_Delhglx";
// The question for a single row. A selection of several rows is asked with its count instead,
// under another title.
constexpr char kSingleQuestion[] = "请确认是否删除当前所选的记录？";

// One row of the scripted answer. The defaults let a case give just contract and day. The default
// amount has three decimals, so 123456.789 must be rounded as well as grouped to show as
// 123,456.79.
struct Row {
  int contract;
  DateTime day;
  double amount = 123456.789;
  // Goes into L_CLBZ, which the grid shows as a word: 1 is 手工, 2 is 清算生成, 3 is 转账生成.
  int origin = 1;
};

// Builds an answer of the list query. Account set 1001 and direction 1353 are the same in each
// row, and the contract number is derived from the contract, so 20 gives HT20.
RecordSet ListRows(const std::vector<Row>& rows) {
  std::vector<std::vector<Variant>> values;
  for (const Row& r : rows)
    values.push_back(
        {r.contract, 1001, "HT" + std::to_string(r.contract), r.day, r.amount, 1353, r.origin});
  // The values above are matched to these columns by position, so both must change together.
  return Table({{"L_BH", FieldType::Integer},
                {"L_ZTBH", FieldType::Integer},
                {"vc_xmbh", FieldType::Text},
                {"d_date", FieldType::Date},
                {"en_lx", FieldType::Decimal, 18, 2},
                {"L_YWLB", FieldType::Integer},
                {"L_CLBZ", FieldType::Integer}},
               values);
}

// Contract 10 on two days, contract 20 on one.
std::vector<Row> ThreeRows() {
  // Rows 1 and 2 share a contract and rows 2 and 3 share a day, so neither field alone identifies
  // a row. The first row keeps the default amount and origin; the others set their own, so each
  // origin occurs once.
  return {{10, Day(2024, 3, 14)}, {10, Day(2024, 3, 15), 0.5, 2}, {20, Day(2024, 3, 15), 7, 3}};
}

// Puts the interest list into a form on top of the interest fixture, with three rows scripted for
// the query and success for each delete. A test changes this by scripting the same method again
// with Answer, On or Fail.
class InterestListTest : public InterestTest, protected ListInForm<TFramTrade_ZQZYHGJY_Hglx> {
 protected:
  // The grid's row count, not the fixture's canned answer of that name.
  using ListInForm::Rows;
  InterestListTest() {
    server().Answer(kList, ListRows(ThreeRows()));
    // Code 0 is success; the test of a refused delete replaces this handler with one that can
    // answer -1.
    server().On(kDelete, [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  }

  // The contract and day of each delete document, as "id/rq".
  std::vector<std::string> Deleted() const {
    // A missing attribute becomes "-", so a document without its id or day shows up in the
    // comparison as such.
    std::vector<std::string> out;
    for (const std::string& doc : office->Documents(kDelete))
      out.push_back(kx::data::GetRootAttribute(doc, "id").value_or("-") + "/" +
                    kx::data::GetRootAttribute(doc, "rq").value_or("-"));
    return out;
  }
};

TEST_F(InterestListTest, ColumnsShowTheirLabelsAndTheAmountFormat) {
  frame->RefreshList();
  ASSERT_EQ(Rows(), 3);
  // Each entry reads field, title, width and alignment, in display order.
  const std::vector<std::string> layout = ColumnLayout(*frame, true);
  // No contract-number column and no serial numbers: the grid starts without an L_BH one.
  // Multi-select puts its check column first and freezes it with the two of the list.
  EXPECT_EQ(layout, (std::vector<std::string>{
                        "_Select 选择 30 left", "L_ZTBH 账套 200 left", "vc_xmbh 合同编号 100 left",
                        "d_date 业务日期 80 left", "en_lx 应计利息 80 right",
                        "L_YWLB 回购方向 80 center", "L_CLBZ 处理标志 80 center"}));
  EXPECT_EQ(frame->DBGridEh1->FrozenCols(), 3);
  EXPECT_FALSE(frame->bShowSerialNO());
  EXPECT_TRUE(frame->MultiSelect());

  // The row counts from 1, as CellText and ClickCell take it.
  struct Shown {
    int row;
    const char* field;
    const char* text;
  };
  // The codes have to arrive as words: 1001 as 1001_稳健增利, direction 1353 as 融券. The amount 0.5 is
  // padded to 0.50.
  const Shown shown[] = {
      {1, "L_ZTBH", "1001_稳健增利"}, {1, "en_lx", "123,456.79"},  {1, "L_CLBZ", "手工"},
      {2, "L_CLBZ", "清算生成"},      {2, "en_lx", "0.50"},        {3, "L_CLBZ", "转账生成"},
      {3, "L_YWLB", "融券"},          {3, "d_date", "2024-03-15"}, {3, "vc_xmbh", "HT20"},
  };
  for (const Shown& s : shown)
    EXPECT_EQ(CellText(*frame, s.row, s.field), s.text) << s.row << " " << s.field;
  // The answer declares en_lx as a decimal, yet the data set holds it in a float field. That the
  // total is still exact is checked in the test of the totals line.
  EXPECT_EQ(frame->qryData->FieldByName("en_lx")->ClassName(), "TFloatField");

  // A row's key is its contract and its day.
  frame->DBGridEh1->ClickCell(2, 1);
  // Row 2 has the same contract as row 1, so the day is what tells the two keys apart.
  const Variant key = frame->CurrentKey();
  ASSERT_TRUE(key.IsArray());
  ASSERT_EQ(key.Elements().size(), 2u);
  EXPECT_EQ(key.Elements()[0].AsInt(), 10);
  EXPECT_EQ(kx::host::kxDateToStr(key.Elements()[1]), "2024-03-15");
}

// Find is switched off in three ways: hidden, disabled and without a shortcut. The property names
// acExcel and acImport matter too, because the navigation window looks up the actions for its
// buttons by them.
TEST_F(InterestListTest, ActionsOfTheList) {
  EXPECT_FALSE(frame->acFind->Visible());
  EXPECT_FALSE(frame->FindEnabled());
  EXPECT_EQ(frame->acFind->ShortCut(), 0u);
  EXPECT_EQ(frame->GetComponentProperty("acExcel"), frame->actExcel);
  EXPECT_EQ(frame->GetComponentProperty("acImport"), frame->actImport);
  EXPECT_EQ(frame->actExcel->Caption(), "导出");
  EXPECT_EQ(frame->actImport->Caption(), "导入");
  EXPECT_EQ(frame->actPrint->Caption(), "打印");
  // Import and print have captions here, but running them reports that nothing was handled.
  EXPECT_FALSE(frame->actImport->Execute());
  EXPECT_FALSE(frame->actPrint->Execute());
}

TEST_F(InterestListTest, TheTotalsLineSumsTheStoredDecimalsExactly) {
  // 1.005 + 0.1 + 0.2 is 1.305 and shows 1.31; summed as binary floats it would be a shade
  // under and show 1.30.
  std::vector<std::vector<Variant>> values;
  // Built from a whole mantissa with scale 3, so 1005 becomes 1.005 without passing through a
  // binary float.
  for (long long thousandths : {1005, 100, 200})
    values.push_back({10, 1001, "HT10", Day(2024, 3, 15),
                      Variant(kx::data::Decimal::FromMantissa(thousandths, 3)), 1351, 1});
  // Three decimals for en_lx instead of the two in ListRows, so that 1.005 fits the declared
  // scale.
  server().Answer(kList, Table({{"L_BH", FieldType::Integer},
                                {"L_ZTBH", FieldType::Integer},
                                {"vc_xmbh", FieldType::Text},
                                {"d_date", FieldType::Date},
                                {"en_lx", FieldType::Decimal, 18, 3},
                                {"L_YWLB", FieldType::Integer},
                                {"L_CLBZ", FieldType::Integer}},
                               values));
  frame->RefreshList();
  // The same label is read again after the second refresh, so the list has to update it in place
  // and not create another.
  const auto* line = dynamic_cast<tk::TLabel*>(frame->FindComponent("lblTotals"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Caption(), "合计（3 笔）应计利息 1.31");
  // Without rows the line says so rather than keeping the last total.
  server().Answer(kList, ListRows({}));
  frame->RefreshList();
  EXPECT_EQ(line->Caption(), "合计（0 笔）应计利息 0.00");
}

TEST_F(InterestListTest, ExportTitlesNameTheAccountSetAndTheQueryRange) {
  // The name "A" is what the expected titles carry between the account set number and the date
  // range.
  server().Answer("GetZTMC_List_Trade", Table({{"vc_name", FieldType::Text}}, {{"A"}}));
  frame->RefreshList();
  // A date that is absent or written with slashes falls back to 1899-12-30, the zero day of the
  // date type: 2014/08/30 gives that as the end of the range. The case marked true expects a title
  // without number and name, but still with the range.
  ExpectExportTitles(*frame, filter, server(), *platform, "债券押式协议回购利息",
                     {{"<Param FundID=\"3\" BeginDate=\"2014-08-29\" EndDate=\"2014-08-29\"/>",
                       false, "债券质押式协议回购利息_3_A_[2014-08-29_2014-08-29]"},
                      // The navigation window's documents carry no BeginDate or EndDate.
                      {"<Param QueryFlag=\"0\" FundID=\"3\" d_date=\"2014-08-29\"/>", false,
                       "债券质押式协议回购利息_3_A_[1899-12-30_1899-12-30]"},
                      {"<Param FundID=\"3\" BeginDate=\"2014-08-29\" EndDate=\"2014/08/30\"/>",
                       true, "债券质押式协议回购利息[2014-08-29_1899-12-30]"}});
  // The name is looked up with the FundID of the query document, sent as ZTBH.
  EXPECT_EQ(kx::data::GetRootAttribute(server().Documents("GetZTMC_List_Trade").front(), "ZTBH"),
            "3");
}

TEST_F(InterestListTest, WithoutAQueryDocumentNothingIsExported) {
  CapturingBackendScope backend;
  filter.has_document = false;
  frame->actExcel->Execute();
  // Neither an export request nor a lookup of the account set's name: the missing document stops
  // the export before both.
  EXPECT_TRUE(backend->requests.empty());
  EXPECT_TRUE(server().Documents("GetZTMC_List_Trade").empty());
}

TEST_F(InterestListTest, EveryFilterQueriesTheOneMethodWithTheDocumentAsGiven) {
  const std::string documents[] = {
      "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>",
      "<Param QueryFlag=\"1\" FundID=\"1001\" rqflag=\"1\" sdate=\"2024-03-01\" "
      "edate=\"2024-03-31\"/>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    filter.document = document;
    // Cleared in each round, so a second query by one refresh would show as an extra entry in
    // Methods().
    server().ClearLog();
    frame->RefreshList();
    EXPECT_EQ(server().Methods(), std::vector<std::string>{kList});
    EXPECT_EQ(server().LastDocument(kList), document);
    // The frame reads its flag from the document it sends. The second round leaves it at 1, which
    // the malformed document below relies on.
    EXPECT_EQ(frame->QueryFlag(), kx::data::GetRootAttribute(document, "QueryFlag").value_or("-"));
  }
  // An unreadable document still goes; the flag of the last readable one is kept.
  server().AcceptMalformed(true);
  // The text breaks off after a QueryFlag of 0, so a flag picked out of the broken text would be
  // 0. Finding 1 afterwards proves that the earlier one was kept.
  filter.document = "<Param QueryFlag=\"0\" FundID=";
  frame->RefreshList();
  EXPECT_EQ(server().LastDocument(kList), filter.document);
  EXPECT_EQ(frame->QueryFlag(), "1");
}

TEST_F(InterestListTest, AFailedQueryIsToldAndTheGridKeepsItsRows) {
  frame->RefreshList();
  // The empty text is a case of its own: the failure is still told, with an empty message under
  // the same title.
  for (const char* text : {"数据库连接中断", ""}) {
    server().Fail(kList, text);
    platform->ExpectMessage(text, "获取回购利息数据错误", 0x10);
    frame->acRefresh->Execute();
    platform->Verify();
    // The count and a cell of the last row are both checked, so the old rows were neither cleared
    // nor exchanged.
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(CellText(*frame, 3, "vc_xmbh"), "HT20");
  }
  // Without a filter the list does nothing at all.
  filter.has_document = false;
  server().ClearLog();
  frame->acRefresh->Execute();
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

TEST_F(InterestListTest, DeleteWithoutAnAnswerOfTheProviderAsksAndDeletesNothing) {
  frame->RefreshList();
  server().ClearLog();
  // No provider at all.
  frame->DBGridEh1->PressKey(tk::VK_DELETE);
  // A provider that answers Null, or no allowed row.
  for (const Variant& answer : {Variant(), Variant::Array({Variant(0)})}) {
    // The provider hands back its choice through selects. The answer is captured by value because
    // the frame keeps the provider after the loop round has ended.
    frame->MultiSelectAction = [answer](TBaseListFrame*, Variant& selects, const std::string&) {
      selects = answer;
    };
    frame->acDel->Execute();
  }
  // No question either: the user is not asked until the provider has named rows that may go.
  EXPECT_EQ(platform->MessageCount(), 0);
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

TEST_F(InterestListTest, DeleteAsksOnceForOneRowOrForTheWholeSelection) {
  struct Case {
    const char* name;
    std::vector<int> rows;
    const char* question;
    const char* title;
  };
  const Case cases[] = {
      {"one selected row", {2}, kSingleQuestion, "确认删除"},
      {"two selected rows", {1, 3}, "当前选择的记录有2条可删除，请确认是否批量删除？", "批量删除"},
  };
  ProvideSelection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->RefreshList();
    SelectRows(c.rows);
    // The selection of the first case must not carry over; with row 2 still selected the second
    // case would count three rows.
    ASSERT_EQ(frame->SelectedCount(), static_cast<int>(c.rows.size()));
    server().ClearLog();
    // Answered with cancel, so no delete document may reach the server.
    platform->ExpectMessage(c.question, c.title, 0x121, tk::IDCANCEL);
    frame->acDel->Execute();
    platform->Verify();
    EXPECT_EQ(server().Count(kDelete), 0);
  }
}

TEST_F(InterestListTest, TwoDaysOfOneContractAreTwoDocumentsEachWithItsOwnDay) {
  frame->RefreshList();
  ProvideSelection();
  SelectRows({1, 2});
  server().ClearLog();
  // Scripted after the first refresh, so it answers the re-query that follows the delete. Just
  // contract 20 is left, and the grid drops to one row.
  server().Answer(kList, ListRows({ThreeRows()[2]}));
  platform->ExpectMessage("当前选择的记录有2条可删除，请确认是否批量删除？", "批量删除", 0x121,
                          tk::IDOK);
  frame->acDel->Execute();
  platform->Verify();
  // Both documents carry id 10. A delete keyed by the contract alone would send the same document
  // twice.
  EXPECT_EQ(Deleted(), (std::vector<std::string>{"10/2024-03-14", "10/2024-03-15"}));
  const auto docs = server().Documents(kDelete);
  EXPECT_EQ(kx::data::ParseParamDoc(docs[0]).doc.RootName(), "Params");
  // One query after both deletes, not one after each row.
  EXPECT_EQ(server().Methods(), (std::vector<std::string>{kDelete, kDelete, kList}));
  EXPECT_EQ(Rows(), 1);
}

TEST_F(InterestListTest, ABatchDeleteStopsAtTheFirstFailure) {
  frame->RefreshList();
  ProvideSelection();
  SelectRows({1, 2, 3});
  // Refuses by day: row 1 passes and row 2 fails. Row 3 has the refused day as well, but Deleted()
  // below shows that it was never sent.
  server().On(kDelete, [](const ParamDoc& doc) {
    if (doc.Get("rq") == "2024-03-15") return kx::data::Answer{-1, {}, "该记录已复核"};
    return kx::data::Answer{0, {}, {}};
  });
  server().ClearLog();
  platform->ExpectMessage("当前选择的记录有3条可删除，请确认是否批量删除？", "批量删除", 0x121,
                          tk::IDOK);
  platform->ExpectMessage("该记录已复核", "删除回购利息数据", 0x30);
  frame->acDel->Execute();
  platform->Verify();
  // The first went, the second was refused, the third was not tried; the list re-queried.
  EXPECT_EQ(Deleted(), (std::vector<std::string>{"10/2024-03-14", "10/2024-03-15"}));
  EXPECT_EQ(server().Methods(), (std::vector<std::string>{kDelete, kDelete, kList}));

  // A first failure without a text tells nothing and leaves the list as it is.
  server().Fail(kDelete, "");
  // The scripted query still returns all three rows, so row 3 is there to be selected after the
  // re-query.
  SelectRows({3});
  server().ClearLog();
  platform->ExpectMessage(kSingleQuestion, "确认删除", 0x121, tk::IDOK);
  frame->acDel->Execute();
  platform->Verify();
  // The batch above queried again because its first row had gone. Here nothing was deleted before
  // the failure, so kList is absent.
  EXPECT_EQ(server().Methods(), std::vector<std::string>{kDelete});
}

TEST_F(InterestListTest, NewTakesTheChosenAccountSetAndTheListShowsTheSavedRecord) {
  filter.document = "<Param QueryFlag=\"0\" FundID=\"1002\" d_date=\"2024-03-15\"/>";
  frame->RefreshList();
  server().ClearLog();
  // The handler runs while the editor is open, inside acAdd's Execute. The answer it scripts is
  // therefore in place before the list queries again.
  platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [&](tk::TForm& form) {
    auto& ed = As<InterestEditor>(form);
    EXPECT_EQ(ed.Mode(), InterestEditor::emNew);
    // The editor starts with the FundID of the list's current query document.
    EXPECT_EQ(ed.cbFund->GetValue(), "1002");
    ed.edtLX->TypeText("5");
    server().Answer(kList, ListRows({ThreeRows()[0], {90, Day(2024, 3, 15), 5}}));
    ed.BBtnOK->Click();
  });
  frame->acAdd->Execute();
  platform->Verify();
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("GetZqzyhglx_Insert"), "l_ztbh"),
            "1002");
  // The editor makes calls of its own, so just the last one is pinned: the list's re-query.
  EXPECT_EQ(server().Methods().back(), kList);
  EXPECT_EQ(Rows(), 2);

  // A cancelled editor does not re-query; without a filter there is nothing to add to.
  server().ClearLog();
  platform->ExpectModal("Thgyw_ZqzyhglxSetForm",
                        [](tk::TForm& form) { As<InterestEditor>(form).BBtnCancel->Click(); });
  frame->acAdd->Execute();
  EXPECT_EQ(server().Count(kList), 0);
  filter.has_document = false;
  frame->acAdd->Execute();
  platform->Verify();
}

TEST_F(InterestListTest, EditAndViewOpenTheCurrentRowsContractAndDay) {
  // The editor loads its record by contract and day, so both the contract and its interest for
  // 2024-03-15 have to exist before the row is opened.
  contracts.push_back({10, 1001, "HT10", Day(2024, 3, 1), 1353});
  StoreRecord(10, "2024-03-15", 1001, 0.5, 1353);
  frame->RefreshList();
  frame->DBGridEh1->ClickCell(2, 1);
  platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [](tk::TForm& form) {
    auto& ed = As<InterestEditor>(form);
    EXPECT_EQ(ed.Mode(), InterestEditor::emEdit);
    ed.BBtnOK->Click();
  });
  frame->acEdit->Execute();
  EXPECT_EQ(server().LastDocument("GetZqzyhglx_Item"),
            "<Param l_bh=\"10\" d_date=\"2024-03-15\" />");
  // Compared as plain text, so the double blank before en_lx and the separate closing tag are part
  // of what is pinned.
  EXPECT_EQ(server().LastDocument("GetZqzyhglx_Edit"),
            "<Param l_bh=\"10\" d_date=\"2024-03-15\"  en_lx=\"0.5\" ywlb=\"1353\"></Param>");

  platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [](tk::TForm& form) {
    auto& ed = As<InterestEditor>(form);
    EXPECT_EQ(ed.Mode(), InterestEditor::emView);
    ed.BBtnCancel->Click();
  });
  // Return opens the same current row as the edit action did, but in view mode.
  frame->DBGridEh1->PressKey(tk::VK_RETURN);
  platform->Verify();
}

TEST(InterestListExportTest, TheExportMakesIndependentListsInsideTheHostsContainer) {
  auto office = std::make_shared<BackOffice>();
  // Holds the connection until the end of the test; the exported lists reach the scripted office
  // through it.
  kx::host::testing::ScopedServerConnection connection(office);
  office->Answer(kList, ListRows(ThreeRows()));
  ExpectExportMakesIndependentLists<TFramTrade_ZQZYHGJY_Hglx>(&SHOW_ZQZYHGJY_HGLX, 3, 3);
}

}  // namespace
}  // namespace kx::plugin::testing
