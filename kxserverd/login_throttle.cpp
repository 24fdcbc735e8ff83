/*
 * Computes how long a login must wait from failure counts stored under three keys. Begin weighs
 * the stored counts plus the checks in progress, then registers the attempt; one Fail, Succeed or
 * Unchecked with the same user and address must follow, since the keys are rebuilt from them. The
 * throttle's mutex stays held during calls into the counts, which live in a map or a database
 * table. With the table, the database mutex is taken second, so a caller already holding it must
 * not enter the throttle.
 */
#include "kxserverd/login_throttle.h"

#include <algorithm>
#include <vector>

#include "server/db.h"

namespace kx::serverd {

namespace {

// Failures a key may have before it waits: an address or a user from one address may mistype
// a few times; a user across all addresses only waits after many, so guesses from elsewhere
// rarely keep the user out.
constexpr int kFreeFailures = 3;
constexpr int kFreeFailuresAcrossAddresses = 50;
constexpr long long kMaxWaitSeconds = 300;
// Must stay longer than kMaxWaitSeconds, or a key would be forgotten while it still has to wait.
constexpr auto kForgetAfter = std::chrono::minutes(15);
// Bounds the table of a process under a flood of made-up user names.
constexpr std::size_t kMaxEntries = 100000;

using Clock = ThrottleCounts::Clock;

// With 3 free failures, the 3rd failure gives 1 second, the 4th 2, the 11th 256, and the 12th 512,
// cut to 300. Capping the doublings at 20 keeps the shift in range however high the count climbs.
long long WaitAfter(int failures, int free_failures) {
  if (failures < free_failures) return 0;
  const int doublings = std::min(failures - free_failures, 20);
  return std::min(1LL << doublings, kMaxWaitSeconds);
}

long long Millis(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Clock::time_point FromMillis(long long ms) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

class MemoryCounts : public ThrottleCounts {
 public:
  Count Read(const std::string& key) override {
    auto it = counts_.find(key);
    return it == counts_.end() ? Count{} : it->second;
  }
  int AddFailure(const std::string& key, Clock::time_point now,
                 Clock::time_point forget_before) override {
    if (counts_.size() >= kMaxEntries) MakeRoom(forget_before);
    Count& count = counts_[key];
    // A key just inserted has the epoch as its last failure and a count of zero, so this reset
    // does not disturb it.
    if (count.last < forget_before) count.failures = 0;
    ++count.failures;
    count.last = now;
    return count.failures;
  }
  void Clear(const std::string& key) override { counts_.erase(key); }
  void Forget(Clock::time_point before) override {
    std::erase_if(counts_, [&](const auto& item) { return item.second.last < before; });
  }

 private:
  void MakeRoom(Clock::time_point forget_before) {
    Forget(forget_before);
    // Still full: the oldest half goes, so counting keeps working for recent keys.
    if (counts_.size() < kMaxEntries) return;
    std::vector<Clock::time_point> times;
    for (const auto& [key, count] : counts_) times.push_back(count.last);
    // Finds the median time without sorting everything. For times 1, 2, 3, 4 it picks 3, and
    // Forget then drops 1 and 2, since it removes only strictly older entries.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    Forget(times[times.size() / 2]);
  }
  std::map<std::string, Count> counts_;
};

// Holds references only, so the database and its mutex must outlive this object. Times are stored
// as milliseconds since the clock's epoch, which keeps them comparable between processes.
class DatabaseCounts : public ThrottleCounts {
 public:
  DatabaseCounts(kx::server::Db& db, std::mutex& mutex) : db_(db), mutex_(mutex) {}
  Count Read(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    db_.EnsureConnected();
    const auto rows =
        db_.Query("SELECT l_failures, l_last FROM kxserverd_login_failures WHERE vc_key = ?", {key},
                  {kx::server::ColumnKind::kInt, kx::server::ColumnKind::kInt});
    if (rows.empty()) return {};
    return {static_cast<int>(rows[0].Int(0)), FromMillis(rows[0].Int(1))};
  }
  // The placeholders are the key, now and the forgetting cutoff. A new key is inserted with 1; an
  // existing one restarts at 1 if its last failure is before the cutoff, otherwise it grows by
  // one. If no value comes back, the failure is reported as the first.
  int AddFailure(const std::string& key, Clock::time_point now,
                 Clock::time_point forget_before) override {
    std::lock_guard<std::mutex> lock(mutex_);
    db_.EnsureConnected();
    // One statement, so failures counted by other processes at the same moment all count.
    return static_cast<int>(
        db_.QueryInt(
               "INSERT INTO kxserverd_login_failures (vc_key, l_failures, l_last) VALUES (?, 1, ?) "
               "ON CONFLICT (vc_key) DO UPDATE SET l_failures = CASE WHEN "
               "kxserverd_login_failures.l_last < ? THEN 1 ELSE "
               "kxserverd_login_failures.l_failures + 1 END, l_last = excluded.l_last "
               "RETURNING l_failures",
               {key, Millis(now), Millis(forget_before)})
            .value_or(1));
  }
  void Clear(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    db_.EnsureConnected();
    db_.Exec("DELETE FROM kxserverd_login_failures WHERE vc_key = ?", {key});
  }
  void Forget(Clock::time_point before) override {
    std::lock_guard<std::mutex> lock(mutex_);
    db_.EnsureConnected();
    db_.Exec("DELETE FROM kxserverd_login_failures WHERE l_last < ?", {Millis(before)});
  }

 private:
  kx::server::Db& db_;
  std::mutex& mutex_;
};

}  // namespace

std::unique_ptr<ThrottleCounts> MemoryThrottleCounts() {
  return std::make_unique<MemoryCounts>();
}

std::unique_ptr<ThrottleCounts> DatabaseThrottleCounts(kx::server::Db& db, std::mutex& db_mutex) {
  return std::make_unique<DatabaseCounts>(db, db_mutex);
}

LoginThrottle::LoginThrottle(std::unique_ptr<ThrottleCounts> counts) : counts_(std::move(counts)) {}

LoginThrottle::Keys LoginThrottle::KeysOf(const std::string& user, const std::string& address) {
  // An address holds no blank, so the pair's key cannot be made from another pair.
  return {{"address:" + address, kFreeFailures},
          {"pair:" + address + " " + user, kFreeFailures},
          {"user:" + user, kFreeFailuresAcrossAddresses}};
}

int LoginThrottle::FreshFailuresLocked(const Key& key, Clock::time_point now,
                                       Clock::time_point* last) {
  const ThrottleCounts::Count count = counts_->Read(key.name);
  if (last) *last = count.last;
  // A failure exactly 15 minutes old still counts, matching the strict comparison by which
  // AddFailure restarts a count.
  if (count.failures == 0 || now - count.last > kForgetAfter) return 0;
  return count.failures;
}

long long LoginThrottle::WaitLocked(const Key& key, Clock::time_point now) {
  Clock::time_point last;
  const int failures = FreshFailuresLocked(key, now, &last);
  if (failures == 0) return 0;
  const auto until = last + std::chrono::seconds(WaitAfter(failures, key.free_failures));
  if (now >= until) return 0;
  // Rounds up, so 0.2 seconds left is reported as 1. Rounding down would give 0, which Begin takes
  // as leave to proceed.
  return std::chrono::ceil<std::chrono::seconds>(until - now).count();
}

long long LoginThrottle::WaitLocked(const Keys& keys, Clock::time_point now) {
  return std::max(
      {WaitLocked(keys.address, now), WaitLocked(keys.pair, now), WaitLocked(keys.user, now)});
}

bool LoginThrottle::UndecidedLocked(const Key& key, Clock::time_point now) {
  auto it = checking_.find(key.name);
  if (it == checking_.end()) return false;
  // Treats each running check as a failure. With 3 free failures, 1 stored and 2 running make 3,
  // so a further attempt is held back. With nothing running the answer is false above, so a key
  // past its allowance whose wait is over gets one check at a time.
  return FreshFailuresLocked(key, now, nullptr) + it->second >= key.free_failures;
}

void LoginThrottle::EndLocked(const Keys& keys) {
  for (const Key* key : {&keys.address, &keys.pair, &keys.user}) {
    auto it = checking_.find(key->name);
    // Dropping the entry at zero keeps the map limited to keys with running checks.
    if (it != checking_.end() && --it->second <= 0) checking_.erase(it);
  }
}

long long LoginThrottle::Begin(const std::string& user, const std::string& address,
                               Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Tested again after every wakeup, because the attempt waited for may have failed and started
    // a wait.
    if (const long long wait = WaitLocked(keys, now); wait > 0) return wait;
    if (!UndecidedLocked(keys.address, now) && !UndecidedLocked(keys.pair, now) &&
        !UndecidedLocked(keys.user, now)) {
      break;
    }
    ended_.wait(lock);
  }
  // All three keys are registered under the same lock hold as the tests above, so two attempts
  // cannot both take the last free place.
  for (const Key* key : {&keys.address, &keys.pair, &keys.user}) ++checking_[key->name];
  return 0;
}

LoginThrottle::Failures LoginThrottle::Fail(const std::string& user, const std::string& address,
                                            Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  // Declared before the lock, so it is destroyed after it: waiters are woken once the mutex is
  // free, even when AddFailure throws. Without that wakeup they could sleep on after the attempt
  // ended.
  struct Notify {
    std::condition_variable& ended;
    ~Notify() { ended.notify_all(); }
  } notify{ended_};
  Failures out;
  std::lock_guard<std::mutex> lock(mutex_);
  // The attempt ends before the counts are written, and both under the lock: an attempt
  // waiting for it sees the failure counted, or the attempt ended when writing failed.
  EndLocked(keys);
  out.address = counts_->AddFailure(keys.address.name, now, now - kForgetAfter);
  counts_->AddFailure(keys.pair.name, now, now - kForgetAfter);
  out.user = counts_->AddFailure(keys.user.name, now, now - kForgetAfter);
  return out;
}

void LoginThrottle::Succeed(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  struct Notify {
    std::condition_variable& ended;
    ~Notify() { ended.notify_all(); }
  } notify{ended_};
  std::lock_guard<std::mutex> lock(mutex_);
  EndLocked(keys);
  // Only the pair is cleared. The address and the user across addresses keep their failures, so
  // logging in to one account does not wipe out an address's guesses at others.
  counts_->Clear(keys.pair.name);
}

void LoginThrottle::Unchecked(const std::string& user, const std::string& address) {
  const Keys keys = KeysOf(user, address);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EndLocked(keys);
  }
  ended_.notify_all();
}

long long LoginThrottle::WaitSeconds(const std::string& user, const std::string& address,
                                     Clock::time_point now) {
  const Keys keys = KeysOf(user, address);
  std::lock_guard<std::mutex> lock(mutex_);
  return WaitLocked(keys, now);
}

void LoginThrottle::ForgetQuiet(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes only entries that FreshFailuresLocked already reads as zero, so no wait changes.
  counts_->Forget(now - kForgetAfter);
}

}  // namespace kx::serverd
