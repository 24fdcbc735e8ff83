// Bookings from many sessions at once, each its own server and database session on one
// PostgreSQL schema: 1 or 20 sessions, each on a contract of its own or all on one contract.
// bookings_per_s counts the calls answered done; after each run the books are checked (every
// booking answered done stored once, and the derived balance of each contract the sum of its
// flows), and rules_ok says whether they held. SQLite has one writer, so it runs there too for
// comparison only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/bench_books.h"
#include "data/paramdoc.h"

namespace {

constexpr int kContracts = 20;
constexpr int kBookingsPerSession = 200;

std::string BookingDoc(long long bh, bool buy_back) {
  kx::data::ParamDoc doc("param");
  doc.Set("ztbh", "1001");
  doc.Set("HTXXID", std::to_string(bh));
  doc.Set("ywlb", "1351");
  doc.Set("sclb", "1");
  doc.Set("vc_type", buy_back ? "HK" : "ZJ");
  doc.Set("ywrq", "2025-06-04");
  doc.Set("csje", "1.00");
  doc.Set("fy", "0");
  doc.Set("yj", "0");
  doc.Set("zlx", "0");
  return doc.ToXml().xml;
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

void BookInParallel(benchmark::State& state, const std::string& backend) {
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
  const long long layout_flows = books->db->QueryInt("SELECT COUNT(*) FROM repo_flows").value_or(0);
  long long answered_total = 0;
  double seconds_total = 0;
  bool rules_ok = true;
  for (auto _ : state) {
    std::atomic<long long> answered{0}, refused{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) {
      threads.emplace_back([&, s] {
        const long long bh = one_contract ? 1 : 1 + s % kContracts;
        for (int i = 0; i < kBookingsPerSession; ++i) {
          const kx::server::Answer a =
              servers[s]->Call("admin", "Add_ZQZYHG_HgLS", BookingDoc(bh, i % 2 == 1));
          if (a.status > 0) {
            ++answered;
          } else if (refused++ == 0) {
            std::fprintf(stderr, "writers_bench: refused: %s\n", a.error.c_str());
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    seconds_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    answered_total += answered.load();
    rules_ok = rules_ok && refused.load() == 0 && BooksHold(*books, answered_total, layout_flows);
  }
  state.counters["bookings_per_s"] = static_cast<double>(answered_total) / seconds_total;
  state.counters["bookings"] = static_cast<double>(answered_total);
  state.counters["rules_ok"] = rules_ok ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string backend : {"postgres", "sqlite"}) {
    if (!kx::bench::BackendAvailable(backend)) continue;
    benchmark::RegisterBenchmark(("BookInParallel/" + backend).c_str(), BookInParallel, backend)
        ->ArgNames({"sessions", "one_contract"})
        ->Args({1, 0})
        ->Args({20, 0})
        ->Args({20, 1})
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
