// The server's call path over 100,000 contracts, each figure beside its baseline in the same run,
// on SQLite (a file) and on PostgreSQL when KX_BENCH_PG holds a connection string:
//   - ImportRows: the settlement import of KX_BENCH_IMPORT_ROWS rows (65,535, a full
//     workbook, unless set) sent as the import screen sends them: the check of every row, the
//     fund accounts once, then for each row the contract lookup and the booking; with the
//     wall time per row of each kind of call, and on PostgreSQL the round trips per call
//     (Db::PostgresRoundTrips), over all calls and for each kind;
//   - PlainInserts: the same flow inserts as one prepared statement, one transaction per row,
//     on a second session of the same database layer (the floor of the booking);
//   - TrivialMethod (Host_DatabaseDate) beside SelectOne through the server's database layer,
//     and on PostgreSQL LibpqSelectOne, the same query through libpq alone; ReadOneRow reads the
//     one row of a table through the same layer, the least a call that checks its user must
//     read (on SQLite a read of any table takes the file's shared locks, which SELECT 1 never
//     does).
// Import rows go to contracts and business days in turn, so repetitions book new flows; run
// with --benchmark_repetitions=3 for medians. After the table it prints, run by run, the import
// against the plain inserts and the trivial call against the read of one row.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <soci/soci.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_books.h"
#include "data/paramdoc.h"
#include "data/rowset.h"
#include "server/db.h"

namespace {

using kx::bench::Books;

constexpr long long kContracts = 100000;

// Wall time per unit (a row, a call) of every run, by figure and back end, so that main can
// print each ratio against its anchor, run by run, after the table.
struct Run {
  long long iterations;
  double us;
};
std::map<std::string, std::vector<Run>>& Figures() {
  static std::map<std::string, std::vector<Run>> figures;
  return figures;
}
void Record(const std::string& figure, long long iterations,
            std::chrono::steady_clock::duration took, double units) {
  if (units <= 0) return;
  Figures()[figure].push_back(
      {iterations, std::chrono::duration<double, std::micro>(took).count() / units});
}
// The runs Google Benchmark reports: those of the final iteration count (the smaller counts
// before them only found it).
std::vector<double> Reported(const std::string& figure) {
  std::vector<double> out;
  const auto it = Figures().find(figure);
  if (it == Figures().end()) return out;
  long long most = 0;
  for (const Run& r : it->second) most = std::max(most, r.iterations);
  for (const Run& r : it->second) {
    if (r.iterations == most) out.push_back(r.us);
  }
  return out;
}
void PrintRatio(const std::string& what, const std::string& figure, const std::string& anchor) {
  const std::vector<double> a = Reported(figure), b = Reported(anchor);
  if (a.empty() || a.size() != b.size()) return;
  std::vector<double> ratios;
  std::printf("%-36s", what.c_str());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ratios.push_back(a[i] / b[i]);
    std::printf(" %.2f (%.1f/%.1f us)", ratios.back(), a[i], b[i]);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("  median %.2f\n", ratios[ratios.size() / 2]);
}

long long ImportRowCount() {
  const char* text = std::getenv("KX_BENCH_IMPORT_ROWS");
  const long long n = text ? std::atoll(text) : 0;
  return n > 0 ? n : 65535;
}

struct CallBooks {
  std::unique_ptr<Books> books;
  std::vector<std::string> days;
  long long booked = 0;  // rows booked so far, so each run books new ones
};

CallBooks* Open(const std::string& backend) {
  static std::map<std::string, std::unique_ptr<CallBooks>> all;
  if (auto it = all.find(backend); it != all.end()) return it->second.get();
  auto b = std::make_unique<CallBooks>();
  b->books = kx::bench::MakeBooks(backend, kContracts, "calls");
  if (!b->books) return nullptr;
  b->days = kx::bench::BusinessDays2025(*b->books->db);
  return (all[backend] = std::move(b)).get();
}

// One workbook row as the import reads it.
struct ImportRow {
  std::string contract;  // 合同编号
  std::string day;       // settlement date, yyyymmdd as written in the workbook
  std::string amount;
  std::string account;
};

std::vector<ImportRow> Rows(CallBooks& b, long long count) {
  std::vector<ImportRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    const long long n = b.booked + i;
    const std::string& day = b.days[1 + static_cast<std::size_t>(n) % (b.days.size() - 1)];
    rows.push_back({"HT" + std::to_string(n % kContracts + 1),
                    day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2),
                    std::to_string(1000 + n % 5000) + ".25", n % 2 ? "310501613600001001" : ""});
  }
  return rows;
}

std::string CheckDocument(const ImportRow& row) {
  kx::data::ParamDoc doc("param");
  doc.Set("sHTBH", row.contract);
  doc.Set("sZTBH", "1001");
  doc.Set("sclb", "1");
  doc.Set("ywlb", "1351");
  doc.Set("sHTRQ", "");
  return doc.ToXml().xml;
}

std::string BookingDocument(const ImportRow& row, const std::string& key) {
  kx::data::ParamDoc doc("param");
  doc.Set("l_bh", key);
  doc.Set("l_ztbh", "1001");
  doc.Set("d_date", row.day);
  doc.Set("en_bj", "0");
  doc.Set("en_lx", row.amount);
  doc.Set("ywlb", "JX");
  doc.Set("d_jxrq", row.day);
  doc.Set("lywlb", "1351");
  doc.Set("bfzh", row.account);
  return doc.ToXml().xml;
}

void BM_ImportRows(benchmark::State& state, const std::string& backend) {
  CallBooks* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  kx::server::Server& server = *b->books->server;
  const long long count = ImportRowCount();
  // PostgreSQL round trips per kind of call, and over every call of the import.
  long long checks = 0, lookups = 0, bookings = 0, calls = 0;
  // Wall time per kind of call, so that a change shows where it gained.
  std::chrono::steady_clock::duration check_time{}, lookup_time{}, booking_time{}, import_time{};
  const long long trips_before = kx::server::Db::PostgresRoundTrips();
  auto trips_of = [](long long& into, std::chrono::steady_clock::duration& took, auto&& call) {
    const long long before = kx::server::Db::PostgresRoundTrips();
    const auto start = std::chrono::steady_clock::now();
    auto answer = call();
    took += std::chrono::steady_clock::now() - start;
    into += kx::server::Db::PostgresRoundTrips() - before;
    return answer;
  };
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<ImportRow> rows = Rows(*b, count);
    state.ResumeTiming();
    const auto run_start = std::chrono::steady_clock::now();
    for (const ImportRow& row : rows) {
      const kx::data::Answer a = trips_of(checks, check_time, [&] {
        return server.Call("admin", "Zqzyhglsjx_Import_Check", CheckDocument(row));
      });
      if (a.status < 0) return state.SkipWithError(a.error.c_str());
    }
    if (server.Call("admin", "AccountCode_List", "<param ztbh=\"1001\"/>").status < 0) {
      return state.SkipWithError("no fund accounts");
    }
    for (const ImportRow& row : rows) {
      const kx::data::Answer found = trips_of(lookups, lookup_time, [&] {
        return server.Call("admin", "Get_HgxxBh_Imp", CheckDocument(row));
      });
      if (found.status < 1) return state.SkipWithError(found.error.c_str());
      const kx::data::RowsetResult parsed = kx::data::ParseRowset(found.result);
      if (!parsed.ok || parsed.rs.RowCount() != 1) return state.SkipWithError("no contract key");
      const std::string key = parsed.rs.Value(0, 0).AsText();
      const kx::data::Answer booked = trips_of(bookings, booking_time, [&] {
        return server.Call("admin", "Imp_Hgjxls_Zqzyhg", BookingDocument(row, key));
      });
      if (booked.status < 0) return state.SkipWithError(booked.error.c_str());
    }
    import_time += std::chrono::steady_clock::now() - run_start;
    calls += 3 * count + 1;
    b->booked += count;
  }
  Record("import/" + backend, 1, import_time, static_cast<double>(state.iterations() * count));
  state.counters["rows"] = static_cast<double>(count);
  const double rows_done = static_cast<double>(state.iterations() * count);
  auto per_row_us = [&](std::chrono::steady_clock::duration d) {
    return rows_done > 0 ? std::chrono::duration<double, std::micro>(d).count() / rows_done : 0.0;
  };
  state.counters["check_us"] = per_row_us(check_time);
  state.counters["lookup_us"] = per_row_us(lookup_time);
  state.counters["booking_us"] = per_row_us(booking_time);
  if (b->books->IsPostgres() && calls > 0) {
    const double runs = static_cast<double>(calls) / static_cast<double>(3 * count + 1);
    const double per_run = static_cast<double>(count) * runs;
    state.counters["trips_per_call"] =
        static_cast<double>(kx::server::Db::PostgresRoundTrips() - trips_before) /
        static_cast<double>(calls);
    state.counters["trips_per_check"] = static_cast<double>(checks) / per_run;
    state.counters["trips_per_lookup"] = static_cast<double>(lookups) / per_run;
    state.counters["trips_per_booking"] = static_cast<double>(bookings) / per_run;
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The booking's insert, prepared once, one transaction per row.
void BM_PlainInserts(benchmark::State& state, const std::string& backend) {
  CallBooks* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  soci::session& session = b->books->db->session();
  const long long count = ImportRowCount();
  long long bh = 0, lsbh = 0, amount = 0, sequence = 0;
  std::string day, account;
  soci::statement insert =
      (session.prepare << "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, "
                          "en_lxbd, en_fy, en_yj, en_cjje, vc_bfzh, d_jxrq, l_jxsfhbfy, l_clbz, "
                          "vc_llr) VALUES (:bh, 1001, 'JX', :day, 0, :amount, 0, 0, 0, :account, "
                          ":jxrq, 0, 1, 'admin') RETURNING l_lsbh",
       soci::use(bh), soci::use(day), soci::use(amount), soci::use(account), soci::use(day),
       soci::into(lsbh));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (long long i = 0; i < count; ++i, ++sequence) {
      bh = sequence % kContracts + 1;
      day = b->days[1 + static_cast<std::size_t>(sequence) % (b->days.size() - 1)];
      amount = 100025 + sequence % 5000;
      account = sequence % 2 ? "310501613600001001" : "";
      session.begin();
      // Stepped to its end, so that SQLite counts the statement as finished before the commit.
      if (insert.execute(true)) {
        while (insert.fetch()) {
        }
      }
      session.commit();
    }
  }
  Record("plain/" + backend, 1, std::chrono::steady_clock::now() - start,
         static_cast<double>(state.iterations() * count));
  state.counters["rows"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_TrivialMethod(benchmark::State& state, const std::string& backend) {
  CallBooks* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  const long long trips_before = kx::server::Db::PostgresRoundTrips();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const kx::data::Answer a = b->books->server->Call("admin", "Host_DatabaseDate", "");
    if (a.status < 0) return state.SkipWithError(a.error.c_str());
    benchmark::DoNotOptimize(a.result.data());
  }
  Record("trivial/" + backend, state.iterations(), std::chrono::steady_clock::now() - start,
         static_cast<double>(state.iterations()));
  if (b->books->IsPostgres() && state.iterations() > 0) {
    state.counters["trips_per_call"] =
        static_cast<double>(kx::server::Db::PostgresRoundTrips() - trips_before) /
        static_cast<double>(state.iterations());
  }
}

void BM_SelectOne(benchmark::State& state, const std::string& backend) {
  CallBooks* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  for (auto _ : state) benchmark::DoNotOptimize(b->books->db->QueryInt("SELECT 1"));
}

void BM_ReadOneRow(benchmark::State& state, const std::string& backend) {
  CallBooks* b = Open(backend);
  if (!b) return state.SkipWithError("back end not available");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(b->books->db->QueryInt("SELECT l_version FROM access_version"));
  }
  Record("one_row/" + backend, state.iterations(), std::chrono::steady_clock::now() - start,
         static_cast<double>(state.iterations()));
}

void BM_LibpqSelectOne(benchmark::State& state) {
  PGconn* conn = PQconnectdb(std::getenv("KX_BENCH_PG"));
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return state.SkipWithError("cannot connect");
  }
  for (auto _ : state) {
    PGresult* r = PQexec(conn, "SELECT 1");
    benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
    PQclear(r);
  }
  PQfinish(conn);
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string backend : {"sqlite", "postgres"}) {
    if (!kx::bench::BackendAvailable(backend)) continue;
    benchmark::RegisterBenchmark(("ImportRows/" + backend).c_str(), BM_ImportRows, backend)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("PlainInserts/" + backend).c_str(), BM_PlainInserts, backend)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("TrivialMethod/" + backend).c_str(), BM_TrivialMethod, backend)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SelectOne/" + backend).c_str(), BM_SelectOne, backend)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ReadOneRow/" + backend).c_str(), BM_ReadOneRow, backend)
        ->Unit(benchmark::kMicrosecond);
    if (backend == "postgres") {
      benchmark::RegisterBenchmark("LibpqSelectOne/postgres", BM_LibpqSelectOne)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string backend : {"sqlite", "postgres"}) {
    PrintRatio("import / plain inserts, " + backend, "import/" + backend, "plain/" + backend);
    PrintRatio("trivial call / one row, " + backend, "trivial/" + backend, "one_row/" + backend);
  }
  benchmark::Shutdown();
  return 0;
}
