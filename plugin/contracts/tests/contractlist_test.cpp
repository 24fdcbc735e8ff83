// The contract list: what its columns show, which query it runs for the filter it is given,
// delete through the selection provider, the editor for new, edit and view, the export
// title, and the export that creates it inside a host container.
#include <memory>
#include <string>
#include <vector>

#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/tests/contract_fixture.h"
#include "plugin/contracts/tests/list_in_form.h"
#include "plugin/framework/tests/capturing_backend.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

// Drives the contract list through its grid, actions and filter against a scripted server, and
// judges it by the requests logged, the rows shown and the messages and dialogs the platform was
// told to expect. Those are queued before the action that raises them. Tests that need rows
// refresh the list first, and a test that compares the whole request log clears it first. The
// server's answers can be swapped between two refreshes, which is how old rows are told from new
// ones.
constexpr char kPlain[] = "GetTrade_ZQZYHgxx_List_PT";
constexpr char kAdvanced[] = "GetTrade_ZQZYHgxx_List_Gjcx";
// Asked about one row, whether it is the current row or the only one selected; two or more
// selected rows get the batch question, which states their count.
constexpr char kSingleQuestion[] =
    "删除回购信息的同时将删除该信息下所有的流水条目，请确认是否删除当前所选的记录？";

// Contracts numbered 10, 20, 30, ... with every list column.
RecordSet ListRows(const std::vector<int>& numbers) {
  // The values of a row stand in the order of the fields named in the table below, 19 of each, so
  // a new field needs its value at the same place. The number comes back in three of them: 10
  // gives L_BH 10, CJ10 and HT10, which lets a test recognise a row by its contract text.
  std::vector<std::vector<Variant>> rows;
  for (int n : numbers)
    rows.push_back({n, 1001, 2, "CJ" + std::to_string(n), "HT" + std::to_string(n), 1353,
                    Day(2024, 3, 4), Day(2024, 4, 3), Variant(), 2.5, 1234567.8, "KM1", "S2A", "G2",
                    "Q2", 1, "204007", 2, "zs"});
  return Table({{"L_BH", FieldType::Integer},
                {"L_ZTBH", FieldType::Integer},
                {"L_SCLB", FieldType::Integer},
                {"vc_cjbh", FieldType::Text},
                {"vc_xmbh", FieldType::Text},
                {"L_YWLB", FieldType::Integer},
                {"d_sdate", FieldType::Date},
                {"d_edate", FieldType::Date},
                {"d_tqghr", FieldType::Date},
                {"en_nll", FieldType::Decimal, 18, 6},
                {"en_ye", FieldType::Decimal, 18, 2},
                {"vc_mxkm", FieldType::Text},
                {"vc_xwdm", FieldType::Text},
                {"vc_gddm", FieldType::Text},
                {"vc_qsbh", FieldType::Text},
                {"l_sfjrjg", FieldType::Integer},
                {"vc_hgdm", FieldType::Text},
                {"L_CLBZ", FieldType::Integer},
                {"vc_llr", FieldType::Text}},
               rows);
}

class ContractListTest : public ContractTest, protected ListInForm<TFramTrade_ZQZYHGJY_Hgxx> {
 protected:
  ContractListTest() { ServerLists({10, 20, 30}); }

  // Both list queries answer these contracts.
  void ServerLists(const std::vector<int>& numbers) {
    // Both queries give the same rows, so a test about rows need not care which one its filter
    // leads to. Calling this again in the middle of a test changes what the next refresh reads,
    // not what the grid already shows.
    server().Answer(kPlain, ListRows(numbers));
    server().Answer(kAdvanced, ListRows(numbers));
  }
};

TEST_F(ContractListTest, ColumnsShowTheirLabelsAndFormats) {
  std::vector<std::string> titles;
  for (int i = 0; i < frame->DBGridEh1->Columns().Count(); ++i)
    titles.push_back(frame->DBGridEh1->Columns()[i]->Title().Caption());
  EXPECT_EQ(titles,
            (std::vector<std::string>{
                "账套", "交易市场", "成交编号", "合同编号", "回购方向", "初始交易日", "购回交易日",
                "提前购回日", "年利率(%)", "合同本金余额", "科目编码", "席位代码", "股东代码",
                "执行券商", "是否为金融机构", "回购代码", "处理标志", "修改人"}));
  EXPECT_EQ(frame->DBGridEh1->FrozenCols(), 2);
  // Field, width and alignment of each column, in the grid's order, as the list makes them
  // (the first fill may widen them to their values).
  const std::vector<std::string> layout = ColumnLayout(*frame, false);
  EXPECT_EQ(layout,
            (std::vector<std::string>{
                "L_ZTBH 200 left", "L_SCLB 80 center", "vc_cjbh 100 left", "vc_xmbh 120 left",
                "L_YWLB 60 center", "d_sdate 80 left", "d_edate 80 left", "d_tqghr 80 left",
                "en_nll 80 right", "en_ye 100 right", "vc_mxkm 80 left", "vc_xwdm 100 left",
                "vc_gddm 100 left", "vc_qsbh 100 center", "l_sfjrjg 120 center",
                "vc_hgdm 100 center", "L_CLBZ 80 center", "vc_llr 100 center"}));
  frame->RefreshList();
  ASSERT_EQ(Rows(), 3);

  // The raw values of ListRows as the grid must write them: 1001 is joined with the account set's
  // name, 2.5 gains a second decimal, 1234567.8 gets separators, the null early date is blank, and
  // the codes 2, 1353 and 1 become words.
  const std::pair<const char*, const char*> shown[] = {
      {"L_ZTBH", "1001_稳健增利"}, {"L_SCLB", "深圳"},  {"L_YWLB", "融券"},
      {"d_sdate", "2024-03-04"},   {"d_tqghr", ""},     {"en_nll", "2.50"},
      {"en_ye", "1,234,567.80"},   {"l_sfjrjg", "是"},  {"L_CLBZ", "自动"},
      {"vc_llr", "张三"},          {"vc_xmbh", "HT20"},
  };
  // Rows count from 1, so row 2 is contract 20.
  for (const auto& [field, text] : shown) EXPECT_EQ(CellText(*frame, 2, field), text) << field;
  EXPECT_EQ(frame->qryData->FieldByName("en_ye")->ClassName(), "TFloatField");
  // Reading the second row has not moved the current one, which is still the first. The key comes
  // from L_BH, a field the grid has no column for.
  EXPECT_EQ(frame->CurrentKey().AsInt(), 10);
}

TEST_F(ContractListTest, ActionsOfTheList) {
  EXPECT_FALSE(frame->MultiSelect());
  EXPECT_FALSE(frame->bShowSerialNO());
  // A shortcut can reach an action that is not visible, so hiding Find is not enough: it must also
  // be disabled and have no shortcut on either of its two actions.
  EXPECT_FALSE(frame->acFind->Visible());
  EXPECT_FALSE(frame->FindEnabled());
  EXPECT_EQ(frame->acFind->ShortCut(), 0u);
  EXPECT_EQ(frame->NacFind->ShortCut(), 0u);
  // The property is asked for by name: acExcel leads to the action actExcel, while acPrint leads
  // to nothing although actPrint exists.
  EXPECT_EQ(frame->GetComponentProperty("acExcel"), frame->actExcel);
  EXPECT_EQ(frame->actExcel->Caption(), "导出");
  EXPECT_EQ(frame->actPrint->Caption(), "打印");
  EXPECT_FALSE(frame->actPrint->Execute());  // no handler of its own
  EXPECT_EQ(frame->GetComponentProperty("acPrint"), nullptr);
  EXPECT_TRUE(frame->acOpen->Visible());
}

// Each case starts with a fresh list that remembers no flag. An unreadable document leads to the
// advanced query at first, but to the plain one once a plain document has been read. A readable
// document without a flag counts as advanced, and a plain document after an advanced one switches
// back.
TEST_F(ContractListTest, TheRememberedQueryFlagChoosesThePlainOrTheAdvancedQuery) {
  const std::string plain = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>";
  const std::string advanced = "<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"2024-03-01\"/>";
  const std::string broken = "<Param QueryFlag=\"1\" FundID=";
  // The broken document ends inside its FundID attribute and is sent on as it stands, so the
  // server has to take it.
  server().AcceptMalformed(true);
  const QueryCase cases[] = {
      {"plain", {plain}, {kPlain}},
      {"advanced", {advanced}, {kAdvanced}},
      {"unreadable at first", {broken}, {kAdvanced}},
      {"without a flag", {"<Param FundID=\"1001\"/>"}, {kAdvanced}},
      {"unreadable after a plain one", {plain, broken}, {kPlain, kPlain}},
      {"plain after an advanced one", {advanced, plain}, {kAdvanced, kPlain}},
  };
  ExpectQueries(server(), cases);
}

TEST_F(ContractListTest, AFailedQueryIsToldAndTheGridKeepsItsRows) {
  frame->RefreshList();
  // Failing the plain query alone is enough, because the fixture's own filter leads to it.
  server().Fail(kPlain, "数据库连接中断");
  platform->ExpectMessage("数据库连接中断", "获取数据错误", 0x10);
  frame->acRefresh->Execute();
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(CellText(*frame, 3, "vc_xmbh"), "HT30");
  // A failed query is told even when the server gave no text.
  server().Fail(kPlain, "");
  platform->ExpectMessage("", "获取数据错误", 0x10);
  frame->acRefresh->Execute();
  platform->Verify();
  EXPECT_EQ(Rows(), 3);

  // Without a filter the list does nothing at all.
  filter.has_document = false;
  // The earlier refreshes are still in the log, so it is emptied to show that this one sends no
  // request.
  server().ClearLog();
  frame->acRefresh->Execute();
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

// A refresh reads the new rows into the memory of the rows it replaces, so that a long list
// refreshed holds one list at a time; what it shows is the new answer.
TEST_F(ContractListTest, ARefreshShowsTheNewRowsInTheMemoryOfTheOldOnes) {
  frame->RefreshList();
  // Kept only to compare addresses, since the refresh overwrites the cell behind it. Both answers
  // have three rows of the same fields, so the new one fits where the old one was.
  const Variant* cells = &frame->qryData->Recordset()->Value(0, 0);
  ServerLists({40, 50, 60});
  frame->acRefresh->Execute();
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(CellText(*frame, 1, "vc_xmbh"), "HT40");
  EXPECT_EQ(CellText(*frame, 3, "vc_xmbh"), "HT60");
  EXPECT_EQ(&frame->qryData->Recordset()->Value(0, 0), cells);
}

// ProvideSelection is left out here, so the Delete key finds nobody to say which rows are meant,
// although the grid has three rows and a current one.
TEST_F(ContractListTest, WithoutASelectionProviderDeleteAsksNothingAndDeletesNothing) {
  frame->RefreshList();
  server().ClearLog();
  frame->DBGridEh1->PressKey(tk::VK_DELETE);
  EXPECT_EQ(platform->MessageCount(), 0);
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

TEST_F(ContractListTest, DeleteAsksOnceForOneRowOrForTheWholeSelection) {
  // The count is part of the text: rows 1 and 3 make 2. The cases keep only a pointer to this
  // string, so it must outlive them.
  const std::string batch =
      "当前选择的记录有2条可删除，删除回购信息的同时将删除该信息下所有的流水条目，"
      "请确认是否批量删除？";
  // The wording turns on the number of rows and not on the mode: one row selected under
  // multi-select is asked about just like the current row.
  const DeleteQuestionCase cases[] = {
      {"current row", false, {}, kSingleQuestion, "确认删除"},
      {"one selected row", true, {2}, kSingleQuestion, "确认删除"},
      {"two selected rows", true, {1, 3}, batch.c_str(), "批量删除"},
  };
  ExpectDeleteQuestions(server(), *platform, "Del_ZQZYHG_Hgxx", cases);
}

// Three rows are asked about once and then deleted with one request each. Contract 10 goes, the
// refusal of 20 is told, and 30 is left alone. Since one contract has gone, the list is read
// again, so the log ends with the plain query.
TEST_F(ContractListTest, ABatchDeleteStopsAtTheFirstFailureAndRefreshes) {
  frame->RefreshList();
  ProvideSelection();
  SelectRows({1, 2, 3});
  server().On("Del_ZQZYHG_Hgxx", [](const ParamDoc& doc) {
    // 10 goes, 20 is refused, 30 must not be tried.
    if (doc.Get("ItemID") == "20") return kx::data::Answer{-1, {}, "该合同已有复核的流水"};
    return kx::data::Answer{0, {}, {}};
  });
  server().ClearLog();
  // What the refresh after the deletes will read, with 10 gone. The grid still shows three rows at
  // this point.
  ServerLists({20, 30});
  platform->ExpectMessage(
      "当前选择的记录有3条可删除，删除回购信息的同时将删除该信息下所有的流水条目，"
      "请确认是否批量删除？",
      "批量删除", 0x121, tk::IDOK);
  platform->ExpectMessage("该合同已有复核的流水", "删除数据", 0x30);
  frame->acDel->Execute();
  EXPECT_EQ(server().Methods(),
            (std::vector<std::string>{"Del_ZQZYHG_Hgxx", "Del_ZQZYHG_Hgxx", kPlain}));
  const auto deletes = server().Documents("Del_ZQZYHG_Hgxx");
  EXPECT_EQ(kx::data::ParseParamDoc(deletes[0]).doc.RootName(), "Params");
  EXPECT_EQ(kx::data::GetRootAttribute(deletes[0], "ItemID"), "10");
  EXPECT_EQ(kx::data::GetRootAttribute(deletes[1], "ItemID"), "20");
  EXPECT_EQ(Rows(), 2);

  // A first failure without a text deletes nothing, tells nothing and leaves the list.
  server().Fail("Del_ZQZYHG_Hgxx", "");
  SelectRows({1});
  server().ClearLog();
  platform->ExpectMessage(kSingleQuestion, "确认删除", 0x121, tk::IDOK);
  frame->acDel->Execute();
  // Unlike above, no list query follows, because nothing had been deleted before the failure.
  EXPECT_EQ(server().Methods(), std::vector<std::string>{"Del_ZQZYHG_Hgxx"});
}

TEST_F(ContractListTest, NewTakesTheChosenAccountSetAndShowsTheSavedContract) {
  // Account set 1002 differs from the 1001 of the other filters, so the editor can have it only
  // from this document.
  filter.document = "<Param QueryFlag=\"0\" FundID=\"1002\" d_date=\"2024-03-15\"/>";
  frame->RefreshList();
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EXPECT_EQ(ed.Mode(), Editor::emNew);
    EXPECT_EQ(ed.cbzt->GetValue(), "1002");
    ed.edthtxh->TypeText("HT501");
    ed.edtCsjyje->TypeText("100");
    // This must be in place before OK is pressed: the list refreshes while acAdd is still running,
    // and only this answer holds row 501, which then becomes current.
    ServerLists({10, 20, 30, 501});
    ed.BBtnOK->Click();
  });
  frame->acAdd->Execute();
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(frame->CurrentKey().AsInt(), 501);

  // Without a filter there is no account set to add to.
  filter.has_document = false;
  frame->acAdd->Execute();
  // The log still holds just the first editor, so neither a second dialog nor a message came up.
  EXPECT_EQ(platform->Log().size(), 1u);
}

TEST_F(ContractListTest, EditAndViewOpenTheCurrentContract) {
  StoredContract contract;
  // Only the number is set. The other values keep their defaults, so HT77 below shows that the
  // editor reads the stored contract and not the list's row, which says HT20.
  contract.l_bh = 20;
  server().Store(contract);
  frame->RefreshList();
  frame->DBGridEh1->ClickCell(2, 0);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EXPECT_EQ(ed.Mode(), Editor::emEdit);
    EXPECT_EQ(ed.ContractNo(), 20);
    ed.BBtnOK->Click();
  });
  frame->acEdit->Execute();
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("Edit_ZQZYHG_Hgxx"), "ItemID"), "20");
  // The list keeps its place after the save; back at the first row the key would be 10.
  EXPECT_EQ(frame->CurrentKey().AsInt(), 20);

  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EXPECT_EQ(ed.Mode(), Editor::emView);
    EXPECT_EQ(ed.edthtxh->Text(), "HT77");
    ed.BBtnCancel->Click();
  });
  frame->DBGridEh1->PressKey(tk::VK_RETURN);
}

TEST_F(ContractListTest, ExportTitlesNameTheAccountSetAndTheQueryDates) {
  // The first document also carries an sdate, which the title of a plain query ignores. The cases
  // marked true leave out the account set. In the last one 20240301 lacks its dashes and edate is
  // absent, so both ends become 1899-12-30, the zero of the toolkit's dates.
  server().Answer("GetZTMC_List_Trade", Table({{"vc_name", FieldType::Text}}, {{"稳健增利"}}));
  // After a plain query the title has the business day alone, after an advanced one the range.
  ExpectExportTitles(
      *frame, filter, server(), *platform, "债券押式协议回购信息",
      {{"<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\" sdate=\"2024-01-01\"/>",
        false, "债券质押式协议回购信息_1001_稳健增利_[2024-03-15]"},
       {"<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"2024-03-01\" edate=\"2024-03-31\"/>", false,
        "债券质押式协议回购信息_1001_稳健增利_[2024-03-01_2024-03-31]"},
       {"<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"2024-03-01\" edate=\"2024-03-31\"/>", true,
        "债券质押式协议回购信息[2024-03-01_2024-03-31]"},
       {"<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"20240301\"/>", true,
        "债券质押式协议回购信息[1899-12-30_1899-12-30]"}},
      [this] { frame->RefreshList(); });
  EXPECT_EQ(kx::data::GetRootAttribute(server().Documents("GetZTMC_List_Trade").front(), "ZTBH"),
            "1001");
}

// Uses no list fixture, since the export makes the lists itself; a server connection for the
// length of the test is all it is given.
TEST(ContractListExportTest, TheExportMakesIndependentListsInsideTheHostsContainer) {
  auto office = std::make_shared<BackOffice>();
  kx::host::testing::ScopedServerConnection connection(office);
  office->Answer(kPlain, ListRows({10}));
  ExpectExportMakesIndependentLists<TFramTrade_ZQZYHGJY_Hgxx>(&SHOW_ZQZYHGJY_HGXX, 1, 1);
}

}  // namespace
}  // namespace kx::plugin::testing
