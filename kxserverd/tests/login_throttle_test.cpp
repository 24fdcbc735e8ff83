/*
 * Checks how the wait grows, runs out and is cleared, with the time passed in as `now` so that
 * nothing sleeps.
 */
#include "kxserverd/login_throttle.h"

#include <gtest/gtest.h>

namespace kx::serverd {
namespace {

TEST(LoginThrottleTest, WaitsDoubleAfterThreeFailuresUpToFiveMinutesAndAreForgotten) {
  LoginThrottle throttle;
  auto now = LoginThrottle::Clock::now();
  std::string waits;
  for (int i = 0; i < 14; ++i) {
    throttle.Fail("user:a", now);
    waits += std::to_string(throttle.WaitSeconds("user:a", now)) + " ";
  }
  // From the third failure the wait is 2^(n-3) seconds: the 11th gives 256, and the 12th is held
  // at 300 instead of 512.
  EXPECT_EQ(waits, "0 0 1 2 4 8 16 32 64 128 256 300 300 300 ");
  EXPECT_EQ(throttle.WaitSeconds("user:b", now), 0);
  EXPECT_EQ(throttle.WaitSeconds("user:a", now + std::chrono::seconds(299)), 1);
  EXPECT_EQ(throttle.WaitSeconds("user:a", now + std::chrono::seconds(300)), 0);
  // After a quiet quarter of an hour the count starts again.
  now += std::chrono::minutes(16);
  // Fail returns the count, so 1 shows that the earlier fourteen are forgotten.
  EXPECT_EQ(throttle.Fail("user:a", now), 1);
  throttle.Fail("user:a", now);
  throttle.Fail("user:a", now);
  EXPECT_EQ(throttle.WaitSeconds("user:a", now), 1);
  throttle.Succeed("user:a");
  EXPECT_EQ(throttle.WaitSeconds("user:a", now), 0);
}

}  // namespace
}  // namespace kx::serverd
