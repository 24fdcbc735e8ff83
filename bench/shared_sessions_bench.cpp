// Two kxserverd processes on one database serving 20 desktops whose sessions are valid on
// both: each desktop logs in on one of them, then calls both in turn (a short read, the
// account sets of its user), beside the same 20 desktops on one daemon. calls_per_second is
// the figure; a call refused for its session fails the benchmark. Logins are timed as well
// (logins_per_second, four password checks at once per daemon).
// PostgreSQL when KX_BENCH_PG holds a connection string, else a SQLite file.
//   KX_BENCH_PG=... build/default/bin/shared_sessions_bench
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_books.h"
#include "data/serverd_protocol.h"
#include "kxserverd/testing/daemon_process.h"

namespace {

namespace p = kx::serverd::protocol;
using kx::serverd::testing::DaemonProcess;

constexpr int kDesktops = 20;
constexpr int kCallsPerDesktop = 10;  // in one measured round

struct Daemons {
  std::unique_ptr<DaemonProcess> first, second;
};

Daemons* TheDaemons() {
  static Daemons* made = [] {
    auto d = new Daemons;
    kx::serverd::testing::DaemonOptions options;
    const char* pg = std::getenv("KX_BENCH_PG");
    options.postgres = pg && *pg;
    options.demo = kx::server::DemoData::kReference;
    // Every desktop keeps a connection to each daemon, all from 127.0.0.1.
    options.connections_per_address = 4 * kDesktops;
    std::string error;
    d->first = DaemonProcess::Start(options, error);
    if (d->first) d->second = DaemonProcess::StartBeside(*d->first, error);
    if (!d->second) {
      std::fprintf(stderr, "shared_sessions_bench: kxserverd does not start: %s\n", error.c_str());
      return static_cast<Daemons*>(nullptr);
    }
    return d;
  }();
  return made;
}

std::unique_ptr<httplib::Client> Client(const DaemonProcess& daemon) {
  auto c = std::make_unique<httplib::Client>(daemon.url());
  c->set_ca_cert_path(daemon.ca_file().c_str());
  c->enable_server_certificate_verification(true);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  c->set_read_timeout(120);
  return c;
}

std::string LogIn(httplib::Client& client, const DaemonProcess& daemon) {
  auto r = client.Post(p::kLoginPath, httplib::Params{{"user", "operator"},
                                                      {"password", daemon.Password("operator")}});
  if (!r || r->status != 200) return {};
  return r->body.substr(0, r->body.find('\n'));
}

// `daemons` 2: desktop c logs in on daemon c % 2 and calls both in turn; 1: all on the first.
void BM_Desktops(benchmark::State& state, int daemons) {
  Daemons* d = TheDaemons();
  if (!d) return state.SkipWithError("kxserverd not available");
  const DaemonProcess* servers[2] = {d->first.get(),
                                     daemons == 2 ? d->second.get() : d->first.get()};
  std::vector<std::unique_ptr<httplib::Client>> clients[2];
  std::vector<httplib::Headers> headers;
  for (int c = 0; c < kDesktops; ++c) {
    for (int s = 0; s < 2; ++s) clients[s].push_back(Client(*servers[s]));
    const std::string token = LogIn(*clients[c % 2][c], *servers[c % 2]);
    if (token.empty()) return state.SkipWithError("login refused");
    headers.push_back({{"Authorization", "Bearer " + token}});
  }
  std::atomic<long long> refused{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < kDesktops; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < kCallsPerDesktop; ++i) {
          auto r = clients[(c + i) % 2][c]->Post("/call?method=Host_UserAccountSets", headers[c],
                                                 "", p::kXmlType);
          if (!r || r->status != 200 || r->get_header_value(p::kStatusHeader) != "0") ++refused;
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  if (refused > 0) return state.SkipWithError("a call was refused or failed");
  state.counters["calls_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDesktops * kCallsPerDesktop,
                         benchmark::Counter::kIsRate);
}

void BM_Logins(benchmark::State& state, int daemons) {
  Daemons* d = TheDaemons();
  if (!d) return state.SkipWithError("kxserverd not available");
  const DaemonProcess* servers[2] = {d->first.get(),
                                     daemons == 2 ? d->second.get() : d->first.get()};
  std::atomic<long long> refused{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < kDesktops; ++c) {
      threads.emplace_back([&, c] {
        auto client = Client(*servers[c % 2]);
        if (LogIn(*client, *servers[c % 2]).empty()) ++refused;
      });
    }
    for (std::thread& t : threads) t.join();
  }
  if (refused > 0) return state.SkipWithError("a login was refused");
  state.counters["logins_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kDesktops, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  // The test support starts kxserverd on the PostgreSQL it is given for tests.
  // A connection the daemon closed fails its call instead of ending the benchmark.
  ::signal(SIGPIPE, SIG_IGN);
  const char* pg = std::getenv("KX_BENCH_PG");
  if (pg && *pg) ::setenv("KX_TEST_PG", pg, 1);
  for (int daemons : {1, 2}) {
    const std::string suffix = "/daemons:" + std::to_string(daemons);
    benchmark::RegisterBenchmark(("Desktops20" + suffix).c_str(), BM_Desktops, daemons)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Logins20" + suffix).c_str(), BM_Logins, daemons)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return kx::bench::RunRegistered(argc, argv);
}
