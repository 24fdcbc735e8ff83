// The interest-settlement import of 10,000 and of 65,534 rows (a full sheet: rows 2 to 65535
// after the header) through the flow list's 导入 action against the reference server in
// process on a SQLite file, beside the same calls made by the server alone. Each run starts
// from a fresh database file; the rows spread over 100 contracts and the business days of 2025.
//   - Screen: reading the workbook, checking every row, booking every row, the refresh.
//   - ServerAlone: the same check, lookup and booking calls on the server, no workbook, no
//     plug-in.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "host/business.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/xls_writer.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "server/db.h"
#include "server/server.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/platform.h"

namespace {

using kx::server::ColumnKind;
using kx::server::Db;
using kx::server::DbRow;

constexpr int kContracts = 100;
// Kept as text because a numeric xls cell is a double, which cannot hold 18 digits exactly.
constexpr char kAccount[] = "310501613600001001";

// Answers the open dialog with the workbook and counts the boxes (an import that says
// anything here went wrong).
class BenchPlatform : public tk::HeadlessPlatform {
 public:
  std::string file;
  int boxes = 0;
  std::string last_box;
  std::optional<std::string> OpenFileDialog(const tk::FileDialogRequest&) override { return file; }
  // Answers OK at once, so a message never blocks the run. The last text is kept to become the
  // benchmark's error.
  int MessageBox(std::string_view text, std::string_view, unsigned) override {
    ++boxes;
    last_box = text;
    return tk::IDOK;
  }
};

// One settlement as text, with the day as yyyymmdd. The workbook and the direct server calls are
// both filled from these rows, so the two benchmarks book the same data.
struct Row {
  std::string xmbh, day, amount;
};

// A fresh database file with 100 contracts of 1001 that start on the first business day of
// 2025, and `count` settlement rows spread over them and the year's business days.
struct Books {
  std::string file;
  std::shared_ptr<kx::host::InProcessServerConnection> connection;
  std::vector<Row> rows;

  explicit Books(int count) {
    file = (std::filesystem::temp_directory_path() /
            ("kx_import_bench_" + std::to_string(::getpid()) + ".db"))
               .string();
    // Clears files left under the same process id, whose contracts would otherwise mix with the
    // ones inserted below.
    Remove();
    std::string error;
    connection = kx::host::InProcessServerConnection::Open(file, "admin", error);
    auto db = Db::Open(file, "", error);
    if (!connection || !db) {
      // A constructor has no benchmark state to report to, so a failure ends the process.
      std::fprintf(stderr, "import_bench: %s\n", error.c_str());
      std::exit(1);
    }
    std::vector<std::string> days;
    db->ForEach(
        "SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 AND d_date BETWEEN ? AND ? "
        "ORDER BY d_date",
        {std::string("2025-01-01"), std::string("2025-12-31")}, {ColumnKind::kDate},
        [&](const DbRow& r) { days.push_back(r.Text(0)); });
    // A single transaction covers all the inserts, so they are committed once and not per
    // statement.
    kx::server::DbTransaction tr(*db, true);
    for (int c = 0; c < kContracts; ++c) {
      // Numbers run from 500000 to 500099. Settlements relies on this lower bound to count only
      // flows of these contracts.
      const long long bh = 500000 + c;
      db->Exec(
          "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, "
          "d_sdate, d_edate, vc_llr) VALUES (?, 1001, 1, 1351, '2202.01.01', ?, ?, ?, "
          "'admin')",
          {bh, "BI" + std::to_string(c), days[0], std::string("2026-06-30")});
      // Gives each contract an opening flow on its start day, days[0].
      db->Exec(
          "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_cjje, "
          "vc_llr) VALUES (?, 1001, 'MR', ?, 1000000000, 1000000000, 'admin')",
          {bh, days[0]});
    }
    tr.Commit();
    for (int i = 0; i < count; ++i) {
      // Every block of 100 rows gives each contract one row on the same day, starting at days[1]
      // to leave out the start day: rows 0 to 99 use days[1], rows 100 to 199 use days[2]. The
      // largest import has 656 blocks, more than a year has days, so the dates wrap round. At
      // least two business days are needed, or the modulus would be zero.
      const std::string& d = days[1 + static_cast<std::size_t>(i / kContracts) % (days.size() - 1)];
      // Row 250 becomes contract BI50 with amount 1250.25, and a day such as 2025-01-06 becomes
      // 20250106.
      rows.push_back({"BI" + std::to_string(i % kContracts),
                      d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2),
                      std::to_string(1000 + i) + ".25"});
    }
  }
  ~Books() {
    // The connection is released first, so that its hold on the database ends before the files are
    // deleted.
    connection.reset();
    Remove();
  }
  void Remove() {
    // SQLite may keep these side files next to the database. The error code overload keeps a
    // missing one from throwing.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::error_code ec;
      std::filesystem::remove(file + suffix, ec);
    }
  }
  // Counts through a newly opened handle, independent of the connection under test. A failure
  // gives -1, which can never equal the expected count.
  long long Settlements() {
    std::string error;
    auto db = Db::Open(file, "", error);
    return db ? db->QueryInt(
                      "SELECT COUNT(*) FROM repo_flows WHERE vc_type = 'JX' AND l_bh >= 500000")
                    .value_or(-1)
              : -1;
  }
};

std::string WriteWorkbook(const std::vector<Row>& rows) {
  kx::host::XlsBook book;
  kx::host::XlsSheet& sheet = book.AddSheet("债券交易数据");
  const char* header[] = {"账套编号", "合同编号", "交易市场", "回购方向",    "利息截止日期",
                          "结息日期", "结息金额", "资金账户", "初始成交日期"};
  for (int c = 0; c < 9; ++c) sheet.Set(0, c, kx::host::XlsText{header[c]});
  // Sheet row 0 is the header, so data row r lands on sheet row r + 1. Column 8 has a title but
  // its cells stay empty.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    sheet.Set(r + 1, 0, kx::host::XlsInteger{1001});
    sheet.Set(r + 1, 1, kx::host::XlsText{rows[r].xmbh});
    sheet.Set(r + 1, 2, kx::host::XlsText{"上海"});
    sheet.Set(r + 1, 3, kx::host::XlsText{"融资"});
    sheet.Set(r + 1, 4, kx::host::XlsText{rows[r].day});
    sheet.Set(r + 1, 5, kx::host::XlsText{rows[r].day});
    sheet.Set(r + 1, 6, kx::host::XlsText{rows[r].amount});
    sheet.Set(r + 1, 7, kx::host::XlsText{kAccount});
  }
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("kx_import_bench_" + std::to_string(::getpid()) + ".xls"))
                               .string();
  kx::host::WriteXls(book, file);
  return file;
}

// Callback that hands the list its query document. The integer argument is not needed because the
// document is fixed.
bool ListParams(intptr_t, kxTextSink write, void* sink) {
  kx::plugin::WriteQueryParams(
      write, sink,
      "<Param QueryFlag=\"0\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" d_date=\"2025-01-02\"/>");
  return true;
}

double PeakRssMiB() {
  rusage usage{};
  // Linux reports ru_maxrss in KiB. It is the peak of the whole process and never falls, so a
  // later benchmark also shows the peak of earlier ones.
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Screen(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Books books(count);
    BenchPlatform platform;
    platform.file = WriteWorkbook(books.rows);
    // Declared after platform, so the guard is destroyed before the object it refers to.
    tk::PlatformGuard installed(platform);
    kx::host::SetServerConnection(books.connection);
    auto form = std::make_unique<tk::TForm>(nullptr);
    auto* list = new kx::plugin::TFramTrade_ZQZYHGJY_Hgls(form.get(),
                                                          kx::plugin::QueryParams(&ListParams, 0));
    list->SetParent(form.get());
    form->Show();
    // Only the import action is timed; building the database, the workbook and the form stays
    // outside.
    const auto start = std::chrono::steady_clock::now();
    list->actImport->Execute();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    // The form and its list go while the connection is still installed. The cleanup comes before
    // the checks below, so an early return leaves neither the connection nor the workbook behind.
    form.reset();
    kx::host::SetServerConnection(nullptr);
    std::filesystem::remove(platform.file);
    if (platform.boxes > 0) return state.SkipWithError(platform.last_box.c_str());
    // Confirms in the database that every row was booked, since a run without a message alone
    // would not prove it.
    if (books.Settlements() != count) return state.SkipWithError("not every row was booked");
    state.counters["rows_per_s"] = count / took.count();
  }
  state.counters["rows"] = count;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// The calls the screen makes for the same rows, straight to the server.
void BM_ServerAlone(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Books books(count);
    kx::server::Server& server = books.connection->Server();
    // The check documents are built before the clock starts and used twice, for the check and for
    // the contract lookup. The booking documents are built inside the timed part, because they
    // need the number found.
    std::vector<std::string> checks;
    for (const Row& row : books.rows) {
      kx::data::ParamDoc doc("param");
      doc.Set("sHTBH", row.xmbh);
      doc.Set("sZTBH", "1001");
      doc.Set("sclb", "1");
      doc.Set("ywlb", "1351");
      doc.Set("sHTRQ", "");
      checks.push_back(doc.ToXml().xml);
    }
    const auto start = std::chrono::steady_clock::now();
    // All rows are checked before the first is booked.
    for (const std::string& doc : checks)
      if (server.Call("admin", "Zqzyhglsjx_Import_Check", doc).status < 0)
        return state.SkipWithError("check refused");
    // The answer is not used; the call is here so that its cost is counted.
    server.Call("admin", "AccountCode_List", "<param ztbh=\"1001\"/>");
    for (std::size_t i = 0; i < checks.size(); ++i) {
      const kx::data::Answer found = server.Call("admin", "Get_HgxxBh_Imp", checks[i]);
      // Takes the first L_BH attribute out of the XML without parsing it. The name and equals sign
      // take 5 characters, so the quote is at + 5 and the value starts at at + 6. With at = 10 and
      // L_BH="500007", the closing quote is at 22 and the length is 22 - 10 - 6 = 6. Reading the
      // quote character first lets either quote style work.
      const auto at = found.result.find("L_BH=");
      if (found.status < 1 || at == std::string::npos) return state.SkipWithError("no contract");
      const char quote = found.result[at + 5];
      const auto end = found.result.find(quote, at + 6);
      kx::data::ParamDoc doc("param");
      doc.Set("l_bh", found.result.substr(at + 6, end - at - 6));
      doc.Set("l_ztbh", "1001");
      doc.Set("d_date", books.rows[i].day);
      doc.Set("en_bj", "0");
      doc.Set("en_lx", books.rows[i].amount);
      doc.Set("ywlb", "JX");
      doc.Set("d_jxrq", books.rows[i].day);
      doc.Set("lywlb", "1351");
      doc.Set("bfzh", kAccount);
      const kx::data::Answer booked = server.Call("admin", "Imp_Hgjxls_Zqzyhg", doc.ToXml().xml);
      // Booking succeeds only with status 0, whereas the lookup above needs at least 1 and the
      // check accepts anything not negative.
      if (booked.status != 0) return state.SkipWithError(booked.error.c_str());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (books.Settlements() != count) return state.SkipWithError("not every row was booked");
    state.counters["rows_per_s"] = count / took.count();
  }
  state.counters["rows"] = count;
}

}  // namespace

// Manual time makes the library use the value from SetIterationTime, which leaves out the setup.
// One iteration is fixed because each one builds a new database and imports the full row count.
BENCHMARK(BM_Screen)->Arg(10000)->Arg(65534)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);
BENCHMARK(BM_ServerAlone)
    ->Arg(10000)
    ->Arg(65534)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
