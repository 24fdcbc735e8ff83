// Slows password guessing. Each attempt is counted against three keys: its address, its user
// name from that address, and its user name from any address. A key waits nothing after its
// first few failures, one second after the next, doubling with each further one up to five
// minutes; the user name across all addresses allows many more failures before it waits, so a
// stranger's guesses from elsewhere do not keep a user out while a guesser spread over many
// addresses is still stopped. An attempt whose password is being checked counts as a failure
// until its outcome is known: attempts beyond a key's free failures wait for those outcomes
// before they are let through or refused, so guesses sent at once are checked no more often
// than guesses sent one by one. A key is forgotten after a quiet quarter of an hour.
//
// The failures are kept in ThrottleCounts: in the database for the daemon, so that every
// kxserverd serving it counts the same guesses and a restart forgets none; the checks in
// progress are the process's own. Thread-safe; the clock is the caller's wall clock, since
// the counts are shared between processes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kx::server {
class Db;
}

namespace kx::serverd {

// Where the failures of each key are kept. Each method is one step that other processes
// sharing the counts see whole.
class ThrottleCounts {
 public:
  using Clock = std::chrono::system_clock;
  struct Count {
    int failures = 0;
    Clock::time_point last{};
  };
  virtual ~ThrottleCounts() = default;
  virtual Count Read(const std::string& key) = 0;
  // One more failure at `now`, counted from nothing when the last one was before
  // `forget_before`; the count with it.
  virtual int AddFailure(const std::string& key, Clock::time_point now,
                         Clock::time_point forget_before) = 0;
  virtual void Clear(const std::string& key) = 0;
  // Drops the keys whose last failure was before `before`.
  virtual void Forget(Clock::time_point before) = 0;
};

// Counts of this process alone.
std::unique_ptr<ThrottleCounts> MemoryThrottleCounts();
// Counts in the database's kxserverd_login_failures; `db` is used under `db_mutex`, each step
// in a statement of its own, outside any transaction.
std::unique_ptr<ThrottleCounts> DatabaseThrottleCounts(kx::server::Db& db, std::mutex& db_mutex);

class LoginThrottle {
 public:
  using Clock = ThrottleCounts::Clock;

  explicit LoginThrottle(std::unique_ptr<ThrottleCounts> counts = MemoryThrottleCounts());

  // Before the password is checked: the wait of the longest-waiting key (nothing counted),
  // or 0 and the attempt is in progress until Fail, Succeed or Unchecked ends it. May block
  // while other attempts on the same keys are being checked. Throws when the counts cannot be
  // read; nothing is then in progress.
  long long Begin(const std::string& user, const std::string& address, Clock::time_point now);
  struct Failures {
    int user = 0;     // the user's, from any address
    int address = 0;  // the address's, any user
  };
  // The password was wrong: the counts with this failure. The attempt has ended even when
  // this throws (the counts could not be written).
  Failures Fail(const std::string& user, const std::string& address, Clock::time_point now);
  // The password was right: the user's failures from this address are cleared. The attempt
  // has ended even when this throws.
  void Succeed(const std::string& user, const std::string& address);
  // The attempt ended without telling the password right or wrong: nothing counts.
  void Unchecked(const std::string& user, const std::string& address);
  // What an attempt would wait now, counting nothing.
  long long WaitSeconds(const std::string& user, const std::string& address, Clock::time_point now);
  // Drops the keys quiet for longer than they are remembered.
  void ForgetQuiet(Clock::time_point now);

 private:
  struct Key {
    std::string name;
    int free_failures;
  };
  struct Keys {
    Key address, pair, user;
  };
  static Keys KeysOf(const std::string& user, const std::string& address);
  // The key's failures that still count at `now`.
  int FreshFailuresLocked(const Key& key, Clock::time_point now, Clock::time_point* last);
  long long WaitLocked(const Key& key, Clock::time_point now);
  long long WaitLocked(const Keys& keys, Clock::time_point now);
  // Whether attempts in progress could still bring the key to its wait.
  bool UndecidedLocked(const Key& key, Clock::time_point now);
  void EndLocked(const Keys& keys);

  std::unique_ptr<ThrottleCounts> counts_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, int> checking_;  // attempts of each key whose password is being checked
};

}  // namespace kx::serverd
