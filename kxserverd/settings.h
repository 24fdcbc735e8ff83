// kxserverd's settings file: "key = value" lines, '#' or ';' starts a comment, a [section]
// line is ignored. The file names the database with its credentials, so the daemon warns when
// others may read it.
//
//   database = postgresql://kx:secret@db/kx    (or a SQLite file; several hosts for a primary
//              and its standby: host=db1,db2 port=5432,5432 dbname=kx user=kx
//              target_session_attrs=read-write, or postgresql://kx@db1:5432,db2:5432/kx?...)
//   address = 0.0.0.0          port = 8443       (0: any free port, told in the log)
//   tls = on                   (off is accepted only for an address that resolves to loopback
//                               only)
//   certificate = kxserverd.crt                private_key = kxserverd.key
//   pool = 8                   database sessions; calls of different sessions run in parallel
//   threads = 64               requests answered at once (an idle connection takes none)
//   connections_per_address = 32   connections one address may hold open
//   request_seconds = 60       a request's headers and body must arrive within this
//   session_minutes = 480      a login's lifetime
//   log = kxserverd.log        (empty: standard error)
//   demo_data = full           what a new database is filled with: none, reference, full
//   database_schema =          PostgreSQL only: work inside this schema (tests)
#pragma once

#include <sys/socket.h>

#include <string>

#include "server/server.h"

namespace kx::serverd {

struct DaemonSettings {
  std::string database;
  std::string database_schema;
  std::string address = "127.0.0.1";
  int port = 8443;
  bool tls = true;
  std::string certificate;
  std::string private_key;
  int pool = 8;
  int threads = 64;
  int connections_per_address = 32;
  int request_seconds = 60;
  int session_minutes = 480;
  std::string log;
  kx::server::DemoData demo_data = kx::server::DemoData::kFull;
};

struct SettingsResult {
  DaemonSettings settings;
  std::string error;    // empty when the file was read and every value is sound
  std::string warning;  // for example a file that others may read
};

// Reads and checks the file; relative paths in it are taken from the file's folder.
SettingsResult ReadSettings(const std::string& path);
// The same for a text already read (paths relative to `folder`).
SettingsResult ParseSettings(const std::string& text, const std::string& folder);

// How the daemon and its tools open the database the settings name: the same schema and the
// same filling of a new database, whichever of them opens it first.
kx::server::OpenOptions ServerOptions(const DaemonSettings& settings);

// Whether every address the name or number resolves to is loopback (127.0.0.0/8, ::1);
// false when it resolves to nothing.
bool IsLoopbackAddress(const std::string& address);
bool IsLoopback(const sockaddr* address);

// Whether the database setting names a SQLite file rather than a PostgreSQL connection.
bool NamesSqliteFile(const std::string& database);

}  // namespace kx::serverd
