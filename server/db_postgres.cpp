// The database layer's PostgreSQL statements, run through libpq on the session's connection:
// kept as named prepared statements, values sent as text, and the statements that wait (see
// Db::ExecAhead) sent with the next one in a pipeline, so that they cost no round trip of
// their own.
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "server/db.h"
#include "server/db_sql.h"

namespace kx::server {

namespace {

std::atomic<long long> round_trips{0};

// Counted once per wait on the server, so that a pipeline of several statements is one.
void CountRoundTrip() {
  round_trips.fetch_add(1, std::memory_order_relaxed);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

[[noreturn]] void Fail(const std::string& message) {
  throw soci::soci_error(Trimmed(message));
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// What a failed result says; a statement that never ran because an earlier one in the same
// round trip failed says so.
std::string FailureOf(const PGresult* result, PGconn* conn) {
  if (!result) return PQerrorMessage(conn);
  if (PQresultStatus(result) == PGRES_PIPELINE_ABORTED) {
    return "statement not run: an earlier statement of the same round trip failed";
  }
  const char* message = PQresultErrorMessage(result);
  return message && *message ? message : PQresStatus(PQresultStatus(result));
}

// A deadlock or a serialization failure aborts the whole transaction and says nothing about
// the call itself, so the server may run the call once more (DbConflict).
[[noreturn]] void FailStatement(const PGresult* result, PGconn* conn) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (state && (std::string(state) == "40P01" || std::string(state) == "40001")) {
    throw DbConflict(Trimmed(FailureOf(result, conn)));
  }
  Fail(FailureOf(result, conn));
}

// Whether a failure leaves this session without a server that can run its calls: libpq lost
// the connection (or could not send), a connection error (class 08), the server shutting down
// or not taking sessions yet (57P01 admin shutdown, 57P02 crash shutdown, 57P03 cannot connect
// now), or a server that only reads (25006), where a session is left after a fail-over. A
// new connection finds the server that takes writes.
bool ConnectionLost(const PGresult* result, PGconn* conn) {
  if (!conn || !result || PQstatus(conn) == CONNECTION_BAD) return true;
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  if (!state) return false;
  const std::string code = state;
  return code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03" ||
         code == "25006";
}

// Settings a connection string gets when it sets none of its own: a host that does not answer
// is given up after 5 seconds (each host of a list in turn), and an open connection whose host
// went away is found dead by TCP keepalives within about 25 seconds when idle, or 30 seconds
// of unacknowledged sending, so no call waits on it for good. They apply to TCP only; a Unix
// socket knows at once.
struct ConnectionDefault {
  const char* key;
  const char* value;
};
constexpr ConnectionDefault kConnectionDefaults[] = {
    {"connect_timeout", "5"},     {"keepalives", "1"},       {"keepalives_idle", "10"},
    {"keepalives_interval", "5"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"},
};

}  // namespace

std::string PostgresTarget(const std::string& target, std::string& error) {
  error.clear();
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &message);
  if (!options) {
    // libpq quotes the part of the string it could not read, which may be the password.
    const bool secret =
        target.find("password") != std::string::npos || target.find('@') != std::string::npos;
    error = "数据库连接串格式不正确";
    if (message && !secret) error += std::string("：") + Trimmed(message);
    PQfreemem(message);
    return {};
  }
  auto value = [&](const char* key) -> std::string {
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::string(o->keyword) == key && o->val) return o->val;
    }
    return {};
  };
  const bool several_hosts = value("host").find(',') != std::string::npos ||
                             value("hostaddr").find(',') != std::string::npos;
  std::vector<std::pair<std::string, std::string>> added;
  for (const ConnectionDefault& d : kConnectionDefaults) {
    if (value(d.key).empty()) added.emplace_back(d.key, d.value);
  }
  if (several_hosts && value("target_session_attrs").empty()) {
    added.emplace_back("target_session_attrs", "read-write");
  }
  PQconninfoFree(options);

  const bool uri = target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
  std::string out = target;
  for (const auto& [key, val] : added) {
    if (uri) {
      // A fragment is not part of a libpq URI, so the query is the string's end.
      out += (out.find('?') == std::string::npos ? "?" : "&") + key + "=" + val;
    } else {
      out += " " + key + "=" + val;
    }
  }
  return out;
}

namespace {

long long IntegerOf(const char* text, int length) {
  // Booleans read as numbers, as on SQLite.
  if (length == 1 && (*text == 't' || *text == 'f')) return *text == 't' ? 1 : 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || end != text + length) {
    Fail("Cannot convert data: a value read as an integer is not one");
  }
  return value;
}

// Row `n` of a result into `out`, one value per kind.
void ReadRow(const PGresult* result, int n, const std::vector<ColumnKind>& kinds, DbRow& out) {
  out.values().resize(kinds.size());
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    const int col = static_cast<int>(c);
    SqlValue& slot = out.values()[c];
    if (PQgetisnull(result, n, col)) {
      slot.SetNull();
    } else if (kinds[c] == ColumnKind::kInt) {
      slot.SetInt(IntegerOf(PQgetvalue(result, n, col), PQgetlength(result, n, col)));
    } else {
      slot.SetText(PQgetvalue(result, n, col),
                   static_cast<std::size_t>(PQgetlength(result, n, col)));
    }
  }
}

// A query must give at least the columns that are read.
void CheckWidth(const PGresult* result, std::size_t kinds) {
  if (PQntuples(result) > 0 && PQnfields(result) < static_cast<int>(kinds)) {
    Fail("the query gives fewer columns than are read");
  }
}

}  // namespace

long long Db::PostgresRoundTrips() {
  return round_trips.load(std::memory_order_relaxed);
}

void Db::PgResultFree::operator()(pg_result* result) const {
  PQclear(result);
}

pg_conn* Db::Connection() const {
  auto* pg = static_cast<soci::postgresql_session_backend*>(session_->get_backend());
  return pg ? pg->conn_ : nullptr;
}

void Db::FailPostgres(const pg_result* result) {
  PGconn* conn = Connection();
  if (ConnectionLost(result, conn)) {
    // Whatever the server still holds of this session cannot be told apart from what comes
    // next: the next call starts on a new connection.
    broken_ = true;
    throw DbConnectionLost(Trimmed(FailureOf(result, conn)));
  }
  FailStatement(result, conn);
}

void Db::ClearPostgresStatements(bool deallocate) {
  if (deallocate && !pg_statements_.empty()) {
    CountRoundTrip();
    PgResult done(PQexec(Connection(), "DEALLOCATE ALL"));
    if (!Succeeded(done.get())) FailPostgres(done.get());
  }
  pg_statements_.clear();
}

void Db::StartOverIfFull() {
  // Inside a transaction that already failed the server would refuse DEALLOCATE, and a
  // waiting statement names a kept one.
  if (pg_statements_.size() >= detail::kKeptStatementLimit && pg_reading_ == 0 && ahead_.empty() &&
      PQtransactionStatus(Connection()) == PQTRANS_IDLE) {
    ClearPostgresStatements(true);
  }
}

const std::string& Db::PreparedName(const std::string& sql, std::size_t values) {
  if (auto it = pg_statements_.find(sql); it != pg_statements_.end()) return it->second;
  StartOverIfFull();
  std::string name = "kx" + std::to_string(++pg_named_);
  PGconn* conn = Connection();
  CountRoundTrip();
  PgResult prepared(PQprepare(conn, name.c_str(), detail::NumberPlaceholders(sql, "$").c_str(),
                              static_cast<int>(values), nullptr));
  if (!Succeeded(prepared.get())) FailPostgres(prepared.get());
  return pg_statements_.emplace(sql, std::move(name)).first->second;
}

Db::PgSend Db::Bind(const std::string& sql, const SqlParams& params) {
  PgSend send;
  send.name = PreparedName(sql, params.size());
  send.values.resize(params.size());
  send.nulls.resize(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const SqlValue& value = params[i];
    send.nulls[i] = value.IsNull();
    if (value.IsInt()) {
      send.values[i] = std::to_string(value.Int());
    } else if (value.IsText()) {
      send.values[i] = value.Text();
    }
  }
  return send;
}

void Db::CloseTransactionLocks() {
  if (!pg_locks_.open) return;
  pg_locks_.open = false;
  std::vector<bool> exclusive;
  SqlParams params;
  for (const auto& [name, e] : pg_locks_.names) {
    exclusive.push_back(e);
    params.emplace_back(name);
  }
  for (const auto& [name, value] : pg_locks_.settings) {
    params.emplace_back(name);
    params.emplace_back(value);
  }
  ahead_[pg_locks_.at] = Bind(
      dialect_->WriteLocks(pg_locks_.whole_schema, exclusive, pg_locks_.settings.size()), params);
}

Db::PgResult Db::RoundTrip(PgSend* last) {
  CloseTransactionLocks();
  PGconn* conn = Connection();
  std::vector<PgSend> sends = std::move(ahead_);
  ahead_.clear();
  if (last) sends.push_back(std::move(*last));
  if (sends.empty()) return nullptr;
  // A waiting BEGIN is out once the statements are sent; until then a rollback has nothing to
  // undo on the server.
  const bool begin_was_waiting = begin_waiting_;
  begin_waiting_ = false;
  CountRoundTrip();

  auto values_of = [](const PgSend& s) {
    std::vector<const char*> out(s.values.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = s.nulls[i] ? nullptr : s.values[i].c_str();
    }
    return out;
  };
  std::vector<PgResult> results;
  results.reserve(sends.size());
  if (sends.size() == 1) {
    const PgSend& s = sends[0];
    const std::vector<const char*> v = values_of(s);
    results.emplace_back(
        s.name.empty() ? PQexecParams(conn, s.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                       : PQexecPrepared(conn, s.name.c_str(), static_cast<int>(v.size()), v.data(),
                                        nullptr, nullptr, 0));
  } else {
    // One pipeline: every statement goes out before the first answer is read.
    if (PQenterPipelineMode(conn) != 1) {
      begin_waiting_ = begin_was_waiting;
      FailPostgres(nullptr);
    }
    bool sent = true;
    for (const PgSend& s : sends) {
      const std::vector<const char*> v = values_of(s);
      sent = sent &&
             (s.name.empty()
                  ? PQsendQueryParams(conn, s.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                  : PQsendQueryPrepared(conn, s.name.c_str(), static_cast<int>(v.size()), v.data(),
                                        nullptr, nullptr, 0)) == 1;
    }
    sent = sent && PQpipelineSync(conn) == 1;
    bool synced = false;
    if (sent) {
      for (std::size_t i = 0; i < sends.size(); ++i) {
        PGresult* r = PQgetResult(conn);
        if (!r) break;
        results.emplace_back(r);
        // Each statement's results end with a null.
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
      }
      if (results.size() == sends.size()) {
        PgResult sync(PQgetResult(conn));
        synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
      }
    }
    if (!synced || PQexitPipelineMode(conn) != 1) {
      // Whatever is left of the pipeline cannot be told apart from the next call's answers.
      broken_ = true;
      throw DbConnectionLost(
          Trimmed(std::string("the database connection failed: ") + PQerrorMessage(conn)));
    }
  }

  // In order: the rows of what went ahead, then the first failure.
  for (std::size_t i = 0; i < sends.size(); ++i) {
    PGresult* r = results[i].get();
    if (!Succeeded(r)) FailPostgres(r);
    if (!sends[i].rows) continue;
    CheckWidth(r, sends[i].kinds.size());
    std::vector<DbRow> rows(static_cast<std::size_t>(PQntuples(r)));
    for (std::size_t n = 0; n < rows.size(); ++n) {
      ReadRow(r, static_cast<int>(n), sends[i].kinds, rows[n]);
    }
    sends[i].rows(rows);
  }
  return last ? std::move(results.back()) : nullptr;
}

long long Db::RunPostgres(const std::string& sql, const SqlParams& params,
                          const std::vector<ColumnKind>& kinds,
                          const std::function<void(const DbRow&)>* row) {
  PgSend send = Bind(sql, params);
  PgResult result = RoundTrip(&send);
  if (kinds.empty()) {
    const char* changed = PQcmdTuples(result.get());
    return changed && *changed ? std::atoll(changed) : 0;
  }
  CheckWidth(result.get(), kinds.size());
  struct Reading {
    int& count;
    explicit Reading(int& c) : count(c) { ++count; }
    ~Reading() { --count; }
  } reading(pg_reading_);
  DbRow current;
  const int rows = PQntuples(result.get());
  for (int n = 0; n < rows; ++n) {
    ReadRow(result.get(), n, kinds, current);
    (*row)(current);
  }
  return 0;
}

}  // namespace kx::server
