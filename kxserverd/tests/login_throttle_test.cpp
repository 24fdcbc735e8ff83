#include "kxserverd/login_throttle.h"

#include <gtest/gtest.h>

namespace kx::serverd {
namespace {

using std::chrono::seconds;

TEST(LoginThrottleTest, WaitsDoubleAfterThreeFailuresUpToFiveMinutesAndAreForgotten) {
  LoginThrottle throttle;
  auto now = LoginThrottle::Clock::now();
  std::string waits;
  LoginThrottle::Clock::time_point last;
  // Each attempt comes as soon as the wait before it allows.
  for (int i = 0; i < 14; ++i) {
    ASSERT_EQ(throttle.Begin("a", "10.0.0.1", now).wait, 0) << i;
    const long long wait = throttle.WaitSeconds("a", "10.0.0.1", now);
    last = now;
    waits += std::to_string(wait) + " ";
    now += seconds(wait);
  }
  EXPECT_EQ(waits, "0 0 1 2 4 8 16 32 64 128 256 300 300 300 ");
  EXPECT_EQ(throttle.Begin("b", "10.0.0.2", now).wait, 0);
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", last + seconds(299)).wait, 1);
  // After a quiet quarter of an hour the count starts again.
  now = last + std::chrono::minutes(16);
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).failures_address, 1);
  throttle.Begin("a", "10.0.0.1", now);
  throttle.Begin("a", "10.0.0.1", now);
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).wait, 1);
  throttle.Succeed("a", "10.0.0.1");
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).wait, 0);
}

TEST(LoginThrottleTest, AnAttemptCountsBeforeItsPasswordIsChecked) {
  LoginThrottle throttle;
  const auto now = LoginThrottle::Clock::now();
  // Three attempts in flight at once: the fourth waits although none has been answered.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).failures_user, i);
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).wait, 1);
  // An attempt whose password could not be checked is taken back.
  throttle.Unchecked("a", "10.0.0.1");
  EXPECT_EQ(throttle.Begin("a", "10.0.0.1", now).failures_user, 3);
}

TEST(LoginThrottleTest, AUsersWaitHoldsOnlyWhereItFailedUntilMuchFailedEverywhere) {
  LoginThrottle throttle;
  auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 3; ++i) throttle.Begin("admin", "10.0.0.1", now);
  EXPECT_EQ(throttle.Begin("admin", "10.0.0.1", now).wait, 1);
  EXPECT_EQ(throttle.Begin("admin", "10.0.0.2", now).wait, 0);  // another desktop
  throttle.Succeed("admin", "10.0.0.2");
  // A success from one address leaves the failing address waiting.
  EXPECT_EQ(throttle.Begin("admin", "10.0.0.1", now).wait, 1);
  // One guess from each of many addresses: after fifty the user waits everywhere.
  for (int i = 0; i < 47; ++i) {
    EXPECT_EQ(throttle.Begin("admin", "10.1.0." + std::to_string(i), now).wait, 0) << i;
  }
  EXPECT_EQ(throttle.Begin("admin", "10.2.0.1", now).wait, 1);
  EXPECT_EQ(throttle.Begin("operator", "10.2.0.1", now).wait, 0);
}

}  // namespace
}  // namespace kx::serverd
