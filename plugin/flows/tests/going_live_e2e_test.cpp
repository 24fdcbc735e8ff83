// A back office's first day on its own books, on SQLite and (when KX_TEST_PG names a server) on
// PostgreSQL: scripts/go-live.sh takes a new database with no demo data to one with the
// calendar of the shipped holidays and the reference data of docs/going-live, with no SQL
// typed, and the open contract of its opening-positions sheets; then the booking user it made
// enters a contract through the contract editor, a flow through the flow editor, a settlement
// through the import, runs the accrual, and exports the flow list to a workbook. A day after the
// calendar's last day is refused by the flow editor and the interest editor with the text naming
// that day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "host/export_backend.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/reference/reference_files.h"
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
#include "plugin/flows/tests/lists_fixture.h"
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
      where = "--settings " +
              folder_.Write("kxserverd.conf", "database = " + target_ + "\ndatabase_schema = " +
                                                  schema_ + "\ntls = off\ndemo_data = none\n");
    } else {
      target_ = folder_.File("books.sqlite");
      where = "--database " + target_;
    }
    const kx::host::testing::CommandRun run =
        kx::host::testing::RunCommand(std::string(KX_SOURCE_DIR) + "/scripts/go-live.sh " + where +
                                      " --bin " + KX_BIN_DIR + " --share " + KX_SHARE_DIR);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("ready to book"), std::string::npos) << run.out;

    std::string error;
    std::shared_ptr<kx::server::Server> server = kx::server::Server::Open(target_, options, error);
    ASSERT_NE(server, nullptr) << error;
    connection = std::make_shared<kx::host::InProcessServerConnection>(server, "li");
    guard_ = std::make_unique<kx::host::testing::ScopedServerConnection>(connection);

    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 900);
    filter.document = kJuneContracts;
    PlaceContractAndFlowLists(*form, filter, 300, contracts, flows);
    interest = new TFramTrade_ZQZYHGJY_Hglx(
        form.get(), QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    interest->SetParent(form.get());
    interest->SetBounds(0, 600, 1000, 300);
    ProvideSelection(*interest);
    form->Show();
  }
  void TearDown() override {
    kx::host::SetReportBackend(nullptr);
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
  // The open contract the script brought in from docs/going-live/opening shows with its
  // history: 500,000.00 lent, 100,000.00 added, a settlement of 500.00.
  filter.document =
      "<Param QueryFlag=\"1\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
      "sdate=\"2026-11-01\" edate=\"2026-11-30\" d_date=\"2026-11-30\"/>";
  contracts->RefreshList();
  ASSERT_EQ(contracts->DBGridEh1->RowCount(), 1);
  EXPECT_EQ(CellText(*contracts, 1, "vc_xmbh"), "KQ2026-01");
  EXPECT_EQ(CellText(*contracts, 1, "en_ye"), "600,000.00");
  EXPECT_EQ(Flows(),
            "初始交易 2026-11-02 500,000.00 0.00|"
            "追加本金 2026-11-09 100,000.00 0.00|"
            "回购结息 2026-11-30 0.00 500.00");
  filter.document = kJuneContracts;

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

  // The day-end accrual of 2025-06-16 to 2025-06-20, as the desktop's accrual dialog asks for
  // it, shows in the interest list. Each day's interest recomputed here from the contract's
  // terms: the balance x 2.5 % / 365 per calendar day, rounded to the fen, Friday carrying the
  // weekend.
  const kx::data::Answer accrued = connection->Call(
      "VIVIVOD_AccrueInterest", "<Param ztbh=\"1001\" sdate=\"2025-06-16\" edate=\"2025-06-20\"/>");
  ASSERT_GE(accrued.status, 0) << accrued.error;
  struct Expected {
    const char* day;
    double balance;
    int days;
  };
  const Expected expected[] = {{"2025-06-16", 1000000, 1},
                               {"2025-06-17", 1000000, 1},
                               {"2025-06-18", 1200000, 1},
                               {"2025-06-19", 1200000, 1},
                               {"2025-06-20", 1200000, 3}};
  std::string want;
  for (const Expected& e : expected) {
    const long long fen = std::llround(e.balance * 2.5 / 100 / 365 * e.days * 100);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld.%02lld", fen / 100, fen % 100);
    want += (want.empty() ? "" : "|") + std::string(e.day) + " " + amount + " 清算生成";
  }
  interest->RefreshList();
  std::string shown;
  for (int r = 1; r <= interest->DBGridEh1->RowCount(); ++r)
    shown += (r > 1 ? "|" : "") + CellText(*interest, r, "d_date") + " " +
             CellText(*interest, r, "en_lx") + " " + CellText(*interest, r, "L_CLBZ");
  EXPECT_EQ(shown, want);

  // The flow list exported to a workbook, which reads back with the rows the list shows.
  const std::string exported = folder_.File("flows.xlsx");
  kx::host::SetReportBackend(std::make_shared<kx::host::WorkbookReportBackend>());
  platform->ExpectSaveFile(exported);
  flows->actExcel->Execute();
  platform->Verify();
  kx::server::Sheet read;
  std::string error;
  ASSERT_TRUE(kx::host::ReadReferenceFile(exported, "", read, error)) << error;
  std::string cells;
  for (const kx::server::SheetRow& row : read.rows)
    for (const std::string& cell : row.cells) cells += cell + "|";
  for (const char* text : {"GL01", "初始交易", "追加本金", "回购结息", "1000.5"})
    EXPECT_NE(cells.find(text), std::string::npos) << text << " in " << cells;
}

// The shipped calendar ends with 2026: a flow, a hand-entered interest record and an accrual
// on the first Monday after it are refused with the text naming the last day known, and
// nothing is written.
TEST_P(GoingLiveEndToEndTest, ADayPastTheCalendarIsRefusedByTheEditorsAndTheAccrual) {
  if (IsSkipped()) return;
  ExpectContractEntry(*platform, "GL01");
  contracts->acAdd->Execute();
  platform->Verify();

  // The flow editor tells the text, then takes the day for no business day.
  Book("追加本金", Day(2027, 1, 4), [](FlowEditor& ed) { ed.edtCsjyje->TypeText("1"); },
       {{kPastTheCalendar, "获取交易日期"}, {"选择的日期是非交易日，请重新选择", "业务日期"}});
  EXPECT_EQ(Flows(), "初始交易 2025-06-16 1,000,000.00 0.00");

  // A contract with no buy-back date runs past the calendar: interest entered by hand on a day
  // the calendar does not know is refused with the text.
  int number = 0;
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& f) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgxx_Edit>(f);
    number = ed.ContractNo();
    ed.dtpCsJyr->SetDateByUser(Day(2026, 12, 1));
    ASSERT_TRUE(ed.dtpGhjyr->Tick(false));
    ed.edthtxh->TypeText("GL02");
    ed.edtCsjyje->TypeText("1000000");
    ed.BBtnOK->Click();
  });
  contracts->acAdd->Execute();
  platform->Verify();
  ASSERT_GT(number, 0);
  const std::string open = std::to_string(number);
  filter.document =
      "<Param QueryFlag=\"1\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
      "sdate=\"2026-12-01\" edate=\"2026-12-31\" d_date=\"2026-12-31\"/>";
  const auto enter = [&](DateTime day, const char* refusal) {
    platform->ExpectModal("Thgyw_ZqzyhglxSetForm", [&](tk::TForm& f) {
      auto& ed = As<Thgyw_ZqzyhglxSetForm>(f);
      ASSERT_GE(ed.cbbHtxh->IndexOfValue(open), 0);
      ed.cbbHtxh->ChooseItem(ed.cbbHtxh->IndexOfValue(open));
      ed.dtpKSRQ->SetDateByUser(day);
      ed.edtLX->SetFocus();
      ed.edtLX->TypeText("1");
      if (refusal != nullptr) platform->ExpectMessage(refusal, "新增记录", 0x30);
      ed.BBtnOK->Click();
      if (refusal != nullptr) ed.BBtnCancel->Click();
    });
    interest->acAdd->Execute();
    platform->Verify();
  };
  enter(Day(2027, 1, 4), kPastTheCalendar);
  enter(Day(2026, 12, 31), nullptr);  // the last day known still takes a record
  interest->RefreshList();
  ASSERT_EQ(interest->DBGridEh1->RowCount(), 1);
  EXPECT_EQ(CellText(*interest, 1, "d_date"), "2026-12-31");

  // The accrual up to a day past the calendar, as the desktop's accrual dialog asks for it.
  const kx::data::Answer accrued = connection->Call(
      "VIVIVOD_AccrueInterest", "<Param ztbh=\"1001\" sdate=\"2026-12-28\" edate=\"2027-01-04\"/>");
  EXPECT_LT(accrued.status, 0);
  EXPECT_EQ(accrued.error, "交易日历只维护到2026-12-31，请先维护2027-01-04以后的交易日");
}

INSTANTIATE_TEST_SUITE_P(Backends, GoingLiveEndToEndTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace kx::plugin::testing
