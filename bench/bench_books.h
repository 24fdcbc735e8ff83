// Books for the server benchmarks: a fresh database on SQLite (a temporary file) or PostgreSQL
// (a schema of its own in KX_BENCH_PG), holding the reference data and `contracts` outstanding
// contracts of account set 1001, each with its initial trade and a rate, every other one with
// an additional principal and a second rate. Laid out with set-wise SQL, so that making the
// books takes seconds, not the time of 100,000 single inserts.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/audit.h"
#include "server/db.h"
#include "server/server.h"

namespace kx::bench {

struct Books {
  std::string backend;  // "sqlite" or "postgres"
  std::string target;
  std::string schema;
  std::string file;
  long long contracts = 0;
  std::shared_ptr<kx::server::Server> server;
  std::unique_ptr<kx::server::Db> db;  // a second session, as another client would have

  Books() = default;
  Books(const Books&) = delete;
  Books& operator=(const Books&) = delete;
  ~Books() {
    if (db && !schema.empty()) {
      try {
        db->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
      } catch (...) {
      }
    }
    db.reset();
    server.reset();
    if (!file.empty()) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ec;
        std::filesystem::remove(file + suffix, ec);
      }
    }
  }

  bool IsPostgres() const { return backend == "postgres"; }
};

// Whether the back end can be measured here: PostgreSQL needs KX_BENCH_PG.
inline bool BackendAvailable(const std::string& backend) {
  if (backend != "postgres") return true;
  const char* pg = std::getenv("KX_BENCH_PG");
  return pg && *pg;
}

// Runs what the command line selects of the benchmarks registered so far: the end of every
// benchmark program's main.
inline int RunRegistered(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// One benchmark measured on each back end: its name, its function and what it sets besides
// milliseconds (its arguments, iterations, real time), if anything.
using BackendBenchmark = void (*)(benchmark::State&, const std::string&);
struct BackendBenchmarkRow {
  const char* name;
  BackendBenchmark fn;
  void (*options)(benchmark::internal::Benchmark*) = nullptr;
};

// Registers each benchmark of the table once for every back end that can be measured here, as
// "<name>/<back end>", in milliseconds.
inline void RegisterOnEveryBackend(std::initializer_list<BackendBenchmarkRow> table) {
  for (const std::string backend : {"sqlite", "postgres"}) {
    if (!BackendAvailable(backend)) continue;
    for (const BackendBenchmarkRow& row : table) {
      auto* b = benchmark::RegisterBenchmark((std::string(row.name) + "/" + backend).c_str(),
                                             row.fn, backend)
                    ->Unit(benchmark::kMillisecond);
      if (row.options) row.options(b);
    }
  }
}

// The main of the benchmarks that compare the two back ends.
inline int RunOnEveryBackend(int argc, char** argv,
                             std::initializer_list<BackendBenchmarkRow> table) {
  RegisterOnEveryBackend(table);
  return RunRegistered(argc, argv);
}

// Contract i (1-based) is number "HT<i>", key i, started on 2025-03-03 and bought back on
// 2025-12-31; its principal is 10,000,000.00 plus i cents.
inline std::unique_ptr<Books> MakeBooks(const std::string& backend, long long contracts,
                                        const char* tag) {
  auto b = std::make_unique<Books>();
  b->backend = backend;
  b->contracts = contracts;
  kx::server::OpenOptions options;
  options.demo_data = kx::server::DemoData::kReference;
  if (backend == "postgres") {
    if (!BackendAvailable(backend)) return nullptr;
    b->target = std::getenv("KX_BENCH_PG");
    b->schema = std::string("kxbench_") + tag + "_" + std::to_string(::getpid());
    options.pg_schema = b->schema;
  } else {
    b->file = (std::filesystem::temp_directory_path() /
               (std::string("kx_") + tag + "_" + std::to_string(::getpid()) + ".db"))
                  .string();
    b->target = b->file;
  }
  std::string error;
  b->server = kx::server::Server::Open(b->target, options, error);
  if (b->server) b->db = kx::server::Db::Open(b->target, b->schema, error);
  if (!b->server || !b->db) {
    std::fprintf(stderr, "bench: cannot open %s: %s\n", backend.c_str(), error.c_str());
    return nullptr;
  }
  const bool pg = backend == "postgres";
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(contracts) + ") ";
  const std::string start = pg ? "DATE '2025-03-03'" : "'2025-03-03'";
  const std::string later = pg ? "DATE '2025-05-06'" : "'2025-05-06'";
  kx::server::Db& db = *b->db;
  kx::server::DbTransaction tr(db, true);
  // Named as the demo data is, so that the layout is not taken for changes made by hand.
  kx::server::NameChangesToCome(db, "", "(bench books)");
  db.Exec(numbers +
          "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_cjbh, vc_xmbh, "
          "d_sdate, d_edate, vc_xwdm, vc_gddm, vc_qsbh, vc_hgdm, vc_llr) SELECT i, 1001, 1, 1351, "
          "'2202.01.01', 'CJ' || CAST(i AS TEXT), " +
          "'HT' || CAST(i AS TEXT), " + start + ", " + (pg ? "DATE '2025-12-31'" : "'2025-12-31'") +
          ", '23801', 'B882001001', 'QS001', '204007', 'admin' FROM n");
  db.Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_cjje, vc_bfzh, "
      "vc_llr) SELECT l_bh, l_ztbh, 'MR', d_sdate, 1000000000 + l_bh, 1000000000 + l_bh, "
      "'310501613600001001', 'admin' FROM repo_contracts");
  db.Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_cjje, vc_llr) "
      "SELECT l_bh, l_ztbh, 'ZJ', " +
      later + ", 5000000, 5000000, 'admin' FROM repo_contracts WHERE l_bh % 2 = 0");
  db.Exec(
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
      "SELECT l_bh, d_sdate, l_ztbh, 2000000 + l_bh % 1000, 365, 'admin' FROM repo_contracts");
  db.Exec("INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) SELECT l_bh, " +
          later +
          ", l_ztbh, 2100000 + l_bh % 1000, 365, 'admin' FROM repo_contracts "
          "WHERE l_bh % 2 = 0");
  tr.Commit();
  // As autovacuum would have left books of this size.
  if (pg) {
    db.Exec("VACUUM ANALYZE repo_contracts, repo_flows, repo_rates, contract_positions, audit_log");
  }
  return b;
}

// The business days of 2025 from the contracts' start on, yyyy-mm-dd.
inline std::vector<std::string> BusinessDays2025(kx::server::Db& db) {
  std::vector<std::string> days;
  db.ForEach(
      "SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 AND d_date BETWEEN ? AND ? "
      "ORDER BY d_date",
      {std::string("2025-03-03"), std::string("2025-12-31")}, {kx::server::ColumnKind::kDate},
      [&](const kx::server::DbRow& r) { days.push_back(r.Text(0)); });
  return days;
}

inline double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace kx::bench
