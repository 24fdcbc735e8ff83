// Slows password guessing. Each attempt is counted against three keys: its address, its user
// name from that address, and its user name from any address. A key waits nothing after its
// first few failures, one second after the next, doubling with each further one up to five
// minutes; the user name across all addresses allows many more failures before it waits, so a
// stranger's guesses from elsewhere do not keep a user out while a guesser spread over many
// addresses is still stopped. The attempt is counted when it begins, before its password is
// checked, so guesses sent at once are held to the same number as guesses sent one by one.
// A key is forgotten after a quiet quarter of an hour. Thread-safe; the clock is the caller's.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace kx::serverd {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Attempt {
    long long wait = 0;        // > 0: seconds to wait; the attempt was not counted
    int failures_user = 0;     // else the counts with this attempt: the user's, any address
    int failures_address = 0;  // the address's, any user
  };

  // Before the password is checked: the wait of the longest-waiting key, or the attempt counted
  // as a failure on every key (Succeed and Unchecked take it back).
  Attempt Begin(const std::string& user, const std::string& address, Clock::time_point now);
  // What an attempt would wait now, counting nothing.
  long long WaitSeconds(const std::string& user, const std::string& address, Clock::time_point now);
  // The password was right: the user's failures from this address are cleared and this
  // attempt no longer counts against the address or the user elsewhere.
  void Succeed(const std::string& user, const std::string& address);
  // The password could not be checked (the user table could not be read): nothing counts.
  void Unchecked(const std::string& user, const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last;
  };
  struct Keys {
    std::string address, pair, user;
  };
  static Keys KeysOf(const std::string& user, const std::string& address);
  long long WaitLocked(const std::string& key, int free_failures, Clock::time_point now);
  long long WaitLocked(const Keys& keys, Clock::time_point now);
  int CountLocked(const std::string& key, Clock::time_point now);
  void RefundLocked(const std::string& key);
  void Forget(Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kx::serverd
