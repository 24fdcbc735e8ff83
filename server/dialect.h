// The SQL that differs between the server's two back ends, SQLite and PostgreSQL, in one place.
// Handlers, migrations and the database layer ask their session's dialect (Db::dialect()) for a
// fragment, a whole statement or a capability, and never which back end they run on; SQL that
// both back ends accept is written once where it is used.
//
// A dialect holds no state: there is one of each for the program's life.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx::server {

enum class Backend { kSqlite, kPostgres };

class Db;
struct AuditedTable;

class Dialect {
 public:
  static const Dialect& Of(Backend backend);
  virtual ~Dialect() = default;

  // ---- Fragments and queries for handlers ----

  // A query of one column and row: the database clock's date today, yyyy-mm-dd (local time).
  virtual const char* TodayQuery() const = 0;
  // A query of one column and row: the database clock's local time, yyyy-mm-ddThh:mm:ss.
  virtual const char* NowQuery() const = 0;
  // An expression: a day before now, comparable with a {TIMESTAMP} column that took its
  // default CURRENT_TIMESTAMP (UTC text on SQLite, the session's local time on PostgreSQL).
  virtual const char* DayAgo() const = 0;
  // An expression: the date column `column` as yyyymmdd text.
  virtual std::string CompactDate(const std::string& column) const = 0;

  // DDL written with {SERIAL} (an auto-increment 64-bit primary key), {DATE} and {TIMESTAMP},
  // in this back end's types. Dates are bound and read as yyyy-mm-dd text on both.
  std::string Ddl(const std::string& text) const;

  // ---- Transactions and locks ----

  // The statement that begins a transaction; on SQLite a writing one takes the file's write
  // lock at once, so two sessions never deadlock upgrading a read lock.
  virtual const char* Begin(bool write) const = 0;
  // The query that takes the write lock after Begin (`whole_schema` false: shared with other
  // writes of single contracts), or null when Begin took it.
  virtual const char* WriteLock(bool whole_schema) const = 0;
  // A query with the contract's l_bh as its one value: a row when the contract exists, whose
  // lock (where rows are locked) holds until the transaction ends.
  virtual const char* LockContract() const = 0;
  // Whether a write confined to one contract runs beside other such writes, locking only its
  // contract's row; otherwise every write runs alone.
  virtual bool WritesSideBySide() const = 0;

 protected:
  struct DdlTypes {
    const char* serial;
    const char* date;
    const char* timestamp;
  };
  virtual DdlTypes Types() const = 0;
};

namespace detail {
// The two dialects (dialect_sqlite.cpp, dialect_postgres.cpp); use Dialect::Of.
const Dialect& SqliteDialect();
const Dialect& PostgresDialect();
}  // namespace detail

}  // namespace kx::server
