// SQLite's dialect: dates are yyyy-mm-dd text, the clock is read through date() and
// strftime(), the file has one writer at a time, and triggers are row triggers whose bodies
// read the transaction's settings through the connection's kx_setting function (Db).
#include <algorithm>
#include <string_view>

#include "server/audit.h"
#include "server/db.h"
#include "server/dialect.h"

namespace kx::server {
namespace {

// "KXRP", the file's application id.
constexpr long long kApplicationId = 0x4B585250;

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// json_object('l_bh', OLD.l_bh, ...): triggers must list the columns.
std::string RowJson(const AuditedTable& table, const std::string& row) {
  std::vector<std::string> pairs;
  for (const char* column : table.columns) {
    pairs.push_back(std::string("'") + column + "', " + row + "." + column);
  }
  return "json_object(" + Join(pairs, ", ") + ")";
}

// An expression for the row's key as one text: for key columns l_bh and d_date, values 7 and
// 2024-01-02 are logged as 7|2024-01-02.
std::string Key(const AuditedTable& table, const std::string& row) {
  std::vector<std::string> parts;
  for (const char* column : table.key) parts.push_back(row + "." + column);
  return Join(parts, " || '|' || ");
}

// The audit triggers of one table. Named ones take the user, method and time from the
// transaction's settings (Db::SetTransactionSettings); the first ones left them for the server
// to fill in before commit.
std::vector<std::string> AuditTriggersOf(const AuditedTable& table, bool named) {
  const std::string name = table.name;
  const std::string insert =
      named ? "INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after, vc_user, "
              "vc_method, d_time, l_bh, l_ztbh) VALUES ('" +
                  name + "', "
            : "INSERT INTO audit_log (vc_table, vc_key, vc_op, vc_before, vc_after) VALUES ('" +
                  name + "', ";
  // A trigger cannot read a column its table lacks, so a table without l_ztbh logs NULL there.
  // l_bh gets no such check: with `named` true the table needs it.
  const bool has_set = std::find_if(table.columns.begin(), table.columns.end(), [](const char* c) {
                         return std::string_view(c) == "l_ztbh";
                       }) != table.columns.end();
  // Gives the values for the five columns that the named `insert` lists after vc_after, in the
  // same order; change both together. Without a kx.time setting the row takes SQLite's clock in
  // UTC.
  auto naming = [&](const std::string& row) {
    if (!named) return std::string();
    return ", kx_setting('kx.user'), kx_setting('kx.method'), COALESCE(kx_setting('kx.time'), "
           "strftime('%Y-%m-%d %H:%M:%S', 'now')), " +
           row + ".l_bh, " + (has_set ? row + ".l_ztbh" : std::string("NULL"));
  };
  // An update is keyed by its NEW row, so a changed key is logged under its new value. The ')'
  // before END closes the VALUES list that `insert` opened.
  return {
      "CREATE TRIGGER " + name + "_audit_insert AFTER INSERT ON " + name + " BEGIN " + insert +
          Key(table, "NEW") + ", 'INSERT', NULL, " + RowJson(table, "NEW") + naming("NEW") +
          "); END",
      "CREATE TRIGGER " + name + "_audit_update AFTER UPDATE ON " + name + " BEGIN " + insert +
          Key(table, "NEW") + ", 'UPDATE', " + RowJson(table, "OLD") + ", " +
          RowJson(table, "NEW") + naming("NEW") + "); END",
      "CREATE TRIGGER " + name + "_audit_delete AFTER DELETE ON " + name + " BEGIN " + insert +
          Key(table, "OLD") + ", 'DELETE', " + RowJson(table, "OLD") + ", NULL" + naming("OLD") +
          "); END",
  };
}

class Sqlite final : public Dialect {
 public:
  const char* TodayQuery() const override { return "SELECT date('now', 'localtime')"; }
  const char* NowQuery() const override {
    return "SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')";
  }
  // Stays in UTC, without 'localtime', and has CURRENT_TIMESTAMP's text form, so comparing the
  // texts compares the times.
  const char* DayAgo() const override { return "datetime('now', '-1 day')"; }
  std::string CompactDate(const std::string& column) const override {
    return "replace(" + column + ", '-', '')";
  }
  std::string JsonInteger(const std::string& json, const char* field) const override {
    return "CAST(json_extract(" + json + ", '$." + field + "') AS INTEGER)";
  }

  const char* Begin(bool write) const override { return write ? "BEGIN IMMEDIATE" : "BEGIN"; }
  // Empty because BEGIN IMMEDIATE already holds the file's only write lock. Unlike PostgreSQL's
  // query, this one does not carry the settings either.
  std::string WriteLocks(bool, const std::vector<bool>&, std::size_t) const override { return {}; }
  const char* LockContract() const override {
    return "SELECT 1 FROM repo_contracts WHERE l_bh = ?";
  }
  const char* LockReservation() const override {
    return "SELECT 1 FROM contract_reservations WHERE l_bh = ?";
  }
  // Null, not an empty text: a caller must test for it before running the query.
  const char* LockName(bool) const override { return nullptr; }
  bool WritesSideBySide() const override { return false; }

  bool HasTable(Db& db, const char* name) const override {
    return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                       {name})
               .value_or(0) > 0;
  }
  long long TableCount(Db& db) const override {
    return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").value_or(0);
  }
  // Counts every schema entry, so a file that holds only a view is not empty.
  bool IsEmpty(Db& db) const override {
    return db.QueryInt("SELECT COUNT(*) FROM sqlite_master").value_or(0) == 0;
  }
  const char* ColumnNamesQuery() const override {
    return "SELECT name FROM pragma_table_info(?) ORDER BY cid";
  }
  bool IsMarked(Db& db) const override {
    return db.QueryInt("PRAGMA application_id").value_or(0) == kApplicationId;
  }
  bool IsMarkedByAnother(Db& db) const override {
    // 0 is what a file has when no program set an id; by its mark such a file is neither ours nor
    // another's.
    const long long id = db.QueryInt("PRAGMA application_id").value_or(0);
    return id != 0 && id != kApplicationId;
  }
  // The application id carries no version, so schema_migrations is the only source and must exist
  // by now.
  long long StoredVersion(Db& db) const override {
    return db.QueryInt("SELECT MAX(version) FROM schema_migrations").value_or(0);
  }
  void Mark(Db& db, long long) const override {
    // Pragmas take no parameters; the number is the program's own. The version is the
    // migration log's.
    db.Exec("PRAGMA application_id = " + std::to_string(kApplicationId));
  }

  std::string DropTrigger(const std::string& name, const std::string&) const override {
    return "DROP TRIGGER IF EXISTS " + name;
  }
  // Keeps the rows in the primary key's own tree, so the table must declare a PRIMARY KEY.
  const char* KeyOrderedTable() const override { return " WITHOUT ROWID"; }

  // These triggers run per row: a statement that changes three rows moves l_version by 3, where
  // PostgreSQL's moves it by 1. Only the fact that it moved has a meaning.
  std::vector<std::string> AccessTriggers(const char* user_columns) const override {
    const std::string bump = " BEGIN UPDATE access_version SET l_version = l_version + 1; END";
    std::vector<std::string> out;
    for (const char* table : {"users", "user_account_rights"}) {
      const std::string name = table;
      const std::string update =
          name == "users" ? std::string("UPDATE OF ") + user_columns : "UPDATE";
      out.push_back("CREATE TRIGGER " + name + "_access_insert AFTER INSERT ON " + name + bump);
      out.push_back("CREATE TRIGGER " + name + "_access_update AFTER " + update + " ON " + name +
                    bump);
      out.push_back("CREATE TRIGGER " + name + "_access_delete AFTER DELETE ON " + name + bump);
    }
    return out;
  }

  std::vector<std::string> AuditTriggers(const std::vector<AuditedTable>& tables) const override {
    std::vector<std::string> out;
    for (const AuditedTable& table : tables) {
      for (std::string& trigger : AuditTriggersOf(table, false)) out.push_back(std::move(trigger));
    }
    return out;
  }
  std::vector<std::string> AuditNaming() const override { return {}; }
  std::vector<std::string> AuditSeal(const std::vector<AuditedTable>& tables,
                                     const char* refusal) const override {
    std::vector<std::string> out;
    for (const AuditedTable& table : tables) {
      for (const char* op : {"insert", "update", "delete"}) {
        // CREATE TRIGGER cannot replace an existing one, and the named triggers reuse the first
        // ones' names, so the drops must come first. The suffixes must match those in
        // AuditTriggersOf.
        out.push_back(std::string("DROP TRIGGER IF EXISTS ") + table.name + "_audit_" + op);
      }
      for (std::string& trigger : AuditTriggersOf(table, true)) out.push_back(std::move(trigger));
    }
    // With updates refused, a row can no longer be completed after its insert, so the triggers
    // above write it whole. `refusal` sits in a quoted literal and must hold no single quote.
    for (const char* op : {"UPDATE", "DELETE"}) {
      out.push_back(std::string("CREATE TRIGGER audit_log_sealed_") + op + " BEFORE " + op +
                    " ON audit_log BEGIN SELECT RAISE(ABORT, '" + refusal + "'); END");
    }
    return out;
  }

  std::vector<std::string> PositionTriggers(const PositionsRewrite& rewrite) const override {
    // Rewrites the rows of the contract `key` from the day `from` on (expressions such as
    // NEW.l_bh and NEW.d_date). A flow or rate moved to another day or contract rewrites from
    // its old place and from its new one.
    auto refresh = [&](const std::string& key, const std::string& from) {
      // Each statement needs its own ';' in a trigger body, and `rewrite` must give at least one,
      // as SQLite rejects an empty body. The prefix is empty because the body may not qualify the
      // tables it changes.
      std::string out;
      for (const std::string& statement : rewrite(key, from, "")) out += statement + "; ";
      return out;
    };
    // Both passes see the books after the change. A flow moved from 2024-03-10 to 2024-03-05 is
    // rewritten from the 10th, then from the 5th, which covers both; a move to another contract
    // needs one pass for each contract.
    const std::string moved = refresh("OLD.l_bh", "OLD.d_date") + refresh("NEW.l_bh", "NEW.d_date");
    // The update trigger on flows checks both types, so a change from 'JX' to another type still
    // rewrites. Being row triggers, they rewrite ten times when one statement inserts ten such
    // flows. As text, '0001-01-01' sorts before the later dates, so a new contract is rewritten
    // whole.
    return {
        "CREATE TRIGGER repo_flows_positions_insert AFTER INSERT ON repo_flows WHEN NEW.vc_type "
        "<> 'JX' BEGIN " +
            refresh("NEW.l_bh", "NEW.d_date") + "END",
        "CREATE TRIGGER repo_flows_positions_update AFTER UPDATE OF l_bh, vc_type, d_date, "
        "en_bjbd ON repo_flows WHEN OLD.vc_type <> 'JX' OR NEW.vc_type <> 'JX' BEGIN " +
            moved + "END",
        "CREATE TRIGGER repo_flows_positions_delete AFTER DELETE ON repo_flows WHEN "
        "OLD.vc_type <> 'JX' BEGIN " +
            refresh("OLD.l_bh", "OLD.d_date") + "END",
        "CREATE TRIGGER repo_rates_positions_insert AFTER INSERT ON repo_rates BEGIN " +
            refresh("NEW.l_bh", "NEW.d_date") + "END",
        "CREATE TRIGGER repo_rates_positions_update AFTER UPDATE OF l_bh, d_date, en_ll ON "
        "repo_rates BEGIN " +
            moved + "END",
        "CREATE TRIGGER repo_rates_positions_delete AFTER DELETE ON repo_rates BEGIN " +
            refresh("OLD.l_bh", "OLD.d_date") + "END",
        // A new contract's rates, made while its number was reserved, may lie on any day.
        "CREATE TRIGGER repo_contracts_positions_insert AFTER INSERT ON repo_contracts BEGIN " +
            refresh("NEW.l_bh", "'0001-01-01'") + "END",
    };
  }

 protected:
  // INTEGER PRIMARY KEY has to be spelled this way: SQLite refuses AUTOINCREMENT on a BIGINT key.
  // Dates kept as yyyy-mm-dd TEXT sort in date order.
  DdlTypes Types() const override { return {"INTEGER PRIMARY KEY AUTOINCREMENT", "TEXT", "TEXT"}; }
};

}  // namespace

const Dialect& detail::SqliteDialect() {
  // Made once, on the first call, even when threads race; sessions share it, which works because
  // it holds no state.
  static const Sqlite dialect;
  return dialect;
}

}  // namespace kx::server
