// Kills a process that creates a fresh database and books into it through the business
// methods, at random moments, and checks after every kill that the database is whole: it
// passes SQLite's integrity and foreign-key checks, opens with its users, and holds no record
// that a call booked only in part.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "server/db.h"
#include "server/server.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

constexpr int kKills = 36;
constexpr auto Doc = &ServerTest::Doc;

// The child's work, until it is killed: one contract after another with everything the screens
// book for it. Each completed call writes one byte to `progress` ('o' once the database is
// open); a refused call is reported and ends the child with status 3.
[[noreturn]] void BookUntilKilled(const std::string& target, const OpenOptions& options,
                                  int progress) {
  auto fail = [&](const std::string& what) {
    const std::string line = "F" + what;
    (void)!::write(progress, line.data(), line.size());
    ::_exit(3);
  };
  std::string error;
  auto server = Server::Open(target, options, error);
  if (!server) fail("open: " + error);
  (void)!::write(progress, "o", 1);
  auto call = [&](const std::string& method, const std::string& xml) {
    const Answer a = server->Call("admin", method, xml);
    if (a.status < 0) fail(method + ": " + a.error);
    (void)!::write(progress, ".", 1);
    return a;
  };
  for (int i = 1;; ++i) {
    const Answer reserved = call("GetZqzyhg_ID", "");
    const auto ids = kx::data::ParseRowset(reserved.result);
    if (!ids.ok || ids.rs.RowCount() != 1) fail("reservation unreadable");
    const std::string id = ids.rs.Value(0, "l_id").AsText();
    call("GetZqzyhg_hgllAdd", Doc("Param", {{"l_bh", id},
                                            {"d_date", "2026-03-02"},
                                            {"l_ztbh", "1001"},
                                            {"en_ll", "2.5"},
                                            {"en_njxts", "365"}}));
    auto save = [&](const std::string& amount) {
      return Doc("param", {{"ItemID", id},
                           {"ztbh", "1001"},
                           {"sclb", "1"},
                           {"ywlb", "1351"},
                           {"mxkm", "2202.01.01"},
                           {"cjbh", "CJ" + amount},
                           {"xmbh", "CR" + std::to_string(i)},
                           {"csjyr", "2026-03-02"},
                           {"ghjyr", "2026-03-09"},
                           {"xwdm", "23801"},
                           {"qsbh", "QS001"},
                           {"gddm", "B882001001"},
                           {"csje", amount},
                           {"fy", "1.5"},
                           {"yj", "0.5"},
                           {"bfzh", "310501613600001001"},
                           {"zlx", "0"},
                           {"L_JXFF", "1"}});
    };
    call("ADD_ZQZYHG_Hgxx", save(std::to_string(1000 + i)));

    kx::data::RecordSet bonds;
    bonds.AddField({"l_zqnm", kx::data::FieldType::Integer});
    bonds.AddField({"en_sl", kx::data::FieldType::Text});
    bonds.AddRow({kx::data::Variant(std::int64_t{1}), kx::data::Variant("100")});
    bonds.AddRow({kx::data::Variant(std::int64_t{2}), kx::data::Variant("250")});
    call("Update_Zyq_Vivivod",
         kx::data::SetRootAttribute(kx::data::WriteRowset(bonds), "ItemID", id).xml);

    call("Add_ZQZYHG_HgLS", Doc("param", {{"ItemID", "0"},
                                          {"ztbh", "1001"},
                                          {"HTXXID", id},
                                          {"ywlb", "1351"},
                                          {"ywrq", "2026-03-04"},
                                          {"vc_type", "ZJ"},
                                          {"csje", "50"},
                                          {"sclb", "1"},
                                          {"fy", "0"},
                                          {"yj", "0"},
                                          {"bfzh", ""},
                                          {"zlx", "0"},
                                          {"jxrq", ""},
                                          {"L_JXFF", "6"},
                                          {"cjje", "1"},
                                          {"vivivodjxsfhbfy", "0"}}));
    call("Imp_Hgjxls_Zqzyhg", Doc("param", {{"l_bh", id},
                                            {"l_ztbh", "1001"},
                                            {"d_date", "20260305"},
                                            {"en_bj", "0"},
                                            {"en_lx", "12.34"},
                                            {"ywlb", "JX"},
                                            {"d_jxrq", "20260304"},
                                            {"lywlb", "1351"},
                                            {"bfzh", "310501613600001001"}}));
    // Contract and initial trade change together: its trade number names its amount.
    call("Edit_ZQZYHG_Hgxx", save(std::to_string(2000 + i)));
    if (i % 4 == 0) call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", id}}));
  }
}

class CrashTest : public BackendTest {
 protected:
  // Forgets the database of the last round, so the child starts on a new one.
  void DropDatabase() {
    if (OnPostgres()) {
      std::string error;
      auto db = Db::Open(target(), "", error);
      ASSERT_NE(db, nullptr) << error;
      db->Exec("DROP SCHEMA IF EXISTS " + Options(DemoData::kNone).pg_schema + " CASCADE");
      return;
    }
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(target() + suffix, ec);
    }
  }

  // How long a first start takes here, so that the kills aim at it as often as at the
  // bookings after it.
  std::chrono::milliseconds FirstStart() {
    DropDatabase();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_NE(Server::Open(target(), Options(DemoData::kFull), error), nullptr) << error;
    DropDatabase();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  // Every check a killed database must pass; the failures name the round.
  void ExpectWhole() {
    std::string error;
    if (!OnPostgres()) {
      auto db = Db::Open(target(), "", error);
      ASSERT_NE(db, nullptr) << error;
      EXPECT_EQ(db->QueryText("PRAGMA integrity_check"), "ok");
      int broken = 0;
      db->ForEach("PRAGMA foreign_key_check", {},
                  {ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText},
                  [&](const DbRow&) { ++broken; });
      EXPECT_EQ(broken, 0) << "rows that break a foreign key";
    }
    // Opening finishes a first start that was killed.
    auto server = Server::Open(target(), Options(DemoData::kFull), error);
    ASSERT_NE(server, nullptr) << error;
    for (const char* user : {"admin", "operator"}) {
      const Answer sets = server->Call(user, "Host_UserAccountSets", "");
      EXPECT_GE(sets.status, 0) << user << ": " << sets.error;
    }
    auto db = Db::Open(target(), Options(DemoData::kNone).pg_schema, error);
    ASSERT_NE(db, nullptr) << error;
    auto count = [&](const char* sql) { return db->QueryInt(sql).value_or(-1); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_sets"), 3);
    // A contract always has exactly one initial trade, and a saved contract no reservation.
    EXPECT_EQ(count("SELECT COUNT(*) FROM repo_contracts c WHERE (SELECT COUNT(*) FROM "
                    "repo_flows f WHERE f.l_bh = c.l_bh AND f.vc_type = 'MR') <> 1"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM contract_reservations r JOIN repo_contracts c ON "
                    "c.l_bh = r.l_bh"),
              0);
    // The child's pledged bonds are replaced two at a time.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT b.l_bh FROM pledged_bonds b JOIN "
                    "repo_contracts c ON c.l_bh = b.l_bh WHERE c.vc_xmbh LIKE 'CR%' GROUP BY "
                    "b.l_bh HAVING COUNT(*) <> 2) n"),
              0);
    // An edit changes the contract and its initial trade together (the trade number names the
    // amount), and a delete leaves no rate or segment behind without a contract or a
    // reservation.
    EXPECT_EQ(count("SELECT COUNT(*) FROM repo_contracts c JOIN repo_flows f ON f.l_bh = c.l_bh "
                    "AND f.vc_type = 'MR' WHERE c.vc_xmbh LIKE 'CR%' AND "
                    "c.vc_cjbh <> 'CJ' || CAST(f.en_bjbd / 100 AS TEXT)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM repo_rates r WHERE NOT EXISTS (SELECT 1 FROM "
                    "repo_contracts c WHERE c.l_bh = r.l_bh) AND NOT EXISTS (SELECT 1 FROM "
                    "contract_reservations v WHERE v.l_bh = r.l_bh)"),
              0);
  }
};

TEST_P(CrashTest, AKilledProcessNeverLeavesAHalfBookedOrUnusableDatabase) {
  const auto first_start = FirstStart();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  int during_first_start = 0, during_bookings = 0, calls_completed = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    DropDatabase();
    // Even rounds aim inside the first start, odd ones at the bookings after it.
    const long long span = first_start.count() + 1;
    const long long wait_ms =
        round % 2 == 0 ? std::uniform_int_distribution<long long>(0, span)(random)
                       : span + std::uniform_int_distribution<long long>(0, 3 * span + 200)(random);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      BookUntilKilled(target(), Options(DemoData::kFull), pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string progress;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      progress.append(buffer, n);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << progress;
    if (progress.empty()) {
      ++during_first_start;
    } else {
      ++during_bookings;
      calls_completed += static_cast<int>(progress.size()) - 1;
    }
    ExpectWhole();
    if (HasFailure()) break;
  }
  std::printf(
      "[ kills    ] %d kills on %s: %d during the first start, %d during bookings after "
      "%d completed calls in all\n",
      during_first_start + during_bookings, GetParam().c_str(), during_first_start, during_bookings,
      calls_completed);
  DropDatabase();
}

KX_SERVER_BACKENDS(CrashTest);

}  // namespace
}  // namespace kx::server::testing
