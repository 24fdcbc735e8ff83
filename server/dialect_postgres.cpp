// PostgreSQL's dialect: DATE columns, to_char for texts of dates and times, writes that take
// a transaction advisory lock per schema (shared by writes of single contracts, which lock
// their contract's row besides), and triggers that run PL/pgSQL functions reading the
// transaction's settings with current_setting. Each function writes the tables of the schema
// of the table that changed, whatever schemas the changing session searches, and its body
// holds no '?' or ':' so that the statement layer leaves it as written.
#include "server/audit.h"
#include "server/db.h"
#include "server/dialect.h"

namespace kx::server {
namespace {

constexpr const char* kMarkTable = "kxrepo_schema";

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// One function for every audited table; the key columns come as the trigger's arguments. It
// names each row as it writes it, from the call's transaction settings (NameChangesToCome).
// The first form (`sealed` false) left the time of a row written without them empty, for the
// servers of that schema version to name before commit; the sealed one takes the call's time,
// or the transaction's for a change made outside the server's calls, and keeps the contract
// and account set beside the row.
std::string AuditFunction(bool sealed) {
  const std::string columns =
      sealed ? "vc_user, vc_method, d_time,\n                         l_bh, l_ztbh"
             : "vc_user, vc_method, d_time";
  const std::string time =
      sealed ? "COALESCE(NULLIF(current_setting('kx.time', true), ''),\n"
               "                   to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')),\n"
               "          CAST(r ->> 'l_bh' AS bigint), CAST(r ->> 'l_ztbh' AS bigint)"
             : "CASE WHEN m IS NULL THEN NULL\n"
               "               ELSE to_char(clock_timestamp() AT TIME ZONE 'UTC', "
               "'YYYY-MM-DD HH24:MI:SS') END";
  return R"(CREATE OR REPLACE FUNCTION kx_audit() RETURNS trigger
LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
  r jsonb;
  k text := '';
  i integer;
  m text := NULLIF(current_setting('kx.method', true), '');
BEGIN
  IF TG_OP = 'DELETE' THEN r := to_jsonb(OLD); ELSE r := to_jsonb(NEW); END IF;
  FOR i IN 0 .. TG_NARGS - 1 LOOP
    IF i > 0 THEN k := k || '|'; END IF;
    k := k || (r ->> TG_ARGV[i]);
  END LOOP;
  INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after, )" +
         columns + R"()
  VALUES (TG_TABLE_NAME, k, TG_OP,
          CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE CAST(to_jsonb(OLD) AS text) END,
          CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE CAST(to_jsonb(NEW) AS text) END,
          CASE WHEN m IS NULL THEN NULL ELSE current_setting('kx.user', true) END, m,
          )" +
         time + R"();
  RETURN NULL;
END
$$)";
}

std::string AuditTrigger(const AuditedTable& table) {
  std::vector<std::string> args;
  for (const char* column : table.key) args.push_back(std::string("'") + column + "'");
  return std::string("CREATE TRIGGER ") + table.name +
         "_audit AFTER INSERT OR UPDATE OR DELETE ON " + table.name +
         " FOR EACH ROW EXECUTE FUNCTION kx_audit(" + Join(args, ", ") + ")";
}

// One statement-level trigger per table and event, with the changed rows as a transition
// table `kx_changed` (on update `kx_old` and `kx_new`): only the contracts touched are
// rewritten, each from the earliest day the statement changed on, and a statement that changed
// only interest settlements rewrites nothing. A new contract's rates may lie on any day, so its
// rows are made whole.
std::string PositionsFunction(const Dialect::PositionsRewrite& rewrite) {
  std::string statements;
  for (std::string statement : rewrite("$1", "$2", "%1$I.")) {
    for (std::size_t at = statement.find('\''); at != std::string::npos;
         at = statement.find('\'', at + 2)) {
      statement.insert(at, 1, '\'');  // quoted again inside format's text
    }
    statements += "      EXECUTE format('" + statement +
                  "', TG_TABLE_SCHEMA)\n        USING keys[i], days[i];\n";
  }
  return R"(CREATE OR REPLACE FUNCTION kx_positions_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  keys BIGINT[];
  days DATE[];
  i integer;
BEGIN
  IF TG_TABLE_NAME = 'repo_flows' AND TG_OP = 'UPDATE' THEN
    SELECT array_agg(u.l_bh), array_agg(u.d_from) INTO keys, days FROM (
      SELECT c.l_bh, MIN(c.d_date) AS d_from FROM (
        SELECT l_bh, d_date FROM kx_old WHERE vc_type <> 'JX'
        UNION ALL SELECT l_bh, d_date FROM kx_new WHERE vc_type <> 'JX') c GROUP BY c.l_bh) u;
  ELSIF TG_TABLE_NAME = 'repo_flows' THEN
    SELECT array_agg(u.l_bh), array_agg(u.d_from) INTO keys, days FROM (
      SELECT l_bh, MIN(d_date) AS d_from FROM kx_changed WHERE vc_type <> 'JX'
      GROUP BY l_bh) u;
  ELSIF TG_TABLE_NAME = 'repo_contracts' THEN
    SELECT array_agg(l_bh), array_agg(DATE '0001-01-01') INTO keys, days FROM kx_changed;
  ELSIF TG_OP = 'UPDATE' THEN
    SELECT array_agg(u.l_bh), array_agg(u.d_from) INTO keys, days FROM (
      SELECT c.l_bh, MIN(c.d_date) AS d_from FROM (
        SELECT l_bh, d_date FROM kx_old UNION ALL SELECT l_bh, d_date FROM kx_new) c
      GROUP BY c.l_bh) u;
  ELSE
    SELECT array_agg(u.l_bh), array_agg(u.d_from) INTO keys, days FROM (
      SELECT l_bh, MIN(d_date) AS d_from FROM kx_changed GROUP BY l_bh) u;
  END IF;
  IF keys IS NOT NULL THEN
    FOR i IN 1 .. array_length(keys, 1) LOOP
)" + statements +
         R"(    END LOOP;
  END IF;
  RETURN NULL;
END
$$)";
}

class Postgres final : public Dialect {
 public:
  const char* TodayQuery() const override { return "SELECT to_char(CURRENT_DATE, 'YYYY-MM-DD')"; }
  const char* NowQuery() const override {
    return "SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD\"T\"HH24:MI:SS')";
  }
  const char* DayAgo() const override { return "LOCALTIMESTAMP - INTERVAL '1 day'"; }
  std::string CompactDate(const std::string& column) const override {
    return "to_char(" + column + ", 'YYYYMMDD')";
  }
  std::string JsonInteger(const std::string& json, const char* field) const override {
    return "CAST(CAST(" + json + " AS jsonb) ->> '" + field + "' AS bigint)";
  }

  const char* Begin(bool) const override { return "BEGIN"; }
  // The handlers check and then write (a buy-back against the balance, a free interest day,
  // the next contract number), which is only sound while no other session writes in between.
  // One statement for all: each name's lock gets the lock before it as an argument (as text,
  // which is empty and leaves the name's hash as LockName's), so the server cannot take them
  // in another order than the one given.
  std::string WriteLocks(bool whole_schema, const std::vector<bool>& exclusive,
                         std::size_t settings) const override {
    std::string locks = whole_schema ? "pg_advisory_xact_lock(hashtext(current_schema()))"
                                     : "pg_advisory_xact_lock_shared(hashtext(current_schema()))";
    for (bool e : exclusive) {
      locks = std::string(e ? "pg_advisory_xact_lock" : "pg_advisory_xact_lock_shared") +
              "(hashtext(current_schema()), hashtext(" + locks + "::text || ?))";
    }
    std::string sql = "SELECT " + locks;
    for (std::size_t i = 0; i < settings; ++i) sql += ", set_config(?, ?, true)";
    return sql;
  }
  const char* LockContract() const override {
    return "SELECT 1 FROM repo_contracts WHERE l_bh = ? FOR UPDATE";
  }
  const char* LockReservation() const override {
    return "SELECT 1 FROM contract_reservations WHERE l_bh = ? FOR UPDATE";
  }
  // Two keys, so these never meet the schema's one-key lock.
  const char* LockName(bool exclusive) const override {
    return exclusive ? "SELECT pg_advisory_xact_lock(hashtext(current_schema()), hashtext(?))"
                     : "SELECT pg_advisory_xact_lock_shared(hashtext(current_schema()), "
                       "hashtext(?))";
  }
  bool WritesSideBySide() const override { return true; }

  bool HasTable(Db& db, const char* name) const override {
    // to_regclass follows the session's search_path, so a per-test schema is honoured.
    return db.QueryInt("SELECT CASE WHEN to_regclass(?) IS NULL THEN 0 ELSE 1 END", {name})
               .value_or(0) > 0;
  }
  long long TableCount(Db& db) const override {
    return db
        .QueryInt(
            "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
            "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN "
            "('r', 'v', 'm', 'S', 'f', 'p')")
        .value_or(0);
  }
  bool IsEmpty(Db& db) const override { return TableCount(db) == 0; }
  const char* ColumnNamesQuery() const override {
    return "SELECT column_name FROM information_schema.columns WHERE table_schema "
           "= current_schema() AND table_name = ? ORDER BY ordinal_position";
  }
  bool IsMarked(Db& db) const override { return HasTable(db, kMarkTable); }
  bool IsMarkedByAnother(Db&) const override { return false; }
  long long StoredVersion(Db& db) const override {
    if (!HasTable(db, kMarkTable)) {
      return db.QueryInt("SELECT MAX(version) FROM schema_migrations").value_or(0);
    }
    return db.QueryInt(std::string("SELECT MAX(l_version) FROM ") + kMarkTable).value_or(0);
  }
  void Mark(Db& db, long long version) const override {
    if (!HasTable(db, kMarkTable)) {
      db.Exec(std::string("CREATE TABLE ") + kMarkTable + " (l_version BIGINT NOT NULL)");
      db.Exec(std::string("INSERT INTO ") + kMarkTable + " (l_version) VALUES (?)", {version});
    } else {
      db.Exec(std::string("UPDATE ") + kMarkTable + " SET l_version = ?", {version});
    }
  }

  std::string DropTrigger(const std::string& name, const std::string& table) const override {
    return "DROP TRIGGER IF EXISTS " + name + " ON " + table;
  }
  const char* KeyOrderedTable() const override { return ""; }

  std::vector<std::string> AccessTriggers(const char* user_columns) const override {
    return {
        R"(CREATE FUNCTION kx_access_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format('UPDATE %I.access_version SET l_version = l_version + 1', TG_TABLE_SCHEMA);
  RETURN NULL;
END
$$)",
        std::string("CREATE TRIGGER users_access AFTER INSERT OR DELETE OR ") +
            "TRUNCATE OR UPDATE OF " + user_columns +
            " ON users FOR EACH STATEMENT EXECUTE FUNCTION kx_access_changed()",
        "CREATE TRIGGER user_account_rights_access AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
        "ON user_account_rights FOR EACH STATEMENT EXECUTE FUNCTION kx_access_changed()",
    };
  }

  std::vector<std::string> AuditTriggers(const std::vector<AuditedTable>& tables) const override {
    std::vector<std::string> out = {AuditFunction(false)};
    for (const AuditedTable& table : tables) out.push_back(AuditTrigger(table));
    return out;
  }
  std::vector<std::string> AuditNaming() const override { return {AuditFunction(false)}; }
  std::vector<std::string> AuditSeal(const std::vector<AuditedTable>&,
                                     const char* refusal) const override {
    return {
        AuditFunction(true),
        std::string(R"(CREATE OR REPLACE FUNCTION kx_audit_sealed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION ')") +
            refusal + R"(';
END
$$)",
        "CREATE TRIGGER audit_log_sealed BEFORE UPDATE OR DELETE ON audit_log "
        "FOR EACH ROW EXECUTE FUNCTION kx_audit_sealed()",
        "CREATE TRIGGER audit_log_sealed_truncate BEFORE TRUNCATE ON audit_log "
        "FOR EACH STATEMENT EXECUTE FUNCTION kx_audit_sealed()",
        // The role that runs the program owns the schema, so it could grant these back; the
        // trigger above refuses them even then.
        "REVOKE UPDATE, DELETE, TRUNCATE ON audit_log FROM CURRENT_USER",
    };
  }

  std::vector<std::string> PositionTriggers(const PositionsRewrite& rewrite) const override {
    std::vector<std::string> out = {PositionsFunction(rewrite)};
    for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
      const std::string name = table;
      const std::string tail = " FOR EACH STATEMENT EXECUTE FUNCTION kx_positions_changed()";
      out.push_back("CREATE TRIGGER " + name + "_positions_insert AFTER INSERT ON " + name +
                    " REFERENCING NEW TABLE AS kx_changed" + tail);
      if (name == "repo_contracts") continue;
      out.push_back("CREATE TRIGGER " + name + "_positions_update AFTER UPDATE ON " + name +
                    " REFERENCING OLD TABLE AS kx_old NEW TABLE AS kx_new" + tail);
      out.push_back("CREATE TRIGGER " + name + "_positions_delete AFTER DELETE ON " + name +
                    " REFERENCING OLD TABLE AS kx_changed" + tail);
    }
    return out;
  }

 protected:
  DdlTypes Types() const override {
    return {"BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "DATE", "TIMESTAMP"};
  }
};

}  // namespace

const Dialect& detail::PostgresDialect() {
  static const Postgres dialect;
  return dialect;
}

}  // namespace kx::server
