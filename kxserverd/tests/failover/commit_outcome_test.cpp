// A booking whose connection breaks while its commit waits for the standby has been committed
// on the primary, but its caller was told only of the interruption: sent again with its key it
// is answered as then and booked nothing more.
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

TEST(CommitOutcomeTest, ABookingCommittedAsItsConnectionBrokeIsAnsweredAsThenWhenSentAgain) {
  if (!PostgresPair::Available()) GTEST_SKIP() << "no PostgreSQL server on this machine";
  std::string error;
  std::unique_ptr<PostgresPair> pair = PostgresPair::Start(error);
  ASSERT_NE(pair, nullptr) << error;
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
  const std::string password = daemon->Password("admin");
  auto desktop = kx::host::RemoteServerConnection::Connect(
      {daemon->url(), daemon->ca_file()}, "admin",
      [&](const std::string&, const std::string& reason) -> std::optional<kx::host::Credentials> {
        if (!reason.empty()) return std::nullopt;
        return kx::host::Credentials{"admin", password};
      },
      error);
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
