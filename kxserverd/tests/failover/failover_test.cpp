// The database connection across a fail-over, on a primary with a synchronous standby: a
// session left on a server that only reads, and a booking whose connection breaks while its
// commit waits for the standby (committed on the primary, its caller told only of the
// interruption), which sent again with its key is answered as then and books nothing more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/remote/remote_connection.h"
#include "kxserverd/testing/daemon_process.h"
#include "kxserverd/testing/postgres_pair.h"
#include "server/db.h"

namespace kx::serverd::testing {
namespace {

// One primary with its standby for the tests of this file; each leaves them as it found them.
class FailoverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PostgresPair::Available()) return;
    pair_ = PostgresPair::Start(error_).release();
  }
  static void TearDownTestSuite() {
    delete pair_;
    pair_ = nullptr;
  }
  void SetUp() override {
    if (!PostgresPair::Available()) GTEST_SKIP() << "no PostgreSQL server on this machine";
    ASSERT_NE(pair_, nullptr) << error_;
  }
  static PostgresPair* pair_;
  static std::string error_;
};
PostgresPair* FailoverTest::pair_ = nullptr;
std::string FailoverTest::error_;

// A session on a server that only reads (where a fail-over can leave one) cannot run a call:
// it is interrupted as a broken connection is, and the next call connects anew.
TEST_F(FailoverTest, AWriteOnAServerThatOnlyReadsIsAnInterruption) {
  std::string error;
  std::unique_ptr<kx::server::Db> standby = kx::server::Db::Open(pair_->StandbyTarget(), "", error);
  ASSERT_NE(standby, nullptr) << error;
  EXPECT_EQ(standby->QueryInt("SELECT 1"), 1);
  EXPECT_THROW(standby->Exec("CREATE TABLE kxt_never (k BIGINT)"), kx::server::DbConnectionLost);
  EXPECT_TRUE(standby->EnsureConnected());
  EXPECT_EQ(standby->QueryInt("SELECT 1"), 1);
}

TEST_F(FailoverTest, ABookingCommittedAsItsConnectionBrokeIsAnsweredAsThenWhenSentAgain) {
  PostgresPair* pair = pair_;
  std::string error;
  // The daemon's connections carry a name, so the one waiting in its commit can be found.
  const std::string name = "kxt_commit_" + std::to_string(::getpid());
  DaemonOptions options;
  options.postgres = true;
  options.pool = 1;
  options.database = pair->Target() + " application_name=" + name;
  std::unique_ptr<DaemonProcess> daemon = DaemonProcess::Start(options, error);
  ASSERT_NE(daemon, nullptr) << error;
  std::unique_ptr<kx::server::Db> primary =
      kx::server::Db::Open(pair->PrimaryTarget(), daemon->Schema(), error);
  ASSERT_NE(primary, nullptr) << error;
  auto desktop = daemon->Desktop("admin", error);
  ASSERT_NE(desktop, nullptr) << error;
  ASSERT_GE(desktop->Call("GetZqzyhg_ID", "").status, 0);
  auto next_number = [&] {
    return primary->QueryInt("SELECT l_next FROM key_counters WHERE vc_name = 'repo_contract'")
        .value_or(-1);
  };
  const long long number = next_number();

  // With the standby away the commit waits; its connection is cut there, after the primary
  // has committed it.
  ASSERT_TRUE(pair->StopStandby(error)) << error;
  const std::string key = "c0ffee00c0ffee00c0ffee00c0ffee00";
  kx::data::Answer cut;
  std::thread call([&] { cut = desktop->CallWithKey("GetZqzyhg_ID", "", key); });
  std::optional<long long> waiting;
  for (int i = 0; i < 300 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waiting = primary->QueryInt(
        "SELECT pid FROM pg_stat_activity WHERE application_name = ? AND wait_event = 'SyncRep'",
        {name});
  }
  if (waiting) primary->Exec("SELECT pg_terminate_backend(?, 10000)", {*waiting});
  call.join();
  ASSERT_TRUE(waiting.has_value()) << "no commit waited for the standby";
  EXPECT_EQ(cut.status, kx::data::kDatabaseInterrupted);
  EXPECT_EQ(cut.error, "数据库连接中断，请重试");
  EXPECT_EQ(next_number(), number + 1);

  kx::data::Answer again;
  for (int i = 0; i < 3; ++i) {
    again = desktop->CallWithKey("GetZqzyhg_ID", "", key);
    if (again.status != kx::data::kDatabaseInterrupted) break;
  }
  EXPECT_GE(again.status, 0) << again.error;
  EXPECT_NE(again.result.find("l_id=\"" + std::to_string(number) + "\""), std::string::npos)
      << again.result;
  EXPECT_EQ(next_number(), number + 1);
  EXPECT_EQ(
      primary->QueryInt("SELECT COUNT(*) FROM contract_reservations WHERE l_bh = ?", {number}), 1);
  // The daemon's schema is dropped at the end, a commit that needs the standby back.
  ASSERT_TRUE(pair->StartStandby(error)) << error;
}

}  // namespace
}  // namespace kx::serverd::testing
