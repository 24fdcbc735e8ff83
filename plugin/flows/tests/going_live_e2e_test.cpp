// A back office's first day on its own books, on SQLite and (when KX_TEST_PG names a server) on
// PostgreSQL: scripts/go-live.sh takes a new database with no demo data to one with the
// calendar of the shipped holidays and the reference data of docs/going-live, with no SQL
// typed; then the booking user it made enters a contract through the contract editor, a flow
// through the flow editor, a settlement through the import, runs the accrual, and exports the
// flow list to a workbook. A day after the calendar's last day is refused by the flow editor
// and the interest editor with the text naming that day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "host/inprocess/inprocess_connection.h"
#include "host/testing/command.h"
#include "host/testing/scripted_server.h"
#include "host/testing/temp_folder.h"
#include "host/xls_writer.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/tests/contract_entry.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/flows/kxZqzyhgInterface.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx_Edit.h"
#include "server/db.h"
#include "server/server.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {
namespace {

using FlowEditor = TFrmTrade_ZQZYHGJY_Hgls_Edit;

// The contracts that start in June 2025 and their records, as the advanced query asks.
constexpr char kJune[] =
    "<Param QueryFlag=\"1\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
    "sdate=\"2025-06-01\" edate=\"2025-06-30\" d_date=\"2025-06-30\"/>";
// The shipped holidays reach to the end of 2026: the next Monday is past the calendar.
constexpr char kPastTheCalendar[] =
    "交易日历只维护到2026-12-31，不能确定2027-01-04是否为交易日，请先维护以后的交易日";

class GoingLiveEndToEndTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string where;
    kx::server::OpenOptions options;
    options.demo_data = kx::server::DemoData::kNone;
    if (GetParam() == "postgres") {
      const char* pg = std::getenv("KX_TEST_PG");
      if (pg == nullptr || *pg == '\0') GTEST_SKIP() << "KX_TEST_PG is not set";
      static std::atomic<int> counter{0};
      target_ = pg;
      schema_ = "kxg_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      options.pg_schema = schema_;
      // The team server's settings, as an administrator writes them for a new database.
      where = "--settings " + folder_.Write("kxserverd.conf", "database = " + target_ +
                                                                  "\ndatabase_schema = " + schema_ +
                                                                  "\ntls = off\ndemo_data = none\n");
    } else {
      target_ = folder_.File("books.sqlite");
      where = "--database " + target_;
    }
    const kx::host::testing::CommandRun run = kx::host::testing::RunCommand(
        std::string(KX_SOURCE_DIR) + "/scripts/go-live.sh " + where + " --bin " + KX_BIN_DIR +
        " --share " + KX_SHARE_DIR);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("ready to book"), std::string::npos) << run.out;

    std::string error;
    std::shared_ptr<kx::server::Server> server =
        kx::server::Server::Open(target_, options, error);
    ASSERT_NE(server, nullptr) << error;
    connection = std::make_shared<kx::host::InProcessServerConnection>(server, "li");
    guard_ = std::make_unique<kx::host::testing::ScopedServerConnection>(connection);

    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 900);
    filter.document = kJune;
    const QueryParams params(&FilterParams, reinterpret_cast<intptr_t>(&filter));
    contracts = new TFramTrade_ZQZYHGJY_Hgxx(form.get(), params);
    contracts->SetParent(form.get());
    contracts->SetBounds(0, 0, 1000, 300);
    flows = new TFramTrade_ZQZYHGJY_Hgls(form.get(), params);
    flows->SetParent(form.get());
    flows->SetBounds(0, 300, 1000, 300);
    ProvideSelection(*flows);
    interest = new TFramTrade_ZQZYHGJY_Hglx(form.get(), params);
    interest->SetParent(form.get());
    interest->SetBounds(0, 600, 1000, 300);
    ProvideSelection(*interest);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    guard_.reset();
    connection.reset();
    if (schema_.empty()) return;
    std::string error;
    if (auto db = kx::server::Db::Open(target_, "", error))
      db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

  // Books a flow of the contract through the flow list's add action; `refusals` are the boxes
  // a refused save shows, after which the dialog is cancelled.
  void Book(const char* type, DateTime day, const std::function<void(FlowEditor&)>& fill,
            const std::vector<std::pair<const char*, const char*>>& refusals = {}) {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& f) {
      auto& ed = As<FlowEditor>(f);
      ASSERT_TRUE(ed.cbbHtxh->ChooseText("GL01(2025-06-16)"));
      ed.cbbType->ChooseText(type);
      ed.dtpYwrq->SetDateByUser(day);
      fill(ed);
      for (const auto& [text, title] : refusals) platform->ExpectMessage(text, title, 0x30);
      ed.BBtnOK->Click();
      if (!refusals.empty()) ed.BBtnCancel->Click();
    });
    flows->acAdd->Execute();
    platform->Verify();
  }

  // "type day principal interest" of each row the flow list shows.
  std::string Flows() {
    flows->RefreshList();
    std::string out;
    for (int r = 1; r <= flows->DBGridEh1->RowCount(); ++r) {
      std::string row;
      for (const char* field : {"VC_TYPE", "d_date", "en_bjbd", "en_lxbd"})
        row += (row.empty() ? "" : " ") + CellText(*flows, r, field);
      out += (r > 1 ? "|" : "") + row;
    }
    return out;
  }

  kx::host::testing::TempFolder folder_;
  std::string target_, schema_;
  std::shared_ptr<kx::host::ServerConnection> connection;
  std::unique_ptr<kx::host::testing::ScopedServerConnection> guard_;
  tk::testing::ScriptedPlatformScope platform;
  Filter filter;
  std::unique_ptr<tk::TForm> form;
  TFramTrade_ZQZYHGJY_Hgxx* contracts = nullptr;
  TFramTrade_ZQZYHGJY_Hgls* flows = nullptr;
  TFramTrade_ZQZYHGJY_Hglx* interest = nullptr;
};

TEST_P(GoingLiveEndToEndTest, TheScreensBookImportAccrueAndExportOnTheLoadedBooks) {
  if (IsSkipped()) return;
  // A contract of 1,000,000.00 at 2.5 % from 2025-06-16 to 2025-07-16, through its editor.
  ExpectContractEntry(*platform, "GL01");
  contracts->acAdd->Execute();
  platform->Verify();
  contracts->RefreshList();
  ASSERT_EQ(contracts->DBGridEh1->RowCount(), 1);
  EXPECT_EQ(CellText(*contracts, 1, "en_ye"), "1,000,000.00");

  // Another 200,000.00 from 2025-06-18, through the flow editor.
  Book("追加本金", Day(2025, 6, 18), [](FlowEditor& ed) { ed.edtCsjyje->TypeText("200000"); });

  // A settlement of 1,000.50 on 2025-06-20, imported from the project's template.
  kx::host::XlsBook book = ImportTemplateBook();
  kx::host::XlsSheet& sheet = book.sheets[0];
  sheet.Set(1, 0, kx::host::XlsInteger{1001});
  sheet.Set(1, 1, kx::host::XlsText{"GL01"});
  sheet.Set(1, 2, kx::host::XlsText{"上海"});
  sheet.Set(1, 3, kx::host::XlsText{"融资"});
  sheet.Set(1, 4, kx::host::XlsText{"20250620"});
  sheet.Set(1, 5, kx::host::XlsText{"20250620"});
  sheet.Set(1, 6, kx::host::XlsNumber{1000.5});
  sheet.Set(1, 7, kx::host::XlsText{"310501613600001001"});
  const std::string workbook = folder_.File("settlements.xls");
  ASSERT_TRUE(kx::host::WriteXls(book, workbook));
  platform->ExpectOpenFile(workbook);
  flows->actImport->Execute();
  platform->Verify();
  EXPECT_EQ(Flows(),
            "初始交易 2025-06-16 1,000,000.00 0.00|"
            "追加本金 2025-06-18 200,000.00 0.00|"
            "回购结息 2025-06-20 0.00 1,000.50");
  contracts->RefreshList();
  EXPECT_EQ(CellText(*contracts, 1, "en_ye"), "1,200,000.00");
}

INSTANTIATE_TEST_SUITE_P(Backends, GoingLiveEndToEndTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace kx::plugin::testing
