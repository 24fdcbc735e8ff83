#include "kxserverd/call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "data/utf8.h"
#include "kxserverd/private_files.h"

namespace kx::serverd {

CallLog::CallLog(const std::string& path) {
  if (path.empty()) {
    out_ = stderr;
  } else {
    // The log names every user and call: the owner writes it, its group (the operators) may
    // read it, others may not, whatever it was made with before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return;
    if (!RestrictFile(fd, path, 0640).empty()) {
      ::close(fd);
      return;
    }
    out_ = ::fdopen(fd, "a");
    if (!out_) ::close(fd);
    owned_ = true;
  }
}

CallLog::~CallLog() {
  if (owned_ && out_) std::fclose(out_);
}

std::string CallLog::Field(const std::string& raw) {
  // Long values are cut: a log line is for reading, and a method name needs no more. The cut
  // falls before a character, never inside one, so the line stays readable UTF-8.
  const std::string value =
      raw.size() > 128 ? std::string(kx::data::Utf8Prefix(raw, 128)) + "..." : raw;
  bool plain = !value.empty();
  for (unsigned char c : value) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == ':' || c == '/';
    plain = plain && ok;
  }
  if (plain) return value;
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void CallLog::Write(const std::string& event,
                    std::initializer_list<std::pair<const char*, std::string>> fields) {
  if (!out_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const long long millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  // The milliseconds are padded by hand to three digits: 7 becomes "007" and 42 becomes "042".
  std::string line = std::string(stamp) + "." + (millis < 100 ? (millis < 10 ? "00" : "0") : "") +
                     std::to_string(millis) + "Z " + event;
  for (const auto& [key, value] : fields) line += std::string(" ") + key + "=" + Field(value);
  line += '\n';
  // One fputs under the lock keeps lines of different threads from mixing.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

}  // namespace kx::serverd
