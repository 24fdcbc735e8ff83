// Writers from many sessions at once, each its own server and database session on one
// PostgreSQL schema, 1 or 20 sessions:
// - BookInParallel: flow bookings, each session on a contract of its own or all on one;
//   bookings_per_s counts the calls answered done;
// - SaveInParallel: new contracts, each a reserved number and the contract's save;
//   contracts_per_s counts the contracts saved (two calls each);
// - RatesInParallel: a rate added and deleted again on 20 contracts, one a session;
//   rates_per_s counts the calls answered done.
// - BookOnALongContract: one booking at a time on a contract that already has 100, 1,000 or
//   10,000 top-ups on days of their own before it, the time of each booking;
// After each run the books are checked (every booking answered done stored once and each
// contract's derived balance the sum of its flows; every number saved once and none left
// reserved; the rates as laid out), and rules_ok says whether they held. SQLite has one writer,
// so it runs there too for comparison only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/bench_books.h"
#include "data/rowset.h"
#include "server/positions.h"
#include "server/tests/editor_docs.h"

namespace {

constexpr int kContracts = 20;
constexpr int kBookingsPerSession = 200;

std::string BookingDoc(long long bh, bool buy_back) {
  return kx::server::testing::FlowDoc(bh, buy_back ? "HK" : "ZJ", "2025-06-04", "1.00");
}

// Whether the books agree with what was answered: `answered` bookings beside the initial
// trades and top-ups the layout made, and each contract's last derived balance the sum of its
// principal flows.
bool BooksHold(kx::bench::Books& books, long long answered, long long layout_flows) {
  const long long flows = books.db->QueryInt("SELECT COUNT(*) FROM repo_flows").value_or(-1);
  const long long mismatched =
      books.db
          ->QueryInt(
              "SELECT COUNT(*) FROM repo_contracts c WHERE COALESCE((SELECT SUM(CASE f.vc_type "
              "WHEN 'HK' THEN -f.en_bjbd ELSE f.en_bjbd END) FROM repo_flows f WHERE f.l_bh = "
              "c.l_bh AND f.vc_type <> 'JX'), 0) <> COALESCE((SELECT p.en_ye FROM "
              "contract_positions p WHERE p.l_bh = c.l_bh ORDER BY p.d_date DESC LIMIT 1), 0)")
          .value_or(-1);
  return flows == layout_flows + answered && mismatched == 0;
}

// What each session of a run does, call by call: Run makes the i-th call of a session and
// gives "" when it was answered done, else the refusal.
enum class Work { kBookings, kNewContracts, kRates };

std::string Run(kx::server::Server& server, Work work, int session, int i, long long bh,
                int round) {
  auto done = [](const kx::server::Answer& a, int at_least) {
    return a.status >= at_least ? std::string() : a.error.empty() ? "(no text)" : a.error;
  };
  switch (work) {
    case Work::kBookings:
      return done(server.Call("admin", "Add_ZQZYHG_HgLS", BookingDoc(bh, i % 2 == 1)), 1);
    case Work::kNewContracts: {
      const kx::server::Answer reserved = server.Call("admin", "GetZqzyhg_ID", "");
      if (std::string e = done(reserved, 0); !e.empty()) return e;
      const auto rows = kx::data::ParseRowset(reserved.result);
      if (!rows.ok || rows.rs.RowCount() != 1) return "no number in the answer";
      const long long number = rows.rs.Value(0, "l_id").AsInt();
      const std::string xmbh =
          "NB" + std::to_string(round) + "-" + std::to_string(session) + "-" + std::to_string(i);
      return done(server.Call("admin", "ADD_ZQZYHG_Hgxx",
                              kx::server::testing::NewContractDoc(number, xmbh)),
                  0);
    }
    case Work::kRates:
      return done(server.Call("admin", i % 2 == 0 ? "GetZqzyhg_hgllAdd" : "GetZqzyhg_hgllDel",
                              kx::server::testing::RateDoc(bh, "2025-04-01")),
                  0);
  }
  return "unknown work";
}

// Whether the books of a new-contracts run agree with what was answered: `answered` contracts
// beside the layout's, none left reserved, and the counter past every number.
bool NumbersHold(kx::bench::Books& books, long long answered, long long layout_contracts) {
  auto count = [&](const char* sql) { return books.db->QueryInt(sql).value_or(-1); };
  return count("SELECT COUNT(*) FROM repo_contracts") == layout_contracts + answered &&
         count("SELECT COUNT(DISTINCT vc_xmbh) FROM repo_contracts WHERE vc_xmbh LIKE 'NB%'") ==
             answered &&
         count("SELECT COUNT(*) FROM contract_reservations") == 0 &&
         count(
             "SELECT (SELECT l_next FROM key_counters WHERE vc_name = 'repo_contract') > "
             "(SELECT MAX(l_bh) FROM repo_contracts)") == 1;
}

void WriteInParallel(benchmark::State& state, const std::string& backend, Work work) {
  const int sessions = static_cast<int>(state.range(0));
  const bool one_contract = state.range(1) == 1;
  if (!kx::bench::BackendAvailable(backend)) {
    state.SkipWithError("KX_BENCH_PG not set");
    return;
  }
  auto books = kx::bench::MakeBooks(backend, kContracts, "writers");
  if (!books) {
    state.SkipWithError("cannot make the books");
    return;
  }
  kx::server::OpenOptions options;
  options.pg_schema = books->schema;
  std::vector<std::unique_ptr<kx::server::Server>> servers;
  for (int i = 0; i < sessions; ++i) {
    std::string error;
    servers.push_back(kx::server::Server::Open(books->target, options, error));
    if (!servers.back()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  auto count = [&](const char* sql) { return books->db->QueryInt(sql).value_or(0); };
  const long long layout_flows = count("SELECT COUNT(*) FROM repo_flows");
  const long long layout_contracts = count("SELECT COUNT(*) FROM repo_contracts");
  const long long layout_rates = count("SELECT COUNT(*) FROM repo_rates");
  long long answered_total = 0;
  double seconds_total = 0;
  bool rules_ok = true;
  int round = 0;
  for (auto _ : state) {
    std::atomic<long long> answered{0}, refused{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
      threads.emplace_back([&, s] {
        const long long bh = one_contract ? 1 : 1 + s % kContracts;
        for (int i = 0; i < kBookingsPerSession; ++i) {
          const std::string refusal = Run(*servers[s], work, s, i, bh, round);
          if (refusal.empty()) {
            ++answered;
          } else if (refused++ == 0) {
            std::fprintf(stderr, "writers_bench: refused: %s\n", refusal.c_str());
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    seconds_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    answered_total += answered.load();
    ++round;
    bool held = refused.load() == 0;
    switch (work) {
      case Work::kBookings:
        held = held && BooksHold(*books, answered_total, layout_flows);
        break;
      case Work::kNewContracts:
        held = held && NumbersHold(*books, answered_total, layout_contracts);
        break;
      case Work::kRates:
        held = held && count("SELECT COUNT(*) FROM repo_rates") == layout_rates;
        break;
    }
    rules_ok = rules_ok && held;
  }
  const char* per_s = work == Work::kBookings       ? "bookings_per_s"
                      : work == Work::kNewContracts ? "contracts_per_s"
                                                    : "rates_per_s";
  state.counters[per_s] = static_cast<double>(answered_total) / seconds_total;
  state.counters["answered"] = static_cast<double>(answered_total);
  state.counters["rules_ok"] = rules_ok ? 1 : 0;
}

void BookInParallel(benchmark::State& state, const std::string& backend) {
  WriteInParallel(state, backend, Work::kBookings);
}
void SaveInParallel(benchmark::State& state, const std::string& backend) {
  WriteInParallel(state, backend, Work::kNewContracts);
}
void RatesInParallel(benchmark::State& state, const std::string& backend) {
  WriteInParallel(state, backend, Work::kRates);
}

// The contract's `flows` top-ups of one cent on the days before 2025-06-04, one a day, written
// with the stored balances' triggers off and the rows made from the books afterwards, so that
// laying out a long contract does not itself cost what is measured.
void LayOutLongContract(kx::bench::Books& books, long long bh, int flows) {
  kx::server::Db& db = *books.db;
  const kx::server::Dialect& dialect = db.dialect();
  kx::server::DbTransaction tr(db, true);
  kx::server::NameChangesToCome(db, "", "(bench books)");
  for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
    for (const char* op : {"insert", "update", "delete"}) {
      db.Exec(dialect.DropTrigger(std::string(table) + "_positions_" + op, table));
    }
  }
  const std::chrono::sys_days last = std::chrono::year{2025} / 6 / 3;
  std::string values;
  for (int i = 0; i < flows; ++i) {
    const std::chrono::year_month_day day{last - std::chrono::days{i}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(bh) +
              ", 1001, 'ZJ', " + (books.IsPostgres() ? "DATE '" : "'") + text + "', 1, 'bench')";
  }
  db.Exec("INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES " +
          values);
  for (const std::string& statement : kx::server::PositionsSchema(dialect)) db.Exec(statement);
  tr.Commit();
}

void BookOnALongContract(benchmark::State& state, const std::string& backend) {
  const int flows = static_cast<int>(state.range(0));
  if (!kx::bench::BackendAvailable(backend)) {
    state.SkipWithError("KX_BENCH_PG not set");
    return;
  }
  auto books = kx::bench::MakeBooks(backend, 1, "long");
  if (!books) {
    state.SkipWithError("cannot make the books");
    return;
  }
  LayOutLongContract(*books, 1, flows);
  const long long layout_flows = books->db->QueryInt("SELECT COUNT(*) FROM repo_flows").value_or(0);
  long long answered = 0;
  bool refused = false;
  for (auto _ : state) {
    const kx::server::Answer a =
        books->server->Call("admin", "Add_ZQZYHG_HgLS", BookingDoc(1, false));
    if (a.status >= 1) {
      ++answered;
    } else if (!refused) {
      refused = true;
      std::fprintf(stderr, "writers_bench: refused: %s\n", a.error.c_str());
    }
  }
  state.counters["rules_ok"] = !refused && BooksHold(*books, answered, layout_flows) ? 1 : 0;
}

// The runs of the benchmarks whose sessions each write their own contracts: 1 and 20 sessions.
void PerContractSessions(benchmark::internal::Benchmark* b) {
  b->ArgNames({"sessions", "one_contract"})
      ->Args({1, 0})
      ->Args({20, 0})
      ->Iterations(3)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  using Benchmark = benchmark::internal::Benchmark;
  return kx::bench::RunOnEveryBackend(argc, argv,
                                      {{"BookInParallel", BookInParallel,
                                        [](Benchmark* b) {
                                          b->ArgNames({"sessions", "one_contract"})
                                              ->Args({1, 0})
                                              ->Args({20, 0})
                                              ->Args({20, 1})
                                              ->Iterations(3)
                                              ->UseRealTime();
                                        }},
                                       {"BookOnALongContract", BookOnALongContract,
                                        [](Benchmark* b) {
                                          b->ArgNames({"flows"})
                                              ->Args({100})
                                              ->Args({1000})
                                              ->Args({10000})
                                              ->Iterations(10)
                                              ->UseRealTime();
                                        }},
                                       {"SaveInParallel", SaveInParallel, PerContractSessions},
                                       {"RatesInParallel", RatesInParallel, PerContractSessions}});
}
