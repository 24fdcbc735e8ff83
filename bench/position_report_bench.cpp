// The position report over 100,000 outstanding contracts on SQLite (a file), and on PostgreSQL
// when KX_BENCH_PG holds a connection string, each contract with its initial trade, a rate
// (every other one an additional principal and a second rate), twenty daily interest records
// and, every third one, an interest settlement:
//   - BareSql: the baseline, one SELECT through the server's database layer that sums the same
//     figures per contract (principal outstanding, interest settled, interest since the last
//     settlement, the rate in effect), the rows read and nothing else;
//   - ReportAnswer: the report method alone (books loaded, figures and totals, rowset XML);
//   - ReportToGrid: the report opened as a person opens it: the list made on a form, its first
//     refresh through the in-process connection into the grid (which fits the columns to the
//     rows on its first fill), and the first screen of cells drawn (each shown row's cell texts
//     and fonts, as a renderer asks for them);
//   - ReportRefresh: the same list shown already and refreshed again, as "刷新" does.
// Each report figure also gives over_bare_sql: its time per run over the baseline's of the same
// run and back end (the baseline runs first). The seeded SQLite file is checkpointed before any
// run, so every run reads the database file alone, not pages left in its write-ahead log.
// Run with --benchmark_repetitions=3 for medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_books.h"
#include "host/business.h"
#include "host/inprocess/inprocess_connection.h"
#include "plugin/reports/kxRepoReport.h"
#include "plugin/shell/query_params.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"

namespace {

using kx::bench::Books;

constexpr int kContracts = 100000;
constexpr int kScreenRows = 40;
const char* const kDay = "2025-06-30";
const char* const kDocument = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2025-06-30\"/>";

using Clock = std::chrono::steady_clock;

// Seconds per run of the baseline, by back end.
std::map<std::string, double>& BareSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// A report figure beside the baseline: `spent` over all runs of `state`.
void SetOverBare(benchmark::State& state, const std::string& backend, Clock::duration spent) {
  const auto bare = BareSeconds().find(backend);
  if (bare == BareSeconds().end() || bare->second <= 0 || state.iterations() == 0) return;
  const double each = std::chrono::duration<double>(spent).count() / state.iterations();
  state.counters["over_bare_sql"] = each / bare->second;
}

// The bench books with interest records on the twenty business days up to the report day and a
// settlement up to 2025-06-20 of every third contract.
Books* TheBooks(const std::string& backend) {
  static std::map<std::string, std::unique_ptr<Books>> all;
  if (auto it = all.find(backend); it != all.end()) return it->second.get();
  auto b = kx::bench::MakeBooks(backend, kContracts, "position");
  if (!b) return nullptr;
  kx::server::Db& db = *b->db;
  const std::vector<std::string> days = kx::bench::BusinessDays2025(db);
  kx::server::DbTransaction tr(db, true);
  // Named as the demo data is, so that the layout is not taken for changes made by hand.
  kx::server::NameChangesToCome(db, "", "(bench books)");
  const bool pg = b->IsPostgres();
  int added = 0;
  for (auto it = days.rbegin(); it != days.rend() && added < 20; ++it) {
    if (*it > kDay) continue;
    ++added;
    db.Exec(
        "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) SELECT "
        "l_bh, " +
            std::string(pg ? "CAST(? AS DATE)" : "?") +
            ", l_ztbh, 54000 + l_bh % 100, 2, 'admin' FROM repo_contracts",
        {*it});
  }
  db.Exec(std::string("INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, "
                      "en_cjje, d_jxrq, vc_llr) SELECT l_bh, l_ztbh, 'JX', ") +
          (pg ? "DATE '2025-06-20', 0, 500000, 0, DATE '2025-06-20'"
              : "'2025-06-20', 0, 500000, 0, '2025-06-20'") +
          ", 'admin' FROM repo_contracts WHERE l_bh % 3 = 0");
  tr.Commit();
  if (pg) {
    db.Exec("VACUUM ANALYZE repo_flows, repo_interest, audit_log");
  } else {
    // The seeding leaves hundreds of megabytes of write-ahead log; every read would look its
    // pages up there until a checkpoint happens to run. Moved into the file now, so that each
    // measured run, the baseline's included, reads the same file state.
    using K = kx::server::ColumnKind;
    const std::vector<kx::server::DbRow> done =
        db.Query("PRAGMA wal_checkpoint(TRUNCATE)", {}, {K::kInt, K::kInt, K::kInt});
    if (done.empty() || done.front().Int(0) != 0) {
      std::fprintf(stderr, "bench: the write-ahead log could not be checkpointed\n");
      return nullptr;
    }
  }
  return (all[backend] = std::move(b)).get();
}

// The same figures per contract as one statement: what a hand-written query would cost.
const char* const kBareSql =
    "SELECT c.l_bh, c.l_ztbh, c.l_sclb, c.l_ywlb, c.vc_xmbh, "
    "(SELECT SUM(CASE WHEN f.vc_type = 'HK' THEN -f.en_bjbd WHEN f.vc_type IN ('MR', 'ZJ') "
    "THEN f.en_bjbd ELSE 0 END) FROM repo_flows f WHERE f.l_bh = c.l_bh AND f.d_date <= ?), "
    "(SELECT SUM(f.en_lxbd) FROM repo_flows f WHERE f.l_bh = c.l_bh AND f.d_date <= ? AND "
    "f.vc_type IN ('JX', 'HK')), "
    "(SELECT SUM(i.en_lx) FROM repo_interest i WHERE i.l_bh = c.l_bh AND i.d_date <= ? AND "
    "i.d_date > COALESCE((SELECT MAX(COALESCE(f.d_jxrq, f.d_date)) FROM repo_flows f WHERE "
    "f.l_bh = c.l_bh AND f.vc_type = 'JX' AND f.d_date <= ?), c.d_sdate - 1)), "
    "(SELECT r.en_ll FROM repo_rates r WHERE r.l_bh = c.l_bh AND r.d_date <= ? ORDER BY "
    "r.d_date DESC LIMIT 1) "
    "FROM repo_contracts c WHERE c.l_ztbh = 1001 AND c.d_sdate <= ? "
    "ORDER BY c.l_ztbh, c.l_ywlb, c.l_sclb, c.vc_xmbh, c.l_bh";

void BM_BareSql(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  using K = kx::server::ColumnKind;
  // SQLite compares the day as text; c.d_sdate - 1 there is a number below every date text.
  std::string sql = kBareSql;
  if (b->IsPostgres()) {
    for (std::size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at + 13))
      sql.replace(at, 1, "CAST(? AS DATE)");
  }
  Clock::duration spent{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    long long rows = 0, sum = 0;
    b->db->ForEach(
        sql, {kDay, kDay, kDay, kDay, kDay, kDay},
        {K::kInt, K::kInt, K::kInt, K::kInt, K::kText, K::kInt, K::kInt, K::kInt, K::kInt},
        [&](const kx::server::DbRow& r) {
          ++rows;
          sum += r.Int(5) + r.Int(6) + r.Int(7);
        });
    if (rows != kContracts) return state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(sum);
    spent += Clock::now() - start;
  }
  if (state.iterations() > 0)
    BareSeconds()[backend] = std::chrono::duration<double>(spent).count() / state.iterations();
  state.SetItemsProcessed(state.iterations() * kContracts);
}

void BM_ReportAnswer(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  Clock::duration spent{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    kx::data::Answer a = b->server->Call("admin", "VIVIVOD_ReportPosition", kDocument);
    if (a.status < 0) return state.SkipWithError(a.error.c_str());
    benchmark::DoNotOptimize(a.result.data());
    spent += Clock::now() - start;
  }
  SetOverBare(state, backend, spent);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

bool ReportParams(intptr_t, kxTextSink write, void* sink) {
  kx::plugin::WriteQueryParams(write, sink, kDocument);
  return true;
}

// The first screen of cells, as a renderer asks for them; the characters drawn.
std::size_t DrawFirstScreen(tk::TDBGridEh& grid) {
  std::size_t shown = 0;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 0; c < grid.Columns().Count(); ++c) shown += grid.CellParams(r, c).Text.size();
  return shown;
}

void BM_ReportToGrid(benchmark::State& state, const std::string& backend, bool again) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  kx::host::SetServerConnection(
      std::make_shared<kx::host::InProcessServerConnection>(b->server, "admin"));
  auto open = [] {
    auto form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1200, 700);
    auto* list = new kx::plugin::TFramRepoReport(form.get(), kx::plugin::TRepoReportKind::Position,
                                                 kx::plugin::QueryParams(&ReportParams, 0));
    list->SetParent(form.get());
    list->SetAlign(tk::alClient);
    form->Show();
    return std::make_pair(std::move(form), list);
  };
  auto shown = again ? open() : std::make_pair(std::unique_ptr<tk::TForm>(), nullptr);
  if (again) shown.second->RefreshList();
  Clock::duration spent{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto opened = again ? std::make_pair(std::unique_ptr<tk::TForm>(), shown.second) : open();
    kx::plugin::TFramRepoReport* list = opened.second;
    list->RefreshList();
    if (list->DBGridEh1->RowCount() < kContracts) return state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(DrawFirstScreen(*list->DBGridEh1));
    spent += Clock::now() - start;
    state.PauseTiming();  // closing the window is not part of opening it
    opened.first.reset();
    state.ResumeTiming();
  }
  SetOverBare(state, backend, spent);
  shown.first.reset();
  kx::host::SetServerConnection(nullptr);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

void BM_ReportOpen(benchmark::State& state, const std::string& backend) {
  BM_ReportToGrid(state, backend, false);
}
void BM_ReportRefresh(benchmark::State& state, const std::string& backend) {
  BM_ReportToGrid(state, backend, true);
}

}  // namespace

int main(int argc, char** argv) {
  return kx::bench::RunOnEveryBackend(argc, argv,
                                      {{"BareSql", BM_BareSql},
                                       {"ReportAnswer", BM_ReportAnswer},
                                       {"ReportToGrid", BM_ReportOpen},
                                       {"ReportRefresh", BM_ReportRefresh}});
}
