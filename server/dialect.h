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

  // An expression: the integer field `field` of the JSON object held as text in `json`.
  virtual std::string JsonInteger(const std::string& json, const char* field) const = 0;

  // ---- Transactions and locks ----

  // The statement that begins a transaction; on SQLite a writing one takes the file's write
  // lock at once, so two sessions never deadlock upgrading a read lock.
  virtual const char* Begin(bool write) const = 0;
  // The query that takes a writing transaction's locks after Begin, or empty when Begin took
  // them: the write lock (`whole_schema` false: shared with other writes that lock only what
  // they change), then one name lock per entry of `exclusive`, in that order, each as
  // LockName takes it, and `settings` transaction settings. Its values are the names, then
  // each setting's name and value.
  virtual std::string WriteLocks(bool whole_schema, const std::vector<bool>& exclusive,
                                 std::size_t settings) const = 0;
  // A query with the contract's l_bh as its one value: a row when the contract exists, whose
  // lock (where rows are locked) holds until the transaction ends.
  virtual const char* LockContract() const = 0;
  // The same for a number only reserved (its contract_reservations row).
  virtual const char* LockReservation() const = 0;
  // A query with a name as its one value that locks the name in this schema until the
  // transaction ends, exclusive or shared, or null where writes hold the whole database.
  virtual const char* LockName(bool exclusive) const = 0;
  // Whether a write that locks only what it changes (its contract's row, its account set...)
  // runs beside other such writes; otherwise every write runs alone.
  virtual bool WritesSideBySide() const = 0;

  // ---- What opening a database checks, and our mark on it ----

  // Whether the table exists (on PostgreSQL: in the schema the session works in).
  virtual bool HasTable(Db& db, const char* name) const = 0;
  // The tables, views and sequences of the database (on PostgreSQL: of the session's schema).
  virtual long long TableCount(Db& db) const = 0;
  // Whether the database holds anything at all.
  virtual bool IsEmpty(Db& db) const = 0;
  // A query with a table's name as its one value: its column names, one row each, in order.
  virtual const char* ColumnNamesQuery() const = 0;
  // Our mark, which says the database is ours: a SQLite file's application id, or on
  // PostgreSQL a table that holds the schema version. Databases made before the mark existed
  // lack it and are recognised by their tables.
  virtual bool IsMarked(Db& db) const = 0;
  // A database that another program marked as its own (only a SQLite file can say so).
  virtual bool IsMarkedByAnother(Db& db) const = 0;
  // The schema version the database holds: the mark's where it keeps one, else the highest of
  // schema_migrations.
  virtual long long StoredVersion(Db& db) const = 0;
  // Marks the database as ours, of schema version `version`.
  virtual void Mark(Db& db, long long version) const = 0;

  // ---- Triggers and the statements that differ as a whole ----

  // `DROP TRIGGER IF EXISTS` of trigger `name` on `table`.
  virtual std::string DropTrigger(const std::string& name, const std::string& table) const = 0;
  // What follows the column list of a table that is read and written by its primary key only
  // (contract_positions), so that its rows are stored in the key's order where that is a choice.
  virtual const char* KeyOrderedTable() const = 0;

  // The triggers that move access_version with every change to users (of `user_columns`, an
  // insert or a delete) and to user_account_rights, whichever program makes it (access.h).
  virtual std::vector<std::string> AccessTriggers(const char* user_columns) const = 0;

  // The audit trail's triggers on `tables` as first made: rows without user and method, which
  // the servers of that schema version named before commit.
  virtual std::vector<std::string> AuditTriggers(const std::vector<AuditedTable>& tables) const = 0;
  // The statements that made the first triggers name their rows from the transaction's
  // settings (none where AuditTriggers already did).
  virtual std::vector<std::string> AuditNaming() const = 0;
  // The triggers that name every audit row whole (user, method and time from the transaction's
  // settings kx.user, kx.method, kx.time; the contract and account set beside the row), and
  // those that refuse any change of audit_log with `refusal`.
  virtual std::vector<std::string> AuditSeal(const std::vector<AuditedTable>& tables,
                                             const char* refusal) const = 0;

  // `rewrite(key, from, in)` gives the statements that make the rows of contract_positions of
  // the contract `key` from the day `from` on what the books give (both SQL expressions, such
  // as NEW.l_bh and NEW.d_date), and end the row before that day where the next row starts;
  // the rows before the day stay as they are. Its tables are named with the prefix `in` (empty:
  // the session's own), written without '?' or ':' so that it serves in a trigger's body.
  using PositionsRewrite = std::function<std::vector<std::string>(
      const std::string& key, const std::string& from, const std::string& in)>;
  // The triggers on repo_flows, repo_rates and repo_contracts that rewrite the rows of
  // contract_positions (positions.h) of the contracts a change touched, from the earliest day
  // it touched on, by `rewrite`; interest settlements (vc_type 'JX') move no principal and
  // rewrite nothing.
  virtual std::vector<std::string> PositionTriggers(const PositionsRewrite& rewrite) const = 0;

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
