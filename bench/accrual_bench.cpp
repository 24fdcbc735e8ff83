// The day-end interest accrual of one year for 10,000 contracts of account set 1001 (rate
// table, half of them topped up and re-rated in May): the first run, which writes every record
// (about 2.5 million, each with its audit row), and a second run over the same year, which
// finds every record as it should be and writes nothing. SQLite always; PostgreSQL when
// KX_BENCH_PG holds a connection string.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_books.h"
#include "data/paramdoc.h"
#include "data/rowset.h"

namespace {

constexpr long long kContracts = 10'000;

std::string RunDoc() {
  kx::data::ParamDoc doc("Param");
  doc.Set("ztbh", "1001");
  doc.Set("sdate", "2025-01-01");
  doc.Set("edate", "2025-12-31");
  return doc.ToXml().xml;
}

void AccrueYear(benchmark::State& state, const std::string& backend) {
  if (!kx::bench::BackendAvailable(backend)) {
    state.SkipWithError("KX_BENCH_PG not set");
    return;
  }
  auto books = kx::bench::MakeBooks(backend, kContracts, "accrual");
  if (!books) {
    state.SkipWithError("cannot make the books");
    return;
  }
  // The whole year: every contract from the first business day of 2025.
  const std::string first = books->IsPostgres() ? "DATE '2025-01-02'" : "'2025-01-02'";
  books->db->Exec("UPDATE repo_contracts SET d_sdate = " + first);
  books->db->Exec("UPDATE repo_flows SET d_date = " + first + " WHERE vc_type = 'MR'");
  books->db->Exec("UPDATE repo_rates SET d_date = " + first + " WHERE d_date = " +
                  (books->IsPostgres() ? "DATE '2025-03-03'" : "'2025-03-03'"));
  const std::string doc = RunDoc();
  for (auto _ : state) {
    const auto timed = [&](long long& records) {
      const auto t0 = std::chrono::steady_clock::now();
      const kx::data::Answer a = books->server->Call("admin", "VIVIVOD_AccrueInterest", doc);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const auto rs = kx::data::ParseRowset(a.result);
      if (a.status < 0 || !rs.ok) {
        state.SkipWithError(a.error.c_str());
        return seconds;
      }
      records = rs.rs.Value(0, "l_inserted").AsInt(0) + rs.rs.Value(0, "l_unchanged").AsInt(0);
      return seconds;
    };
    long long written = 0, checked = 0;
    state.counters["books_MiB"] = kx::bench::PeakRssMiB();
    state.counters["first_s"] = timed(written);
    state.counters["records"] = static_cast<double>(written);
    state.counters["first_peak_MiB"] = kx::bench::PeakRssMiB();
    state.counters["again_s"] = timed(checked);
    state.counters["again_records"] = static_cast<double>(checked);
  }
  state.counters["peak_MiB"] = kx::bench::PeakRssMiB();
}

}  // namespace

BENCHMARK_CAPTURE(AccrueYear, sqlite, std::string("sqlite"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(AccrueYear, postgres, std::string("postgres"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
