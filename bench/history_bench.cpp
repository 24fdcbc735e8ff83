// The history window of one contract with 10,000 audit rows of its own (5,000 interest records
// booked and then each changed), among the books of 10,000 contracts: the history method as
// the screen calls it. SQLite always; PostgreSQL when KX_BENCH_PG holds a connection string.
#include <benchmark/benchmark.h>

#include "bench/bench_books.h"
#include "data/rowset.h"
#include "server/audit.h"

namespace {

constexpr long long kContracts = 10'000;
constexpr long long kRecords = 5'000;

// Runs once per captured back end. One that is not available is reported as skipped, so the other
// still gives its figures.
void ContractHistory(benchmark::State& state, const std::string& backend) {
  if (!kx::bench::BackendAvailable(backend)) {
    state.SkipWithError("KX_BENCH_PG not set");
    return;
  }
  auto books = kx::bench::MakeBooks(backend, kContracts, "history");
  if (!books) {
    state.SkipWithError("cannot make the books");
    return;
  }
  {
    kx::server::Db& db = *books->db;
    kx::server::DbTransaction tr(db, true);
    kx::server::NameChangesToCome(db, "admin", "GetZqzyhglx_Insert");
    // PostgreSQL adds an integer to a DATE directly, while SQLite needs a modifier string. Either
    // way i = 1 gives 2010-01-02 and i = 5000 gives 2023-09-10, so each record has its own date.
    const std::string day =
        books->IsPostgres() ? "DATE '2010-01-01' + i" : "date('2010-01-01', '+' || i || ' days')";
    // The recursion stops at i = kRecords, and every row goes to contract 1, the one the history
    // document below asks for.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRecords) +
            ") INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, vc_llr) SELECT 1, " + day +
            ", 1001, 100 + i, 'admin' FROM n");
    db.Exec("UPDATE repo_interest SET en_lx = en_lx + 1 WHERE l_bh = 1");
    tr.Commit();
  }
  const std::string doc = "<Param lx=\"hgxx\" l_bh=\"1\"/>";
  // Both counts are taken before the timed loop, so they describe the input without adding to the
  // time.
  const long long audit = books->db->QueryInt("SELECT COUNT(*) FROM audit_log").value_or(0);
  const long long own =
      books->db->QueryInt("SELECT COUNT(*) FROM audit_log WHERE l_bh = 1").value_or(0);
  long long rows = 0;
  for (auto _ : state) {
    const kx::data::Answer a = books->server->Call("admin", "VIVIVOD_History", doc);
    if (a.status < 0) {
      state.SkipWithError(a.error.c_str());
      return;
    }
    // Parsing the answer is part of the measured time. An answer that cannot be parsed shows up as
    // -1 in shown_rows.
    const auto rs = kx::data::ParseRowset(a.result);
    rows = rs.ok ? rs.rs.RowCount() : -1;
  }
  state.counters["audit_rows"] = static_cast<double>(audit);
  state.counters["contract_audit_rows"] = static_cast<double>(own);
  state.counters["shown_rows"] = static_cast<double>(rows);
  state.counters["peak_MiB"] = kx::bench::PeakRssMiB();
}

}  // namespace

// Wall-clock time is needed because PostgreSQL works in its own processes, which this process's
// CPU time would leave out.
BENCHMARK_CAPTURE(ContractHistory, sqlite, std::string("sqlite"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ContractHistory, postgres, std::string("postgres"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
