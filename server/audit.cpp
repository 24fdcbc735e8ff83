#include "server/audit.h"

#include <chrono>
#include <ctime>

namespace kx::server {

// Each entry gives the table, its key columns and the columns to log. The key order fixes the text
// in vc_key, such as 12|2024-03-01 for a rate, so changing it would cut a record off from its
// earlier history. The column list shapes the JSON on SQLite only; the PostgreSQL function logs
// the whole row. A column added to a table must therefore be added here too, or SQLite will not
// log it.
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

// Nothing may change or remove what the trail holds: the history shown to people and the
// restore of deleted records rely on it being complete.
const char* kAuditSealed = "审计记录不能修改或删除";

// Year first and fixed width, so that the times sort correctly as text.
std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

std::vector<std::string> AuditSchema(const Dialect& dialect) {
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
  for (std::string& trigger : dialect.AuditTriggers(AuditedTables())) {
    out.push_back(std::move(trigger));
  }
  return out;
}

std::vector<std::string> AuditNamingSchema(const Dialect& dialect) {
  return dialect.AuditNaming();
}

std::vector<std::string> AuditSealSchema(const Dialect& dialect) {
  // Every audited table belongs to a contract, and most to an account set: kept beside the
  // row, a contract's whole history and an account set's deleted records are read by index.
  const std::string row = "COALESCE(vc_after, vc_before)";
  std::vector<std::string> out = {
      "DROP INDEX IF EXISTS audit_log_unnamed",
      "ALTER TABLE audit_log ADD COLUMN l_bh BIGINT",
      "ALTER TABLE audit_log ADD COLUMN l_ztbh BIGINT",
      "UPDATE audit_log SET l_bh = " + dialect.JsonInteger(row, "l_bh") +
          ", l_ztbh = " + dialect.JsonInteger(row, "l_ztbh"),
      "CREATE INDEX audit_log_contract ON audit_log (l_bh, l_id)",
      "CREATE INDEX audit_log_deleted ON audit_log (l_ztbh, d_time) WHERE vc_op = 'DELETE'",
  };
  for (std::string& statement : dialect.AuditSeal(AuditedTables(), kAuditSealed)) {
    out.push_back(std::move(statement));
  }
  return out;
}

void NameChangesToCome(Db& db, const std::string& user, const std::string& method) {
  // Settings of the transaction: they end with it, whatever becomes of the call.
  db.SetTransactionSettings({{"kx.user", user}, {"kx.method", method}, {"kx.time", UtcNow()}});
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
