// kxserverd's 10,000-row flow list under 20 and 64 clients at once, beside a bare HTTPS anchor:
// cpp-httplib with TLS in this process, the same certificate, the same SELECT on as many
// database sessions as kxserverd's pool, the rows answered as tab-separated text. Both are asked
// over keep-alive HTTPS connections, one per client; calls_per_second is the figure to compare.
// SQLite (a file); PostgreSQL too when KX_BENCH_PG holds a connection string.
//   build/default/bin/serverd_bench [--benchmark_filter=sqlite]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_books.h"
#include "data/paramdoc.h"
#include "data/serverd_protocol.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/db.h"

namespace {

namespace p = kx::serverd::protocol;
using kx::server::ColumnKind;
using kx::server::Db;
using kx::server::DbRow;

constexpr int kPool = 8;  // kxserverd's database sessions, and the anchor's
// Connections served at once by both servers: more than the clients, so that no client waits
// for another's keep-alive connection to end.
constexpr int kThreads = 80;
constexpr int kFlows = 10000;       // settlement flows of the listed day
constexpr int kCallsPerClient = 3;  // calls of each client in one measured round
const char* const kDay = "2026-01-05";

// The flow list's statement as the server runs it for one account set and one business day.
const char* const kListSql =
    "SELECT f.l_bh, f.l_lsbh, f.l_ztbh, c.l_ywlb, f.vc_type, c.vc_xmbh, f.d_date, f.en_bjbd, "
    "f.en_lxbd, f.en_fy, f.en_yj, f.vc_bfzh, f.l_clbz, f.vc_llr FROM repo_flows f JOIN "
    "repo_contracts c ON c.l_bh = f.l_bh WHERE 1 = 1 AND c.l_ztbh IN (?) AND f.d_date = ? "
    "ORDER BY f.d_date, f.l_ztbh, c.vc_xmbh, f.l_lsbh";

const std::vector<ColumnKind>& ListKinds() {
  static const std::vector<ColumnKind> kinds = {
      ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText,
      ColumnKind::kText, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
      ColumnKind::kInt,  ColumnKind::kText, ColumnKind::kInt, ColumnKind::kText};
  return kinds;
}

// A fixed set of database sessions; a request waits for a free one.
class SessionPool {
 public:
  bool Open(const std::string& target, const std::string& schema, int count) {
    for (int i = 0; i < count; ++i) {
      std::string error;
      auto db = Db::Open(target, schema, error);
      if (!db) return false;
      free_.push_back(db.get());
      all_.push_back(std::move(db));
    }
    return true;
  }
  Db* Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !free_.empty(); });
    Db* db = free_.back();
    free_.pop_back();
    return db;
  }
  void Give(Db* db) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(db);
    }
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Db*> free_;
  std::vector<std::unique_ptr<Db>> all_;
};

// The anchor: HTTPS, the list's SELECT, the rows as text.
class BareServer {
 public:
  bool Start(const kx::serverd::testing::DaemonProcess& daemon, long long ztbh) {
    if (!sessions_.Open(daemon.Target(), daemon.Schema(), kPool)) return false;
    std::string key = daemon.ca_file();
    key.replace(key.size() - 4, 4, ".key");
    http_ = std::make_unique<httplib::SSLServer>(daemon.ca_file().c_str(), key.c_str());
    if (!http_->is_valid()) return false;
    http_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_max_count(1000000);
    http_->Post("/list", [this, ztbh](const httplib::Request&, httplib::Response& response) {
      Db* db = sessions_.Take();
      std::string body;
      try {
        kx::server::DbTransaction tr(*db, false);
        db->ForEach(kListSql, {ztbh, std::string(kDay)}, ListKinds(), [&](const DbRow& row) {
          for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) body += '\t';
            const kx::server::SqlValue& v = row.Value(i);
            if (v.IsInt()) {
              body += std::to_string(v.Int());
            } else {
              body += v.Text();
            }
          }
          body += '\n';
        });
        tr.Commit();
      } catch (const std::exception& e) {
        body = e.what();
        response.status = 500;
      }
      sessions_.Give(db);
      response.set_content(body, "text/plain");
    });
    port_ = http_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  ~BareServer() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  SessionPool sessions_;
  std::unique_ptr<httplib::SSLServer> http_;
  std::thread thread_;
  int port_ = 0;
};

struct Setup {
  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon;
  std::unique_ptr<BareServer> bare;
  std::string list_doc;
  long long rows = 0;
};

Setup* TheSetup(const std::string& backend) {
  static std::map<std::string, std::unique_ptr<Setup>> all;
  if (auto it = all.find(backend); it != all.end()) return it->second.get();
  auto s = std::make_unique<Setup>();
  kx::serverd::testing::DaemonOptions options;
  options.postgres = backend == "postgres";
  options.pool = kPool;
  options.threads = kThreads;
  // Every client of the bench comes from 127.0.0.1, as the desks behind one gateway would.
  options.connections_per_address = kThreads;
  std::string error;
  s->daemon = kx::serverd::testing::DaemonProcess::Start(options, error);
  if (!s->daemon) {
    std::fprintf(stderr, "serverd_bench: kxserverd does not start: %s\n", error.c_str());
    return nullptr;
  }
  auto db = s->daemon->OpenDb();
  long long bh = 0, ztbh = 0;
  db->ForEach("SELECT l_bh, l_ztbh FROM repo_contracts ORDER BY l_bh LIMIT 1", {},
              {ColumnKind::kInt, ColumnKind::kInt}, [&](const DbRow& r) {
                bh = r.Int(0);
                ztbh = r.Int(1);
              });
  {
    kx::server::DbTransaction fill(*db, true);
    for (int i = 0; i < kFlows; ++i) {
      db->Exec(
          "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, vc_llr) "
          "VALUES (?, ?, 'JX', ?, 0, ?, 'bench')",
          {bh, ztbh, std::string(kDay), 100 + i});
    }
    fill.Commit();
  }
  if (options.postgres) db->Exec("VACUUM ANALYZE repo_flows, repo_contracts");
  s->rows = db->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE d_date = ? AND l_ztbh = ?",
                         {std::string(kDay), ztbh})
                .value_or(0);
  kx::data::ParamDoc doc("Param");
  for (const auto& [name, value] :
       std::initializer_list<std::pair<const char*, std::string>>{{"QueryFlag", "0"},
                                                                  {"FundID", std::to_string(ztbh)},
                                                                  {"sclb", "0"},
                                                                  {"hgfx", "0"},
                                                                  {"d_date", kDay}}) {
    doc.Set(name, value);
  }
  s->list_doc = doc.ToXml().xml;
  s->bare = std::make_unique<BareServer>();
  if (!s->bare->Start(*s->daemon, ztbh)) {
    std::fprintf(stderr, "serverd_bench: the bare server does not start\n");
    return nullptr;
  }
  return (all[backend] = std::move(s)).get();
}

std::unique_ptr<httplib::Client> Client(const std::string& url, const std::string& ca) {
  auto c = std::make_unique<httplib::Client>(url);
  c->set_ca_cert_path(ca.c_str());
  c->enable_server_certificate_verification(true);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  c->set_read_timeout(120);
  return c;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Every client makes kCallsPerClient calls at once with the others; one round per iteration.
// `call` answers the rows it got, or -1.
template <typename Call>
void Rounds(benchmark::State& state, int clients, long long rows, const Call& call) {
  std::atomic<long long> wrong{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < kCallsPerClient; ++i) {
          if (call(c) != rows) ++wrong;
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  if (wrong > 0) return state.SkipWithError("a call failed or answered other rows");
  const double calls = static_cast<double>(state.iterations()) * clients * kCallsPerClient;
  state.counters["calls_per_second"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_Kxserverd(benchmark::State& state, const std::string& backend) {
  Setup* s = TheSetup(backend);
  if (!s) return state.SkipWithError("kxserverd not available");
  const int clients = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<httplib::Client>> http;
  std::vector<httplib::Headers> headers;
  for (int c = 0; c < clients; ++c) {
    http.push_back(Client(s->daemon->url(), s->daemon->ca_file()));
    auto login = http.back()->Post(
        p::kLoginPath,
        httplib::Params{{"user", "admin"}, {"password", s->daemon->Password("admin")}});
    if (!login || login->status != 200) {
      const std::string why = login ? std::to_string(login->status) + " " + login->body
                                    : httplib::to_string(login.error());
      return state.SkipWithError(("login refused: " + why).c_str());
    }
    headers.push_back(
        {{"Authorization", "Bearer " + login->body.substr(0, login->body.find('\n'))}});
  }
  Rounds(state, clients, s->rows, [&](int c) -> long long {
    auto r =
        http[c]->Post("/call?method=GetTrade_ZQZYHgls_List", headers[c], s->list_doc, p::kXmlType);
    if (!r || r->status != 200 || std::atoi(r->get_header_value(p::kStatusHeader).c_str()) < 0) {
      return -1;
    }
    return static_cast<long long>(Count(r->body, "<z:row "));
  });
}

void BM_BareHttps(benchmark::State& state, const std::string& backend) {
  Setup* s = TheSetup(backend);
  if (!s) return state.SkipWithError("kxserverd not available");
  const int clients = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<httplib::Client>> http;
  for (int c = 0; c < clients; ++c) {
    // Connected before the rounds, as kxserverd's clients are by their login.
    http.push_back(Client(s->bare->url(), s->daemon->ca_file()));
    if (!http.back()->Post("/list", "", "text/plain")) return state.SkipWithError("no answer");
  }
  Rounds(state, clients, s->rows, [&](int c) -> long long {
    auto r = http[c]->Post("/list", "", "text/plain");
    if (!r || r->status != 200) return -1;
    return static_cast<long long>(Count(r->body, "\n"));
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The test support starts kxserverd on the PostgreSQL it is given for tests.
  const char* pg = std::getenv("KX_BENCH_PG");
  if (pg && *pg) ::setenv("KX_TEST_PG", pg, 1);
  const auto clients = [](benchmark::internal::Benchmark* b) {
    b->Arg(20)->Arg(64)->UseRealTime();
  };
  return kx::bench::RunOnEveryBackend(
      argc, argv, {{"Kxserverd", BM_Kxserverd, clients}, {"BareHttps", BM_BareHttps, clients}});
}
