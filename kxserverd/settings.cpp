/*
 * Turns the text of a settings file into DaemonSettings, one key=value line at a time, and stops
 * at the first bad line with its number. ReadSettings loads the file and passes its folder down,
 * so relative paths resolve against the file and not the working directory. Rules that span
 * several settings are checked once all lines are in, among them that TLS may be off only on
 * loopback addresses.
 */
#include "kxserverd/settings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/db.h"

namespace kx::serverd {

namespace {

std::string Trim(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t\r");
  // Without this, blank text would give substr a start of npos, which throws.
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

bool ReadInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80x" stops before the end and is refused, as is an empty
  // value. `out` is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

std::string Resolve(const std::string& folder, const std::string& path) {
  // An empty path stays empty, so the checks for unset values in ParseSettings still see it. With
  // folder "/etc/kx", "a.db" becomes "/etc/kx/a.db".
  if (path.empty() || folder.empty() || std::filesystem::path(path).is_absolute()) return path;
  return (std::filesystem::path(folder) / path).string();
}

// Applies one setting; returns an error text or empty.
std::string Apply(DaemonSettings& s, const std::string& key, const std::string& value,
                  const std::string& folder) {
  struct IntSetting {
    const char* key;
    int DaemonSettings::*field;
    int low, high;
  };
  // Both bounds are inclusive. The member pointer lets one loop check and store every integer
  // setting, so a new one needs only a row here.
  static const IntSetting ints[] = {
      {"port", &DaemonSettings::port, 0, 65535},
      {"pool", &DaemonSettings::pool, 1, 256},
      {"threads", &DaemonSettings::threads, 2, 1024},
      {"connections_per_address", &DaemonSettings::connections_per_address, 1, 65535},
      {"request_seconds", &DaemonSettings::request_seconds, 1, 3600},
      {"session_minutes", &DaemonSettings::session_minutes, 1, 7 * 24 * 60},
  };
  for (const IntSetting& i : ints) {
    if (key != i.key) continue;
    if (!ReadInt(value, i.low, i.high, s.*i.field)) {
      return key + " 须为 " + std::to_string(i.low) + " 到 " + std::to_string(i.high) + " 的整数";
    }
    return {};
  }
  if (key == "database") {
    // A PostgreSQL connection string stays as written (one host or several, key=value or a
    // URI); one libpq cannot read is refused here, by its line, without quoting it: it holds
    // the password. A SQLite file is found like the others.
    if (NamesSqliteFile(value)) {
      s.database = Resolve(folder, value);
      return {};
    }
    std::string error;
    if (kx::server::LooksLikePostgres(value) && kx::server::PostgresTarget(value, error).empty()) {
      return "database：" + error;
    }
    s.database = value;
  } else if (key == "database_schema") {
    s.database_schema = value;
  } else if (key == "address") {
    s.address = value;
  } else if (key == "tls") {
    if (value != "on" && value != "off") return "tls 须为 on 或 off";
    s.tls = value == "on";
  } else if (key == "certificate") {
    s.certificate = Resolve(folder, value);
  } else if (key == "private_key") {
    s.private_key = Resolve(folder, value);
  } else if (key == "log") {
    s.log = Resolve(folder, value);
  } else if (key == "demo_data") {
    if (value == "none") {
      s.demo_data = kx::server::DemoData::kNone;
    } else if (value == "reference") {
      s.demo_data = kx::server::DemoData::kReference;
    } else if (value == "full") {
      s.demo_data = kx::server::DemoData::kFull;
    } else {
      return "demo_data 须为 none、reference 或 full";
    }
  } else {
    return "未知的设置：" + key;
  }
  return {};
}

}  // namespace

bool NamesSqliteFile(const std::string& database) {
  // Any '=' marks a connection string, so "host=db dbname=kx" is not a file, and neither is a path
  // that contains '='.
  return !(database.rfind("postgres", 0) == 0 || database.find('=') != std::string::npos);
}

bool IsLoopbackAddress(const std::string& address) {
  // The name is resolved as the daemon binds it: a name such as 127.example.org may lead
  // anywhere, and a name that resolves to nothing is no loopback address either.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (address.empty() || ::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0) {
    return false;
  }
  // One address outside loopback among the results is enough to refuse the name.
  bool all = found != nullptr;
  for (const addrinfo* a = found; a; a = a->ai_next) all = all && IsLoopback(a->ai_addr);
  ::freeaddrinfo(found);
  return all;
}

bool IsLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

SettingsResult ParseSettings(const std::string& text, const std::string& folder) {
  SettingsResult out;
  std::istringstream lines(text);
  std::string line;
  // Skipped lines are counted too, so an error names the line an editor shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trim(line);
    // Section headers are ignored, so keys are not scoped by them. A '#' later in a line belongs
    // to the value.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    // Only the first '=' splits: "database = host=db port=5432" keeps "host=db port=5432" whole.
    const std::size_t eq = line.find('=');
    const std::string where = "第 " + std::to_string(number) + " 行：";
    if (eq == std::string::npos) {
      out.error = where + "缺少『=』";
      return out;
    }
    const std::string error =
        Apply(out.settings, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), folder);
    // Settings applied before the bad line stay in the result, so a caller must look at `error`
    // first.
    if (!error.empty()) {
      out.error = where + error;
      return out;
    }
  }
  // Checked after the loop because the lines may come in any order, and a repeated key takes its
  // last value.
  const DaemonSettings& s = out.settings;
  if (s.database.empty()) {
    out.error = "未设置 database";
  } else if (!s.tls && !IsLoopbackAddress(s.address)) {
    // Passwords and tokens would cross the network in the clear.
    out.error = "tls = off 只允许用于本机地址（127.0.0.1、::1），" + s.address + " 须使用 TLS";
  } else if (s.tls && (s.certificate.empty() || s.private_key.empty())) {
    out.error = "使用 TLS 时须设置 certificate 和 private_key";
  }
  return out;
}

kx::server::OpenOptions ServerOptions(const DaemonSettings& settings) {
  kx::server::OpenOptions options;
  options.demo_data = settings.demo_data;
  options.pg_schema = settings.database_schema;
  return options;
}

SettingsResult ReadSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SettingsResult out;
    out.error = "无法读取设置文件 " + path;
    return out;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The path is made absolute first, since a bare file name has an empty parent and Resolve would
  // then leave relative paths unchanged.
  SettingsResult out =
      ParseSettings(text.str(), std::filesystem::absolute(path).parent_path().string());
  struct stat info {};
  // Mode 0644 warns and 0640 does not. The settings remain usable either way.
  if (out.error.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IROTH)) {
    out.warning = "设置文件 " + path + " 其他用户可读，而它含有数据库的连接信息";
  }
  return out;
}

}  // namespace kx::serverd
