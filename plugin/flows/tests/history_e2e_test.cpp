// A record's history and the restore of a deleted flow, through the screens against the
// reference server on every back end: a contract entered, edited twice, given a rate change
// and a flow, the flow deleted and restored, and the contract list's 历史 tells exactly that.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/testing/scripted_server.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/tests/contract_entry.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/flows/tests/lists_fixture.h"
#include "plugin/framework/deleted_records.h"
#include "plugin/framework/record_history.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"

namespace kx::plugin::testing {
namespace {

using ContractEditor = TFrmTrade_ZQZYHGJY_Hgxx_Edit;
using FlowEditor = TFrmTrade_ZQZYHGJY_Hgls_Edit;

// Scripted dialogs stand in for the user here: a handler is queued for each modal form, the list
// action that opens it runs, and Verify follows. EditContract and History wrap that pattern for
// the contract editor and the history window. The test is one long sequence in which later steps
// rely on the rows, contract number and flow number left by earlier ones. Its history text, read
// from the contract list, then serves as the reference for what the editors show.
class HistoryEndToEndTest : public ContractAndFlowListsTest {
 protected:
  // A fatal failure inside OpenLists ends only that function; the wrapper ends SetUp too, and
  // GoogleTest then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenLists("kxh_", {"2025-06-18"})); }

  // `change` runs while the editor is open and before OK is clicked, so it may queue and open
  // further dialogs of its own, as the rate step does.
  void EditContract(const std::function<void(ContractEditor&)>& change) {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& f) {
      auto& ed = As<ContractEditor>(f);
      change(ed);
      ed.BBtnOK->Click();
    });
    contracts->acEdit->Execute();
    platform->Verify();
  }

  // The rows of the history window that `open` opens, one "操作 动作 记录 字段=前>后" a line.
  std::string History(const std::function<void()>& open) {
    // Filled by the handler while open() runs, so it is complete only after that call.
    std::string out;
    platform->ExpectModal("TRecordHistoryForm", [&](tk::TForm& f) {
      auto& history = As<TRecordHistoryForm>(f);
      EXPECT_EQ(history.Caption(), "历史记录");
      tk::TDataSet* data = history.FramList->DataSet();
      ASSERT_NE(data, nullptr);
      for (int r = 1; r <= data->RecordCount(); ++r) {
        // Record numbers start at 1, and `v` reads whichever record is current, so the move has to
        // come first.
        data->SetRecNo(r);
        auto v = [&](const char* field) { return data->FieldByName(field)->AsString(); };
        // An empty before or after value leaves its side of ">" blank: a new contract number reads
        // "合同编号=>E2EH", a deleted amount "本金变动=200,000.00>".
        out += v("vc_method") + " " + v("vc_action") + " " + v("vc_record") + " " + v("vc_field") +
               "=" + v("vc_before") + ">" + v("vc_after") + "\n";
      }
      history.BBtnCancel->Click();
    });
    open();
    platform->Verify();
    return out;
  }
};

TEST_P(HistoryEndToEndTest, TheHistoryWindowTellsAContractsStoryAndADeletedFlowComesBack) {
  ExpectContractEntry(*platform, "E2EH");
  contracts->acAdd->Execute();
  platform->Verify();
  ASSERT_EQ(contracts->DBGridEh1->RowCount(), 1);

  EditContract([](ContractEditor& ed) {
    ed.edthtxh->SetText("");
    ed.edthtxh->TypeText("E2EI");
  });
  EditContract([](ContractEditor& ed) { ed.edtSxf->TypeText("10"); });
  // The rate changes in the rate list the editor opens.
  EditContract([&](ContractEditor& ed) {
    // Each dialog is expected just before the click that opens it: btnNll opens the rate list, and
    // tbEdit opens the entry form for the clicked row.
    platform->ExpectModal("TZqzyhgLLFrm", [&](tk::TForm& f) {
      auto& rates = As<TZqzyhgLLFrm>(f);
      platform->ExpectModal("TZqzyhgLLSet", [](tk::TForm& entry) {
        auto& set = As<TZqzyhgLLSet>(entry);
        set.edtLL->SetValue(0);
        set.edtLL->TypeText("3");
        set.BBtnOK->Click();
      });
      rates.FramList->DBGridEh1->ClickCell(1, 1);
      EXPECT_TRUE(rates.tbEdit->Click());
      rates.tbClose->Click();
    });
    ed.btnNll->Click();
  });

  // An additional principal through the flow list, then deleted there.
  flows->RefreshList();
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
    auto& ed = As<FlowEditor>(f);
    // A new record has no history yet.
    EXPECT_FALSE(ed.btnHistory->Visible());
    // The choice carries the new contract number, so this step depends on the earlier edit from
    // E2EH to E2EI.
    ASSERT_TRUE(ed.cbbHtxh->ChooseText("E2EI(2025-06-16)"));
    ed.cbbType->ChooseText("追加本金");
    ed.dtpYwrq->SetDateByUser(Day(2025, 6, 18));
    ed.edtCsjyje->TypeText("200000");
    ed.BBtnOK->Click();
  });
  flows->acAdd->Execute();
  platform->Verify();
  // One row is the contract's own flow, the 回购流水 1 whose fee the second edit changed; the other is
  // the flow just added.
  ASSERT_EQ(flows->DBGridEh1->RowCount(), 2);
  // Read while the new flow is still the current row, since the expected history lines below need
  // its number after it is deleted.
  const std::string flowNo = flows->CurrentKey().Elements()[1].AsText();
  platform->ExpectMessage("请确认是否删除当前所选的记录？", "确认删除", 0x121, tk::IDOK);
  flows->acDel->Execute();
  platform->Verify();
  ASSERT_EQ(flows->DBGridEh1->RowCount(), 1);

  // Restored from the deleted records of the list's account set.
  platform->ExpectModal("TDeletedRecordsForm", [&](tk::TForm& f) {
    auto& deleted = As<TDeletedRecordsForm>(f);
    EXPECT_EQ(deleted.cbbZtbh->GetText(), "1001");
    ASSERT_EQ(deleted.FramList->DBGridEh1->RowCount(), 1);
    EXPECT_EQ(CellText(*deleted.FramList, 1, "vc_record"), "回购流水");
    EXPECT_EQ(CellText(*deleted.FramList, 1, "vc_xmbh"), "E2EI");
    deleted.btnRestore->Click();
    EXPECT_EQ(deleted.FramList->DBGridEh1->RowCount(), 0);
    deleted.BBtnCancel->Click();
  });
  contracts->actDeleted->Execute();
  platform->Verify();
  // The restore ran from the contract list's window, so the flow list is reloaded before its rows
  // are counted.
  flows->RefreshList();
  EXPECT_EQ(flows->DBGridEh1->RowCount(), 2);

  contracts->RefreshList();
  const std::string story = History([&] { contracts->acHistory->Execute(); });
  const std::string flow = "回购流水 " + flowNo;
  // Lines are searched for as substrings, so the story may hold other rows too. The closing
  // newline pins the end of each value: "200,000.00" must be followed directly by the line end.
  for (const std::string& line : std::vector<std::string>{
           "新增回购利率 新增 回购利率 2025-06-16 利率(%)=>2.50\n",
           "新建合同 新增 回购信息 合同编号=>E2EH\n",
           "修改合同 修改 回购信息 合同编号=E2EH>E2EI\n",
           "修改回购利率 修改 回购利率 2025-06-16 利率(%)=2.50>3.00\n",
           "修改合同 修改 回购流水 1 费用=0.00>10.00\n",
           "新增回购流水 新增 " + flow + " 业务类别=>追加本金\n",
           "新增回购流水 新增 " + flow + " 本金变动=>200,000.00\n",
           "删除回购流水 删除 " + flow + " 本金变动=200,000.00>\n",
           "恢复已删除记录 新增 " + flow + " 业务类别=>追加本金\n",
           "恢复已删除记录 新增 " + flow + " 本金变动=>200,000.00\n",
       }) {
    EXPECT_NE(story.find(line), std::string::npos) << line << "in\n" << story;
  }
  // In the order it happened.
  EXPECT_LT(story.find("新建合同"), story.find("修改合同"));
  // find returns the first match, so of the two 修改合同 edits the earlier one is compared. Missing
  // text gives npos, the largest value, which would pass on the right-hand side; the loop above is
  // what proves presence.
  EXPECT_LT(story.find("修改合同"), story.find("修改回购利率"));
  EXPECT_LT(story.find("修改回购利率"), story.find("新增回购流水"));
  EXPECT_LT(story.find("删除回购流水"), story.find("恢复已删除记录"));

  // The editors tell the same: the contract's whole story, the flow's its own part.
  std::string fromEditor;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& f) {
    auto& ed = As<ContractEditor>(f);
    ASSERT_TRUE(ed.btnHistory->Visible());
    // History queues its own window from inside the editor's handler, so the history opens on top
    // of the editor, which is cancelled afterwards.
    fromEditor = History([&] { ed.btnHistory->Click(); });
    ed.BBtnCancel->Click();
  });
  contracts->acEdit->Execute();
  platform->Verify();
  // Comparing the whole text demands the same rows in the same order, not just the lines checked
  // above.
  EXPECT_EQ(fromEditor, story);

  flows->RefreshList();
  flows->DBGridEh1->ClickCell(2, 0);
  std::string flowStory;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
    auto& ed = As<FlowEditor>(f);
    flowStory = History([&] { ed.btnHistory->Click(); });
    ed.BBtnCancel->Click();
  });
  flows->acOpen->Execute();
  platform->Verify();
  EXPECT_NE(flowStory.find("恢复已删除记录 新增 " + flow + " 本金变动=>200,000.00\n"),
            std::string::npos)
      << flowStory;
  // 回购信息 marks the contract's own rows, which must not appear in the history of a single flow.
  EXPECT_EQ(flowStory.find("回购信息"), std::string::npos) << flowStory;
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryEndToEndTest, kEveryBackend, BackendName);

}  // namespace
}  // namespace kx::plugin::testing
