#include "desktop/app/host_options.h"

#include <cstdlib>
#include <filesystem>

#include "host/ini.h"

namespace kx::desktop {

namespace {

constexpr const char* kSection = "Host";

std::optional<std::uint32_t> ReadColor(const kx::host::IniFile& ini, const char* key) {
  const std::optional<std::string> text = ini.Get("Colors", key);
  if (!text || text->empty()) return std::nullopt;
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(*text, &used, 0);
    if (used != text->size() || value > 0xFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string DefaultDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : ".") / ".local" / "share";
  }
  return (base / "kxhost").string();
}

const char* HostUsage() {
  return "用法: kxhost [--db <SQLite 文件>] [--pg <PostgreSQL 连接串>]\n"
         "              [--server <https://主机:端口> [--ca <证书文件>]] [--user <用户>]\n"
         "              [--ini <ini 文件>] [--screenshots <目录>]\n";
}

ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& default_ini,
                               const std::string& data_home) {
  ParsedOptions parsed;
  HostOptions& o = parsed.options;
  std::optional<std::string> db, pg, server, ca, user, ini, shots;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        parsed.error = "选项 " + a + " 缺少取值";
        return;
      }
      into = args[++i];
    };
    if (a == "--db")
      value(db);
    else if (a == "--pg")
      value(pg);
    else if (a == "--server")
      value(server);
    else if (a == "--ca")
      value(ca);
    else if (a == "--user")
      value(user);
    else if (a == "--ini")
      value(ini);
    else if (a == "--screenshots")
      value(shots);
    else if (a == "--help" || a == "-h")
      o.help = true;
    else
      parsed.error = "不认识的选项: " + a;
    if (!parsed.error.empty()) return parsed;
  }
  if ((db ? 1 : 0) + (pg ? 1 : 0) + (server ? 1 : 0) > 1) {
    parsed.error = "--db、--pg 与 --server 只能选一个";
    return parsed;
  }
  o.ini = ini.value_or(default_ini);
  const kx::host::IniFile file = kx::host::IniFile::Load(o.ini);
  if (!file.Fault().empty()) {
    parsed.error = "设置文件 " + o.ini + " 不能使用：" + file.Fault();
    return parsed;
  }
  const std::optional<std::string> remembered = file.Get(kSection, "Server");
  if (server || (!db && !pg && remembered && !remembered->empty())) {
    o.server = server ? *server : *remembered;
    if (ca)
      o.server_ca = *ca;
    else if (auto setting = file.Get(kSection, "ServerCertificate"))
      o.server_ca = *setting;
  } else if (ca) {
    parsed.error = "--ca 只用于 --server";
    return parsed;
  } else if (pg) {
    o.database = *pg;
    o.postgres = true;
  } else if (db) {
    o.database = *db;
  } else if (auto setting = file.Get(kSection, "PostgreSQL"); setting && !setting->empty()) {
    o.database = *setting;
    o.postgres = true;
  } else if (auto setting = file.Get(kSection, "Database"); setting && !setting->empty()) {
    o.database = *setting;
  } else {
    o.database = (std::filesystem::path(data_home) / "kxrepo.sqlite").string();
  }
  if (user)
    o.user = *user;
  else if (auto setting = file.Get(kSection, "User"); setting && !setting->empty())
    o.user = *setting;
  if (auto setting = file.Get(kSection, "AccountSet"); setting && !setting->empty()) {
    try {
      size_t used = 0;
      const long long n = std::stoll(*setting, &used);
      if (used == setting->size() && n > 0) o.account_set = n;
    } catch (...) {
      // Not a number: the lists start with every account set, as without the setting.
    }
  }
  o.screenshots = shots;
  if (auto c = ReadColor(file, "Row")) o.colors.row = *c;
  if (auto c = ReadColor(file, "EvenRow")) o.colors.even_row = *c;
  if (auto c = ReadColor(file, "SelectedRow")) o.colors.selected_row = *c;
  if (auto c = ReadColor(file, "UnverifiedText")) o.colors.unverified_text = *c;
  return parsed;
}

}  // namespace kx::desktop
