#include "kxserverd/login_throttle.h"

#include <algorithm>
#include <vector>

namespace kx::serverd {

namespace {

// Failures a key may have before it waits: an address or a user from one address may mistype
// a few times; a user across all addresses only waits after many, so guesses from elsewhere
// rarely keep the user out.
constexpr int kFreeFailures = 3;
constexpr int kFreeFailuresAcrossAddresses = 50;
constexpr long long kMaxWaitSeconds = 300;
constexpr auto kForgetAfter = std::chrono::minutes(15);
// Bounds the table under a flood of made-up user names.
constexpr std::size_t kMaxEntries = 100000;

long long WaitAfter(int failures, int free_failures) {
  if (failures < free_failures) return 0;
  const int doublings = std::min(failures - free_failures, 20);
  return std::min(1LL << doublings, kMaxWaitSeconds);
}

}  // namespace

LoginThrottle::Keys LoginThrottle::KeysOf(const std::string& user, const std::string& address) {
  // An address holds no blank, so the pair's key cannot be made from another pair.
  return {"address:" + address, "pair:" + address + " " + user, "user:" + user};
}

long long LoginThrottle::WaitLocked(const std::string& key, int free_failures,
                                    Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end() || now - it->second.last > kForgetAfter) return 0;
  const auto until =
      it->second.last + std::chrono::seconds(WaitAfter(it->second.failures, free_failures));
  if (now >= until) return 0;
  return std::chrono::ceil<std::chrono::seconds>(until - now).count();
}

long long LoginThrottle::WaitLocked(const Keys& keys, Clock::time_point now) {
  return std::max({WaitLocked(keys.address, kFreeFailures, now),
                   WaitLocked(keys.pair, kFreeFailures, now),
                   WaitLocked(keys.user, kFreeFailuresAcrossAddresses, now)});
}

long long LoginThrottle::WaitSeconds(const std::string& user, const std::string& address,
                                     Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  return WaitLocked(keys, now);
}

int LoginThrottle::CountLocked(const std::string& key, Clock::time_point now) {
  if (entries_.size() >= kMaxEntries) Forget(now);
  Entry& entry = entries_[key];
  if (entry.failures > 0 && now - entry.last > kForgetAfter) entry.failures = 0;
  ++entry.failures;
  entry.last = now;
  return entry.failures;
}

void LoginThrottle::RefundLocked(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (--it->second.failures <= 0) entries_.erase(it);
}

LoginThrottle::Attempt LoginThrottle::Begin(const std::string& user, const std::string& address,
                                            Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  Attempt out;
  out.wait = WaitLocked(keys, now);
  if (out.wait > 0) return out;
  out.failures_address = CountLocked(keys.address, now);
  CountLocked(keys.pair, now);
  out.failures_user = CountLocked(keys.user, now);
  return out;
}

void LoginThrottle::Succeed(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(keys.pair);
  RefundLocked(keys.address);
  RefundLocked(keys.user);
}

void LoginThrottle::Unchecked(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  RefundLocked(keys.address);
  RefundLocked(keys.pair);
  RefundLocked(keys.user);
}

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
