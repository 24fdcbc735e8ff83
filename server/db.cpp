#include "server/db.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>

namespace kx::server {

namespace {

constexpr std::size_t kFetchBatch = 512;

bool LooksLikePostgres(const std::string& target) {
  if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) return true;
  // libpq's key=value form always names at least one of these.
  for (const char* key : {"dbname=", "host=", "hostaddr=", "service=", "user="}) {
    if (target.find(key) != std::string::npos) return true;
  }
  return false;
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') return false;
  }
  return !std::isdigit(static_cast<unsigned char>(name[0]));
}

// Turns '?' placeholders into SOCI's positional ":pN" names, leaving quoted text alone.
std::string NumberPlaceholders(const std::string& sql) {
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
      out += ":p" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Holds the bound values at stable addresses for the life of a statement.
struct Bindings {
  std::vector<long long> ints;
  std::vector<std::string> texts;
  std::vector<soci::indicator> indicators;

  void BindAll(soci::statement& st, const SqlParams& params) {
    ints.reserve(params.size());
    texts.reserve(params.size());
    indicators.reserve(params.size());
    for (const SqlValue& value : params) {
      if (value.IsInt()) {
        ints.push_back(value.Int());
        indicators.push_back(soci::i_ok);
        st.exchange(soci::use(ints.back(), indicators.back()));
      } else if (value.IsText()) {
        texts.push_back(value.Text());
        indicators.push_back(soci::i_ok);
        st.exchange(soci::use(texts.back(), indicators.back()));
      } else {
        texts.emplace_back();
        indicators.push_back(soci::i_null);
        st.exchange(soci::use(texts.back(), indicators.back()));
      }
    }
  }
};

}  // namespace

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
    : backend_(backend), session_(std::move(session)) {}

Db::~Db() = default;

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
      std::unique_ptr<Db> db(new Db(Backend::kPostgres,
                                    std::make_unique<soci::session>(soci::postgresql, target)));
      db->pg_schema_ = pg_schema;
      db->PrepareSession();
      return db;
    }
    // Quoted, so that a path with blanks stays one value.
    std::unique_ptr<Db> db(new Db(
        Backend::kSqlite, std::make_unique<soci::session>(soci::sqlite3, "db=\"" + target + "\"")));
    db->PrepareSession();
    db->memory_ = target == ":memory:";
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
}

void Db::PrepareSession() {
  if (backend_ == Backend::kSqlite) {
    *session_ << "PRAGMA foreign_keys = ON";
    *session_ << "PRAGMA busy_timeout = 10000";
    return;
  }
  *session_ << "SET client_encoding TO 'UTF8'";
  *session_ << "SET DateStyle TO ISO, YMD";
  *session_ << "SET client_min_messages TO WARNING";
  if (!pg_schema_.empty()) {
    // Identifiers cannot be bound; Open checked that the name is a plain identifier.
    *session_ << ("CREATE SCHEMA IF NOT EXISTS " + pg_schema_);
    *session_ << ("SET search_path TO " + pg_schema_);
  }
}

void Db::EnsureConnected() {
  if (session_->is_connected()) return;
  in_transaction_ = false;
  session_->reconnect();
  PrepareSession();
}

long long Db::Exec(const std::string& sql, const SqlParams& params) {
  Bindings bindings;
  soci::statement st(*session_);
  bindings.BindAll(st, params);
  st.alloc();
  st.prepare(NumberPlaceholders(sql));
  st.define_and_bind();
  st.execute(true);
  return st.get_affected_rows();
}

void Db::ForEach(const std::string& sql, const SqlParams& params,
                 const std::vector<ColumnKind>& kinds,
                 const std::function<void(const DbRow&)>& row) {
  if (kinds.empty()) throw DbError("query without result columns");
  Bindings bindings;
  soci::statement st(*session_);
  bindings.BindAll(st, params);

  // One vector per column; SOCI fills them a batch at a time.
  std::vector<std::vector<long long>> ints(kinds.size());
  std::vector<std::vector<std::string>> texts(kinds.size());
  std::vector<std::vector<soci::indicator>> nulls(kinds.size());
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    nulls[c].resize(kFetchBatch);
    if (kinds[c] == ColumnKind::kInt) {
      ints[c].resize(kFetchBatch);
      st.exchange(soci::into(ints[c], nulls[c]));
    } else {
      texts[c].resize(kFetchBatch);
      st.exchange(soci::into(texts[c], nulls[c]));
    }
  }
  st.alloc();
  st.prepare(NumberPlaceholders(sql));
  st.define_and_bind();

  DbRow current;
  current.values().resize(kinds.size());
  bool got = st.execute(true);
  while (got) {
    const std::size_t count = nulls[0].size();
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < kinds.size(); ++c) {
        auto& slot = current.values()[c];
        if (nulls[c][r] == soci::i_null) {
          slot = SqlValue();
        } else if (kinds[c] == ColumnKind::kInt) {
          slot = SqlValue(ints[c][r]);
        } else {
          slot = SqlValue(texts[c][r]);
        }
      }
      row(current);
    }
    got = st.fetch();
  }
}

std::vector<DbRow> Db::Query(const std::string& sql, const SqlParams& params,
                             const std::vector<ColumnKind>& kinds) {
  std::vector<DbRow> rows;
  ForEach(sql, params, kinds, [&](const DbRow& r) { rows.push_back(r); });
  return rows;
}

std::optional<long long> Db::QueryInt(const std::string& sql, const SqlParams& params) {
  std::optional<long long> out;
  bool first = true;
  ForEach(sql, params, {ColumnKind::kInt}, [&](const DbRow& r) {
    if (first && !r.IsNull(0)) out = r.Int(0);
    first = false;
  });
  return out;
}

std::optional<std::string> Db::QueryText(const std::string& sql, const SqlParams& params) {
  std::optional<std::string> out;
  bool first = true;
  ForEach(sql, params, {ColumnKind::kText}, [&](const DbRow& r) {
    if (first && !r.IsNull(0)) out = r.Text(0);
    first = false;
  });
  return out;
}

void Db::Begin(bool write) {
  if (in_transaction_) throw DbError("nested transaction");
  if (backend_ == Backend::kSqlite && write) {
    *session_ << "BEGIN IMMEDIATE";
  } else {
    *session_ << "BEGIN";
    // PostgreSQL's write lock: the handlers check and then write (a buy-back against the
    // balance, a free interest day, the next contract number), which is only sound while no
    // other session writes in between. Reads stay parallel; the lock ends with the transaction.
    if (write) *session_ << "SELECT pg_advisory_xact_lock(hashtext(current_schema()))";
  }
  in_transaction_ = true;
}

void Db::Commit() {
  *session_ << "COMMIT";
  in_transaction_ = false;
}

void Db::Rollback() noexcept {
  if (!in_transaction_) return;
  in_transaction_ = false;
  try {
    *session_ << "ROLLBACK";
  } catch (...) {
    // The connection is gone or the transaction already ended; nothing left to undo.
  }
}

std::string Db::Ddl(const std::string& text) const {
  const bool pg = backend_ == Backend::kPostgres;
  const std::pair<const char*, const char*> words[] = {
      {"{SERIAL}", pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                      : "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"{DATE}", pg ? "DATE" : "TEXT"},
      {"{TIMESTAMP}", pg ? "TIMESTAMP" : "TEXT"},
  };
  std::string out = text;
  for (const auto& [from, to] : words) {
    const std::string f = from;
    for (std::size_t at = out.find(f); at != std::string::npos; at = out.find(f, at)) {
      out.replace(at, f.size(), to);
      at += std::string(to).size();
    }
  }
  return out;
}

}  // namespace kx::server
