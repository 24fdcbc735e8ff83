// Backups of the books: one file holding a consistent copy of the database (a SQLite file, or
// a pg_dump archive of our schema on PostgreSQL) behind a short text header with the schema
// version and a SHA-256 checksum, so that a damaged, foreign or newer file is refused before
// anything in the books is touched.
#pragma once

#include <string>

namespace kx::server {

// What a backup's header says.
struct BackupInfo {
  std::string backend;  // "sqlite" or "postgresql"
  long long schema_version = 0;
  std::string pg_schema;  // PostgreSQL: the schema the books live in
  std::string created;    // UTC, yyyy-mm-ddThh:mm:ssZ
  long long payload_bytes = 0;
};

// Writes a backup of the books at `target` (a SQLite file or a PostgreSQL connection string,
// with `pg_schema` as for Db::Open) to `file`, while other sessions keep working: SQLite's
// online backup API copies one snapshot; pg_dump reads one snapshot of our schema. The file
// appears whole or not at all. False with `error` set when the books are not ours or the copy
// fails; `info` (optional) gets the header written.
bool WriteBackup(const std::string& target, const std::string& pg_schema, const std::string& file,
                 std::string& error, BackupInfo* info = nullptr);

// Reads and checks a backup: our header, the checksum over header and contents, a schema
// version this program knows. False with `error` set otherwise.
bool CheckBackup(const std::string& file, BackupInfo& info, std::string& error);

// Replaces the books at `target` whole with the backup in `file`: either everything is the
// backup's afterwards or nothing changed. Refuses (and changes nothing) a damaged file, a file
// that is not a backup of ours or is of the other back end or another schema, one of a newer
// schema version, and a target that holds another program's data. An older version's books are
// brought up to date by the next start, as any older database is.
bool RestoreBackup(const std::string& target, const std::string& pg_schema, const std::string& file,
                   std::string& error, BackupInfo* info = nullptr);

// Before the books in the SQLite file `file` are brought to this program's schema: when the
// file holds our books of an older schema version, writes a backup of them into `folder`
// ("<name>-<yyyymmdd-hhmmss>-v<version>.kxbackup") and removes the oldest such copies beyond
// the newest `keep`. True when nothing was needed or the copy was made (`written` gets its
// path, else ""); false with `error` set when the copy failed, and then the caller must not
// migrate.
bool BackupBeforeMigration(const std::string& file, const std::string& folder, int keep,
                           std::string& error, std::string* written = nullptr);

}  // namespace kx::server
