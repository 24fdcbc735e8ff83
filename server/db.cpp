#include "server/db.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "server/db_sql.h"

namespace kx::server {

namespace {

// Rows fetched at a time: a list streams in batches, a lookup reads what it can get.
constexpr std::size_t kListBatch = 512;
constexpr std::size_t kFewRows = 8;
constexpr std::size_t kOneRow = 1;

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return !std::isdigit(static_cast<unsigned char>(name[0]));
}

char ValueKind(const SqlValue& value) {
  return value.IsInt() ? 'i' : value.IsText() ? 't' : 'n';
}

}  // namespace

bool LooksLikePostgres(const std::string& target) {
  if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) return true;
  // libpq's key=value form always names at least one of these.
  for (const char* key : {"dbname=", "host=", "hostaddr=", "service=", "user="}) {
    if (target.find(key) != std::string::npos) return true;
  }
  return false;
}

namespace detail {

std::string NumberPlaceholders(const std::string& sql, const char* mark) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += mark + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

bool IsQuery(const std::string& sql) {
  const std::size_t at = sql.find_first_not_of(" \t\r\n(");
  if (at == std::string::npos) return false;
  auto starts = [&](const char* word) {
    const std::size_t n = std::char_traits<char>::length(word);
    if (sql.size() - at < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::toupper(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
    }
    return true;
  };
  return starts("SELECT") || starts("WITH");
}

}  // namespace detail

// One prepared statement with the values it binds and the buffers it fetches into, all at
// addresses that stay put for the statement's life, so that it can run again and again: SOCI
// binds and defines by address once, when the statement is prepared.
struct Db::Statement {
  explicit Statement(soci::session& session) : st(session) {}

  // Prepares `sql` for values of the kinds of `params` and `batch` rows of `kinds` at a time.
  static std::unique_ptr<Statement> Prepare(soci::session& session, const std::string& sql,
                                            const SqlParams& params,
                                            const std::vector<ColumnKind>& kinds,
                                            std::size_t batch);
  // Copies the values of this run into the bound slots.
  void Bind(const SqlParams& params);
  // Executes the statement and calls `row` for every result row, a batch at a time; returns
  // the rows changed (a statement that reads nothing).
  long long Fetch(const std::function<void(const DbRow&)>* row);

  bool Fits(const SqlParams& params, const std::vector<ColumnKind>& want, std::size_t rows) const {
    if (busy || batch != rows || kinds != want || value_kinds.size() != params.size()) return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (value_kinds[i] != ValueKind(params[i])) return false;
    }
    return true;
  }

  soci::statement st;
  std::string value_kinds;  // 'i', 't' or 'n' (null) per bound value
  std::vector<ColumnKind> kinds;
  std::size_t batch = 0;
  bool busy = false;  // running; a statement run from inside its own rows gets another copy

  std::vector<long long> use_ints;
  std::vector<std::string> use_texts;
  std::vector<soci::indicator> use_nulls;
  std::vector<std::size_t> use_slot;  // index into use_ints or use_texts, per bound value

  std::vector<std::vector<long long>> ints;  // per column, `batch` long
  std::vector<std::vector<std::string>> texts;
  std::vector<std::vector<soci::indicator>> nulls;

 private:
  // One slot per value, of its kind; a null binds as a text slot marked null.
  void UseSlots(const SqlParams& params);
  // Buffers of `batch` rows per result column.
  void IntoBuffers();
};

std::unique_ptr<Db::Statement> Db::Statement::Prepare(soci::session& session,
                                                      const std::string& sql,
                                                      const SqlParams& params,
                                                      const std::vector<ColumnKind>& kinds,
                                                      std::size_t batch) {
  auto fresh = std::make_unique<Statement>(session);
  fresh->kinds = kinds;
  fresh->batch = batch;
  fresh->UseSlots(params);
  fresh->IntoBuffers();
  fresh->st.alloc();
  fresh->st.prepare(detail::NumberPlaceholders(sql, ":p"));
  fresh->st.define_and_bind();
  return fresh;
}

void Db::Statement::UseSlots(const SqlParams& params) {
  std::size_t int_count = 0;
  for (const SqlValue& value : params) {
    value_kinds += ValueKind(value);
    use_slot.push_back(value.IsInt() ? int_count++ : use_texts.size());
    if (!value.IsInt()) use_texts.emplace_back();
  }
  use_ints.resize(int_count);
  use_nulls.resize(params.size(), soci::i_ok);
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].IsInt()) {
      st.exchange(soci::use(use_ints[use_slot[i]], use_nulls[i]));
    } else {
      st.exchange(soci::use(use_texts[use_slot[i]], use_nulls[i]));
    }
  }
}

void Db::Statement::IntoBuffers() {
  ints.resize(kinds.size());
  texts.resize(kinds.size());
  nulls.resize(kinds.size());
  // One row at a time is read into single values: SOCI's SQLite back end fills buffers of one
  // row only when the statement binds no values.
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    nulls[c].resize(batch);
    const bool num = kinds[c] == ColumnKind::kInt;
    if (num) {
      ints[c].resize(batch);
    } else {
      texts[c].resize(batch);
    }
    if (batch == kOneRow && num) {
      st.exchange(soci::into(ints[c][0], nulls[c][0]));
    } else if (batch == kOneRow) {
      st.exchange(soci::into(texts[c][0], nulls[c][0]));
    } else if (num) {
      st.exchange(soci::into(ints[c], nulls[c]));
    } else {
      st.exchange(soci::into(texts[c], nulls[c]));
    }
  }
}

void Db::Statement::Bind(const SqlParams& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const SqlValue& value = params[i];
    if (value.IsInt()) {
      use_ints[use_slot[i]] = value.Int();
    } else if (value.IsText()) {
      use_texts[use_slot[i]] = value.Text();
    }
    use_nulls[i] = value.IsNull() ? soci::i_null : soci::i_ok;
  }
}

long long Db::Statement::Fetch(const std::function<void(const DbRow&)>* row) {
  // SOCI shrinks the buffers to the rows of the last batch; each run starts from a whole one.
  for (std::size_t c = 0; c < kinds.size() && batch != kOneRow; ++c) {
    nulls[c].resize(batch);
    if (kinds[c] == ColumnKind::kInt) {
      ints[c].resize(batch);
    } else {
      texts[c].resize(batch);
    }
  }
  bool got = st.execute(true);
  if (kinds.empty()) return st.get_affected_rows();
  DbRow current;
  current.values().resize(kinds.size());
  while (got) {
    const std::size_t count = batch == kOneRow ? 1 : nulls[0].size();
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < kinds.size(); ++c) {
        SqlValue& slot = current.values()[c];
        if (nulls[c][r] == soci::i_null) {
          slot.SetNull();
        } else if (kinds[c] == ColumnKind::kInt) {
          slot.SetInt(ints[c][r]);
        } else {
          slot.SetText(texts[c][r]);
        }
      }
      (*row)(current);
    }
    got = st.fetch();
  }
  return 0;
}

// The SQLite session's kept statements by SQL text.
class Db::StatementCache {
 public:
  Statement* Find(const std::string& sql, const SqlParams& params,
                  const std::vector<ColumnKind>& kinds, std::size_t batch) {
    auto it = by_sql_.find(sql);
    if (it == by_sql_.end()) return nullptr;
    for (auto& s : it->second) {
      if (s->Fits(params, kinds, batch)) return s.get();
    }
    return nullptr;
  }

  Statement& Keep(const std::string& sql, std::unique_ptr<Statement> statement) {
    ++count_;
    return *by_sql_[sql].emplace_back(std::move(statement));
  }

  // Forgets a statement that failed while running, so that nothing half-stepped is reused.
  void Drop(Statement& statement) {
    for (auto it = by_sql_.begin(); it != by_sql_.end(); ++it) {
      auto& list = it->second;
      for (auto s = list.begin(); s != list.end(); ++s) {
        if (s->get() != &statement) continue;
        list.erase(s);
        --count_;
        if (list.empty()) by_sql_.erase(it);
        return;
      }
    }
  }

  // Full, and no statement running (one from inside another's rows may not free the other).
  bool DueForClearing() const { return count_ >= detail::kKeptStatementLimit && running_ == 0; }
  void Started() { ++running_; }
  void Ended() { --running_; }
  std::size_t size() const { return count_; }

  void Clear() {
    by_sql_.clear();
    count_ = 0;
  }

 private:
  std::unordered_map<std::string, std::vector<std::unique_ptr<Statement>>> by_sql_;
  std::size_t count_ = 0;
  int running_ = 0;
};

long long DbRow::Int(std::size_t i, long long fallback) const {
  const SqlValue& v = values_.at(i);
  return v.IsInt() ? v.Int() : fallback;
}

std::string DbRow::Text(std::size_t i) const {
  const SqlValue& v = values_.at(i);
  if (v.IsInt()) return std::to_string(v.Int());
  return v.Text();
}

Db::Db(Backend backend, std::unique_ptr<soci::session> session)
    : backend_(backend),
      dialect_(&Dialect::Of(backend)),
      session_(std::move(session)),
      statements_(std::make_unique<StatementCache>()),
      sqlite_settings_(std::make_unique<std::unordered_map<std::string, std::string>>()) {}

namespace {

// kx_setting(name) on a SQLite connection: the running transaction's value, null when unset.
void SqliteSetting(sqlite_api::sqlite3_context* context, int argc,
                   sqlite_api::sqlite3_value** argv) {
  namespace sq = sqlite_api;
  const auto* settings = static_cast<const std::unordered_map<std::string, std::string>*>(
      sq::sqlite3_user_data(context));
  const unsigned char* name = argc == 1 ? sq::sqlite3_value_text(argv[0]) : nullptr;
  if (!name) {
    sq::sqlite3_result_null(context);
    return;
  }
  const auto found = settings->find(reinterpret_cast<const char*>(name));
  if (found == settings->end()) {
    sq::sqlite3_result_null(context);
    return;
  }
  sq::sqlite3_result_text(context, found->second.c_str(), static_cast<int>(found->second.size()),
                          reinterpret_cast<sq::sqlite3_destructor_type>(-1));  // a copy
}

}  // namespace

// The kept statements go first: they refer to the session. On PostgreSQL the server frees
// their prepared forms when the connection closes.
Db::~Db() {
  statements_.reset();
  for (auto& [sql, st] : sqlite_control_) {
    sqlite_api::sqlite3_finalize(static_cast<sqlite_api::sqlite3_stmt*>(st));
  }
}

std::size_t Db::KeptStatements() const {
  return statements_->size() + pg_statements_.size();
}

namespace {

// Once per process, before the first connection: without memory statistics SQLite's allocations
// take no process-wide lock, so the sessions of kxserverd's workers do not queue on each other
// for every row they read. Nothing here reads those statistics.
void ConfigureSqliteLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

std::unique_ptr<Db> Db::Open(const std::string& target, const std::string& pg_schema,
                             std::string& error) {
  error.clear();
  if (target.empty()) {
    error = "未指定数据库";
    return nullptr;
  }
  try {
    if (LooksLikePostgres(target)) {
      if (!pg_schema.empty() && !IsPlainIdentifier(pg_schema)) {
        error = "数据库模式名不正确：" + pg_schema;
        return nullptr;
      }
      const std::string connection = PostgresTarget(target, error);
      if (connection.empty()) return nullptr;
      std::unique_ptr<Db> db(new Db(Backend::kPostgres,
                                    std::make_unique<soci::session>(soci::postgresql, connection)));
      db->pg_schema_ = pg_schema;
      db->PrepareSession();
      return db;
    }
    ConfigureSqliteLibrary();
    // Quoted, so that a path with blanks stays one value.
    std::unique_ptr<Db> db(new Db(
        Backend::kSqlite, std::make_unique<soci::session>(soci::sqlite3, "db=\"" + target + "\"")));
    db->memory_ = target == ":memory:";
    db->PrepareSession();
    return db;
  } catch (const std::exception& e) {
    error = std::string("无法打开数据库：") + e.what();
    return nullptr;
  }
}

void Db::UseWriteAheadLog() {
  if (backend_ != Backend::kSqlite || memory_) return;
  std::string mode;
  *session_ << "PRAGMA journal_mode = WAL", soci::into(mode);
  // In WAL mode NORMAL writes every commit to the log before COMMIT returns, so a committed
  // booking survives the process being killed; only a power cut or an operating-system crash
  // may take back the last commits, and the file stays consistent either way. FULL adds a sync
  // of the log per commit, which guards only against a power cut and was the import's whole
  // cost. A file in the rollback journal keeps FULL, where NORMAL could corrupt it on a power
  // cut.
  if (mode == "wal") *session_ << "PRAGMA synchronous = NORMAL";
}

void Db::PrepareSession() {
  if (backend_ == Backend::kSqlite) {
    // The audit triggers read the call's user, method and time through it, so it must be
    // usable inside triggers (not direct-only); it only reads this connection's values.
    namespace sq = sqlite_api;
    sq::sqlite3* conn = static_cast<soci::sqlite3_session_backend*>(session_->get_backend())->conn_;
    if (sq::sqlite3_create_function_v2(conn, "kx_setting", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                       sqlite_settings_.get(), &SqliteSetting, nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
      throw soci::soci_error(std::string("kx_setting: ") + sq::sqlite3_errmsg(conn));
    }
    *session_ << "PRAGMA foreign_keys = ON";
    *session_ << "PRAGMA busy_timeout = 10000";
    // A file already in WAL mode (see UseWriteAheadLog) syncs less: NORMAL.
    if (!memory_) {
      std::string mode;
      *session_ << "PRAGMA journal_mode", soci::into(mode);
      if (mode == "wal") *session_ << "PRAGMA synchronous = NORMAL";
    }
    // The lists read whole tables: 32 MiB of page cache (SQLite's default is 2 MiB) and reads
    // through a memory map of up to 256 MiB instead of copying each page from the kernel;
    // sorts stay in memory.
    *session_ << "PRAGMA cache_size = -32768";
    *session_ << "PRAGMA mmap_size = 268435456";
    *session_ << "PRAGMA temp_store = MEMORY";
    return;
  }
  *session_ << "SET client_encoding TO 'UTF8'";
  *session_ << "SET DateStyle TO ISO, YMD";
  *session_ << "SET client_min_messages TO WARNING";
  std::string isolation;
  *session_ << "SHOW default_transaction_isolation", soci::into(isolation);
  pg_read_committed_ = isolation == "read committed";
  if (!pg_schema_.empty()) {
    // Identifiers cannot be bound; Open checked that the name is a plain identifier.
    *session_ << ("CREATE SCHEMA IF NOT EXISTS " + pg_schema_);
    *session_ << ("SET search_path TO " + pg_schema_);
  }
}

bool Db::EnsureConnected() {
  // SOCI's own check sends the server an empty command, a round trip on every call; libpq's
  // status turns bad by itself once a statement met a dropped connection.
  if (backend_ != Backend::kPostgres) return false;
  pg_conn* conn = Connection();
  if (conn && PQstatus(conn) == CONNECTION_OK && !broken_) return false;
  in_transaction_ = in_block_ = reading_ = begin_waiting_ = pg_locks_.open = false;
  ahead_.clear();
  // The statements were prepared on the lost connection.
  ClearPostgresStatements(false);
  // Stays set until the new connection is ready, so a failed attempt is made again next time.
  broken_ = true;
  try {
    session_->reconnect();
    PrepareSession();
  } catch (const std::exception& e) {
    throw DbConnectionLost(e.what());
  }
  broken_ = false;
  return true;
}

long long Db::Run(const std::string& sql, const SqlParams& params,
                  const std::vector<ColumnKind>& kinds, std::size_t batch,
                  const std::function<void(const DbRow&)>* row) {
  RefuseChangeWhileReading(sql);
  if (backend_ == Backend::kPostgres) return RunPostgres(sql, params, kinds, row);
  Statement& s = KeptStatement(sql, params, kinds, batch);
  s.Bind(params);
  // Busy while it runs, so that a statement run from inside its own rows gets another copy;
  // dropped when it fails, so that nothing half-stepped is run again.
  struct Running {
    Statement& s;
    StatementCache& cache;
    bool done = false;
    ~Running() {
      s.busy = false;
      cache.Ended();
      if (!done) cache.Drop(s);
    }
  } running{s, *statements_};
  s.busy = true;
  statements_->Started();
  const long long changed = s.Fetch(row);
  running.done = true;
  return changed;
}

Db::Statement& Db::KeptStatement(const std::string& sql, const SqlParams& params,
                                 const std::vector<ColumnKind>& kinds, std::size_t batch) {
  if (Statement* kept = statements_->Find(sql, params, kinds, batch)) return *kept;
  // Freed between transactions only (and when one begins, see Begin).
  if (statements_->DueForClearing() && !in_transaction_) statements_->Clear();
  return statements_->Keep(sql, Statement::Prepare(*session_, sql, params, kinds, batch));
}

long long Db::Exec(const std::string& sql, const SqlParams& params) {
  return Run(sql, params, {}, kOneRow, nullptr);
}

void Db::ForEach(const std::string& sql, const SqlParams& params,
                 const std::vector<ColumnKind>& kinds,
                 const std::function<void(const DbRow&)>& row) {
  if (kinds.empty()) throw DbError("query without result columns");
  Run(sql, params, kinds, kListBatch, &row);
}

std::vector<DbRow> Db::Query(const std::string& sql, const SqlParams& params,
                             const std::vector<ColumnKind>& kinds) {
  if (kinds.empty()) throw DbError("query without result columns");
  std::vector<DbRow> rows;
  const std::function<void(const DbRow&)> keep = [&](const DbRow& r) { rows.push_back(r); };
  Run(sql, params, kinds, kFewRows, &keep);
  return rows;
}

std::optional<long long> Db::QueryInt(const std::string& sql, const SqlParams& params) {
  std::optional<long long> out;
  bool first = true;
  const std::function<void(const DbRow&)> take = [&](const DbRow& r) {
    if (first && !r.IsNull(0)) out = r.Int(0);
    first = false;
  };
  Run(sql, params, {ColumnKind::kInt}, kOneRow, &take);
  return out;
}

std::optional<std::string> Db::QueryText(const std::string& sql, const SqlParams& params) {
  std::optional<std::string> out;
  bool first = true;
  const std::function<void(const DbRow&)> take = [&](const DbRow& r) {
    if (first && !r.IsNull(0)) out = r.Text(0);
    first = false;
  };
  Run(sql, params, {ColumnKind::kText}, kOneRow, &take);
  return out;
}

void Db::RefuseChangeWhileReading(const std::string& sql) const {
  if (reading_ && !detail::IsQuery(sql)) {
    throw DbError("a reading transaction may only read: " + sql);
  }
}

void Db::CountAhead(const std::string& sql, const SqlParams& params, bool& counted) {
  QueryAhead(sql, params, {ColumnKind::kInt}, [&counted](const std::vector<DbRow>& rows) {
    counted = !rows.empty() && rows[0].Int(0) > 0;
  });
}

void Db::ExecAhead(const std::string& sql, const SqlParams& params) {
  if (backend_ == Backend::kSqlite) {
    Exec(sql, params);
    return;
  }
  RefuseChangeWhileReading(sql);
  // A change sent after the locks must not find them taken before it was asked for.
  if (!detail::IsQuery(sql)) CloseTransactionLocks();
  ahead_.push_back(Bind(sql, params));
}

void Db::QueryAhead(const std::string& sql, const SqlParams& params,
                    const std::vector<ColumnKind>& kinds,
                    std::function<void(const std::vector<DbRow>&)> rows) {
  if (kinds.empty()) throw DbError("query without result columns");
  if (backend_ == Backend::kSqlite) {
    rows(Query(sql, params, kinds));
    return;
  }
  RefuseChangeWhileReading(sql);
  PgSend send = Bind(sql, params);
  send.kinds = kinds;
  send.rows = std::move(rows);
  ahead_.push_back(std::move(send));
}

void Db::Control(const char* sql) {
  if (backend_ == Backend::kSqlite) {
    namespace sq = sqlite_api;
    sq::sqlite3* conn = static_cast<soci::sqlite3_session_backend*>(session_->get_backend())->conn_;
    void*& kept = sqlite_control_[sql];
    if (!kept) {
      sq::sqlite3_stmt* prepared = nullptr;
      if (sq::sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) !=
          SQLITE_OK) {
        sq::sqlite3_finalize(prepared);
        throw soci::soci_error(std::string(sql) + ": " + sq::sqlite3_errmsg(conn));
      }
      kept = prepared;
    }
    auto* st = static_cast<sq::sqlite3_stmt*>(kept);
    const int rc = sq::sqlite3_step(st);
    const std::string failure = rc == SQLITE_DONE ? "" : sq::sqlite3_errmsg(conn);
    sq::sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw soci::soci_error(std::string(sql) + ": " + failure);
    return;
  }
  PgSend send;
  send.sql = sql;
  RoundTrip(&send);
}

void Db::Flush() {
  if (!ahead_.empty()) RoundTrip(nullptr);
}

void Db::Begin(bool write, bool whole_schema) {
  if (in_transaction_) throw DbError("nested transaction");
  // Under READ COMMITTED every PostgreSQL statement takes a snapshot of its own, so a block
  // around reads makes them no more consistent and costs two round trips: reads run on their
  // own. SQLite keeps one snapshot from a reading transaction's first read to its end.
  const bool block = write || backend_ == Backend::kSqlite || !pg_read_committed_;
  if (backend_ == Backend::kSqlite) {
    // Between transactions is the one time the server's calls leave to free kept statements.
    if (statements_->DueForClearing()) statements_->Clear();
    Control(dialect_->Begin(write));
  } else {
    StartOverIfFull();
    PgSend begin;
    begin.sql = dialect_->Begin(write);
    if (block) ahead_.push_back(std::move(begin));
    begin_waiting_ = block;
    // The write lock (see Dialect::WriteLocks): a write confined to one contract takes it shared
    // and that contract's row besides, so it excludes only whole-schema writers and writers of
    // the same contract. Reads stay parallel; the lock ends with the transaction. It goes with
    // the call's first statement, and the name locks and settings asked for before that go in
    // its statement (CloseTransactionLocks); a failure to take a lock fails that statement, and
    // the transaction then rolls back.
    if (write) {
      pg_locks_.open = true;
      pg_locks_.at = ahead_.size();
      pg_locks_.whole_schema = whole_schema;
      pg_locks_.names.clear();
      pg_locks_.settings.clear();
      ahead_.emplace_back();
    }
  }
  in_transaction_ = true;
  in_block_ = block;
  reading_ = !write;
  sqlite_settings_->clear();
}

void Db::SetTransactionSettings(const std::vector<std::pair<std::string, std::string>>& settings) {
  if (!in_transaction_) throw DbError("transaction settings need a transaction");
  if (backend_ == Backend::kSqlite) {
    for (const auto& [name, value] : settings) (*sqlite_settings_)[name] = value;
    return;
  }
  if (pg_locks_.open) {
    pg_locks_.settings.insert(pg_locks_.settings.end(), settings.begin(), settings.end());
    return;
  }
  std::string sql = "SELECT ";
  SqlParams params;
  for (const auto& [name, value] : settings) {
    sql += params.empty() ? "set_config(?, ?, true)" : ", set_config(?, ?, true)";
    params.emplace_back(name);
    params.emplace_back(value);
  }
  if (!params.empty()) ExecAhead(sql, params);
}

bool Db::LockContract(long long l_bh) {
  return QueryInt(dialect_->LockContract(), {l_bh}).has_value();
}

bool Db::LockReservation(long long l_bh) {
  return QueryInt(dialect_->LockReservation(), {l_bh}).has_value();
}

void Db::LockNameAhead(const std::string& name, bool exclusive) {
  if (backend_ == Backend::kPostgres && pg_locks_.open) {
    pg_locks_.names.emplace_back(name, exclusive);
    return;
  }
  if (const char* sql = dialect_->LockName(exclusive)) ExecAhead(sql, {name});
}

void Db::Commit() {
  reading_ = false;
  if (in_block_) {
    Control("COMMIT");
  } else {
    Flush();
  }
  in_transaction_ = in_block_ = false;
  sqlite_settings_->clear();
}

void Db::Rollback() noexcept {
  if (!in_transaction_) return;
  // Nothing reached the server when BEGIN itself still waits.
  const bool block = in_block_ && !begin_waiting_;
  ahead_.clear();
  begin_waiting_ = pg_locks_.open = false;
  in_transaction_ = in_block_ = reading_ = false;
  sqlite_settings_->clear();
  if (!block) return;
  try {
    Control("ROLLBACK");
  } catch (...) {
    // The connection is gone or the transaction already ended; nothing left to undo.
  }
}

}  // namespace kx::server
