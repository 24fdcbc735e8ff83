/*
 * Turns the command line and the ini file into one set of start options. The arguments are read
 * first, because they decide which ini file is opened; its settings then fill in what the
 * arguments left open, and built-in defaults come last. Where the data comes from is settled by
 * one chain of branches, so a server, a PostgreSQL connection and a SQLite file never end up
 * chosen together. Any error text ends parsing early, and the options are then only partly filled.
 */
#include "desktop/app/host_options.h"

#include <cstdlib>
#include <filesystem>

#include "host/ini.h"

namespace kx::desktop {

namespace {

constexpr const char* kSection = "Host";

// Gives nothing for a missing, empty, malformed or too large value, so the caller keeps its
// default colour. Base 0 lets the prefix choose the notation: "0xFF" and "255" both give 255,
// while "010" is octal and gives 8.
std::optional<std::uint32_t> ReadColor(const kx::host::IniFile& ini, const char* key) {
  const std::optional<std::string> text = ini.Get("Colors", key);
  if (!text || text->empty()) return std::nullopt;
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(*text, &used, 0);
    // stoul stops at the first character it cannot use, so "12x" gives 12 with used at 2 against a
    // size of 3 and is refused here.
    if (used != text->size() || value > 0xFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  } catch (...) {
    return std::nullopt;
  }
}

// A relative XDG folder is to be ignored: it would name another folder in every directory
// the program starts in.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && *xdg == '/') return xdg;
  // Without HOME the folder becomes relative to the current directory.
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / fallback;
}

// The user's own file goes in a folder of its own, made when missing, so that the layouts and
// the server's address can be written there; the file an earlier kxhost kept is copied once,
// and the user's file, once there, is never overwritten.
void PrepareOwnIni(const std::string& older, const std::string& target) {
  namespace fs = std::filesystem;
  // The error_code overloads report failure without throwing, so a folder that cannot be made or a
  // copy that fails does not stop the start.
  std::error_code ec;
  const fs::path folder = fs::path(target).parent_path();
  // create_directories returns true only when it made a folder, so the permissions of one that was
  // already there are left as the user set them.
  if (!folder.empty() && fs::create_directories(folder, ec))
    fs::permissions(folder, fs::perms::owner_all, ec);
  if (older.empty() || older == target || fs::exists(target, ec) || !fs::is_regular_file(older, ec))
    return;
  fs::copy_file(older, target, fs::copy_options::skip_existing, ec);
  // The settings can hold a connection string, so the copy is readable and writable by its owner
  // alone, whatever mode the older file had.
  if (!ec) fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ec);
}

}  // namespace

std::string DefaultIniFile() {
  return (XdgFolder("XDG_CONFIG_HOME", ".config") / "kxhost" / "kxhost.ini").string();
}

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
  // Qt's own options, with one dash or two; those in the first list take a value.
  static const char* const kWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "session",
                                           "display",
                                           "geometry",
                                           "title",
                                           "icon",
                                           "name",
                                           "style",
                                           "stylesheet",
                                           "qmljsdebugger"};
  static const char* const kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Strips one or two dashes and cuts the name at "=": "--platform=offscreen" and "-platform"
    // both become "platform". An argument without a dash gives an empty name, matches nothing and
    // is kept.
    std::string name = a.rfind("--", 0) == 0  ? a.substr(2)
                       : a.rfind('-', 0) == 0 ? a.substr(1)
                                              : "";
    const size_t eq = name.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) name.resize(eq);
    bool qt = false;
    for (const char* n : kWithValue)
      if (name == n) {
        qt = true;
        // A value given separately is skipped along with its option: from "-platform offscreen
        // --db a.sqlite" only "--db a.sqlite" is kept. With "=" the value is in the same argument,
        // and skipping would lose the next one.
        if (!inline_value) ++i;
      }
    for (const char* n : kFlags) qt = qt || name == n;
    if (!qt) kept.push_back(a);
  }
  return kept;
}

std::string DefaultDataHome() {
  return (XdgFolder("XDG_DATA_HOME", ".local/share") / "kxhost").string();
}

const char* HostUsage() {
  return "用法: kxhost [--db <SQLite 文件>] [--pg <PostgreSQL 连接串>]\n"
         "              [--server <https://主机:端口> [--ca <证书文件>]] [--user <用户>]\n"
         "              [--ini <ini 文件>] [--screenshots <目录>] [--help] [--version]\n"
         "--server 可给出以逗号分隔的多个地址，一个不应答时换用下一个。\n"
         "设置文件默认为 ${XDG_CONFIG_HOME:-~/.config}/kxhost/kxhost.ini。\n";
}

std::string HostVersion() {
  return std::string("kxhost ") + KX_HOST_VERSION + "\n";
}

ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& default_ini,
                               const std::string& data_home, const std::string& older_ini) {
  ParsedOptions parsed;
  HostOptions& o = parsed.options;
  std::optional<std::string> db, pg, server, ca, user, ini, shots;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the loop goes on behind the
    // value. An absent or empty value is an error, but one that starts with a dash is accepted:
    // "--db --pg" names a database "--pg". A repeated option keeps its last value.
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
    else if (a == "--version")
      o.version = true;
    else
      parsed.error = "不认识的选项: " + a;
    if (!parsed.error.empty()) return parsed;
  }
  // Only the command line is counted here; several sources set in the ini file are no error and
  // are ranked below.
  if ((db ? 1 : 0) + (pg ? 1 : 0) + (server ? 1 : 0) > 1) {
    parsed.error = "--db、--pg 与 --server 只能选一个";
    return parsed;
  }
  if (o.help || o.version) return parsed;
  o.ini = ini.value_or(default_ini);
  // This has to come before the load, so that the first start already reads the settings copied
  // over. A file named with --ini is never created or replaced.
  if (!ini) PrepareOwnIni(older_ini, o.ini);
  const kx::host::IniFile file = kx::host::IniFile::Load(o.ini);
  if (!file.Fault().empty()) {
    parsed.error = "设置文件 " + o.ini + " 不能使用：" + file.Fault();
    return parsed;
  }
  const std::optional<std::string> remembered = file.Get(kSection, "Server");
  // A remembered server outranks the database settings of the same file, but gives way to --db or
  // --pg on the command line. --ca alone is therefore accepted when the server comes from the ini
  // file.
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
  // The number must fill the whole setting and be above zero: "12" is taken, while "12a", "0" and
  // "-3" leave account_set at 0. stoll throws for text without a number and for one too large for
  // long long.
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
