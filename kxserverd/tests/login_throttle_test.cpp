#include "kxserverd/login_throttle.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "host/testing/temp_folder.h"
#include "server/db.h"
#include "server/server.h"

namespace kx::serverd {
namespace {

using std::chrono::seconds;

// The rules hold alike with the counts in memory and in the database the daemon keeps them in.
class LoginThrottleTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "memory") {
      throttle_ = std::make_unique<LoginThrottle>();
      return;
    }
    std::string error;
    const std::string target = folder_.File("kx.sqlite");
    ASSERT_TRUE(kx::server::Server::Open(target, {kx::server::DemoData::kNone, ""}, error))
        << error;
    db_ = kx::server::Db::Open(target, "", error);
    ASSERT_NE(db_, nullptr) << error;
    throttle_ = std::make_unique<LoginThrottle>(DatabaseThrottleCounts(*db_, db_mutex_));
  }

  kx::host::testing::TempFolder folder_;
  std::mutex db_mutex_;
  std::unique_ptr<kx::server::Db> db_;
  std::unique_ptr<LoginThrottle> throttle_;
};

TEST_P(LoginThrottleTest, WaitsDoubleAfterThreeFailuresUpToFiveMinutesAndAreForgotten) {
  LoginThrottle& throttle = *throttle_;
  auto now = LoginThrottle::Clock::now();
  std::string waits;
  for (int i = 0; i < 14; ++i) {
    throttle.Fail("a", "10.0.0.1", now);
    waits += std::to_string(throttle.WaitSeconds("a", "10.0.0.1", now)) + " ";
  }
  EXPECT_EQ(waits, "0 0 1 2 4 8 16 32 64 128 256 300 300 300 ");
  EXPECT_EQ(throttle.Begin("b", "10.0.0.2", now), 0);
  throttle.Unchecked("b", "10.0.0.2");
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now + seconds(299)), 1);
  EXPECT_EQ(throttle.WaitSeconds("a", "10.0.0.1", now + seconds(300)), 0);
  // After a quiet quarter of an hour the count starts again.
  now += std::chrono::minutes(16);
  EXPECT_EQ(throttle.Fail("a", "10.0.0.1", now).address, 1);
  throttle.Fail("a", "10.0.0.1", now);
  throttle.Fail("a", "10.0.0.1", now);
  EXPECT_EQ(throttle.WaitSeconds("a", "10.0.0.1", now), 1);
  throttle.Succeed("a", "10.0.0.1");
  EXPECT_EQ(throttle.WaitSeconds("a", "10.0.0.1", now), 1);  // the address's own failures stay
  EXPECT_EQ(throttle.WaitSeconds("a", "10.0.0.9", now), 0);
}

TEST_P(LoginThrottleTest, AnAttemptBeyondTheFreeOnesWaitsForTheChecksInProgress) {
  LoginThrottle& throttle = *throttle_;
  const auto now = LoginThrottle::Clock::now();
  // Three checks in progress at once, none answered yet.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.Begin("a", "10.0.0.1", now), 0);
  auto fourth =
      std::async(std::launch::async, [&] { return throttle.Begin("a", "10.0.0.1", now); });
  for (int i = 0; i < 3; ++i) throttle.Fail("a", "10.0.0.1", now);
  // Had it gone ahead, a fourth password would have been checked.
  EXPECT_EQ(fourth.get(), 1);

  // Right passwords that wait behind each other all go ahead in the end.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.Begin("b", "10.0.0.2", now), 0);
  auto next = std::async(std::launch::async, [&] { return throttle.Begin("b", "10.0.0.2", now); });
  for (int i = 0; i < 3; ++i) throttle.Succeed("b", "10.0.0.2");
  EXPECT_EQ(next.get(), 0);
}

TEST_P(LoginThrottleTest, AUsersWaitHoldsOnlyWhereItFailedUntilMuchFailedEverywhere) {
  LoginThrottle& throttle = *throttle_;
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 3; ++i) throttle.Fail("admin", "10.0.0.1", now);
  EXPECT_EQ(throttle.WaitSeconds("admin", "10.0.0.1", now), 1);
  EXPECT_EQ(throttle.WaitSeconds("admin", "10.0.0.2", now), 0);  // another desktop
  // One guess from each of many addresses: after fifty the user waits everywhere.
  for (int i = 0; i < 46; ++i) throttle.Fail("admin", "10.1.0." + std::to_string(i), now);
  EXPECT_EQ(throttle.WaitSeconds("admin", "10.2.0.1", now), 0);
  throttle.Fail("admin", "10.1.1.1", now);
  EXPECT_EQ(throttle.WaitSeconds("admin", "10.2.0.1", now), 1);
  EXPECT_EQ(throttle.WaitSeconds("operator", "10.2.0.1", now), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, LoginThrottleTest, ::testing::Values("memory", "database"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kx::serverd
