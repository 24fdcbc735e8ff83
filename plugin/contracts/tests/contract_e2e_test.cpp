// The contract screens against the reference server, in process and through a kxserverd on
// this machine, each over SQLite and over PostgreSQL (when KX_TEST_PG is set): a
// contract with rates and pledged bonds and a segmented one are entered through the screens,
// found in the list and edited; an abandoned new contract leaves no rates or segments; a
// deleted contract takes its flows with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/paramdoc.h"
#include "data/recordset.h"
#include "host/kxutils.h"
#include "host/testing/scripted_server.h"
#include "host/xml.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/contracts/kxZqzyhgBdzq.h"
#include "plugin/contracts/kxZqzyhgBdzqSet.h"
#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxZqzyhgFdzlxSet.h"
#include "plugin/contracts/kxhgyw_zqzyhgll.h"
#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"
#include "plugin/contracts/tests/contract_entry.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/framework/tests/reference_backend.h"
#include "toolkit/forms.h"
#include "toolkit/platform.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::data::DateTime;
using kx::data::RecordSet;
using kx::data::Variant;
using Editor = TFrmTrade_ZQZYHGJY_Hgxx_Edit;

const DateTime kStart = testing::kEntryStart;
const DateTime kBuyBack = testing::kEntryBuyBack;

using testing::As;

std::string Filter(const char* fundId) {
  return std::string("<Param QueryFlag=\"1\" FundID=\"") + fundId +
         "\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" sdate=\"2025-06-16\" edate=\"2025-06-16\" "
         "d_date=\"2025-06-16\"/>";
}

struct ListFilter {
  std::string document;
};

bool ListParams(intptr_t user_data, kxTextSink write, void* sink) {
  WriteQueryParams(write, sink, reinterpret_cast<ListFilter*>(user_data)->document);
  return true;
}

class ContractEndToEndTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(backend.Open(GetParam(), "kxc_"));
    if (IsSkipped()) return;
    connection = backend.connection;
    ASSERT_TRUE(CheckTradingDay("2025-06-16"));
    ASSERT_TRUE(CheckTradingDay("2025-07-16"));

    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 600);
    list = new TFramTrade_ZQZYHGJY_Hgxx(
        form.get(), QueryParams(&ListParams, reinterpret_cast<intptr_t>(&filter)));
    list->SetParent(form.get());
    list->SetAlign(tk::alClient);
    // The navigation window's part: the current row may be deleted.
    list->MultiSelectAction = [](TBaseListFrame* frame, Variant& selects, const std::string&) {
      selects = Variant::Array({Variant(1), frame->CurrentKey()});
    };
    form->Show();
  }
  void TearDown() override {
    form.reset();
    connection.reset();
    backend.Close();
  }

  // What the server answers now, as rows; fails the test when it refuses.
  std::shared_ptr<RecordSet> Ask(const std::string& method, const std::string& document) {
    const kx::data::Answer answer = connection->Call(method, document);
    EXPECT_GE(answer.status, 0) << method << ": " << answer.error;
    std::shared_ptr<RecordSet> rows;
    kx::host::XmlToRecordSet(answer.result, rows);
    return rows ? rows : std::make_shared<RecordSet>();
  }
  int Count(const std::string& method, const std::string& document) {
    return Ask(method, document)->RowCount();
  }
  std::string ByNumber(int contractNo) {
    return "<Param l_bh=\"" + std::to_string(contractNo) + "\"/>";
  }
  // The grid row (1-based) showing a contract number; 0 when none does.
  int RowOf(const std::string& number) {
    tk::TDataSet* data = list->DataSet();
    for (int r = 1; r <= data->RecordCount(); ++r) {
      data->SetRecNo(r);
      if (data->FieldByName("vc_xmbh")->AsString() == number) return r;
    }
    return 0;
  }
  int FlowsOf(const std::string& fundId, const std::string& number) {
    auto flows =
        Ask("GetTrade_ZQZYHgls_List", "<Param QueryFlag=\"0\" FundID=\"" + fundId +
                                          "\" sclb=\"0\" hgfx=\"0\" d_date=\"2025-06-16\"/>");
    int n = 0;
    for (int r = 0; r < flows->RowCount(); ++r) n += flows->Value(r, "vc_xmbh").AsText() == number;
    return n;
  }

  // The terms every contract here gets.
  static void EnterTerms(Editor& ed, const char* number) {
    testing::EnterContractTerms(ed, number);
  }
  void AddRate(Editor& ed, const char* rate) { testing::AddContractRate(*platform, ed, rate); }
  void AddSegment(Editor& ed) {
    platform->ExpectModal("TFdzlxFrm", [&](tk::TForm& form) {
      auto& segments = As<TFdzlxFrm>(form);
      platform->ExpectModal("TFdzlxSet", [&](tk::TForm& entry) {
        auto& set = As<TFdzlxSet>(entry);
        set.dtpksrq->SetDateByUser(kStart);
        set.dtpjsrq->SetDateByUser(kBuyBack);
        set.edtZlx->TypeText("2500");
        set.BBtnOK->Click();
      });
      segments.tbAdd->Click();
      segments.tbClose->Click();
    });
    ed.tbFDLX->Click();
  }

  testing::ReferenceBackend backend;
  std::shared_ptr<kx::host::ServerConnection> connection;
  tk::testing::ScriptedPlatformScope platform;
  ListFilter filter;
  std::unique_ptr<tk::TForm> form;
  TFramTrade_ZQZYHGJY_Hgxx* list = nullptr;
};

TEST_P(ContractEndToEndTest, ContractsLiveThroughTheScreensFromEntryToDeletion) {
  // A contract on the rate table, with one rate and one pledged bond.
  filter.document = Filter("1001");
  list->RefreshList();
  int first = 0;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    first = ed.ContractNo();
    EnterTerms(ed, "E2EA");
    AddRate(ed, "2.5");
    platform->ExpectModal("TFrmBdZqList", [&](tk::TForm& bondsForm) {
      auto& bonds = As<TFrmBdZqList>(bondsForm);
      platform->ExpectModal("TFrmBdzqSet", [](tk::TForm& entry) {
        auto& set = As<TFrmBdzqSet>(entry);
        ASSERT_GT(set.cbZqdm->Items().Count(), 0);
        set.cbZqdm->ChooseItem(0);
        set.edtSL->TypeText("1000");
        set.BBtnOK->Click();
      });
      bonds.btnAdd->Click();
      bonds.BBtnOK->Click();
    });
    ed.btnZQLB->Click();
    ed.BBtnOK->Click();
  });
  list->acAdd->Execute();
  ASSERT_GT(first, 0);
  EXPECT_EQ(list->CurrentKey().AsInt(), first);
  ASSERT_GT(RowOf("E2EA"), 0);
  EXPECT_EQ(
      list->DBGridEh1->CellParams(RowOf("E2EA"), list->FindColumn("en_nll", false)->Index()).Text,
      "2.50");
  EXPECT_EQ(Count("GetZqzyhg_hgllList", ByNumber(first)), 1);
  EXPECT_EQ(Count("Vivivod_GetZyqList", "<Params ItemID=\"" + std::to_string(first) + "\"/>"), 1);
  EXPECT_EQ(FlowsOf("1001", "E2EA"), 1);

  // Found in the list and edited: the change is stored and the pledged bond stays.
  list->DBGridEh1->ClickCell(RowOf("E2EA"), 0);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EXPECT_EQ(ed.edthtxh->Text(), "E2EA");
    EXPECT_EQ(ed.edtCsjyje->Value(), 1000000);
    ed.edthtxh->SetText("");
    ed.edthtxh->TypeText("E2EB");
    ed.edtSxf->TypeText("10");
    ed.BBtnOK->Click();
  });
  list->acEdit->Execute();
  EXPECT_GT(RowOf("E2EB"), 0);
  EXPECT_EQ(RowOf("E2EA"), 0);
  auto stored = Ask("View_ZQZYHG_Hgxx", "<Params ItemID=\"" + std::to_string(first) + "\"/>");
  ASSERT_EQ(stored->RowCount(), 1);
  EXPECT_EQ(stored->Value(0, "en_fy").AsDouble(), 10);
  EXPECT_EQ(stored->Value(0, "en_cjje").AsDouble(), 1000000);  // 1001 does not net fees
  EXPECT_EQ(Count("Vivivod_GetZyqList", "<Params ItemID=\"" + std::to_string(first) + "\"/>"), 1);

  // A contract whose total interest is amortised by segments.
  filter.document = Filter("1002");
  list->RefreshList();
  int segmented = 0;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    segmented = ed.ContractNo();
    EnterTerms(ed, "E2EC");
    ed.edtSxf->TypeText("20");
    ed.cbZlxtxfs->ChooseText("分段摊销");
    platform->ExpectMessage("请维护分段总利息", "提示", 0x30);
    ed.BBtnOK->Click();
    AddSegment(ed);
    ed.BBtnOK->Click();
  });
  list->acAdd->Execute();
  ASSERT_GT(segmented, 0);
  EXPECT_GT(RowOf("E2EC"), 0);
  EXPECT_EQ(Count("VIVIVOD_FdzlxList", ByNumber(segmented)), 1);
  stored = Ask("View_ZQZYHG_Hgxx", "<Params ItemID=\"" + std::to_string(segmented) + "\"/>");
  EXPECT_EQ(stored->Value(0, "L_JXFF").AsInt(), 7);
  EXPECT_EQ(stored->Value(0, "en_cjje").AsDouble(), 999980);  // 1002 nets the fee

  // Abandoned: a rate entered under the rate table, then segments under the other method.
  filter.document = Filter("1001");
  list->RefreshList();
  int abandoned = 0;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    abandoned = ed.ContractNo();
    EnterTerms(ed, "E2ED");
    AddRate(ed, "3");
    EXPECT_EQ(Count("GetZqzyhg_hgllList", ByNumber(abandoned)), 1);
    for (int i = 0; i < ed.cbzt->Items().Count(); ++i)
      if (ed.cbzt->Offered()[static_cast<size_t>(i)].number == 1002) ed.cbzt->ChooseItem(i);
    ASSERT_EQ(ed.cbzt->GetValue(), "1002");
    ed.cbZlxtxfs->ChooseText("分段摊销");
    AddSegment(ed);
    EXPECT_EQ(Count("VIVIVOD_FdzlxList", ByNumber(abandoned)), 1);
    ed.BBtnCancel->Click();
  });
  list->acAdd->Execute();
  ASSERT_GT(abandoned, 0);
  EXPECT_EQ(Count("GetZqzyhg_hgllList", ByNumber(abandoned)), 0);
  EXPECT_EQ(Count("VIVIVOD_FdzlxList", ByNumber(abandoned)), 0);
  EXPECT_EQ(RowOf("E2ED"), 0);

  // Deleted through the list: the contract, its flows, rates and pledged bonds go.
  list->DBGridEh1->ClickCell(RowOf("E2EB"), 0);
  platform->ExpectMessage(
      "删除回购信息的同时将删除该信息下所有的流水条目，请确认是否删除当前所选的记录？", "确认删除",
      0x121, tk::IDOK);
  list->acDel->Execute();
  EXPECT_EQ(RowOf("E2EB"), 0);
  EXPECT_EQ(FlowsOf("1001", "E2EB"), 0);
  EXPECT_EQ(Count("GetZqzyhg_hgllList", ByNumber(first)), 0);
  const kx::data::Answer gone =
      connection->Call("View_ZQZYHG_Hgxx", "<Params ItemID=\"" + std::to_string(first) + "\"/>");
  EXPECT_LT(gone.status, 0);
}

// A buy-back past the last day the calendar holds is told with that day, then taken for no
// business day: nothing is saved.
TEST_P(ContractEndToEndTest, ADayBeyondTheCalendarIsToldWithTheLastDayKnown) {
  if (IsSkipped()) return;
  filter.document = Filter("1001");
  list->RefreshList();
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EnterTerms(ed, "E2EX");
    ed.dtpGhjyr->SetDateByUser(DateTime::FromYmd(2031, 1, 6));
    platform->ExpectMessage(
        "交易日历只维护到2030-12-31，不能确定2031-01-06是否为交易日，请先维护以后的交易日",
        "获取交易日期", 0x30);
    platform->ExpectMessage("选择的日期是非交易日，请重新选择", "购回交易日", 0x30);
    ed.BBtnOK->Click();
    platform->Verify();
    ed.BBtnCancel->Click();
  });
  list->acAdd->Execute();
  EXPECT_EQ(RowOf("E2EX"), 0);
}

// BackendName turns the parameter into the test's name suffix, so a failure shows which backend it
// came from.
INSTANTIATE_TEST_SUITE_P(Backends, ContractEndToEndTest, testing::kEveryBackend,
                         testing::BackendName);

}  // namespace
}  // namespace kx::plugin
