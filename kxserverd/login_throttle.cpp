/*
 * Keeps a failure count and the time of the last failure per key, and works out the wait from
 * these two on demand. A caller asks WaitSeconds before checking a password, then reports the
 * outcome through Fail or Succeed. One mutex guards the table, and Forget trims it when Fail finds
 * it full.
 */
#include "kxserverd/login_throttle.h"

#include <algorithm>
#include <vector>

namespace kx::serverd {

namespace {

constexpr int kFreeFailures = 3;
constexpr long long kMaxWaitSeconds = 300;
constexpr auto kForgetAfter = std::chrono::minutes(15);
// Bounds the table under a flood of made-up user names.
constexpr std::size_t kMaxEntries = 100000;

long long WaitAfter(int failures) {
  if (failures < kFreeFailures) return 0;
  // The cap keeps the shift in range for a huge count. 3 failures give 1 << 0 = 1 second, 11 give
  // 256, and 12 give 512, cut to 300.
  const int doublings = std::min(failures - kFreeFailures, 20);
  return std::min(1LL << doublings, kMaxWaitSeconds);
}

}  // namespace

long long LoginThrottle::WaitSeconds(const std::string& key, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  const auto until = it->second.last + std::chrono::seconds(WaitAfter(it->second.failures));
  if (now >= until) return 0;
  // Rounded up: 0.2 seconds left must read as 1, since 0 means go ahead.
  return std::chrono::ceil<std::chrono::seconds>(until - now).count();
}

int LoginThrottle::Fail(const std::string& key, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kMaxEntries) Forget(now);
  Entry& entry = entries_[key];
  if (entry.failures > 0 && now - entry.last > kForgetAfter) entry.failures = 0;
  ++entry.failures;
  entry.last = now;
  return entry.failures;
}

void LoginThrottle::Succeed(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(key);
}

// Runs with mutex_ already held by Fail, so it must not lock it again.
void LoginThrottle::Forget(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& item) { return now - item.second.last > kForgetAfter; });
  // Still full: the oldest half goes, so counting keeps working for recent keys.
  if (entries_.size() >= kMaxEntries) {
    std::vector<Clock::time_point> times;
    for (const auto& [key, entry] : entries_) times.push_back(entry.last);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const Clock::time_point median = times[times.size() / 2];
    std::erase_if(entries_, [&](const auto& item) { return item.second.last < median; });
  }
}

}  // namespace kx::serverd
