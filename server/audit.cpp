#include "server/audit.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string_view>

namespace kx::server {

const std::vector<AuditedTable>& AuditedTables() {
  static const std::vector<AuditedTable> tables = {
      {"repo_contracts",
       {"l_bh"},
       {"l_bh", "l_ztbh", "l_sclb", "l_ywlb", "vc_mxkm", "vc_cjbh", "vc_xmbh", "d_sdate", "d_edate",
        "d_tqghr", "vc_xwdm", "vc_qsbh", "vc_gddm", "l_jxff", "l_sfjrjg", "vc_hgdm", "l_clbz",
        "vc_llr", "d_modified"}},
      {"pledged_bonds", {"l_bh", "l_zqnm"}, {"l_bh", "l_zqnm", "en_sl"}},
      {"repo_rates",
       {"l_bh", "d_date"},
       {"l_bh", "d_date", "l_ztbh", "en_ll", "l_jxnts", "vc_llr", "d_modified"}},
      {"repo_segments",
       {"l_bh", "d_sdate", "d_edate"},
       {"l_bh", "d_sdate", "d_edate", "en_zlx", "vc_llr", "d_modified"}},
      {"repo_flows",
       {"l_lsbh"},
       {"l_lsbh", "l_bh", "l_ztbh", "vc_type", "d_date", "en_bjbd", "en_lxbd", "en_fy", "en_yj",
        "en_cjje", "vc_bfzh", "d_jxrq", "l_jxsfhbfy", "l_clbz", "vc_llr", "d_modified"}},
      {"repo_interest",
       {"l_bh", "d_date"},
       {"l_bh", "d_date", "l_ztbh", "en_lx", "l_clbz", "vc_llr", "d_modified"}},
  };
  return tables;
}

namespace {

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// json_object('l_bh', OLD.l_bh, ...) for SQLite's triggers.
std::string SqliteRowJson(const AuditedTable& table, const std::string& row) {
  std::vector<std::string> pairs;
  for (const char* column : table.columns) {
    pairs.push_back(std::string("'") + column + "', " + row + "." + column);
  }
  return "json_object(" + Join(pairs, ", ") + ")";
}

std::string SqliteKey(const AuditedTable& table, const std::string& row) {
  std::vector<std::string> parts;
  for (const char* column : table.key) parts.push_back(row + "." + column);
  return Join(parts, " || '|' || ");
}

// The audit triggers of one table. Named ones take the user, method and time from the
// transaction's settings (Db::SetTransactionSetting); the first ones left them for the server
// to fill in before commit.
std::vector<std::string> SqliteTriggers(const AuditedTable& table, bool named) {
  const std::string name = table.name;
  const std::string insert =
      named ? "INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after, vc_user, "
              "vc_method, d_time, l_bh, l_ztbh) VALUES ('" +
                  name + "', "
            : "INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after) VALUES ('" +
                  name + "', ";
  const bool has_set = std::find_if(table.columns.begin(), table.columns.end(), [](const char* c) {
                         return std::string_view(c) == "l_ztbh";
                       }) != table.columns.end();
  auto naming = [&](const std::string& row) {
    if (!named) return std::string();
    return ", kx_setting('kx.user'), kx_setting('kx.method'), COALESCE(kx_setting('kx.time'), "
           "strftime('%Y-%m-%d %H:%M:%S', 'now')), " +
           row + ".l_bh, " + (has_set ? row + ".l_ztbh" : std::string("NULL"));
  };
  return {
      "CREATE TRIGGER " + name + "_audit_insert AFTER INSERT ON " + name + " BEGIN " + insert +
          SqliteKey(table, "NEW") + ", 'INSERT', NULL, " + SqliteRowJson(table, "NEW") +
          naming("NEW") + "); END",
      "CREATE TRIGGER " + name + "_audit_update AFTER UPDATE ON " + name + " BEGIN " + insert +
          SqliteKey(table, "NEW") + ", 'UPDATE', " + SqliteRowJson(table, "OLD") + ", " +
          SqliteRowJson(table, "NEW") + naming("NEW") + "); END",
      "CREATE TRIGGER " + name + "_audit_delete AFTER DELETE ON " + name + " BEGIN " + insert +
          SqliteKey(table, "OLD") + ", 'DELETE', " + SqliteRowJson(table, "OLD") + ", NULL" +
          naming("OLD") + "); END",
  };
}

// One function for every table; the key columns come as the trigger's arguments. It names each
// row as it writes it, from the call's transaction settings (NameChangesToCome). It writes the
// audit_log of the schema it was made in, whatever schemas the changing session searches. The
// body holds no '?', which the statement layer would take for a parameter.
// The first form (`sealed` false) left the time of a row written without them empty, for the
// servers of that schema version to name before commit; the sealed one takes the call's time,
// or the transaction's for a change made outside the server's calls, and keeps the contract
// and account set beside the row.
std::string PostgresAuditFunction(bool sealed) {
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

// Nothing may change or remove what the trail holds: the history shown to people and the
// restore of deleted records rely on it being complete.
const char* kAuditSealed = "审计记录不能修改或删除";

std::string PostgresTrigger(const AuditedTable& table) {
  std::vector<std::string> args;
  for (const char* column : table.key) args.push_back(std::string("'") + column + "'");
  return std::string("CREATE TRIGGER ") + table.name +
         "_audit AFTER INSERT OR UPDATE OR DELETE ON " + table.name +
         " FOR EACH ROW EXECUTE FUNCTION kx_audit(" + Join(args, ", ") + ")";
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

std::vector<std::string> AuditSchema(Backend backend) {
  std::vector<std::string> out = {
      R"(CREATE TABLE audit_log (
           l_id {SERIAL},
           d_time TEXT,
           vc_user TEXT,
           vc_method TEXT,
           vc_table TEXT NOT NULL,
           vc_key TEXT NOT NULL,
           vc_op TEXT NOT NULL,
           vc_before TEXT,
           vc_after TEXT))",
      "CREATE INDEX audit_log_record ON audit_log (vc_table, vc_key)",
      // The changes of the running call, which the server names before it commits.
      "CREATE INDEX audit_log_unnamed ON audit_log (l_id) WHERE vc_method IS NULL",
  };
  if (backend == Backend::kPostgres) out.push_back(PostgresAuditFunction(false));
  for (const AuditedTable& table : AuditedTables()) {
    if (backend == Backend::kPostgres) {
      out.push_back(PostgresTrigger(table));
    } else {
      for (std::string& trigger : SqliteTriggers(table, false)) out.push_back(std::move(trigger));
    }
  }
  return out;
}

std::vector<std::string> AuditNamingSchema(Backend backend) {
  if (backend != Backend::kPostgres) return {};
  return {PostgresAuditFunction(false)};
}

std::vector<std::string> AuditSealSchema(Backend backend) {
  // Every audited table belongs to a contract, and most to an account set: kept beside the
  // row, a contract's whole history and an account set's deleted records are read by index.
  const std::string row = backend == Backend::kPostgres
                              ? "CAST(COALESCE(vc_after, vc_before) AS jsonb)"
                              : "COALESCE(vc_after, vc_before)";
  auto field = [&](const char* name) {
    return backend == Backend::kPostgres
               ? "CAST(" + row + " ->> '" + name + "' AS bigint)"
               : "CAST(json_extract(" + row + ", '$." + name + "') AS INTEGER)";
  };
  std::vector<std::string> out = {
      "DROP INDEX IF EXISTS audit_log_unnamed",
      "ALTER TABLE audit_log ADD COLUMN l_bh BIGINT",
      "ALTER TABLE audit_log ADD COLUMN l_ztbh BIGINT",
      "UPDATE audit_log SET l_bh = " + field("l_bh") + ", l_ztbh = " + field("l_ztbh"),
      "CREATE INDEX audit_log_contract ON audit_log (l_bh, l_id)",
      "CREATE INDEX audit_log_deleted ON audit_log (l_ztbh, d_time) WHERE vc_op = 'DELETE'",
  };
  if (backend == Backend::kPostgres) {
    out.push_back(PostgresAuditFunction(true));
    out.push_back(std::string(R"(CREATE OR REPLACE FUNCTION kx_audit_sealed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION ')") +
                  kAuditSealed + R"(';
END
$$)");
    out.push_back(
        "CREATE TRIGGER audit_log_sealed BEFORE UPDATE OR DELETE ON audit_log "
        "FOR EACH ROW EXECUTE FUNCTION kx_audit_sealed()");
    out.push_back(
        "CREATE TRIGGER audit_log_sealed_truncate BEFORE TRUNCATE ON audit_log "
        "FOR EACH STATEMENT EXECUTE FUNCTION kx_audit_sealed()");
    // The role that runs the program owns the schema, so it could grant these back; the
    // trigger above refuses them even then.
    out.push_back("REVOKE UPDATE, DELETE, TRUNCATE ON audit_log FROM CURRENT_USER");
    return out;
  }
  for (const AuditedTable& table : AuditedTables()) {
    for (const char* op : {"insert", "update", "delete"}) {
      out.push_back(std::string("DROP TRIGGER IF EXISTS ") + table.name + "_audit_" + op);
    }
    for (std::string& trigger : SqliteTriggers(table, true)) out.push_back(std::move(trigger));
  }
  for (const char* op : {"UPDATE", "DELETE"}) {
    out.push_back(std::string("CREATE TRIGGER audit_log_sealed_") + op + " BEFORE " + op +
                  " ON audit_log BEGIN SELECT RAISE(ABORT, '" + kAuditSealed + "'); END");
  }
  return out;
}

void NameChangesToCome(Db& db, const std::string& user, const std::string& method) {
  // Settings of the transaction: they end with it, whatever becomes of the call. On
  // PostgreSQL the three go in one statement with the call's next one.
  if (db.backend() == Backend::kPostgres) {
    db.ExecAhead(
        "SELECT set_config('kx.user', ?, true), set_config('kx.method', ?, true), "
        "set_config('kx.time', ?, true)",
        {user, method, UtcNow()});
    return;
  }
  db.SetTransactionSetting("kx.user", user);
  db.SetTransactionSetting("kx.method", method);
  db.SetTransactionSetting("kx.time", UtcNow());
}

std::vector<AuditEntry> RecordHistory(Db& db, const std::string& table, const std::string& key) {
  std::vector<AuditEntry> out;
  db.ForEach(
      "SELECT d_time, vc_user, vc_method, vc_op, vc_before, vc_after FROM audit_log "
      "WHERE vc_table = ? AND vc_key = ? ORDER BY l_id",
      {table, key}, std::vector<ColumnKind>(6, ColumnKind::kText), [&](const DbRow& row) {
        out.push_back(
            {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5)});
      });
  return out;
}

}  // namespace kx::server
