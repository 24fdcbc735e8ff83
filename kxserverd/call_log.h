// kxserverd's log: one line per event with the UTC time, what happened, who and from where.
// It never receives a password or a token, and every field that comes from the network is
// quoted with its control characters escaped, so a crafted user name cannot forge a line.
// Thread-safe.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

namespace kx::serverd {

class CallLog {
 public:
  // Appends to `path`, or writes to standard error when it is empty. Ok() is false when the
  // file cannot be opened.
  explicit CallLog(const std::string& path);
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  bool Ok() const { return out_ != nullptr; }

  // "2026-12-24T18:00:00.123Z <event> key=value ...": values are quoted when they hold more
  // than letters, digits and ._-:/
  void Write(const std::string& event,
             std::initializer_list<std::pair<const char*, std::string>> fields);

  // The value as it is written (exposed for the tests).
  static std::string Field(const std::string& value);

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

}  // namespace kx::serverd
