// Test support: a real kxserverd process on a free port of 127.0.0.1, over a fresh SQLite file
// or a fresh schema of the PostgreSQL that KX_TEST_PG names, with a self-signed certificate,
// its log in a file, and generated passwords for admin and operator. Stopped (SIGTERM) and
// its schema dropped when destroyed.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "host/remote/remote_connection.h"
#include "server/db.h"
#include "server/server.h"

namespace kx::serverd::testing {

struct DaemonOptions {
  bool postgres = false;  // needs KX_TEST_PG, unless `database` names the server
  // A PostgreSQL connection string to use instead of KX_TEST_PG's (a primary with its standby,
  // or one with options of the test's own).
  std::string database;
  bool tls = true;
  int pool = 4;
  int threads = 48;  // requests answered at once (an idle connection holds none)
  int session_minutes = 480;
  // 0: the daemon's own defaults.
  int connections_per_address = 0;
  int request_seconds = 0;
  kx::server::DemoData demo = kx::server::DemoData::kFull;
};

class DaemonProcess {
 public:
  // Null with `error` set when it cannot start (or `postgres` without KX_TEST_PG: error
  // "no PostgreSQL").
  static std::unique_ptr<DaemonProcess> Start(const DaemonOptions& options, std::string& error);
  // A second daemon with the same settings on `first`'s database (and passwords), in a folder
  // of its own; the database stays `first`'s to drop.
  static std::unique_ptr<DaemonProcess> StartBeside(const DaemonProcess& first, std::string& error);
  ~DaemonProcess();

  // Stops the daemon (SIGTERM, waiting for it) and starts it again on a new port.
  bool Restart(std::string& error);
  // Stops the daemon as the destructor does; url() then names nothing.
  void Stop();

  const std::string& url() const { return url_; }
  pid_t pid() const { return pid_; }
  std::string ca_file() const { return folder_ + "/kxserverd.crt"; }
  std::string log_file() const { return folder_ + "/kxserverd.log"; }
  std::string settings_file() const { return folder_ + "/kxserverd.conf"; }
  std::string Password(const std::string& user) const { return passwords_.at(user); }
  // Runs kxserverd-users on the daemon's settings with `arguments` (each quoted for the shell
  // by the caller when needed); gives its standard output and sets `status` to its exit code.
  std::string RunUserTool(const std::string& arguments, int& status) const;
  // The log as written so far.
  std::string Log() const;
  // A desktop's connection logged in as `user` with the daemon's password for it (the login
  // is not asked again); null with `error` set when the login fails.
  std::shared_ptr<kx::host::RemoteServerConnection> Desktop(const std::string& user,
                                                            std::string& error) const;
  // An independent session on the daemon's database, for looking at tables and for the
  // administration the user tool does.
  std::unique_ptr<kx::server::Db> OpenDb() const;
  // The database as kx::server::Server::Open takes it, and the PostgreSQL schema ("" on SQLite).
  const std::string& Target() const { return target_; }
  const std::string& Schema() const { return schema_; }

 private:
  DaemonProcess() = default;
  bool Launch(std::string& error);

  std::string folder_;
  std::string target_;
  std::string schema_;
  std::string url_;
  bool owns_schema_ = true;
  DaemonOptions options_;
  pid_t pid_ = -1;
  std::map<std::string, std::string> passwords_;
};

}  // namespace kx::serverd::testing
