// The interest screens against the reference server, on SQLite and (when KX_TEST_PG names a
// server) on PostgreSQL: a contract entered through its editor gets interest records added,
// edited, viewed and deleted through the list and the interest editor; a record outside the
// contract's life or a second one on the same day is refused with the server's text and
// changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/contracts/tests/contract_entry.h"
#include "plugin/framework/record_history.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx_Edit.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

using InterestEditor = Thgyw_ZqzyhglxSetForm;

// Every record of the contracts that start in June 2025, as the navigation window's advanced
// query asks for them.
constexpr char kJuneContracts[] =
    "<Param QueryFlag=\"1\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
    "sdate=\"2025-06-01\" edate=\"2025-06-30\" d_date=\"2025-06-16\"/>";

class InterestEndToEndTest : public ScreensEndToEndTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenBackend("kxi_"));
    if (IsSkipped()) return;

    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 900, 600);
    filter.document = kJuneContracts;
    list = new TFramTrade_ZQZYHGJY_Hglx(
        form.get(), QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    list->SetParent(form.get());
    list->SetAlign(tk::alClient);
    ProvideSelection(*list);
    form->Show();
  }

  // Enters contract "E2EI" of account set 1001 through the contract editor.
  void EnterContract() {
    ExpectContractEntry(*platform, "E2EI");
    int number = 0;
    ASSERT_TRUE(NewContract("1001", number));
    contract = std::to_string(number);
  }

  // Adds a record through the list's add action; `refusal` is the box a refused save shows,
  // after which the dialog is cancelled.
  void AddThroughTheList(DateTime day, const char* amount, const char* refusal = nullptr) {
    platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [&](tk::TForm& f) {
      auto& ed = As<InterestEditor>(f);
      ASSERT_GE(ed.cbbHtxh->IndexOfValue(contract), 0);
      EXPECT_EQ(ed.cbbHtxh->Items()[ed.cbbHtxh->IndexOfValue(contract)], "E2EI(2025-06-16)");
      ed.cbbHtxh->ChooseItem(ed.cbbHtxh->IndexOfValue(contract));
      EXPECT_EQ(ed.cbYWLB->Text(), "融资");
      ed.dtpKSRQ->SetDateByUser(day);
      ed.edtLX->SetFocus();
      ed.edtLX->TypeText(amount);
      if (refusal != nullptr) platform->ExpectMessage(refusal, "新增记录", 0x30);
      ed.BBtnOK->Click();
      if (refusal != nullptr) ed.BBtnCancel->Click();
    });
    list->acAdd->Execute();
    platform->Verify();
  }

  // What the list shows: "day amount origin" of each row.
  std::string Shown() {
    std::string out;
    for (int r = 1; r <= list->DBGridEh1->RowCount(); ++r)
      out += (r > 1 ? "|" : "") + CellText(*list, r, "d_date") + " " + CellText(*list, r, "en_lx") +
             " " + CellText(*list, r, "L_CLBZ");
    return out;
  }

  TFramTrade_ZQZYHGJY_Hglx* list = nullptr;
  std::string contract;
};

TEST_P(InterestEndToEndTest, RecordsLiveThroughTheScreensFromEntryToDeletion) {
  EnterContract();
  list->RefreshList();
  EXPECT_EQ(list->DBGridEh1->RowCount(), 0);

  AddThroughTheList(Day(2025, 6, 17), "1234.56");
  AddThroughTheList(Day(2025, 6, 18), "0");
  EXPECT_EQ(Shown(), "2025-06-17 1,234.56 手工|2025-06-18 0.00 手工");

  // Refused: a second record on a day, and days outside the contract's life.
  AddThroughTheList(Day(2025, 6, 17), "1", "该合同在2025-06-17已有回购利息记录，请修改该记录");
  AddThroughTheList(Day(2025, 6, 13), "1", "日期不能早于合同的初始交易日2025-06-16");
  AddThroughTheList(Day(2025, 7, 17), "1", "日期不能晚于合同的购回日2025-07-16");
  list->RefreshList();
  EXPECT_EQ(Shown(), "2025-06-17 1,234.56 手工|2025-06-18 0.00 手工");

  // Edited: only the amount changes.
  list->DBGridEh1->ClickCell(1, list->FindColumn("vc_xmbh", false)->Index());
  platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [&](tk::TForm& f) {
    auto& ed = As<InterestEditor>(f);
    EXPECT_EQ(ed.Mode(), InterestEditor::emEdit);
    EXPECT_EQ(ed.cbbHtxh->GetValue(), contract);
    EXPECT_EQ(ed.cbFund->GetValue(), "1001");
    EXPECT_EQ(ed.edtLX->Value(), 1234.56);
    ed.edtLX->SetFocus();
    ed.edtLX->SelectAll();
    ed.edtLX->TypeText("2000");
    ed.BBtnOK->Click();
  });
  list->acEdit->Execute();
  EXPECT_EQ(Shown(), "2025-06-17 2,000.00 手工|2025-06-18 0.00 手工");

  // Viewed with Enter on the row; its history, read only as the view is, tells both changes.
  platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [&](tk::TForm& f) {
    auto& ed = As<InterestEditor>(f);
    EXPECT_EQ(ed.Mode(), InterestEditor::emView);
    EXPECT_EQ(kx::host::kxDateToStr(ed.dtpKSRQ->GetDate()), "2025-06-17");
    EXPECT_EQ(ed.edtLX->DisplayText(), "2,000.00");
    std::string amounts;
    platform->ExpectModal("TRecordHistoryForm", [&](tk::TForm& h) {
      auto& history = As<TRecordHistoryForm>(h);
      tk::TDataSet* data = history.FramList->DataSet();
      ASSERT_NE(data, nullptr);
      for (int r = 1; r <= data->RecordCount(); ++r) {
        data->SetRecNo(r);
        if (data->FieldByName("vc_field")->AsString() != "应计利息") continue;
        amounts += data->FieldByName("vc_method")->AsString() + " " +
                   data->FieldByName("vc_before")->AsString() + ">" +
                   data->FieldByName("vc_after")->AsString() + ";";
      }
      history.BBtnCancel->Click();
    });
    ASSERT_TRUE(ed.btnHistory->Visible());
    ed.btnHistory->Click();
    EXPECT_EQ(amounts, "新增回购利息 >1,234.56;修改回购利息 1,234.56>2,000.00;");
    ed.BBtnCancel->Click();
  });
  list->DBGridEh1->PressKey(tk::VK_RETURN);
  platform->Verify();

  // A plain query of one business day lists that day's record alone.
  filter.document =
      "<Param QueryFlag=\"0\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" "
      "d_date=\"2025-06-18\"/>";
  list->RefreshList();
  EXPECT_EQ(Shown(), "2025-06-18 0.00 手工");

  // Both days of the contract deleted at once, each by its own day.
  filter.document = kJuneContracts;
  list->RefreshList();
  SelectRows(*list, {1, 2}, "vc_xmbh");
  platform->ExpectMessage("当前选择的记录有2条可删除，请确认是否批量删除？", "批量删除", 0x121,
                          tk::IDOK);
  list->acDel->Execute();
  platform->Verify();
  EXPECT_EQ(list->DBGridEh1->RowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, InterestEndToEndTest, kEveryBackend, BackendName);

}  // namespace
}  // namespace kx::plugin::testing
