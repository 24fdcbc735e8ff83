/*
 * Writes, checks and restores backups held in one file: text header lines, a SHA-256 line, an
 * empty line, then a payload that is either a SQLite database or a pg_dump archive. WriteBackup
 * and RestoreBackup choose the back end from the target, and both back ends share WriteBackupFile
 * and ReadBackupFile for the container. Intermediate results live in temporary files that delete
 * themselves, and existing books are replaced only after the backup has passed its checks.
 * Failures come back as false with a text in the error argument. BackupBeforeMigration builds on
 * the SQLite path to keep a few dated copies.
 */
#include "server/backup.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "server/db.h"
#include "server/schema.h"

extern char** environ;

namespace kx::server {

namespace {

namespace fs = std::filesystem;

// The first line of a backup must equal this exactly, so changing it makes existing backups
// unreadable.
constexpr const char* kMagic = "KXREPO-BACKUP 1";
constexpr long long kApplicationId = 0x4B585250;  // the mark schema.cpp gives our SQLite files
constexpr const char* kSqlite = "sqlite";
constexpr const char* kPostgres = "postgresql";

// A file beside `near` that is removed when this goes out of scope.
class TempFile {
 public:
  // The process id keeps two processes apart and the counter two files of one process, as in
  // books.db.restore.4711.1. Lying in the same directory as `near`, the file can be renamed onto
  // it without crossing file systems. The constructor only picks the name; whoever uses the path
  // creates the file.
  TempFile(const fs::path& near, const char* what) {
    static int counter = 0;
    path_ = near.parent_path() / (near.filename().string() + "." + what + "." +
                                  std::to_string(::getpid()) + "." + std::to_string(++counter));
  }
  ~TempFile() {
    // The error code overload keeps the destructor from throwing. A file that is already gone,
    // such as a part file renamed into place, is no error.
    std::error_code ec;
    fs::remove(path_, ec);
    // SQLite may leave these files beside a database it had open.
    for (const char* s : {"-journal", "-wal", "-shm"}) fs::remove(path_.string() + s, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const char* data, std::size_t size) { EVP_DigestUpdate(ctx_, data, size); }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  // Finalises the digest, so it is called once, after the last Add.
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx_, digest, &size);
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      hex += kDigits[digest[i] >> 4];
      hex += kDigits[digest[i] & 15];
    }
    return hex;
  }

 private:
  EVP_MD_CTX* ctx_;
};

std::string NowUtc() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The header lines the checksum covers, in the order they are written.
std::string HeaderText(const BackupInfo& info) {
  // ReadBackupFile builds this same text from the fields it parsed and hashes it. A new field,
  // another order or another spacing here would therefore make existing backups fail their
  // checksum.
  std::string text = std::string(kMagic) + "\n";
  text += "backend: " + info.backend + "\n";
  text += "schema-version: " + std::to_string(info.schema_version) + "\n";
  if (!info.pg_schema.empty()) text += "pg-schema: " + info.pg_schema + "\n";
  text += "created: " + info.created + "\n";
  text += "payload-bytes: " + std::to_string(info.payload_bytes) + "\n";
  return text;
}

// fsync works on the file, not on the descriptor that wrote it, so a fresh read-only descriptor is
// enough to flush what an ofstream wrote and closed.
bool Fsync(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Header and payload into `file`, through a file beside it renamed into place only when
// complete, so that a reader never meets half a backup.
bool WriteBackupFile(const fs::path& payload, BackupInfo& info, const std::string& file,
                     std::string& error) {
  std::error_code ec;
  // The caller has already set the back end, the schema version and, for PostgreSQL, the schema
  // name; the size and the time are filled in here because the header needs them before it is
  // hashed.
  info.payload_bytes = static_cast<long long>(fs::file_size(payload, ec));
  if (ec) {
    error = "cannot read the copy: " + ec.message();
    return false;
  }
  info.created = NowUtc();
  const std::string header = HeaderText(info);
  Sha256 sha;
  sha.Add(header);
  std::vector<char> buffer(1 << 16);
  {
    // The payload is read twice: the checksum stands in front of it in the file, so it must be
    // known before the first payload byte is written.
    std::ifstream in(payload, std::ios::binary);
    // The last, short block makes read fail but still leaves a count. A payload of 100000 bytes
    // comes as 65536, then 34464, and the loop ends on a count of 0.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
      sha.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  TempFile part(fs::absolute(file), "part");
  {
    std::ofstream out(part.path(), std::ios::binary | std::ios::trunc);
    out << header << "sha256: " << sha.Hex() << "\n\n";
    std::ifstream in(payload, std::ios::binary);
    out << in.rdbuf();
    out.flush();
    if (!out) {
      error = "cannot write " + file;
      return false;
    }
  }
  ::chmod(part.path().c_str(), 0600);
  // The data must be on disk before the rename; otherwise a crash could leave the final name
  // pointing at an incomplete file.
  if (!Fsync(part.path())) {
    error = "cannot write " + file + ": " + std::strerror(errno);
    return false;
  }
  // Replaces an existing backup of that name in one step, so until then the old one stays whole.
  fs::rename(part.path(), file, ec);
  if (ec) {
    error = "cannot write " + file + ": " + ec.message();
    return false;
  }
  return true;
}

// Reads the header, checks magic and checksum, and copies the payload to `payload`.
bool ReadBackupFile(const std::string& file, BackupInfo& info, const fs::path* payload,
                    std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return false;
  }
  const std::string not_ours = file + " is not a backup of the books";
  std::string line;
  if (!std::getline(in, line) || line != kMagic) {
    error = not_ours;
    return false;
  }
  std::string sha_hex;
  bool have_version = false;
  bool have_size = false;
  // At most a handful of lines: anything longer is not ours.
  for (int n = 0; n < 16; ++n) {
    if (!std::getline(in, line)) {
      error = not_ours;
      return false;
    }
    // The empty line ends the header and leaves the stream at the first byte of the payload.
    if (line.empty()) break;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) {
      error = not_ours;
      return false;
    }
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    // stoll throws on text that is no number and on one too large for long long; both mean the
    // file is refused.
    try {
      if (key == "backend") {
        info.backend = value;
      } else if (key == "schema-version") {
        info.schema_version = std::stoll(value);
        have_version = true;
      } else if (key == "pg-schema") {
        info.pg_schema = value;
      } else if (key == "created") {
        info.created = value;
      } else if (key == "payload-bytes") {
        info.payload_bytes = std::stoll(value);
        have_size = true;
      } else if (key == "sha256") {
        sha_hex = value;
      }
    } catch (const std::exception&) {
      error = not_ours;
      return false;
    }
  }
  // A non-empty last line means the loop ran out after 16 lines without meeting the end of the
  // header.
  if (line.empty() == false || sha_hex.empty() || !have_version || !have_size ||
      (info.backend != kSqlite && info.backend != kPostgres)) {
    error = not_ours;
    return false;
  }
  Sha256 sha;
  // Hashing the parsed fields and not the raw lines is enough: a changed version, size, time or
  // name gives another text and so another digest.
  sha.Add(HeaderText(info));
  std::unique_ptr<std::ofstream> out;
  if (payload) out = std::make_unique<std::ofstream>(*payload, std::ios::binary | std::ios::trunc);
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  // The payload is unpacked while it is hashed, so the copy already exists when the checksum turns
  // out wrong. Callers must not use it unless this function returns true.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
    const auto got = static_cast<std::size_t>(in.gcount());
    sha.Add(buffer.data(), got);
    if (out) out->write(buffer.data(), static_cast<std::streamsize>(got));
    total += static_cast<long long>(got);
  }
  if (out) {
    out->flush();
    if (!*out) {
      error = "cannot unpack " + file + " beside it";
      return false;
    }
  }
  // The size catches a cut or lengthened payload, the digest a changed byte in either the payload
  // or the covered header fields.
  if (total != info.payload_bytes || sha.Hex() != sha_hex) {
    error = file + " is damaged: its checksum does not match its contents";
    return false;
  }
  // Tested after the checksum, so the version in the message is the one that was written. Books of
  // an older or equal version are accepted.
  if (info.schema_version > LatestSchemaVersion()) {
    error = file + " holds books of schema version " + std::to_string(info.schema_version) +
            ", newer than this program's " + std::to_string(LatestSchemaVersion());
    return false;
  }
  return true;
}

// ---- SQLite ----

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;

SqliteHandle OpenSqlite(const std::string& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite usually hands out a handle even when opening fails, and it must be closed too. Owning
  // it before the result is tested covers both ways out.
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    // Without a handle there is no message to ask it for, so the text comes from the result code.
    error = "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return nullptr;
  }
  // Writers hold the lock for one call at a time; the copy waits for them rather than failing.
  sqlite3_busy_timeout(raw, 30000);
  return db;
}

// First column of the first row, or `fallback`.
long long SqliteInt(sqlite3* db, const char* sql, long long fallback) {
  sqlite3_stmt* st = nullptr;
  long long value = fallback;
  // A failing statement, an empty result and a NULL all leave the fallback. So MAX(version) over
  // an empty or absent table reads as version 0.
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
    value = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return value;
}

std::string SqliteText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    // The text belongs to the statement and dies with sqlite3_finalize, so it is copied first.
    if (const auto* text = sqlite3_column_text(st, 0)) value = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(st);
  return value;
}

bool SqliteIsOurs(sqlite3* db) {
  // A new database has application id 0 and so is not ours; RestoreSqliteBackup tests for an empty
  // target separately.
  return SqliteInt(db, "PRAGMA application_id", 0) == kApplicationId;
}

long long SqliteVersion(sqlite3* db) {
  return SqliteInt(db, "SELECT MAX(version) FROM schema_migrations", 0);
}

// Copies all of `from` into `to` in one step: the source is read under one read transaction
// (one snapshot, while writers go on under write-ahead logging) and the destination is written
// in one transaction, so it ends up the whole copy or unchanged.
bool CopySqlite(sqlite3* from, sqlite3* to, std::string& error) {
  // The destination comes first in this call, and its handle holds the error when the start fails.
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) {
    error = sqlite3_errmsg(to);
    return false;
  }
  int rc;
  do {
    // -1 asks for all remaining pages, so success is SQLITE_DONE. A lock held by another
    // connection gives BUSY or LOCKED, which is tried again after 50 ms; any other result ends the
    // loop.
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
  } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_OK);
  // Called on failure as well: it frees the backup object and rolls back a destination that was
  // not finished.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    error = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

bool WriteSqliteBackup(const std::string& target, const std::string& file, BackupInfo& info,
                       std::string& error) {
  if (!fs::exists(target)) {
    error = "no database at " + target;
    return false;
  }
  // Read-only, so taking a backup cannot change the schema or create a database at a mistyped
  // path.
  auto source = OpenSqlite(target, SQLITE_OPEN_READONLY, error);
  if (!source) return false;
  if (!SqliteIsOurs(source.get())) {
    error = target + " does not hold our books";
    return false;
  }
  TempFile copy(fs::absolute(file), "sqlite");
  {
    // The inner block closes this handle before WriteBackupFile reads the copy as plain bytes, so
    // everything SQLite wrote is in the file by then.
    auto dest = OpenSqlite(copy.str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!dest) return false;
    if (!CopySqlite(source.get(), dest.get(), error)) {
      error = "cannot copy " + target + ": " + error;
      return false;
    }
    // One self-contained file: the copy leaves write-ahead logging.
    SqliteText(dest.get(), "PRAGMA journal_mode = DELETE");
    // Read from the copy and not from the source, so the header names the version of this very
    // snapshot even if the source is migrated meanwhile.
    info.schema_version = SqliteVersion(dest.get());
  }
  info.backend = kSqlite;
  return WriteBackupFile(copy.path(), info, file, error);
}

bool RestoreSqliteBackup(const std::string& target, const std::string& file, BackupInfo& info,
                         std::string& error) {
  // Declared before the handle that opens it, so the handle closes first and the file is removed
  // afterwards.
  TempFile payload(fs::absolute(target), "restore");
  if (!ReadBackupFile(file, info, &payload.path(), error)) return false;
  if (info.backend != kSqlite) {
    error = file + " is a backup of PostgreSQL books, not of a SQLite file";
    return false;
  }
  auto copy = OpenSqlite(payload.str(), SQLITE_OPEN_READONLY, error);
  if (!copy) return false;
  // The checksum proves only that the bytes are those once written. These tests also ask that they
  // form a sound database with our mark, at the version the header claims, before the target is
  // opened.
  if (!SqliteIsOurs(copy.get()) || SqliteText(copy.get(), "PRAGMA quick_check") != "ok" ||
      SqliteVersion(copy.get()) != info.schema_version) {
    error = file + " is not a backup of the books";
    return false;
  }
  auto dest = OpenSqlite(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  if (!dest) return false;
  // A file that was just created has no schema entries and no mark yet; it may be filled, while a
  // database with foreign content is refused.
  const bool empty = SqliteInt(dest.get(), "SELECT COUNT(*) FROM sqlite_master", 0) == 0;
  if (!empty && !SqliteIsOurs(dest.get())) {
    error = target + " holds data that are not our books; nothing was restored";
    return false;
  }
  // Goes through SQLite and not through a file copy, so other connections to the target meet its
  // locks and see either the old books or the restored ones.
  if (!CopySqlite(copy.get(), dest.get(), error)) {
    error = "cannot restore into " + target + ": " + error + "; the books are unchanged";
    return false;
  }
  return true;
}

// ---- PostgreSQL ----

// Runs a program with an argument vector (no shell), stdin from /dev/null, stdout to
// `stdout_file` (or /dev/null) and stderr kept for the error text.
bool Run(const std::vector<std::string>& args, const fs::path& work, const char* stdout_file,
         std::string& error) {
  // `work` only lends its directory and name to this temporary file; it need not exist.
  TempFile errors(work, "stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file ? stdout_file : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  // The pointers reach into `args`, which must stay unchanged until the spawn. The cast is needed
  // because posix_spawnp takes char* const[] though it does not write to the strings.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH. A failure is the return value and not errno, hence strerror(rc)
  // below.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot run " + args[0] + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  // A signal may interrupt the wait while the child still runs, so the wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as failed, like one with a status
  // other than 0.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::ifstream in(errors.path());
  std::stringstream text;
  text << in.rdbuf();
  std::string message = text.str();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  error = args[0] + " failed" + (message.empty() ? "" : ": " + message);
  return false;
}

// The connection for pg_dump, pg_restore and psql: the caller's connection string without its
// password, which goes into a passfile only this user can read, so it is on no command line.
class PgConnection {
 public:
  bool Prepare(const std::string& target, const fs::path& work, std::string& error) {
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(target.c_str(), &message);
    if (!options) {
      error = message ? message : "cannot read the connection string";
      PQfreemem(message);
      return false;
    }
    std::string password;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      // The parser lists each option libpq knows; those the caller did not give have no value and
      // are left to libpq's defaults.
      if (!o->val || !*o->val) continue;
      const std::string key = o->keyword;
      if (key == "password") {
        password = o->val;
        continue;
      }
      std::string value;
      for (const char* c = o->val; *c; ++c) {
        // Inside quotes a quote or backslash needs a backslash before it: the value o'neil becomes
        // 'o\'neil'.
        if (*c == '\'' || *c == '\\') value += '\\';
        value += *c;
      }
      conninfo_ += (conninfo_.empty() ? "" : " ") + key + "='" + value + "'";
    }
    PQconninfoFree(options);
    if (!password.empty()) {
      passfile_ = std::make_unique<TempFile>(work, "pgpass");
      std::string escaped;
      for (char c : password) {
        // The colon separates the fields of a passfile, so the password a:b\c is written as
        // a\:b\\c.
        if (c == ':' || c == '\\') escaped += '\\';
        escaped += c;
      }
      // libpq ignores a passfile that group or others can access, so the mode is set as the file
      // is created.
      const int fd = ::open(passfile_->path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // The stars match any host, port, database and user, so the line applies whatever the
      // connection string names.
      const std::string line = "*:*:*:*:" + escaped + "\n";
      if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        if (fd >= 0) ::close(fd);
        error = "cannot write a password file";
        return false;
      }
      ::close(fd);
      conninfo_ += " passfile='" + passfile_->str() + "'";
    }
    return true;
  }
  // Meaningful only after Prepare has succeeded. The object must outlive the program given this
  // argument, since its destructor removes the passfile the argument names.
  std::string DbnameArgument() const { return "--dbname=" + conninfo_; }

 private:
  std::string conninfo_;
  std::unique_ptr<TempFile> passfile_;
};

// Without quotes PostgreSQL folds a name to lower case, and pg_dump's --schema would read
// characters such as * as a pattern.
std::string QuotedIdentifier(const std::string& name) {
  return "\"" + name + "\"";
}

// Our schema's name and version, or false when the schema does not hold our books.
bool InspectPostgres(const std::string& target, const std::string& pg_schema, std::string& schema,
                     long long& version, bool& empty, std::string& error) {
  auto db = Db::Open(target, pg_schema, error);
  if (!db) return false;
  try {
    schema = db->QueryText("SELECT current_schema()").value_or("");
    const long long tables =
        db->QueryInt("SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()")
            .value_or(0);
    // An empty schema is no error here: the result is true with version 0. WritePostgresBackup
    // then refuses it, while RestorePostgresBackup goes on and fills it.
    empty = tables == 0;
    const bool marked = db->QueryInt(
                              "SELECT COUNT(*) FROM pg_tables WHERE schemaname = "
                              "current_schema() AND tablename = 'kxrepo_schema'")
                            .value_or(0) > 0;
    // The version table is queried only when it exists, since a query on an absent table would
    // fail.
    version = marked ? db->QueryInt("SELECT MAX(l_version) FROM kxrepo_schema").value_or(0) : 0;
    if (!empty && !marked) {
      error = "schema " + schema + " does not hold our books";
      return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool WritePostgresBackup(const std::string& target, const std::string& pg_schema,
                         const std::string& file, BackupInfo& info, std::string& error) {
  bool empty = false;
  if (!InspectPostgres(target, pg_schema, info.pg_schema, info.schema_version, empty, error)) {
    return false;
  }
  if (empty) {
    error = "schema " + info.pg_schema + " holds no books";
    return false;
  }
  // The dump, the passfile and the captured error output all take their names from this path and
  // so lie beside the backup.
  const fs::path work = fs::absolute(file);
  PgConnection connection;
  if (!connection.Prepare(target, work, error)) return false;
  TempFile dump(work, "dump");
  // One snapshot of our schema, read while the desktops keep working.
  if (!Run({"pg_dump", "--format=custom", "--no-owner", "--no-privileges",
            "--schema=" + QuotedIdentifier(info.pg_schema), "--file=" + dump.str(),
            connection.DbnameArgument()},
           work, nullptr, error)) {
    return false;
  }
  info.backend = kPostgres;
  return WriteBackupFile(dump.path(), info, file, error);
}

bool RestorePostgresBackup(const std::string& target, const std::string& pg_schema,
                           const std::string& file, BackupInfo& info, std::string& error) {
  const fs::path work = fs::absolute(file);
  TempFile payload(work, "restore");
  // Done before any connection is made, so a damaged or foreign file is reported without touching
  // the server.
  if (!ReadBackupFile(file, info, &payload.path(), error)) return false;
  if (info.backend != kPostgres) {
    error = file + " is a backup of a SQLite file, not of PostgreSQL books";
    return false;
  }
  std::string schema;
  long long version = 0;
  bool empty = false;
  if (!InspectPostgres(target, pg_schema, schema, version, empty, error)) {
    error += "; nothing was restored";
    return false;
  }
  // The archive's statements name their objects with the schema they came from, so they cannot be
  // replayed into another one.
  if (schema != info.pg_schema) {
    error = file + " holds the books of schema " + info.pg_schema + ", not of " + schema;
    return false;
  }
  PgConnection connection;
  if (!connection.Prepare(target, work, error)) return false;
  // The archive's table of contents without the schema itself: the schema is dropped and made
  // anew in the same transaction as the restore, so nothing of the old books is left over.
  TempFile list(work, "list");
  if (!Run({"pg_restore", "--list", payload.str()}, work, list.str().c_str(), error)) {
    error = file + " is not a backup of the books: " + error;
    return false;
  }
  // The copy of the list lacks the entry that creates the schema. With it the script would try to
  // create the schema the prelude has just made, and the transaction would fail.
  TempFile kept(work, "kept");
  {
    std::ifstream in(list.path());
    std::ofstream out(kept.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(" SCHEMA - ") == std::string::npos) out << line << "\n";
    }
  }
  TempFile script(work, "sql");
  // Given --file and no database, pg_restore writes SQL text instead of connecting. psql can then
  // run that text in one transaction together with the prelude.
  if (!Run({"pg_restore", "--no-owner", "--no-privileges", "--use-list=" + kept.str(),
            "--file=" + script.str(), payload.str()},
           work, nullptr, error)) {
    return false;
  }
  TempFile prelude(work, "prelude");
  {
    std::ofstream out(prelude.path());
    // CASCADE removes the objects in the old schema with it, and IF EXISTS lets the restore go on
    // when the schema is gone.
    out << "DROP SCHEMA IF EXISTS " << QuotedIdentifier(schema) << " CASCADE;\n"
        << "CREATE SCHEMA " << QuotedIdentifier(schema) << ";\n";
  }
  // One transaction for all of it: a failure anywhere leaves the books as they were.
  if (!Run({"psql", "--no-psqlrc", "--quiet", "--single-transaction", "--set=ON_ERROR_STOP=1",
            "--file=" + prelude.str(), "--file=" + script.str(), connection.DbnameArgument()},
           work, nullptr, error)) {
    // psql runs the prelude before the script, and ON_ERROR_STOP makes it give up at the first
    // failing statement, so the drop is rolled back too.
    error += "; the books are unchanged";
    return false;
  }
  return true;
}

}  // namespace

bool BackupBeforeMigration(const std::string& file, const std::string& folder, int keep,
                           std::string& error, std::string* written) {
  // Cleared first, so an empty text after success tells the caller that no copy was needed.
  if (written) written->clear();
  std::error_code ec;
  // A missing or empty file holds no books yet, so there is nothing to keep.
  if (!fs::exists(file, ec) || fs::file_size(file, ec) == 0) return true;
  long long version = 0;
  {
    std::string ignored;
    auto db = OpenSqlite(file, SQLITE_OPEN_READONLY, ignored);
    // Not ours or unreadable: the open that follows refuses it and changes nothing.
    if (!db || !SqliteIsOurs(db.get())) return true;
    version = SqliteVersion(db.get());
  }
  // Only a database that a migration would change is copied, so opening current books adds no
  // file.
  if (version >= LatestSchemaVersion()) return true;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder + ": " + ec.message();
    return false;
  }
  const std::string stem = fs::path(file).stem().string();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path copy =
      fs::path(folder) / (stem + "-" + stamp + "-v" + std::to_string(version) + ".kxbackup");
  // Two copies within one second would share a name. The second gets a number, as in
  // books-20250303-101500-2-v7.kxbackup, instead of replacing the first.
  for (int n = 2; fs::exists(copy, ec); ++n) {
    copy = fs::path(folder) / (stem + "-" + stamp + "-" + std::to_string(n) + "-v" +
                               std::to_string(version) + ".kxbackup");
  }
  BackupInfo info;
  // A failed copy returns before anything is pruned, so the older copies stay.
  if (!WriteSqliteBackup(file, copy.string(), info, error)) return false;
  if (written) *written = copy.string();
  // The newest `keep` copies of this database stay, by the time each was written.
  std::vector<std::pair<fs::file_time_type, fs::path>> copies;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "-", 0) == 0 && entry.path().extension() == ".kxbackup") {
      copies.emplace_back(fs::last_write_time(entry.path(), ec), entry.path());
    }
  }
  std::sort(copies.begin(), copies.end());
  // The list is sorted oldest first. With 5 copies and keep 3, i + 3 < 5 holds for 0 and 1, so the
  // two oldest go. A keep of 0 or less counts as 1, so the newest copy stays. A file that cannot
  // be removed does not make the call fail.
  for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 1)) < copies.size(); ++i) {
    fs::remove(copies[i].second, ec);
  }
  return true;
}

bool WriteBackup(const std::string& target, const std::string& pg_schema, const std::string& file,
                 std::string& error, BackupInfo* info) {
  BackupInfo written;
  const bool ok = LooksLikePostgres(target)
                      ? WritePostgresBackup(target, pg_schema, file, written, error)
                      : WriteSqliteBackup(target, file, written, error);
  // The caller's info is set only on success; after a failure it keeps what it held.
  if (ok && info) *info = written;
  return ok;
}

bool CheckBackup(const std::string& file, BackupInfo& info, std::string& error) {
  info = BackupInfo{};
  // Without a payload path the contents are hashed but not unpacked or opened, so this confirms
  // the header, checksum and version, not that a restore into a given target will succeed.
  return ReadBackupFile(file, info, nullptr, error);
}

bool RestoreBackup(const std::string& target, const std::string& pg_schema, const std::string& file,
                   std::string& error, BackupInfo* info) {
  // Filled from the backup's header, so on success the caller learns the version and time of the
  // books now in place.
  BackupInfo read;
  const bool ok = LooksLikePostgres(target)
                      ? RestorePostgresBackup(target, pg_schema, file, read, error)
                      : RestoreSqliteBackup(target, file, read, error);
  if (ok && info) *info = read;
  return ok;
}

}  // namespace kx::server
