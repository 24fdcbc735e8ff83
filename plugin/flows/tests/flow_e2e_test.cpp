// The flow screens against the reference server, on SQLite and (when KX_TEST_PG names a
// server) on PostgreSQL: for a contract entered through the contract editor, an additional
// principal, an interest settlement and a buy-back are booked through the flow editor; the
// flow list shows them with their labels and the contract list's balance follows each
// booking; a buy-back larger than the balance is refused with the server's text; deleting a
// flow through the list takes it out of the balance again. An initial trade switched to
// amortisation by segments without any is refused by the server when the editor's own check of
// the segments fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/testing/scripted_server.h"
#include "host/xml.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/tests/contract_entry.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/flows/tests/lists_fixture.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

using FlowEditor = TFrmTrade_ZQZYHGJY_Hgls_Edit;

class FlowEndToEndTest : public ContractAndFlowListsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        OpenLists("kxf_", {"2025-06-16", "2025-06-18", "2025-06-20", "2025-06-25"}));
  }

  // Enters contract "E2EF" of account set 1001 through the contract list and its editor.
  void EnterContract() {
    ExpectContractEntry(*platform, "E2EF");
    contracts->acAdd->Execute();
    contract = std::to_string(contracts->CurrentKey().AsInt(0));
  }

  // Books a new flow through the flow list's add action: the contract is chosen by its
  // label, `fill` enters the rest. `refusal` is the box a refused save shows, after which
  // the dialog is cancelled.
  void Book(const char* type, DateTime day, const std::function<void(FlowEditor&)>& fill,
            const char* refusal = nullptr) {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
      auto& ed = As<FlowEditor>(f);
      ASSERT_TRUE(ed.cbbHtxh->ChooseText("E2EF(2025-06-16)"));
      EXPECT_EQ(ed.cbbYwlb->Text(), "融资");
      EXPECT_EQ(ed.cbbSc->Text(), "上海");
      ed.cbbType->ChooseText(type);
      ed.dtpYwrq->SetDateByUser(day);
      fill(ed);
      if (refusal != nullptr) platform->ExpectMessage(refusal, "新建回购流水", 0x30);
      ed.BBtnOK->Click();
      if (refusal != nullptr) ed.BBtnCancel->Click();
    });
    flows->acAdd->Execute();
    platform->Verify();
    contracts->RefreshList();
  }

  // What the flow list shows: "type day principal interest fees commission" of each row.
  std::string Flows() {
    std::string out;
    for (int r = 1; r <= flows->DBGridEh1->RowCount(); ++r) {
      std::string row;
      for (const char* field : {"VC_TYPE", "d_date", "en_bjbd", "en_lxbd", "en_fy", "en_yj"})
        row += (row.empty() ? "" : " ") + CellText(*flows, r, field);
      out += (r > 1 ? "|" : "") + row;
    }
    return out;
  }
  std::string Balance() { return CellText(*contracts, 1, "en_ye"); }

  std::string contract;
};

TEST_P(FlowEndToEndTest, FlowsLiveThroughTheScreensAndMoveTheContractsBalance) {
  EnterContract();
  ASSERT_EQ(contracts->DBGridEh1->RowCount(), 1);
  EXPECT_EQ(Balance(), "1,000,000.00");
  flows->RefreshList();
  EXPECT_EQ(Flows(), "初始交易 2025-06-16 1,000,000.00 0.00 0.00 0.00");

  Book("追加本金", Day(2025, 6, 18), [](FlowEditor& ed) { ed.edtCsjyje->TypeText("200000"); });
  EXPECT_EQ(Balance(), "1,200,000.00");

  Book("回购结息", Day(2025, 6, 20), [](FlowEditor& ed) {
    ed.edtZlx->TypeText("1234.56");
    ed.dtpJxrq->SetDateByUser(Day(2025, 6, 20));
  });
  EXPECT_EQ(Balance(), "1,200,000.00");

  // More than the balance cannot be bought back.
  Book(
      "回购购回", Day(2025, 6, 25), [](FlowEditor& ed) { ed.edtCsjyje->TypeText("1300000"); },
      "购回本金不能大于合同本金余额（2025-06-25）");
  Book("回购购回", Day(2025, 6, 25), [](FlowEditor& ed) {
    ed.edtCsjyje->TypeText("300000");
    ed.edtSxf->TypeText("10");
    ed.edtYj->TypeText("5");
  });
  EXPECT_EQ(Balance(), "900,000.00");
  const int buyBack = static_cast<int>(flows->CurrentKey().Elements()[1].AsInt(0));
  EXPECT_GT(buyBack, 0);
  EXPECT_EQ(flows->CurrentKey().Elements()[0].AsText(), contract);
  EXPECT_EQ(Flows(),
            "初始交易 2025-06-16 1,000,000.00 0.00 0.00 0.00|"
            "追加本金 2025-06-18 200,000.00 0.00 0.00 0.00|"
            "回购结息 2025-06-20 0.00 1,234.56 0.00 0.00|"
            "回购购回 2025-06-25 300,000.00 0.00 10.00 5.00");
  EXPECT_EQ(CellText(*flows, 4, "L_CLBZ"), "手工");

  // The settlement opens with its amount in the principal's place; changed and saved.
  flows->DBGridEh1->ClickCell(3, 0);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
    auto& ed = As<FlowEditor>(f);
    EXPECT_EQ(ed.Mode(), FlowEditor::emEdit);
    EXPECT_EQ(ed.cbbHtxh->GetValue(), contract);
    EXPECT_EQ(ed.lbl3->Caption(), "＊结息金额");
    EXPECT_EQ(ed.edtZlx->Value(), 1234.56);
    EXPECT_EQ(kx::host::kxDateToStr(ed.dtpJxrq->Date()), "2025-06-20");
    ed.edtZlx->SetValue(0);
    ed.edtZlx->TypeText("1500");
    ed.BBtnOK->Click();
  });
  flows->acEdit->Execute();
  platform->Verify();
  EXPECT_EQ(CellText(*flows, 3, "en_lxbd"), "1,500.00");

  // Viewed with Enter on the buy-back.
  flows->DBGridEh1->ClickCell(4, 0);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
    auto& ed = As<FlowEditor>(f);
    EXPECT_EQ(ed.Mode(), FlowEditor::emView);
    EXPECT_EQ(ed.lbl3->Caption(), "＊购回本金");
    EXPECT_EQ(ed.edtCsjyje->Value(), 300000);
    ed.BBtnCancel->Click();
  });
  flows->DBGridEh1->PressKey(tk::VK_RETURN);
  platform->Verify();

  // Deleted through the list: the buy-back goes and the balance comes back.
  platform->ExpectMessage("请确认是否删除当前所选的记录？", "确认删除", 0x121, tk::IDOK);
  flows->acDel->Execute();
  platform->Verify();
  EXPECT_EQ(flows->DBGridEh1->RowCount(), 3);
  contracts->RefreshList();
  EXPECT_EQ(Balance(), "1,200,000.00");
  EXPECT_LT(
      connection->Call("View_ZQZYHG_HgLS", "<Params ItemID=\"" + std::to_string(buyBack) + "\"/>")
          .status,
      0);
}

// Passes every call on, except the segment list, which fails as a dropped connection would.
class SegmentListFails : public kx::host::ServerConnection {
 public:
  explicit SegmentListFails(std::shared_ptr<kx::host::ServerConnection> inner)
      : inner_(std::move(inner)) {}
  kx::data::Answer Call(const std::string& method, const std::string& params) override {
    if (method == "VIVIVOD_FdzlxList") return {-1, {}, "与服务器的连接已断开"};
    return inner_->Call(method, params);
  }
  std::string UserName() const override { return inner_->UserName(); }

 private:
  std::shared_ptr<kx::host::ServerConnection> inner_;
};

// The editor lets the save through when its own segment check fails; the server then refuses an
// initial trade amortised by segments whose contract has none, as the contract save does.
TEST_P(FlowEndToEndTest, AnInitialTradeAmortisedBySegmentsWithoutThemIsRefusedByTheServer) {
  // A contract of 1002 (total-interest method) amortised from start to end, without segments.
  filter.document =
      "<Param QueryFlag=\"1\" FundID=\"1002\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
      "sdate=\"2025-06-16\" edate=\"2025-06-16\" d_date=\"2025-06-16\"/>";
  contracts->RefreshList();
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& f) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgxx_Edit>(f);
    ASSERT_EQ(ed.cbzt->GetValue(), "1002");
    EnterContractTerms(ed, "E2EG");
    ed.edtZlx->TypeText("2000");
    ed.BBtnOK->Click();
  });
  contracts->acAdd->Execute();
  platform->Verify();
  flows->RefreshList();
  int row = 0;
  for (int r = 1; r <= flows->DataSet()->RecordCount() && row == 0; ++r) {
    flows->DataSet()->SetRecNo(r);
    if (flows->DataSet()->FieldByName("vc_xmbh")->AsString() == "E2EG" &&
        flows->DataSet()->FieldByName("VC_TYPE")->AsString() == "MR")
      row = r;
  }
  ASSERT_GT(row, 0);
  const auto amortisation = [&] {
    const kx::data::Answer viewed =
        connection->Call("View_ZQZYHG_HgLS",
                         "<Params ItemID=\"" + flows->CurrentKey().Elements()[1].AsText() + "\"/>");
    std::shared_ptr<kx::data::RecordSet> rows;
    kx::host::XmlToRecordSet(viewed.result, rows);
    return rows && rows->RowCount() == 1 ? rows->Value(0, "L_JXFF").AsText() : "none";
  };
  flows->DBGridEh1->ClickCell(row, 0);
  ASSERT_EQ(amortisation(), "6");

  kx::host::testing::ScopedServerConnection cut(std::make_shared<SegmentListFails>(connection));
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
    auto& ed = As<FlowEditor>(f);
    ASSERT_EQ(ed.Mode(), FlowEditor::emEdit);
    ASSERT_TRUE(ed.cbZlxtxfs->ChooseText("分段摊销"));
    EXPECT_EQ(ed.lblFdzlxwh->Caption().rfind("＊", 0), 0u);
    platform->ExpectMessage("与服务器的连接已断开", "获取回购分段总利息列表", 0x30);
    platform->ExpectMessage("请维护分段总利息", "修改回购流水", 0x30);
    ed.BBtnOK->Click();
    EXPECT_NE(ed.ModalResult(), tk::mrOk);
    ed.BBtnCancel->Click();
  });
  flows->acEdit->Execute();
  platform->Verify();
  EXPECT_EQ(amortisation(), "6");
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowEndToEndTest, kEveryBackend, BackendName);

}  // namespace
}  // namespace kx::plugin::testing
