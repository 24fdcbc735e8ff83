// Counts failed logins per key (the daemon keeps one key per user name and one per address)
// and says how long the next attempt must wait: nothing after one or two failures, one second
// after the third, doubling with each further one up to five minutes. A key is forgotten after a
// quiet quarter of an hour or after a success. Thread-safe; the clock is the caller's.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace kx::serverd {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Seconds the key must still wait before a password is checked again (0: go ahead).
  long long WaitSeconds(const std::string& key, Clock::time_point now);
  // Counts one failure and returns the key's count.
  int Fail(const std::string& key, Clock::time_point now);
  void Succeed(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last;
  };
  void Forget(Clock::time_point now);

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kx::serverd
