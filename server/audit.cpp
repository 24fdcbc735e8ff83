#include "server/audit.h"

#include <chrono>
#include <ctime>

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

std::vector<std::string> SqliteTriggers(const AuditedTable& table) {
  const std::string name = table.name;
  const std::string insert =
      "INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after) VALUES ('" + name +
      "', ";
  return {
      "CREATE TRIGGER " + name + "_audit_insert AFTER INSERT ON " + name + " BEGIN " + insert +
          SqliteKey(table, "NEW") + ", 'INSERT', NULL, " + SqliteRowJson(table, "NEW") + "); END",
      "CREATE TRIGGER " + name + "_audit_update AFTER UPDATE ON " + name + " BEGIN " + insert +
          SqliteKey(table, "NEW") + ", 'UPDATE', " + SqliteRowJson(table, "OLD") + ", " +
          SqliteRowJson(table, "NEW") + "); END",
      "CREATE TRIGGER " + name + "_audit_delete AFTER DELETE ON " + name + " BEGIN " + insert +
          SqliteKey(table, "OLD") + ", 'DELETE', " + SqliteRowJson(table, "OLD") + ", NULL); END",
  };
}

// One function for every table; the key columns come as the trigger's arguments. It names each
// row as it writes it, from the call's transaction settings (NameChangesToCome); a row written
// without them is left for NameAuditedChanges. (Naming rows afterwards rewrote each of them and
// left a dead entry per row in the index of unnamed rows until the next vacuum.) It writes the
// audit_log of the schema it was made in, whatever schemas the changing session searches. The
// body holds no '?', which the statement layer would take for a parameter.
const char* kPostgresAuditFunction = R"(CREATE OR REPLACE FUNCTION kx_audit() RETURNS trigger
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
  INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after, vc_user, vc_method, d_time)
  VALUES (TG_TABLE_NAME, k, TG_OP,
          CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE CAST(to_jsonb(OLD) AS text) END,
          CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE CAST(to_jsonb(NEW) AS text) END,
          CASE WHEN m IS NULL THEN NULL ELSE current_setting('kx.user', true) END, m,
          CASE WHEN m IS NULL THEN NULL
               ELSE to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') END);
  RETURN NULL;
END
$$)";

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
  if (backend == Backend::kPostgres) out.push_back(kPostgresAuditFunction);
  for (const AuditedTable& table : AuditedTables()) {
    if (backend == Backend::kPostgres) {
      out.push_back(PostgresTrigger(table));
    } else {
      for (std::string& trigger : SqliteTriggers(table)) out.push_back(std::move(trigger));
    }
  }
  return out;
}

std::vector<std::string> AuditNamingSchema(Backend backend) {
  if (backend != Backend::kPostgres) return {};
  return {kPostgresAuditFunction};
}

void NameChangesToCome(Db& db, const std::string& user, const std::string& method) {
  if (db.backend() != Backend::kPostgres) return;
  // Settings of the transaction: they end with it, whatever becomes of the call.
  db.ExecAhead("SELECT set_config('kx.user', ?, true), set_config('kx.method', ?, true)",
               {user, method});
}

void NameAuditedChanges(Db& db, const std::string& user, const std::string& method) {
  // Goes to the database with the commit that follows.
  db.ExecAhead(
      "UPDATE audit_log SET vc_user = ?, vc_method = ?, d_time = ? WHERE vc_method IS NULL",
      {user, method, UtcNow()});
}

std::vector<AuditEntry> RecordHistory(Db& db, const std::string& table, const std::string& key) {
  std::vector<AuditEntry> out;
  db.ForEach(
      "SELECT d_time, vc_user, vc_method, vc_op, vc_before, vc_after FROM audit_log "
      "WHERE vc_table = ? AND vc_key = ? AND vc_method IS NOT NULL ORDER BY l_id",
      {table, key}, std::vector<ColumnKind>(6, ColumnKind::kText), [&](const DbRow& row) {
        out.push_back(
            {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5)});
      });
  return out;
}

}  // namespace kx::server
