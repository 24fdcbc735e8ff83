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
  return {{"address:" + address, kFreeFailures},
          {"pair:" + address + " " + user, kFreeFailures},
          {"user:" + user, kFreeFailuresAcrossAddresses}};
}

long long LoginThrottle::WaitLocked(const Key& key, Clock::time_point now) {
  auto it = entries_.find(key.name);
  if (it == entries_.end() || it->second.failures == 0) return 0;
  if (now - it->second.last > kForgetAfter) return 0;
  const auto until =
      it->second.last + std::chrono::seconds(WaitAfter(it->second.failures, key.free_failures));
  if (now >= until) return 0;
  return std::chrono::ceil<std::chrono::seconds>(until - now).count();
}

long long LoginThrottle::WaitLocked(const Keys& keys, Clock::time_point now) {
  return std::max(
      {WaitLocked(keys.address, now), WaitLocked(keys.pair, now), WaitLocked(keys.user, now)});
}

bool LoginThrottle::UndecidedLocked(const Key& key) {
  auto it = entries_.find(key.name);
  return it != entries_.end() && it->second.checking > 0 &&
         it->second.failures + it->second.checking >= key.free_failures;
}

LoginThrottle::Entry& LoginThrottle::EntryLocked(const Key& key, Clock::time_point now) {
  if (entries_.size() >= kMaxEntries) Forget(now);
  Entry& entry = entries_[key.name];
  if (entry.failures > 0 && now - entry.last > kForgetAfter) entry.failures = 0;
  return entry;
}

void LoginThrottle::EndLocked(const Key& key) {
  auto it = entries_.find(key.name);
  if (it == entries_.end()) return;
  if (it->second.checking > 0) --it->second.checking;
  if (it->second.checking == 0 && it->second.failures == 0) entries_.erase(it);
}

long long LoginThrottle::Begin(const std::string& user, const std::string& address,
                               Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (const long long wait = WaitLocked(keys, now); wait > 0) return wait;
    if (!UndecidedLocked(keys.address) && !UndecidedLocked(keys.pair) &&
        !UndecidedLocked(keys.user)) {
      break;
    }
    ended_.wait(lock);
  }
  for (const Key* key : {&keys.address, &keys.pair, &keys.user}) ++EntryLocked(*key, now).checking;
  return 0;
}

LoginThrottle::Failures LoginThrottle::Fail(const std::string& user, const std::string& address,
                                            Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  Failures out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Key* key : {&keys.address, &keys.pair, &keys.user}) {
      Entry& entry = EntryLocked(*key, now);
      if (entry.checking > 0) --entry.checking;
      ++entry.failures;
      entry.last = now;
      if (key == &keys.address) out.address = entry.failures;
      if (key == &keys.user) out.user = entry.failures;
    }
  }
  ended_.notify_all();
  return out;
}

void LoginThrottle::Succeed(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = entries_.find(keys.pair.name); it != entries_.end()) it->second.failures = 0;
    for (const Key* key : {&keys.address, &keys.pair, &keys.user}) EndLocked(*key);
  }
  ended_.notify_all();
}

void LoginThrottle::Unchecked(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Key* key : {&keys.address, &keys.pair, &keys.user}) EndLocked(*key);
  }
  ended_.notify_all();
}

long long LoginThrottle::WaitSeconds(const std::string& user, const std::string& address,
                                     Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  return WaitLocked(keys, now);
}

void LoginThrottle::Forget(Clock::time_point now) {
  // Keys with attempts in progress stay, or their outcome would be lost.
  auto stale = [&](const auto& item, Clock::time_point before) {
    return item.second.checking == 0 && item.second.last < before;
  };
  std::erase_if(entries_, [&](const auto& item) { return stale(item, now - kForgetAfter); });
  // Still full: the oldest half goes, so counting keeps working for recent keys.
  if (entries_.size() >= kMaxEntries) {
    std::vector<Clock::time_point> times;
    for (const auto& [key, entry] : entries_) times.push_back(entry.last);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const Clock::time_point median = times[times.size() / 2];
    std::erase_if(entries_, [&](const auto& item) { return stale(item, median); });
  }
}

}  // namespace kx::serverd
