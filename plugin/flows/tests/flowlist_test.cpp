// The flow list: what its columns show, which query it runs for the filter it is given,
// delete through the selection provider with its questions, the actions it publishes, and the
// export that creates it inside a host container.
#include <memory>
#include <string>
#include <vector>

#include "plugin/contracts/tests/list_in_form.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/tests/flow_fixture.h"
#include "plugin/framework/tests/capturing_backend.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

// Drives the flow list frame against a scripted server and platform, and checks its cells, the
// requests it sends and the boxes it shows. The filter document decides which query a refresh
// runs, and the answered rows fill the grid, whose current row gives a key of contract and flow
// number. Delete, add and edit start from that row or from the filter and end in another refresh
// when something was saved or deleted. Tests therefore script the answers and expected boxes
// before they trigger an action, and clear the request log when only later requests should count.
constexpr char kPlain[] = "GetTrade_ZQZYHgls_List";
constexpr char kAdvanced[] = "GetTrade_ZQZYHgls_List_GJCX";
constexpr char kDelete[] = "Del_ZQZYHG_HgLS";
constexpr char kSingleQuestion[] = "请确认是否删除当前所选的记录？";

class FlowListTest : public FlowTest, protected ListInForm<TFramTrade_ZQZYHGJY_Hgls> {};

TEST_F(FlowListTest, ColumnsShowTheirLabelsAndFormats) {
  // A row is given as contract number, flow number and type code. The four codes MR, ZJ, JX and HK
  // appear in the order of the texts expected from VC_TYPE below, so MR must show as 初始交易 and HK
  // as 回购购回.
  server().ListFlows({{12, 345, "MR"}, {12, 346, "ZJ"}, {20, 400, "JX"}, {20, 401, "HK"}});
  // As the list makes its columns; the first fill may widen them to their values.
  const std::vector<std::string> layout = ColumnLayout(*frame, true);
  EXPECT_EQ(
      layout,
      (std::vector<std::string>{
          "L_ZTBH 账套 200 left", "L_YWLB 回购方向 80 center", "VC_TYPE 业务类别 80 center",
          "vc_xmbh 合同编号 100 left", "d_date 业务日期 80 center", "en_bjbd 本金变动 80 right",
          "en_lxbd 利息变动 80 right", "en_fy 费用 80 right", "en_yj 佣金 80 right",
          "vc_bfzh 资金账户 120 center", "L_CLBZ 处理标志 80 center", "vc_llr 修改人 100 center"}));
  frame->RefreshList();
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(frame->DBGridEh1->FrozenCols(), 2);
  // The lookup fields fix the order of the row key, contract first and flow number second, which
  // is why the first row's key is 12, 345.
  EXPECT_EQ(frame->LookField(), "L_BH;L_LSBH");

  const std::pair<const char*, const char*> shown[] = {
      {"L_ZTBH", "1001_稳健增利"}, {"L_YWLB", "融券"},     {"d_date", "2024-03-15"},
      {"en_bjbd", "1,234,567.80"}, {"en_lxbd", "-12.50"},  {"en_fy", "3.00"},
      {"en_yj", "0.00"},           {"L_CLBZ", "清算生成"}, {"vc_llr", "张三"},
      {"vc_bfzh", "62001"},
  };
  for (const auto& [field, text] : shown) EXPECT_EQ(CellText(*frame, 1, field), text) << field;
  const char* types[] = {"初始交易", "追加本金", "回购结息", "回购购回"};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(CellText(*frame, r, "VC_TYPE"), types[r - 1]);
  EXPECT_EQ(frame->qryData->FieldByName("en_bjbd")->ClassName(), "TFloatField");
  EXPECT_EQ(frame->CurrentKey(), Variant::Array({Variant(12), Variant(345)}));
}

TEST_F(FlowListTest, ActionsOfTheList) {
  EXPECT_FALSE(frame->MultiSelect());
  EXPECT_FALSE(frame->bShowSerialNO());
  // The find action is hidden, disabled and left without a shortcut, so the keyboard cannot reach
  // it either.
  EXPECT_FALSE(frame->acFind->Visible());
  EXPECT_FALSE(frame->FindEnabled());
  EXPECT_EQ(frame->acFind->ShortCut(), 0);
  EXPECT_EQ(frame->GetComponentProperty("acExcel"), frame->actExcel);
  EXPECT_EQ(frame->GetComponentProperty("acImport"), frame->actImport);
  // The print action exists and has a caption, but the list does not publish it as it does export
  // and import.
  EXPECT_EQ(frame->GetComponentProperty("acPrint"), nullptr);
  EXPECT_EQ(frame->actExcel->Caption(), "导出");
  EXPECT_EQ(frame->actImport->Caption(), "导入");
  EXPECT_EQ(frame->actPrint->Caption(), "打印");
  EXPECT_FALSE(frame->actPrint->Execute());  // no handler of its own
}

TEST_F(FlowListTest, ExportTitlesNameTheAccountSetAndTheQueryRange) {
  // Answers the account set's name, which the first title joins to its number as 1001_稳健增利.
  server().Answer("GetZTMC_List_Trade", Table({{"vc_name", FieldType::Text}}, {{"稳健增利"}}));
  ExpectExportTitles(
      *frame, filter, server(), *platform, "债券押式协议回购流水",
      {{"<Param FundID=\"1001\" BeginDate=\"2024-03-01\" EndDate=\"2024-03-31\"/>", false,
        "债券质押式协议回购流水_1001_稳健增利_[2024-03-01_2024-03-31]"},
       // The navigation window's documents carry no BeginDate or EndDate.
       {"<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"2024-03-01\" edate=\"2024-03-31\"/>", true,
        "债券质押式协议回购流水[1899-12-30_1899-12-30]"}});
}

TEST_F(FlowListTest, TheRememberedQueryFlagChoosesThePlainOrTheAdvancedQuery) {
  const std::string plain = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>";
  const std::string advanced = "<Param QueryFlag=\"1\" FundID=\"1001\" sdate=\"2024-03-01\"/>";
  // The text stops inside an attribute, so nothing can be read from it, not even the flag that
  // comes before the break.
  const std::string broken = "<Param QueryFlag=\"0\" FundID=";
  // The list still sends an unreadable filter to the server, as the last queries of the broken
  // cases show, so the scripted server has to take it.
  server().AcceptMalformed(true);
  // Each case gives the filter documents in turn and the query expected for each. Only an
  // unreadable document falls back on the remembered flag: plain then broken runs the plain query
  // twice. A readable document without a flag does not, so plain then flagless ends with the
  // advanced query, as does a broken one with nothing remembered.
  const QueryCase cases[] = {
      {"plain", {plain}, {kPlain}},
      {"advanced", {advanced}, {kAdvanced}},
      {"without a flag", {"<Param FundID=\"1001\"/>"}, {kAdvanced}},
      {"unreadable at first", {broken}, {kAdvanced}},
      {"unreadable after a plain one", {plain, broken}, {kPlain, kPlain}},
      {"without a flag after a plain one",
       {plain, "<Param FundID=\"1001\"/>"},
       {kPlain, kAdvanced}},
  };
  ExpectQueries(server(), cases);
}

TEST_F(FlowListTest, AFailedQueryIsToldAndTheGridKeepsItsRows) {
  // The first fill gives the three rows that must survive the failures below.
  frame->RefreshList();
  server().Fail(kPlain, "数据库连接中断");
  platform->ExpectMessage("数据库连接中断", "获取回购流水数据错误", 0x10);
  frame->acRefresh->Execute();
  EXPECT_EQ(Rows(), 3);
  // A failed query is told even when the server gives no text, unlike a failed delete, which then
  // shows nothing.
  server().Fail(kPlain, "");
  platform->ExpectMessage("", "获取回购流水数据错误", 0x10);
  frame->acRefresh->Execute();
  platform->Verify();
  EXPECT_EQ(Rows(), 3);

  // An answer without a record set loads nothing.
  server().On(kPlain, [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  frame->acRefresh->Execute();
  EXPECT_EQ(Rows(), 3);

  // With no filter document the refresh sends no request at all, rather than one with empty
  // parameters.
  filter.has_document = false;
  server().ClearLog();
  frame->acRefresh->Execute();
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

TEST_F(FlowListTest, WithoutASelectionProviderDeleteAsksNothingAndDeletesNothing) {
  frame->RefreshList();
  server().ClearLog();
  // The Delete key and the action are both tried, because neither may ask or send anything while
  // no provider is set.
  frame->DBGridEh1->PressKey(tk::VK_DELETE);
  frame->acDel->Execute();
  EXPECT_EQ(platform->MessageCount(), 0);
  EXPECT_EQ(server().Methods(), std::vector<std::string>{});
}

TEST_F(FlowListTest, DeleteAsksOnceForOneRowOrForTheWholeSelection) {
  // One selected row is asked about in the same words as the current row. The batch question
  // starts at two rows and carries their count, here 2 for rows 1 and 3.
  const DeleteQuestionCase cases[] = {
      {"current row", false, {}, kSingleQuestion, "确认删除"},
      {"one selected row", true, {2}, kSingleQuestion, "确认删除"},
      {"two selected rows",
       true,
       {1, 3},
       "当前选择的记录有2条可删除，请确认是否批量删除？",
       "批量删除"},
  };
  ExpectDeleteQuestions(server(), *platform, kDelete, cases);
}

TEST_F(FlowListTest, DeleteSendsTheFlowNumberThenTheContract) {
  frame->RefreshList();
  // Delete goes ahead only once the list has a selection provider.
  ProvideSelection();
  server().ClearLog();
  // Replaces the server's rows after the first fill, so the drop from three rows to two can only
  // come from the refresh that follows the delete.
  server().ListFlows({{12, 346}, {20, 400}});
  platform->ExpectMessage(kSingleQuestion, "确认删除", 0x121, tk::IDOK);
  frame->acDel->Execute();
  ASSERT_EQ(server().Count(kDelete), 1);
  const std::string sent = server().LastDocument(kDelete);
  EXPECT_EQ(kx::data::ParseParamDoc(sent).doc.RootName(), "Params");
  // ItemID is the flow number and L_BH the contract, the reverse of the order in the row key: key
  // 12, 345 is sent as 345, then 12.
  EXPECT_EQ(kx::data::ParseParamDoc(sent).doc.Attributes(),
            (std::vector<ParamDoc::Attribute>{{"ItemID", "345"}, {"L_BH", "12"}}));
  EXPECT_EQ(server().Methods(), (std::vector<std::string>{kDelete, kPlain}));
  EXPECT_EQ(Rows(), 2);
}

TEST_F(FlowListTest, ABatchDeleteStopsAtTheFirstFailureAndRefreshes) {
  frame->RefreshList();
  ProvideSelection();
  SelectRows({1, 2, 3});
  // Refuses the second of the three selected rows. Flow 345 is deleted, 346 fails and 400 is never
  // sent, so the log holds two deletes. The refresh still follows because one row is already gone.
  server().On(kDelete, [](const ParamDoc& doc) {
    if (doc.Get("ItemID") == "346") return kx::data::Answer{-1, {}, "该流水已复核"};
    return kx::data::Answer{0, {}, {}};
  });
  server().ClearLog();
  server().ListFlows({{12, 346}, {20, 400}});
  platform->ExpectMessage("当前选择的记录有3条可删除，请确认是否批量删除？", "批量删除", 0x121,
                          tk::IDOK);
  platform->ExpectMessage("该流水已复核", "删除回购流水数据", 0x30);
  frame->acDel->Execute();
  EXPECT_EQ(server().Methods(), (std::vector<std::string>{kDelete, kDelete, kPlain}));
  EXPECT_EQ(kx::data::GetRootAttribute(server().Documents(kDelete)[1], "ItemID"), "346");
  EXPECT_EQ(Rows(), 2);

  // A first failure without a text tells nothing and does not refresh.
  server().Fail(kDelete, "");
  SelectRows({1});
  server().ClearLog();
  platform->ExpectMessage(kSingleQuestion, "确认删除", 0x121, tk::IDOK);
  frame->acDel->Execute();
  EXPECT_EQ(server().Methods(), std::vector<std::string>{kDelete});
}

TEST_F(FlowListTest, NewTakesTheChosenAccountSetAndTheListFindsTheNewFlowByItsNumber) {
  filter.document = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>";
  frame->RefreshList();
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& form) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgls_Edit>(form);
    EXPECT_EQ(ed.Mode(), TFrmTrade_ZQZYHGJY_Hgls_Edit::emNew);
    EXPECT_EQ(ed.cbzt->GetValue(), "1001");
    ed.cbbHtxh->ChooseText("HT20(2024-03-08)");
    ed.edtCsjyje->TypeText("100");
    // The new flow must be among the server's rows before OK is pressed, since the list refreshes
    // as soon as the editor has saved.
    server().ListFlows({{12, 345}, {12, 346}, {20, 400}, {20, 901}});
    ed.BBtnOK->Click();
  });
  frame->acAdd->Execute();
  EXPECT_EQ(Rows(), 4);
  // The editor reports only the new flow number, 901, so the list has to find the row by that part
  // and fill in contract 20 from the row itself.
  EXPECT_EQ(frame->CurrentKey(), Variant::Array({Variant(20), Variant(901)}));

  // Without a filter there is no account set to add to.
  filter.has_document = false;
  frame->acAdd->Execute();
  // The log still holds just the entry of the first add, so the second opened no dialog.
  EXPECT_EQ(platform->Log().size(), 1u);
}

TEST_F(FlowListTest, EditAndViewOpenTheCurrentFlow) {
  StoredFlow flow;
  flow.l_bh = 12;
  flow.l_lsbh = 346;
  server().StoreFlow(flow);
  frame->RefreshList();
  // Moves to the second row, flow 346, so that opening the first row by mistake would show in the
  // numbers checked below.
  frame->DBGridEh1->ClickCell(2, 0);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [](tk::TForm& form) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgls_Edit>(form);
    EXPECT_EQ(ed.Mode(), TFrmTrade_ZQZYHGJY_Hgls_Edit::emEdit);
    EXPECT_EQ(ed.FlowNo(), 346);
    EXPECT_EQ(ed.ContractKey(), 12);
    ed.BBtnOK->Click();
  });
  frame->acEdit->Execute();
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("Edit_ZQZYHG_HgLS"), "ItemID"), "346");
  EXPECT_EQ(frame->CurrentKey(), Variant::Array({Variant(12), Variant(346)}));

  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [](tk::TForm& form) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgls_Edit>(form);
    EXPECT_EQ(ed.Mode(), TFrmTrade_ZQZYHGJY_Hgls_Edit::emView);
    EXPECT_EQ(ed.edtCsjyje->Value(), 5000);
    ed.BBtnCancel->Click();
  });
  // Enter on the grid opens the current flow for viewing, not for editing.
  frame->DBGridEh1->PressKey(tk::VK_RETURN);
}

TEST(FlowListExportTest, TheExportMakesIndependentListsInsideTheHostsContainer) {
  auto office = std::make_shared<FlowOffice>();
  kx::host::testing::ScopedServerConnection connection(office);
  ExpectExportMakesIndependentLists<TFramTrade_ZQZYHGJY_Hgls>(&SHOW_ZQZYHGJY_HGLS, 2, 3);
}

}  // namespace
}  // namespace kx::plugin::testing
