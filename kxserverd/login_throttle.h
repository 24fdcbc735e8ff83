// Slows password guessing. Each attempt is counted against three keys: its address, its user
// name from that address, and its user name from any address. A key waits nothing after its
// first few failures, one second after the next, doubling with each further one up to five
// minutes; the user name across all addresses allows many more failures before it waits, so a
// stranger's guesses from elsewhere do not keep a user out while a guesser spread over many
// addresses is still stopped. An attempt whose password is being checked counts as a failure
// until its outcome is known: attempts beyond a key's free failures wait for those outcomes
// before they are let through or refused, so guesses sent at once are checked no more often
// than guesses sent one by one. A key is forgotten after a quiet quarter of an hour.
// Thread-safe; the clock is the caller's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace kx::serverd {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Before the password is checked: the wait of the longest-waiting key (nothing counted),
  // or 0 and the attempt is in progress until Fail, Succeed or Unchecked ends it. May block
  // while other attempts on the same keys are being checked.
  long long Begin(const std::string& user, const std::string& address, Clock::time_point now);
  struct Failures {
    int user = 0;     // the user's, from any address
    int address = 0;  // the address's, any user
  };
  // The password was wrong: the counts with this failure.
  Failures Fail(const std::string& user, const std::string& address, Clock::time_point now);
  // The password was right: the user's failures from this address are cleared.
  void Succeed(const std::string& user, const std::string& address);
  // The attempt ended without telling the password right or wrong: nothing counts.
  void Unchecked(const std::string& user, const std::string& address);
  // What an attempt would wait now, counting nothing.
  long long WaitSeconds(const std::string& user, const std::string& address, Clock::time_point now);

 private:
  struct Entry {
    int failures = 0;
    int checking = 0;  // attempts of the key whose password is being checked
    Clock::time_point last;
  };
  struct Key {
    std::string name;
    int free_failures;
  };
  struct Keys {
    Key address, pair, user;
  };
  static Keys KeysOf(const std::string& user, const std::string& address);
  long long WaitLocked(const Key& key, Clock::time_point now);
  long long WaitLocked(const Keys& keys, Clock::time_point now);
  // Whether attempts in progress could still bring the key to its wait.
  bool UndecidedLocked(const Key& key);
  Entry& EntryLocked(const Key& key, Clock::time_point now);
  void EndLocked(const Key& key);
  void Forget(Clock::time_point now);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kx::serverd
