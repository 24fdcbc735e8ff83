// The server's database layer: one SOCI session over SQLite or PostgreSQL, positional
// parameters only, and typed reads that keep 64-bit integers and scaled amounts exact.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/dialect.h"

namespace soci {
class session;
}
struct pg_conn;
struct pg_result;

namespace kx::server {

// Whether a database target is a PostgreSQL connection string rather than a SQLite file.
bool LooksLikePostgres(const std::string& target);

// A PostgreSQL connection string as the session opens it: the caller's (key=value or URI, one
// host or several), with a connect timeout and TCP keepalives added where it sets none, so a
// host that went away fails a call within seconds instead of holding it, and with
// target_session_attrs=read-write when it names several hosts and no such choice, so the
// session lands on the one that takes writes. Empty with `error` set when libpq cannot read
// it; the error never quotes the string's password.
std::string PostgresTarget(const std::string& target, std::string& error);

// A bound statement value or a fetched one: null, a 64-bit integer (keys, codes, scaled
// amounts) or a text (codes, names, dates as yyyy-mm-dd).
class SqlValue {
 public:
  SqlValue() = default;
  template <typename T,
            std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  SqlValue(T value) : kind_(Kind::kInt), int_(static_cast<long long>(value)) {}   // NOLINT
  SqlValue(std::string value) : kind_(Kind::kText), text_(std::move(value)) {}    // NOLINT
  SqlValue(const char* value) : kind_(Kind::kText), text_(value ? value : "") {}  // NOLINT
  SqlValue(bool) = delete;
  // std::variant-style construction, as in params.emplace_back(std::in_place_type<long long>, n).
  SqlValue(std::in_place_type_t<long long>, long long value) : SqlValue(value) {}
  SqlValue(std::in_place_type_t<std::string>, std::string value) : SqlValue(std::move(value)) {}

  // Assignments that keep the text's buffer, so that reading row after row into one value
  // allocates only when a text outgrows the longest seen so far.
  void SetNull() { kind_ = Kind::kNull; }
  void SetInt(long long value) {
    kind_ = Kind::kInt;
    int_ = value;
  }
  void SetText(const std::string& value) {
    kind_ = Kind::kText;
    text_.assign(value);
  }
  void SetText(const char* value, std::size_t size) {
    kind_ = Kind::kText;
    text_.assign(value, size);
  }

  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsInt() const { return kind_ == Kind::kInt; }
  bool IsText() const { return kind_ == Kind::kText; }
  long long Int() const { return int_; }
  // "" unless a text (a value set to null keeps its buffer, not its text).
  const std::string& Text() const { return kind_ == Kind::kText ? text_ : EmptyText(); }

 private:
  static const std::string& EmptyText() {
    static const std::string empty;
    return empty;
  }
  enum class Kind { kNull, kInt, kText };
  Kind kind_ = Kind::kNull;
  long long int_ = 0;
  std::string text_;
};
using SqlParams = std::vector<SqlValue>;

// How a result column is read. Amounts and rates are stored as scaled 64-bit integers (see
// values.h), so kInt covers them too; dates come back as yyyy-mm-dd text on both back ends.
enum class ColumnKind { kInt, kText, kDate };

// One fetched row; values are addressed by column position.
class DbRow {
 public:
  bool IsNull(std::size_t i) const { return values_.at(i).IsNull(); }
  long long Int(std::size_t i, long long fallback = 0) const;
  // Text of a text or date column; an integer column gives its decimal digits; null gives "".
  std::string Text(std::size_t i) const;
  std::size_t size() const { return values_.size(); }
  const SqlValue& Value(std::size_t i) const { return values_.at(i); }

  // Used by Db while fetching.
  std::vector<SqlValue>& values() { return values_; }

 private:
  std::vector<SqlValue> values_;
};

// Owns the session. Statements are written with '?' placeholders and a parameter list; no value
// is ever placed in SQL text. Every method throws DbError (or soci's error) on failure; the
// server turns that into a failed answer and rolls back.
//
// Statements are prepared once per session and kept, keyed by their SQL text (and on SQLite the
// kinds of the values bound and read), so a call that runs the same statements again only binds,
// steps and reads. On SQLite each kept statement has its own fetch buffers, sized to what the
// statement is for: one row for QueryInt and QueryText, a few for Query, a batch for ForEach.
// On PostgreSQL a statement is one round trip, and the statements given "ahead" (ExecAhead,
// QueryAhead, a transaction's BEGIN and write lock) wait and travel in the same round trip as the
// next one that runs.
class Db {
 public:
  // target: SQLite file, ":memory:", or a PostgreSQL connection string ("postgresql://..." or
  // "key=value ..."). pg_schema (PostgreSQL only, [A-Za-z0-9_]+) makes the session work inside
  // that schema, created when missing. Returns null and sets error when the open fails.
  static std::unique_ptr<Db> Open(const std::string& target, const std::string& pg_schema,
                                  std::string& error);
  ~Db();

  // Which back end the session speaks: for the database layer's own choices and for tests.
  // SQL that differs between the back ends comes from dialect().
  Backend backend() const { return backend_; }
  const Dialect& dialect() const { return *dialect_; }
  soci::session& session() { return *session_; }

  // Runs a statement; returns the number of rows it changed.
  long long Exec(const std::string& sql, const SqlParams& params = {});

  // Runs a query and calls `row` for every result row, fetching in batches so that long lists
  // never sit in memory twice. `kinds` gives one entry per selected column. `row` may run other
  // statements, the same one included.
  void ForEach(const std::string& sql, const SqlParams& params,
               const std::vector<ColumnKind>& kinds, const std::function<void(const DbRow&)>& row);

  // The rows of a query that yields a few (a lookup by key, a short list).
  std::vector<DbRow> Query(const std::string& sql, const SqlParams& params,
                           const std::vector<ColumnKind>& kinds);
  // First column of the first row, or nullopt when there is no row or the value is null.
  std::optional<long long> QueryInt(const std::string& sql, const SqlParams& params = {});
  std::optional<std::string> QueryText(const std::string& sql, const SqlParams& params = {});

  // A statement whose outcome the caller needs only before the next statement runs: on
  // PostgreSQL it waits and goes to the server together with the next statement (or Flush, or
  // Commit), in one round trip; on SQLite it runs at once. A failure throws from whichever
  // call sends it. `rows` gets the query's rows when they are back, before anything sent after
  // it is seen, and may throw to stop the caller there; it may not run statements.
  void ExecAhead(const std::string& sql, const SqlParams& params = {});
  void QueryAhead(const std::string& sql, const SqlParams& params,
                  const std::vector<ColumnKind>& kinds,
                  std::function<void(const std::vector<DbRow>&)> rows);
  // A COUNT query given ahead: `counted` becomes whether it counted anything.
  void CountAhead(const std::string& sql, const SqlParams& params, bool& counted);
  // Sends whatever waits (see ExecAhead) and hands out its rows.
  void Flush();

  // Transactions: writes take the database's write lock at once (SQLite BEGIN IMMEDIATE, so two
  // sessions never deadlock upgrading a read lock; on PostgreSQL a transaction advisory lock
  // per schema), so writers run one at a time and readers in parallel. On PostgreSQL a write
  // that is not `whole_schema` takes that lock shared: such writes run side by side, each
  // locking the rows it changes (LockContract), and wait only for a whole-schema writer. On
  // SQLite every write is whole-schema: the file has one writer. A reading transaction
  // (write false) refuses any statement but SELECT and WITH; on PostgreSQL under READ
  // COMMITTED it sends no BEGIN and COMMIT, whose block would give its statements no common
  // snapshot anyway.
  void Begin(bool write, bool whole_schema = true);

  // Inside a write that is not whole-schema: locks one contract (its repo_contracts row) until
  // the transaction ends, so that two writes of the same contract take turns while writes of
  // different contracts go on. Nothing on SQLite, whose writes hold the whole file. False when
  // there is no such contract.
  bool LockContract(long long l_bh);
  // The same for a number reserved for a contract not saved yet (its contract_reservations
  // row): the one row that stands for that contract until its save. False when no such
  // reservation is there (any more).
  bool LockReservation(long long l_bh);
  // Inside a write that is not whole-schema: a lock on a name of this schema that no row
  // stands for (an account set, a contract number, a call key), exclusive or shared, until
  // the transaction ends. It goes with the next statement (see ExecAhead), so it is held
  // before anything sent after it is read; asked for while the write lock still waits, it goes
  // in the write lock's statement, after the locks asked for before it. Nothing on SQLite.
  void LockNameAhead(const std::string& name, bool exclusive);
  void Commit();
  void Rollback() noexcept;

  // Values of the running transaction for its statements and triggers (PostgreSQL:
  // current_setting('name', true), set with set_config(..., true); SQLite: kx_setting('name'),
  // a function of this connection), as (name, value) pairs. They end with the transaction,
  // committed or not. Names are the program's own ("kx.user"); on PostgreSQL they go in one
  // statement with the next one (the write lock's, while it still waits).
  void SetTransactionSettings(const std::vector<std::pair<std::string, std::string>>& settings);

  // Opens the connection again when an earlier statement found that the server dropped it (a
  // restarted PostgreSQL, or a fail-over: the connection string's hosts are tried again for
  // the one that takes writes); throws DbConnectionLost when it cannot, and tries again at the
  // next call. Asks the server nothing: the call that meets a dropped connection fails with
  // DbConnectionLost, the next one reconnects. True when it connected anew, so that whatever
  // the caller kept from the old connection can be read again.
  bool EnsureConnected();

  // SQLite files: switches the file to write-ahead logging, which lets readers go on while a
  // call writes. A change to the file, so it waits until the file is known to be ours.
  void UseWriteAheadLog();

  // How many prepared statements the session keeps (for tests).
  std::size_t KeptStatements() const;

  // The round trips to PostgreSQL that every session of this process has waited for so far
  // (for tests and benchmarks: a call's cost in waits on the server, whatever its statements).
  // Each PQprepare, DEALLOCATE and statement round trip counts once; a pipeline counts once.
  static long long PostgresRoundTrips();

 private:
  struct Statement;
  class StatementCache;
  // One statement on its way to PostgreSQL: a kept statement by name (or an unkept text) with
  // its values as text, and what to do with its rows.
  struct PgSend {
    std::string name;  // empty: `sql` is sent as it is, unprepared
    std::string sql;
    std::vector<std::string> values;
    std::vector<bool> nulls;
    std::vector<ColumnKind> kinds;
    std::function<void(const std::vector<DbRow>&)> rows;
  };
  struct PgResultFree {
    void operator()(pg_result* result) const;
  };
  using PgResult = std::unique_ptr<pg_result, PgResultFree>;

  Db(Backend backend, std::unique_ptr<soci::session> session);
  void PrepareSession();
  // Runs a statement that reads `kinds` (none for a change) `batch` rows at a time and calls
  // `row` for each; returns the rows changed. On SQLite: the kept statement (prepared when
  // new), its values bound, then executed and its rows fetched.
  long long Run(const std::string& sql, const SqlParams& params,
                const std::vector<ColumnKind>& kinds, std::size_t batch,
                const std::function<void(const DbRow&)>* row);
  // SQLite: the kept statement for the text, the kinds of its values and what it reads;
  // prepared and kept when there is none free.
  Statement& KeptStatement(const std::string& sql, const SqlParams& params,
                           const std::vector<ColumnKind>& kinds, std::size_t batch);
  // A reading transaction may not change rows: outside a block on PostgreSQL nothing would
  // take the change back if the call then failed.
  void RefuseChangeWhileReading(const std::string& sql) const;
  // PostgreSQL (db_postgres.cpp).
  pg_conn* Connection() const;
  long long RunPostgres(const std::string& sql, const SqlParams& params,
                        const std::vector<ColumnKind>& kinds,
                        const std::function<void(const DbRow&)>* row);
  PgSend Bind(const std::string& sql, const SqlParams& params);
  const std::string& PreparedName(const std::string& sql, std::size_t values);
  // Sends what waits and then `last` (if any) in one round trip; returns the result of `last`.
  PgResult RoundTrip(PgSend* last);
  // Throws what a failed PostgreSQL result (or a null one) means: DbConnectionLost, with the
  // connection marked to start over, DbConflict, or soci's error.
  [[noreturn]] void FailPostgres(const pg_result* result);
  void ClearPostgresStatements(bool deallocate);
  // Frees the kept statements once there are too many, when nothing depends on them: no
  // transaction open on the server, nothing waiting, no rows being handed out.
  void StartOverIfFull();
  // The waiting statement of the transaction's locks and settings (pg_locks_) gets its final
  // text: nothing joins it any more.
  void CloseTransactionLocks();
  // BEGIN, COMMIT or ROLLBACK: never in the store of kept statements, so that ending a
  // transaction never depends on it (on SQLite prepared once beside it, on PostgreSQL unprepared).
  void Control(const char* sql);

  Backend backend_;
  const Dialect* dialect_;
  std::unique_ptr<soci::session> session_;
  std::unique_ptr<StatementCache> statements_;
  // SQLite's BEGIN, COMMIT and ROLLBACK, prepared once and stepped directly: every call runs
  // two of them.
  std::unordered_map<std::string, void*> sqlite_control_;
  // SQLite's transaction settings, read by the connection's kx_setting function; kept apart so
  // the function's pointer stays valid.
  std::unique_ptr<std::unordered_map<std::string, std::string>> sqlite_settings_;
  std::unordered_map<std::string, std::string> pg_statements_;  // SQL text -> prepared name
  std::size_t pg_named_ = 0;
  int pg_reading_ = 0;  // ForEach row handlers running: kept statements may not be freed
  std::vector<PgSend> ahead_;
  bool begin_waiting_ = false;  // BEGIN is among the statements waiting to be sent
  // A writing transaction's schema lock waits to be sent, and the name locks and settings asked
  // for until then go in the same statement (at ahead_[at]): one statement instead of one each.
  // Only reads wait after it, so taking a name lock there instead of later changes nothing
  // but the time it is held from; the locks keep the order they were asked for.
  struct PgTransactionLocks {
    bool open = false;
    std::size_t at = 0;
    bool whole_schema = true;
    std::vector<std::pair<std::string, bool>> names;  // name, exclusive
    std::vector<std::pair<std::string, std::string>> settings;
  } pg_locks_;
  bool broken_ = false;  // a round trip ended half way: the connection starts over
  std::string pg_schema_;
  bool memory_ = false;
  bool pg_read_committed_ = false;  // the PostgreSQL session's default isolation
  bool in_transaction_ = false;
  bool in_block_ = false;  // BEGIN was sent (a reading transaction on PostgreSQL sends none)
  bool reading_ = false;   // a reading transaction: statements may only read
};

// A database failure that is not soci's own (for example a malformed statement call).
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// PostgreSQL aborted the transaction as a deadlock or a serialization failure: nothing of it
// stays, and running it again from the start may well succeed.
struct DbConflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The connection to the database broke: the server went away, shut down or refuses sessions
// for now, or the session is on a server that only reads (after a fail-over). The running
// transaction is gone and nothing of it stays, unless the break came during its COMMIT, whose
// outcome is then unknown. The next call opens the connection again (EnsureConnected).
struct DbConnectionLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Rolls back on scope exit unless committed; never throws from its destructor.
class DbTransaction {
 public:
  DbTransaction(Db& db, bool write, bool whole_schema = true) : db_(db) {
    db_.Begin(write, whole_schema);
  }
  ~DbTransaction() {
    if (!done_) db_.Rollback();
  }
  void Commit() {
    db_.Commit();
    done_ = true;
  }
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace kx::server
