// Speed of the reference server's flow list and settlement import over SQLite (and PostgreSQL
// when KX_BENCH_PG holds a connection string):
//   - the advanced flow list over 100,000 flows, answered as status plus rowset XML, beside a
//     bare SELECT of the same rows through the same database layer;
//   - 10,000 settlement bookings through the import's booking method.
// The books are laid out once per back end in a fresh database.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "server/db.h"
#include "server/server.h"

namespace {

using kx::server::ColumnKind;
using kx::server::Db;
using kx::server::DbRow;
using kx::server::DbTransaction;
using kx::server::Server;
using kx::server::SqlValue;

// Each benchmark gets its back end's books from Open, which on first use opens a server and a
// separate database session on the same target and fills the tables before any timing starts. The
// timed methods go through the server, while the layout, the bare SELECT and the final schema drop
// use the session directly. The two list benchmarks ask for l_ztbh 1001 and the bookings name
// contracts of 2001, which keeps written and listed rows apart. main registers the runs, executes
// them and calls Cleanup last, because the stored books are shared until then.
constexpr int kContracts = 1000;
constexpr int kFlowsPerContract = 100;  // the initial trade and 99 settlements
constexpr int kImportContracts = 100;
constexpr int kBookings = 10000;

// Owns both connections to one database. Open fills either schema (PostgreSQL) or file (SQLite),
// and Cleanup decides what to drop or delete by which of them is not empty.
struct Books {
  std::string target;
  std::string schema;
  std::string file;
  std::unique_ptr<Server> server;
  std::unique_ptr<Db> db;
  std::vector<std::string> days;  // business days of 2025
  std::vector<long long> import_contracts;
};

// The ascending order matters: callers take neighbouring entries as consecutive business days.
// They also cut the text at fixed positions, so it must stay yyyy-mm-dd.
std::vector<std::string> BusinessDays(Db& db) {
  std::vector<std::string> days;
  db.ForEach(
      "SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 AND d_date BETWEEN ? AND ? "
      "ORDER BY d_date",
      {std::string("2025-01-01"), std::string("2025-12-31")}, {ColumnKind::kDate},
      [&](const DbRow& r) { days.push_back(r.Text(0)); });
  return days;
}

// All rows go in under one transaction, which spares the setup a commit for each of the roughly
// 100,000 inserts.
void LayOut(Books& b) {
  DbTransaction tr(*b.db, true);
  // Keys are assigned here so that flows can name their contract without reading it back. The
  // counter is raised before use and shared by both loops: the listed contracts get 100001 to
  // 101000, the import contracts 101001 to 101100.
  long long bh = 100000;
  // Writes a contract together with its opening MR flow, both dated start, and returns the new
  // key.
  auto contract = [&](long long ztbh, const std::string& number, const std::string& start) {
    ++bh;
    b.db->Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, "
        "d_sdate, d_edate, vc_llr) VALUES (?, ?, 1, 1351, '2202.01.01', ?, ?, ?, 'admin')",
        {bh, ztbh, number, start, std::string("2026-06-30")});
    b.db->Exec(
        "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_cjje, vc_llr) "
        "VALUES (?, ?, 'MR', ?, 1000000000, 1000000000, 'admin')",
        {bh, ztbh, start});
    return bh;
  };
  for (int c = 0; c < kContracts; ++c) {
    // Leaves room for 99 further days after the first. With 250 days the modulus is 150, so the
    // highest start is 149 and the last flow falls on index 248. The calendar must hold more than
    // kFlowsPerContract days, or the modulus is zero or wraps around.
    const std::size_t first = static_cast<std::size_t>(c) % (b.days.size() - kFlowsPerContract);
    const long long key = contract(1001, "BM" + std::to_string(c), b.days[first]);
    // Starts at 1 because contract() already wrote the first flow. For c = 0 and f = 1 the flow is
    // dated days[1], has d_jxrq days[0] and amount 12346.
    for (int f = 1; f < kFlowsPerContract; ++f) {
      b.db->Exec(
          "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_lxbd, d_jxrq, "
          "vc_bfzh, vc_llr) VALUES (?, 1001, 'JX', ?, ?, ?, '310501613600001001', "
          "'admin')",
          {key, b.days[first + f], 12345LL + f, b.days[first + f - 1]});
    }
  }
  for (int c = 0; c < kImportContracts; ++c) {
    b.import_contracts.push_back(contract(2001, "IM" + std::to_string(c), b.days[0]));
  }
  tr.Commit();
}

std::map<std::string, std::unique_ptr<Books>>& AllBooks() {
  static std::map<std::string, std::unique_ptr<Books>> all;
  return all;
}

// One set of books per back end, made on first use and kept for the whole run.
Books* Open(const std::string& backend) {
  auto& all = AllBooks();
  if (auto it = all.find(backend); it != all.end()) return it->second.get();
  auto b = std::make_unique<Books>();
  kx::server::OpenOptions options;
  options.demo_data = kx::server::DemoData::kReference;
  if (backend == "postgres") {
    const char* pg = std::getenv("KX_BENCH_PG");
    // main registers the PostgreSQL runs if the variable merely exists, so an empty value is
    // turned away here and those runs report an error.
    if (!pg || !*pg) return nullptr;
    b->target = pg;
    // The process id keeps runs going on at the same time out of each other's schema or file.
    b->schema = "kxbench_" + std::to_string(::getpid());
    options.pg_schema = b->schema;
  } else {
    b->file = (std::filesystem::temp_directory_path() /
               ("kx_server_bench_" + std::to_string(::getpid()) + ".db"))
                  .string();
    b->target = b->file;
  }
  std::string error;
  // The server is opened first because only it receives the demo data option; the calendar is read
  // through the second session afterwards.
  b->server = Server::Open(b->target, options, error);
  if (b->server) b->db = Db::Open(b->target, b->schema, error);
  // A failure is not stored in the map, so the next benchmark on this back end tries again.
  if (!b->server || !b->db) {
    std::fprintf(stderr, "server_bench: cannot open %s: %s\n", backend.c_str(), error.c_str());
    return nullptr;
  }
  b->days = BusinessDays(*b->db);
  LayOut(*b);
  return (all[backend] = std::move(b)).get();
}

// Drops the benchmark's own PostgreSQL schema and SQLite file.
void Cleanup() {
  for (auto& [backend, b] : AllBooks()) {
    if (!b->schema.empty()) {
      // A failed drop is ignored so that the connections are still closed and the remaining books
      // handled.
      try {
        b->db->Exec("DROP SCHEMA IF EXISTS " + b->schema + " CASCADE");
      } catch (...) {
      }
    }
    // Both connections are closed before the file and SQLite's side files are deleted. The
    // error_code overload lets a missing side file pass without an exception.
    b->db.reset();
    b->server.reset();
    if (!b->file.empty()) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ec;
        std::filesystem::remove(b->file + suffix, ec);
      }
    }
  }
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is the peak of the whole process so far, including the
  // layout and earlier benchmarks.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string ListDocument() {
  kx::data::ParamDoc doc("Param");
  doc.Set("QueryFlag", "1");
  doc.Set("FundID", "1001");
  doc.Set("sclb", "0");
  doc.Set("hgfx", "0");
  doc.Set("rqflag", "0");
  doc.Set("sdate", "2025-01-01");
  doc.Set("edate", "2025-12-31");
  doc.Set("d_date", "2025-12-31");
  return doc.ToXml().xml;
}

void BM_FlowListMethod(benchmark::State& state, const std::string& backend) {
  Books* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  const std::string doc = ListDocument();
  std::size_t bytes = 0;
  for (auto _ : state) {
    kx::data::Answer a = b->server->Call("admin", "GetTrade_ZQZYHgls_List_GJCX", doc);
    if (a.status < 0) return state.SkipWithError(a.error.c_str());
    bytes = a.result.size();
    benchmark::DoNotOptimize(a.result.data());
  }
  // Computed from the layout, 1000 * 100 = 100,000, not counted from the answer.
  state.counters["rows"] = kContracts * kFlowsPerContract;
  state.counters["xml_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.SetItemsProcessed(state.iterations() * kContracts * kFlowsPerContract);
}

// The same rows and columns read through the same database layer, without rights, filters
// parsing or XML.
void BM_BareSelect(benchmark::State& state, const std::string& backend) {
  Books* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  // One kind per selected column, in the order of the SELECT; a change to either list needs the
  // same change in the other.
  const std::vector<ColumnKind> kinds = {
      ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText,
      ColumnKind::kText, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
      ColumnKind::kInt,  ColumnKind::kText, ColumnKind::kInt, ColumnKind::kText};
  long long rows = 0;
  for (auto _ : state) {
    // Reset in each iteration, so the check after the loop sees the rows of one pass only.
    rows = 0;
    DbTransaction tr(*b->db, false);
    b->db->ForEach(
        "SELECT f.l_bh, f.l_lsbh, f.l_ztbh, c.l_ywlb, f.vc_type, c.vc_xmbh, f.d_date, f.en_bjbd, "
        "f.en_lxbd, f.en_fy, f.en_yj, f.vc_bfzh, f.l_clbz, f.vc_llr FROM repo_flows f "
        "JOIN repo_contracts c ON c.l_bh = f.l_bh WHERE c.l_ztbh IN (?) AND "
        "c.d_sdate BETWEEN ? AND ? ORDER BY f.d_date, f.l_ztbh, c.vc_xmbh, f.l_lsbh",
        {1001LL, std::string("2025-01-01"), std::string("2025-12-31")}, kinds, [&](const DbRow& r) {
          benchmark::DoNotOptimize(r.size());
          ++rows;
        });
    tr.Commit();
  }
  if (rows != kContracts * kFlowsPerContract) return state.SkipWithError("row count differs");
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

// 10,000 bookings per iteration, spread over the import contracts and business days. Each
// iteration books other amounts: a settlement already in the books is not booked again.
void BM_ImportBookings(benchmark::State& state, const std::string& backend) {
  Books* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  int round = 0;
  std::vector<std::string> docs;
  docs.reserve(kBookings);
  for (auto _ : state) {
    // Building the documents is kept out of the measured time.
    state.PauseTiming();
    docs.clear();
    for (int i = 0; i < kBookings; ++i) {
      kx::data::ParamDoc doc("param");
      // Skips days[0], the day the import contracts open, and cycles through the rest.
      const std::string day = b->days[1 + static_cast<std::size_t>(i) % (b->days.size() - 1)];
      doc.Set("l_bh", std::to_string(b->import_contracts[i % kImportContracts]));
      doc.Set("l_ztbh", "2001");
      // Turns 2025-01-02 into 20250102; d_jxrq below keeps the dashes.
      doc.Set("d_date", day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2));
      doc.Set("en_bj", "0");
      // Round 0 uses 1000.25 to 10999.25 and round 1 starts at 11000.25, so no amount recurs
      // between rounds.
      doc.Set("en_lx", std::to_string(1000 + i + round * kBookings) + ".25");
      doc.Set("ywlb", "JX");
      doc.Set("d_jxrq", day);
      doc.Set("lywlb", "1351");
      doc.Set("bfzh", i % 2 ? "440101088800002001" : "");
      docs.push_back(doc.ToXml().xml);
    }
    ++round;
    state.ResumeTiming();
    for (const std::string& doc : docs) {
      kx::data::Answer a = b->server->Call("admin", "Imp_Hgjxls_Zqzyhg", doc);
      // A positive status also ends the run, since a booking that was skipped as a duplicate would
      // make the rate look better than it is.
      if (a.status != 0)
        return state.SkipWithError(a.status < 0 ? a.error.c_str() : "already booked");
    }
  }
  state.counters["bookings"] = kBookings;
  state.SetItemsProcessed(state.iterations() * kBookings);
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string backend : {"sqlite", "postgres"}) {
    if (backend == "postgres" && !std::getenv("KX_BENCH_PG")) continue;
    benchmark::RegisterBenchmark(("FlowListMethod/" + backend).c_str(), BM_FlowListMethod, backend)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BareSelect/" + backend).c_str(), BM_BareSelect, backend)
        ->Unit(benchmark::kMillisecond);
    // The iteration count is fixed because every iteration adds 10,000 flows to the books; two
    // make 20,000.
    benchmark::RegisterBenchmark(("ImportBookings/" + backend).c_str(), BM_ImportBookings, backend)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cleanup();
  return 0;
}
