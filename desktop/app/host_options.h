#pragma once
// What kxhost is started with: the command line over the settings of its ini file over the
// defaults.
//
//   kxhost [--db <file>] [--pg <connection>] [--server <https://host:port> [--ca <file>]]
//          [--user <name>] [--ini <file>] [--screenshots <folder>] [--help] [--version]
//
// Settings, section [Host] of the ini file, the user's own
// ${XDG_CONFIG_HOME:-$HOME/.config}/kxhost/kxhost.ini unless --ini names one:
//   Database=<SQLite file>   PostgreSQL=<connection string>   User=<session user>
//   Server=<https://host:port of a team server>   ServerCertificate=<certificate to trust>
// A team server asks for a password at start; its address, certificate and the user name
// are remembered in the ini file once a login succeeds (the password never is).
//   AccountSet=<number>      the account set the lists start with (the user's first when 0)
//   FileFolder=<folder>      where the last file dialog was left; the next start's dialogs
//                            begin there (the documents folder before any)
// and section [Colors] with Row, EvenRow, SelectedRow, UnverifiedText as 0xBBGGRR numbers.
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/display_block_writer.h"

namespace kx::desktop {

struct HostOptions {
  // A SQLite file or a PostgreSQL connection string, as the server opens it.
  std::string database;
  bool postgres = false;
  // Set: the business methods go to this team server instead (database is then unused).
  std::string server;
  std::string server_ca;
  std::string user = "admin";
  long long account_set = 0;
  std::string ini;
  // Set: render the main screens into PNG files in this folder and end.
  std::optional<std::string> screenshots;
  DisplayColors colors;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  HostOptions options;
  std::string error;  // empty when the command line was understood
};

// `default_ini` is where the ini file is when --ini does not say; `data_home` the folder
// of the embedded database by default (its kxrepo.sqlite). Without --ini the folder of
// `default_ini` is made when missing, and when `default_ini` does not exist yet and `older_ini`
// (the file an earlier kxhost kept beside the program) does, that one is copied to
// `default_ini` first, so a user keeps the settings and layouts made before.
// --help and --version are answered without reading any file.
ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& default_ini,
                               const std::string& data_home, const std::string& older_ini = {});

// The arguments Qt takes for itself (-platform offscreen, -style Fusion, ...) removed, so that
// the command line can be judged before Qt opens a display.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);

// ${XDG_CONFIG_HOME:-$HOME/.config}/kxhost/kxhost.ini: each user's own settings and layouts,
// writable however the program was installed.
std::string DefaultIniFile();

// ${XDG_DATA_HOME:-$HOME/.local/share}/kxhost
std::string DefaultDataHome();

const char* HostUsage();
// "kxhost <version>", the answer to --version.
std::string HostVersion();

}  // namespace kx::desktop
