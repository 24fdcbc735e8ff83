// A call that meets a database connection the server dropped (a restart, a fail-over) is
// answered at once with the interruption, books nothing, and the same call sent again with its
// key runs on a new connection; the desktop sends it again by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/remote/remote_connection.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

class InterruptedCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* pg = std::getenv("KX_TEST_PG");
    if (!pg || !*pg) GTEST_SKIP() << "KX_TEST_PG is not set";
    if (std::string(pg).find("://") != std::string::npos) GTEST_SKIP() << "needs key=value";
    // The daemon's connections carry a name of this process, so only they are dropped.
    name_ = "kxt_interrupted_" + std::to_string(::getpid());
    DaemonOptions options;
    options.postgres = true;
    options.pool = 1;
    options.database = std::string(pg) + " application_name=" + name_;
    std::string error;
    daemon_ = DaemonProcess::Start(options, error);
    ASSERT_NE(daemon_, nullptr) << error;
    db_ = kx::server::Db::Open(pg, daemon_->Schema(), error);
    ASSERT_NE(db_, nullptr) << error;
    desktop_ = daemon_->Desktop("admin", error);
    ASSERT_NE(desktop_, nullptr) << error;
  }
  // Ends every database session of the daemon, waiting until they are gone.
  void DropTheDaemonsConnections() {
    db_->Exec(
        "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = ?",
        {name_});
  }
  long long Reservations() {
    return db_->QueryInt("SELECT COUNT(*) FROM contract_reservations").value_or(-1);
  }

  std::string name_;
  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Db> db_;
  std::shared_ptr<kx::host::RemoteServerConnection> desktop_;
};

TEST_F(InterruptedCallTest, TheCallIsAnsweredWithTheInterruptionAndRunsWhenSentAgain) {
  ASSERT_GE(desktop_->Call("GetZqzyhg_ID", "").status, 0);
  const long long before = Reservations();
  DropTheDaemonsConnections();
  const std::string key = "5e2b7f0c9d4a41e38b6f2c1d0a9e8f7b";
  const kx::data::Answer interrupted = desktop_->CallWithKey("GetZqzyhg_ID", "", key);
  EXPECT_EQ(interrupted.status, kx::data::kDatabaseInterrupted);
  EXPECT_EQ(interrupted.error, "数据库连接中断，请重试");
  EXPECT_EQ(Reservations(), before);
  const kx::data::Answer again = desktop_->CallWithKey("GetZqzyhg_ID", "", key);
  EXPECT_GE(again.status, 0) << again.error;
  EXPECT_EQ(Reservations(), before + 1);
  // Once more under the same key: answered as then, reserved once.
  const kx::data::Answer repeated = desktop_->CallWithKey("GetZqzyhg_ID", "", key);
  EXPECT_EQ(repeated.status, again.status);
  EXPECT_EQ(repeated.result, again.result);
  EXPECT_EQ(Reservations(), before + 1);
}

TEST_F(InterruptedCallTest, TheDesktopSendsAnInterruptedCallAgainAndBooksItOnce) {
  ASSERT_GE(desktop_->Call("GetZqzyhg_ID", "").status, 0);
  const long long before = Reservations();
  DropTheDaemonsConnections();
  const kx::data::Answer answer = desktop_->Call("GetZqzyhg_ID", "");
  EXPECT_GE(answer.status, 0) << answer.error;
  EXPECT_EQ(Reservations(), before + 1);
  EXPECT_NE(daemon_->Log().find("method=GetZqzyhg_ID status=-2002"), std::string::npos)
      << daemon_->Log();
}

}  // namespace
}  // namespace kx::serverd::testing
