// kxserverd_load: many desktops booking on the same contracts through one kxserverd, then a
// check of the books, and the latency of a trivial call and of a 10,000-row list in process
// beside over the network.
//
//   kxserverd_load [--seconds N] [--sessions N] [--pool N] [--latency-runs N] [--failover]
//
// Runs on the PostgreSQL of KX_TEST_PG when it is set (a schema of its own), else on a SQLite
// file. With --failover it makes a PostgreSQL primary with a synchronous standby of its own
// (testing/postgres_pair.h), names both to kxserverd, and a third into the run kills the
// primary (SIGKILL) and a second later promotes the standby, as an operator would; the
// sessions send every call the database interruption answered again with its key until it is
// answered, and the checks run on the new primary. Each session logs in (admin, or operator for
// every fourth) and books, in random turn, additional principal (ZJ) and buy-backs (HK) on the demo
// contracts, interest records on random days of them, a trivial call, and writes it has no right
// to. Afterwards: every booking answered with success is in the books exactly once, nothing else
// is, each audit row belongs to one of them, no balance is below zero on any day, each contract's
// balance as the contract list tells it equals the sum of its flows, and every stored position is
// the sum of the flows up to its day. Exits 1 when any check fails.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "data/command_line.h"
#include "data/paramdoc.h"
#include "data/recordset.h"
#include "host/remote/remote_connection.h"
#include "host/xml.h"
#include "kxserverd/testing/daemon_process.h"
#include "kxserverd/testing/postgres_pair.h"
#include "server/db.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using kx::server::ColumnKind;
using kx::server::Db;
using kx::server::DbRow;

struct Contract {
  long long bh, ztbh, sclb, ywlb;
  std::vector<std::string> days;  // business days within its term
};

struct Flow {
  long long lsbh, bh;
  std::string type;
  long long cents;
};

struct Interest {
  long long bh;
  std::string day;
  long long cents;
  auto operator<=>(const Interest&) const = default;
};

// Latencies in microseconds, by kind of call.
struct Timings {
  std::map<std::string, std::vector<long long>> by_kind;
  void Add(const std::string& kind, long long micros) { by_kind[kind].push_back(micros); }
  void Merge(const Timings& o) {
    for (const auto& [k, v] : o.by_kind) by_kind[k].insert(by_kind[k].end(), v.begin(), v.end());
  }
};

std::string Percentiles(std::vector<long long> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  char out[160];
  std::snprintf(out, sizeof out, "n=%zu p50=%.2fms p90=%.2fms p99=%.2fms max=%.2fms", v.size(),
                at(0.50) / 1000.0, at(0.90) / 1000.0, at(0.99) / 1000.0, v.back() / 1000.0);
  return out;
}

std::string Money(long long cents) {
  char out[32];
  std::snprintf(out, sizeof out, "%lld.%02lld", cents / 100, cents % 100);
  return out;
}

long long Cents(const std::string& text) {
  // "123.4" or "123.45" or "-1.5"
  const bool negative = !text.empty() && text[0] == '-';
  const std::string t = negative ? text.substr(1) : text;
  const std::size_t dot = t.find('.');
  long long whole = std::atoll(t.substr(0, dot).c_str());
  long long frac = 0;
  if (dot != std::string::npos) {
    std::string f = t.substr(dot + 1) + "00";
    frac = std::atoll(f.substr(0, 2).c_str());
  }
  return (negative ? -1 : 1) * (whole * 100 + frac);
}

std::string Doc(const char* root,
                std::initializer_list<std::pair<const char*, std::string>> attrs) {
  kx::data::ParamDoc doc(root);
  for (const auto& [name, value] : attrs) doc.Set(name, value);
  return doc.ToXml().xml;
}

std::string FlowDoc(const Contract& c, const std::string& type, const std::string& day,
                    long long cents) {
  return Doc("param", {{"ItemID", "0"},
                       {"ztbh", std::to_string(c.ztbh)},
                       {"HTXXID", std::to_string(c.bh)},
                       {"ywlb", std::to_string(c.ywlb)},
                       {"ywrq", day},
                       {"vc_type", type},
                       {"csje", Money(cents)},
                       {"sclb", std::to_string(c.sclb)},
                       {"fy", "0"},
                       {"yj", "0"},
                       {"bfzh", ""},
                       {"zlx", "0"}});
}

std::string InterestDoc(const Contract& c, const std::string& day, long long cents) {
  return Doc("Param", {{"l_bh", std::to_string(c.bh)},
                       {"l_ztbh", std::to_string(c.ztbh)},
                       {"d_date", day},
                       {"en_lx", Money(cents)},
                       {"ywlb", std::to_string(c.ywlb)}});
}

struct SessionResult {
  std::vector<Flow> flows;
  std::vector<Interest> interest;
  long long calls = 0, refused = 0, failures = 0;
  long long interrupted = 0;               // answers of the database interruption, each sent again
  std::vector<Clock::time_point> written;  // when each write was answered as done
  Timings timings;
};

// A fresh call key: 32 hex digits.
std::string NewKey(std::mt19937_64& random) {
  char key[33];
  std::snprintf(key, sizeof key, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return key;
}

// One call, sent again under its key for as long as the database interruption answers it (at
// most a minute); `interrupted` counts those answers.
kx::data::Answer CallUntilAnswered(kx::host::RemoteServerConnection& connection,
                                   const std::string& method, const std::string& doc,
                                   const std::string& key, long long& interrupted) {
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(1);
  for (;;) {
    kx::data::Answer answer = connection.CallWithKey(method, doc, key);
    if (answer.status != kx::data::kDatabaseInterrupted || Clock::now() > give_up) return answer;
    ++interrupted;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::shared_ptr<kx::host::RemoteServerConnection> Connect(
    const kx::serverd::testing::DaemonProcess& daemon, const std::string& user) {
  std::string error;
  auto connection = daemon.Desktop(user, error);
  if (!connection) std::fprintf(stderr, "login of %s failed: %s\n", user.c_str(), error.c_str());
  return connection;
}

void RunSession(const kx::serverd::testing::DaemonProcess& daemon, const std::string& user,
                const std::vector<Contract>& contracts, Clock::time_point until, unsigned seed,
                SessionResult& out) {
  auto connection = Connect(daemon, user);
  if (!connection) {
    ++out.failures;
    return;
  }
  std::mt19937 random(seed);
  std::mt19937_64 keys(std::random_device{}());
  std::vector<const Contract*> mine, forbidden;
  for (const Contract& c : contracts) {
    (user == "admin" || c.ztbh == 1001 ? mine : forbidden).push_back(&c);
  }
  auto pick = [&](const std::vector<const Contract*>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  auto day_of = [&](const Contract& c) {
    return c.days[std::uniform_int_distribution<size_t>(0, c.days.size() - 1)(random)];
  };
  while (Clock::now() < until) {
    const int roll = std::uniform_int_distribution<int>(0, 99)(random);
    std::string kind, method, doc;
    const Contract& c = *pick(mine);
    long long cents = 0;
    std::string day = day_of(c);
    if (roll < 35) {
      kind = "ZJ";
      cents = std::uniform_int_distribution<long long>(100000, 10000000)(random);
      method = "Add_ZQZYHG_HgLS";
      doc = FlowDoc(c, "ZJ", day, cents);
    } else if (roll < 60) {
      kind = "HK";
      cents = std::uniform_int_distribution<long long>(100000, 300000000)(random);
      method = "Add_ZQZYHG_HgLS";
      doc = FlowDoc(c, "HK", day, cents);
    } else if (roll < 80) {
      kind = "interest";
      cents = std::uniform_int_distribution<long long>(1, 1000000)(random);
      method = "GetZqzyhglx_Insert";
      doc = InterestDoc(c, day, cents);
    } else if (roll < 95 || forbidden.empty()) {
      kind = "trivial";
      method = "Host_DatabaseDate";
    } else {
      kind = "forbidden";
      const Contract& f = *pick(forbidden);
      method = "Add_ZQZYHG_HgLS";
      doc = FlowDoc(f, "ZJ", day_of(f), 100000);
    }
    const Clock::time_point start = Clock::now();
    const kx::data::Answer answer =
        CallUntilAnswered(*connection, method, doc, NewKey(keys), out.interrupted);
    out.timings.Add(
        kind, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    ++out.calls;
    if (answer.status <= kx::host::kNoConnection) {
      ++out.failures;
      std::fprintf(stderr, "%s: %s\n", method.c_str(), answer.error.c_str());
      continue;
    }
    if (answer.status < 0) {
      ++out.refused;
      if (kind == "forbidden" || kind == "HK" || kind == "interest") continue;
      ++out.failures;  // ZJ and the trivial call have no reason to be refused
      std::fprintf(stderr, "%s refused: %s\n", kind.c_str(), answer.error.c_str());
      continue;
    }
    if (kind != "trivial") out.written.push_back(Clock::now());
    if (kind == "forbidden") {
      ++out.failures;
      std::fprintf(stderr, "a write without the right was accepted\n");
    } else if (kind == "ZJ" || kind == "HK") {
      out.flows.push_back({answer.status, c.bh, kind, cents});
    } else if (kind == "interest") {
      out.interest.push_back({c.bh, day, cents});
    }
  }
}

// Median of `runs` calls of `call`, in microseconds, after a few to warm up.
template <typename F>
std::vector<long long> Time(int runs, F call) {
  for (int i = 0; i < 3; ++i) call();
  std::vector<long long> v;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    call();
    v.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  return v;
}

int Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  return ok ? 0 : 1;
}

// The exit status of a --failover run on a machine without PostgreSQL: nothing was tried.
constexpr int kNoPostgres = 77;

struct Options {
  int seconds = 60, sessions = 20, pool = 8, latency_runs = 200;
  bool failover = false;
};

const kx::data::CommandHelp kHelp = {
    "kxserverd_load",
    "usage: kxserverd_load [--seconds N] [--sessions N] [--pool N] [--latency-runs N] "
    "[--failover]\n",
    "Starts a kxserverd on a fresh database (the PostgreSQL of KX_TEST_PG when it is set,\n"
    "else a SQLite file), books from many sessions at once for --seconds (default 60), checks\n"
    "the books and prints the latency figures. Defaults: 20 sessions, a pool of 8, 200\n"
    "latency runs. --failover: on a PostgreSQL primary with a synchronous standby of its own,\n"
    "killed and promoted a third into the run; prints the interruptions and the pause.\n"
    "Exit status: 0 every check passed, 1 one failed, 2 a wrong command line, 77 --failover\n"
    "without PostgreSQL on the machine.\n"};

// The options, or the exit status when the command line was answered (help, version) or wrong.
std::variant<Options, int> ParseCommandLine(int argc, char** argv) {
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  Options options;
  const std::map<std::string, int*> numbers = {{"--seconds", &options.seconds},
                                               {"--sessions", &options.sessions},
                                               {"--pool", &options.pool},
                                               {"--latency-runs", &options.latency_runs}};
  for (int i = 1; i < argc; i += 2) {
    if (std::string(argv[i]) == "--failover") {
      options.failover = true;
      --i;
      continue;
    }
    const auto it = numbers.find(argv[i]);
    if (it == numbers.end()) {
      return kx::data::WrongCommandLine(kHelp, std::string("unknown option ") + argv[i]);
    }
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    int v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || v < 0) {
      return kx::data::WrongCommandLine(kHelp, std::string(argv[i]) + " needs a whole number");
    }
    *it->second = v;
  }
  return options;
}

// The demo contracts of 1001 and 1002 and the business days of their terms.
std::vector<Contract> ReadContracts(Db& db) {
  std::vector<Contract> contracts;
  for (const DbRow& r :
       db.Query("SELECT l_bh, l_ztbh, l_sclb, l_ywlb, d_sdate, COALESCE(d_tqghr, d_edate) FROM "
                "repo_contracts WHERE l_ztbh IN (1001, 1002) ORDER BY l_bh",
                {},
                {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
                 ColumnKind::kDate, ColumnKind::kDate})) {
    Contract c{r.Int(0), r.Int(1), r.Int(2), r.Int(3), {}};
    for (const DbRow& d : db.Query("SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 AND "
                                   "d_date > ? AND d_date <= ? ORDER BY d_date",
                                   {r.Text(4), r.Text(5)}, {ColumnKind::kDate})) {
      c.days.push_back(d.Text(0));
    }
    if (!c.days.empty()) contracts.push_back(std::move(c));
  }
  return contracts;
}

std::set<Interest> ReadInterest(Db& db) {
  std::set<Interest> interest;
  for (const DbRow& r : db.Query("SELECT l_bh, d_date, en_lx FROM repo_interest", {},
                                 {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt})) {
    interest.insert({r.Int(0), r.Text(1), r.Int(2)});
  }
  return interest;
}

// What the books held before the sessions, so that the checks see only what they booked.
struct Before {
  long long last_flow = 0, last_audit = 0;
  std::set<Interest> interest;
};

Before ReadBefore(Db& db) {
  Before before;
  before.last_flow = db.QueryInt("SELECT COALESCE(MAX(l_lsbh), 0) FROM repo_flows").value_or(0);
  before.last_audit = db.QueryInt("SELECT COALESCE(MAX(l_id), 0) FROM audit_log").value_or(0);
  before.interest = ReadInterest(db);
  return before;
}

// The sessions booking at once for the given time (every fourth an operator), with `beside`
// run on a thread of its own from their start, their results taken together, and the
// throughput and latencies printed.
SessionResult RunSessions(const kx::serverd::testing::DaemonProcess& daemon, const Options& options,
                          const std::vector<Contract>& contracts,
                          const std::function<void(Clock::time_point)>& beside) {
  std::vector<SessionResult> results(options.sessions);
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + std::chrono::seconds(options.seconds);
  for (int i = 0; i < options.sessions; ++i) {
    threads.emplace_back([&, i] {
      RunSession(daemon, i % 4 == 3 ? "operator" : "admin", contracts, until, 1000 + i, results[i]);
    });
  }
  if (beside) threads.emplace_back([&] { beside(start); });
  for (std::thread& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  SessionResult all;
  for (const SessionResult& r : results) {
    all.flows.insert(all.flows.end(), r.flows.begin(), r.flows.end());
    all.interest.insert(all.interest.end(), r.interest.begin(), r.interest.end());
    all.calls += r.calls;
    all.refused += r.refused;
    all.failures += r.failures;
    all.interrupted += r.interrupted;
    all.written.insert(all.written.end(), r.written.begin(), r.written.end());
    all.timings.Merge(r.timings);
  }
  std::sort(all.written.begin(), all.written.end());
  std::printf(
      "%lld calls in %.1f s: %.0f calls/s; %lld refused as the rules say, %zu flows and "
      "%zu interest records booked\n",
      all.calls, elapsed, all.calls / elapsed, all.refused, all.flows.size(), all.interest.size());
  for (const auto& [kind, v] : all.timings.by_kind) {
    std::printf("  %-9s %s\n", kind.c_str(), Percentiles(v).c_str());
  }
  return all;
}

// Flows: exactly the successful bookings, each once. Returns the number of failed checks;
// `lost` gets the bookings answered with success that are not stored as answered, `extra` the
// stored flows no booking was answered with (a booking made twice would be one).
int CheckFlows(Db& db, const SessionResult& all, const Before& before, long long& lost,
               long long& extra) {
  std::map<long long, Flow> booked;
  bool unique = true;
  for (const Flow& f : all.flows) unique = booked.emplace(f.lsbh, f).second && unique;
  int failed = Check(unique, "no flow number was answered twice");
  std::map<long long, Flow> stored;
  for (const DbRow& r :
       db.Query("SELECT l_lsbh, l_bh, vc_type, en_bjbd FROM repo_flows WHERE l_lsbh > ?",
                {before.last_flow},
                {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText, ColumnKind::kInt})) {
    stored[r.Int(0)] = {r.Int(0), r.Int(1), r.Text(2), r.Int(3)};
  }
  lost = extra = 0;
  for (const auto& [n, f] : booked) {
    auto it = stored.find(n);
    const bool same = it != stored.end() && it->second.bh == f.bh && it->second.type == f.type &&
                      it->second.cents == f.cents;
    if (!same) ++lost;
  }
  for (const auto& [n, f] : stored) extra += booked.count(n) ? 0 : 1;
  failed += Check(lost == 0 && extra == 0,
                  "the new flows are exactly the bookings answered with success (" +
                      std::to_string(stored.size()) + " stored, " + std::to_string(lost) +
                      " lost, " + std::to_string(extra) + " not answered)");
  return failed;
}

// Interest: the records before plus the successful inserts, nothing else.
int CheckInterest(Db& db, const SessionResult& all, const Before& before) {
  std::set<Interest> expected = before.interest;
  for (const Interest& i : all.interest) expected.insert(i);
  const std::set<Interest> after = ReadInterest(db);
  return Check(after == expected && expected.size() == before.interest.size() + all.interest.size(),
               "the interest records are those before plus each successful insert once");
}

// The audit trail: one INSERT per booking, named by its method, and nothing from refusals.
int CheckAudit(Db& db, const SessionResult& all, const Before& before) {
  const long long audited_flows =
      db.QueryInt(
            "SELECT COUNT(*) FROM audit_log WHERE l_id > ? AND vc_table = 'repo_flows' AND "
            "vc_op = 'INSERT' AND vc_method = 'Add_ZQZYHG_HgLS'",
            {before.last_audit})
          .value_or(-1);
  const long long audited_interest =
      db.QueryInt(
            "SELECT COUNT(*) FROM audit_log WHERE l_id > ? AND vc_table = 'repo_interest' AND "
            "vc_op = 'INSERT' AND vc_method = 'GetZqzyhglx_Insert'",
            {before.last_audit})
          .value_or(-1);
  const long long audited_all =
      db.QueryInt("SELECT COUNT(*) FROM audit_log WHERE l_id > ?", {before.last_audit})
          .value_or(-1);
  return Check(audited_flows == static_cast<long long>(all.flows.size()) &&
                   audited_interest == static_cast<long long>(all.interest.size()) &&
                   audited_all == audited_flows + audited_interest,
               "the audit trail holds each booking once and nothing of the refused calls");
}

// Each contract's principal balance from its stored flows, day by day, and whether it ever
// went below zero.
struct Balances {
  std::map<long long, long long> by_contract;
  bool never_overdrawn = true;
};

Balances SumFlows(Db& db, const std::vector<Contract>& contracts) {
  Balances sums;
  for (const Contract& c : contracts) {
    long long balance = 0;
    for (const DbRow& r :
         db.Query("SELECT vc_type, en_bjbd, d_date FROM repo_flows WHERE l_bh = ? "
                  "ORDER BY d_date, CASE vc_type WHEN 'HK' THEN 1 ELSE 0 END",
                  {c.bh}, {ColumnKind::kText, ColumnKind::kInt, ColumnKind::kDate})) {
      const std::string type = r.Text(0);
      if (type == "MR" || type == "ZJ") balance += r.Int(1);
      if (type == "HK") balance -= r.Int(1);
      sums.never_overdrawn = sums.never_overdrawn && balance >= 0;
    }
    sums.by_contract[c.bh] = balance;
  }
  return sums;
}

// Every stored position of the contracts (contract_positions, which the lists read) is the
// principal balance their flows give on its day, and the open-ended one the whole sum.
bool PositionsAgree(Db& db, const std::vector<Contract>& contracts,
                    const std::map<long long, long long>& sums) {
  bool agree = true;
  for (const Contract& c : contracts) {
    std::map<std::string, long long> moved;  // by day
    for (const DbRow& r :
         db.Query("SELECT vc_type, en_bjbd, d_date FROM repo_flows WHERE l_bh = ?", {c.bh},
                  {ColumnKind::kText, ColumnKind::kInt, ColumnKind::kDate})) {
      const std::string type = r.Text(0);
      if (type == "MR" || type == "ZJ") moved[r.Text(2)] += r.Int(1);
      if (type == "HK") moved[r.Text(2)] -= r.Int(1);
    }
    bool open_ended = false;
    for (const DbRow& p :
         db.Query("SELECT d_date, d_until, en_ye FROM contract_positions WHERE l_bh = ?", {c.bh},
                  {ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt})) {
      long long balance = 0;
      for (const auto& [day, change] : moved) {
        if (day <= p.Text(0)) balance += change;
      }
      agree = agree && balance == p.Int(2);
      if (p.IsNull(1)) {
        open_ended = true;
        agree = agree && p.Int(2) == sums.at(c.bh);
      }
    }
    agree = agree && (open_ended || moved.empty());
  }
  return agree;
}

// The contract list's balance, as a desktop reads it, equals the flows' sum, and that sum is
// the balance before the sessions moved by the bookings answered.
bool ContractListAgrees(Db& db, kx::host::RemoteServerConnection& admin,
                        const std::vector<Contract>& contracts, const SessionResult& all,
                        const Before& before, const std::map<long long, long long>& sums) {
  const kx::data::Answer list =
      admin.Call("GetTrade_ZQZYHgxx_List_Gjcx", Doc("Param", {{"QueryFlag", "1"},
                                                              {"FundID", "1001,1002"},
                                                              {"sclb", "0"},
                                                              {"hgfx", "0"},
                                                              {"rqflag", "0"},
                                                              {"sdate", "2000-01-01"},
                                                              {"edate", "2099-12-31"},
                                                              {"d_date", "2099-12-31"}}));
  std::shared_ptr<kx::data::RecordSet> rows;
  bool balances = list.status >= 0 && kx::host::XmlToRecordSet(list.result, rows) && rows;
  int seen = 0;
  for (int r = 0; balances && r < rows->RowCount(); ++r) {
    const long long bh = rows->Value(r, "l_bh").AsInt();
    if (!sums.count(bh)) continue;
    ++seen;
    balances = Cents(rows->Value(r, "en_ye").AsText()) == sums.at(bh);
  }
  balances = balances && seen == static_cast<int>(sums.size());
  // The expected balance from the bookings alone.
  std::map<long long, long long> moved;
  for (const Flow& f : all.flows) moved[f.bh] += f.type == "ZJ" ? f.cents : -f.cents;
  for (const Contract& c : contracts) {
    const long long earlier =
        db.QueryInt(
              "SELECT COALESCE(SUM(CASE vc_type WHEN 'HK' THEN -en_bjbd WHEN 'JX' THEN 0 "
              "ELSE en_bjbd END), 0) FROM repo_flows WHERE l_bh = ? AND l_lsbh <= ?",
              {c.bh, before.last_flow})
            .value_or(0);
    balances = balances && earlier + moved[c.bh] == sums.at(c.bh);
  }
  return balances;
}

// Latency of one desktop alone: in process beside over the network, for a trivial call and
// for a list of 10,000 flows added to the first contract.
void PrintLatency(const kx::serverd::testing::DaemonProcess& daemon, Db& db,
                  kx::host::RemoteServerConnection& admin, const Contract& c, int latency_runs) {
  const std::string day = "2026-01-05";
  {
    kx::server::DbTransaction fill(db, true);
    for (int i = 0; i < 10000; ++i) {
      db.Exec(
          "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) "
          "VALUES (?, ?, 'JX', ?, 0, 'load')",
          {c.bh, c.ztbh, std::string(day)});
    }
    fill.Commit();
  }
  const std::string list_doc = Doc("Param", {{"QueryFlag", "0"},
                                             {"FundID", std::to_string(c.ztbh)},
                                             {"sclb", "0"},
                                             {"hgfx", "0"},
                                             {"d_date", day}});
  kx::server::OpenOptions open;
  open.pg_schema = daemon.Schema();
  std::string error;
  auto local = kx::server::Server::Open(daemon.Target(), open, error);
  if (!local) {
    std::fprintf(stderr, "kxserverd_load: no latency figures: %s\n", error.c_str());
    return;
  }
  const kx::data::Answer probe = local->Call("admin", "GetTrade_ZQZYHgls_List", list_doc);
  std::shared_ptr<kx::data::RecordSet> rows;
  kx::host::XmlToRecordSet(probe.result, rows);
  std::printf("latency of one desktop alone (%d runs; the list has %d rows, %zu bytes):\n",
              latency_runs, rows ? rows->RowCount() : -1, probe.result.size());
  const int list_runs = std::max(5, latency_runs / 10);
  std::printf("  trivial, in process    %s\n", Percentiles(Time(latency_runs, [&] {
                                                 local->Call("admin", "Host_DatabaseDate", "");
                                               })).c_str());
  std::printf(
      "  trivial, over network  %s\n",
      Percentiles(Time(latency_runs, [&] { admin.Call("Host_DatabaseDate", ""); })).c_str());
  std::printf("  list, in process       %s\n", Percentiles(Time(list_runs, [&] {
                                                 local->Call("admin", "GetTrade_ZQZYHgls_List",
                                                             list_doc);
                                               })).c_str());
  std::printf("  list, over network     %s\n", Percentiles(Time(list_runs, [&] {
                                                 admin.Call("GetTrade_ZQZYHgls_List", list_doc);
                                               })).c_str());
}

// The moments of a fail-over the run caused, for its figures.
struct Failover {
  Clock::time_point start, killed, promoted;
  bool done = false;
  std::string error;
};

// Kills the primary a third into the run and promotes the standby a second later, as an
// operator would.
std::function<void(Clock::time_point)> FailOverDuring(kx::serverd::testing::PostgresPair& pair,
                                                      const Options& options, Failover& out) {
  return [&pair, &out, seconds = options.seconds](Clock::time_point start) {
    out.start = start;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(seconds * 1000 / 3));
    out.killed = Clock::now();
    if (!pair.KillPrimary(out.error)) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!pair.PromoteStandby(out.error)) return;
    out.promoted = Clock::now();
    out.done = true;
  };
}

// The figures of a fail-over: what was answered across it and how long no write was done.
void PrintFailover(const Failover& f, const SessionResult& all, long long lost, long long extra) {
  auto ms = [](Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  long long pause = 0;
  for (std::size_t i = 1; i < all.written.size(); ++i) {
    if (all.written[i] < f.killed) continue;
    pause = std::max(pause, ms(all.written[i] - std::max(all.written[i - 1], f.killed)));
  }
  const auto first_after = std::lower_bound(all.written.begin(), all.written.end(), f.promoted);
  std::printf(
      "fail-over: primary killed %.1f s into the run, standby promoted %lld ms later; %lld calls "
      "answered, %lld answers of the interruption (each sent again with its key), %zu bookings "
      "answered as done, %lld of them lost, %lld flows stored twice or unanswered; no write "
      "done for %lld ms; first write done %lld ms after the promotion\n",
      std::chrono::duration<double>(f.killed - f.start).count(), ms(f.promoted - f.killed),
      all.calls, all.interrupted, all.flows.size() + all.interest.size(), lost, extra, pause,
      first_after == all.written.end() ? -1 : ms(*first_after - f.promoted));
}

}  // namespace

int main(int argc, char** argv) {
  const std::variant<Options, int> parsed = ParseCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Options& options = std::get<Options>(parsed);

  kx::serverd::testing::DaemonOptions daemon_options;
  const char* pg = std::getenv("KX_TEST_PG");
  daemon_options.postgres = (pg && *pg) || options.failover;
  daemon_options.pool = options.pool;
  std::string error;
  std::unique_ptr<kx::serverd::testing::PostgresPair> pair;
  if (options.failover) {
    if (!kx::serverd::testing::PostgresPair::Available()) {
      std::fprintf(stderr, "kxserverd_load: no PostgreSQL server on this machine\n");
      return kNoPostgres;
    }
    pair = kx::serverd::testing::PostgresPair::Start(error);
    if (!pair) {
      std::fprintf(stderr, "kxserverd_load: no primary and standby: %s\n", error.c_str());
      return 1;
    }
    daemon_options.database = pair->Target();
  }
  auto daemon = kx::serverd::testing::DaemonProcess::Start(daemon_options, error);
  if (!daemon) {
    std::fprintf(stderr, "kxserverd_load: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<Db> db = daemon->OpenDb();
  std::printf("kxserverd over %s, %d sessions, pool %d, %d s\n",
              options.failover          ? "a PostgreSQL primary and its synchronous standby"
              : daemon_options.postgres ? "PostgreSQL"
                                        : "SQLite",
              options.sessions, options.pool, options.seconds);

  const std::vector<Contract> contracts = ReadContracts(*db);
  if (contracts.empty()) {
    // Every session books on the demo contracts; without them there is nothing to measure.
    std::fprintf(stderr, "kxserverd_load: the daemon's books hold no contract to book on\n");
    return 1;
  }
  const Before before = ReadBefore(*db);
  Failover failover;
  const SessionResult all = RunSessions(
      *daemon, options, contracts,
      pair ? FailOverDuring(*pair, options, failover) : std::function<void(Clock::time_point)>());

  int failed = Check(all.failures == 0, "every session logged in and no call failed unexpectedly");
  if (pair) {
    failed +=
        Check(failover.done, "the primary was killed and the standby promoted " + failover.error);
    // The checks read the books where kxserverd now writes them.
    db = daemon->OpenDb();
    if (!db) return Check(false, "the new primary can be read");
  }
  long long lost = 0, extra = 0;
  failed += CheckFlows(*db, all, before, lost, extra);
  failed += CheckInterest(*db, all, before);
  failed += CheckAudit(*db, all, before);
  const Balances sums = SumFlows(*db, contracts);
  failed += Check(sums.never_overdrawn, "no contract's principal balance is below zero on any day");
  failed += Check(PositionsAgree(*db, contracts, sums.by_contract),
                  "every stored position is the sum of its contract's flows up to its day");
  auto admin = Connect(*daemon, "admin");
  failed +=
      Check(admin && ContractListAgrees(*db, *admin, contracts, all, before, sums.by_contract),
            "each contract's balance in the contract list equals the sum of its "
            "flows and the bookings answered");
  if (pair && failover.done) PrintFailover(failover, all, lost, extra);
  if (options.latency_runs > 0 && admin)
    PrintLatency(*daemon, *db, *admin, contracts.front(), options.latency_runs);
  std::printf(failed ? "FAILED\n" : "all checks passed\n");
  return failed ? 1 : 0;
}
