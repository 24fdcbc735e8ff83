#include "server/schema.h"

#include <functional>
#include <string>
#include <vector>

#include "server/access.h"
#include "server/audit.h"
#include "server/db.h"
#include "server/positions.h"

namespace kx::server {

namespace {

// Stand for statements that differ between the back ends: the audit trail's and the counter of
// changes to users and rights.
const char* const kAuditSchema = "{AUDIT}";
const char* const kAccessSchema = "{ACCESS}";
const char* const kAuditNamingSchema = "{AUDIT_NAMING}";
const char* const kPositionsSchema = "{POSITIONS}";
const char* const kAuditSealSchema = "{AUDIT_SEAL}";
const char* const kPositionTriggersSchema = "{POSITION_TRIGGERS}";

// Amounts (en_*) are BIGINT in hundredths (cents); rates (en_ll) in millionths of a percent;
// quantities (en_sl) in hundredths. Dates are {DATE}: TEXT yyyy-mm-dd on SQLite, DATE on
// PostgreSQL. See server/README.md for what each table holds.
const std::vector<std::vector<std::string>>& Migrations() {
  static const std::vector<std::vector<std::string>> migrations = {
      // 1: everything a back office needs for bond pledged repo.
      {
          R"(CREATE TABLE account_sets (
               l_ztbh BIGINT PRIMARY KEY,
               vc_name TEXT NOT NULL,
               vc_kind TEXT NOT NULL CHECK (vc_kind IN ('fund', 'managed'))))",
          R"(CREATE TABLE users (
               vc_user TEXT PRIMARY KEY,
               vc_name TEXT NOT NULL))",
          R"(CREATE TABLE user_account_rights (
               vc_user TEXT NOT NULL REFERENCES users (vc_user),
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               l_grant BIGINT NOT NULL,
               PRIMARY KEY (vc_user, l_ztbh)))",
          R"(CREATE TABLE form_rights (
               vc_user TEXT NOT NULL REFERENCES users (vc_user),
               vc_form TEXT NOT NULL,
               l_grant BIGINT NOT NULL,
               PRIMARY KEY (vc_user, vc_form)))",
          R"(CREATE TABLE account_params (
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               vc_param TEXT NOT NULL,
               vc_value TEXT NOT NULL,
               PRIMARY KEY (l_ztbh, vc_param)))",
          R"(CREATE TABLE calendar_days (
               l_jyrlx BIGINT NOT NULL,
               d_date {DATE} NOT NULL,
               PRIMARY KEY (l_jyrlx, d_date)))",
          R"(CREATE TABLE fund_accounts (
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               vc_zh TEXT NOT NULL,
               vc_mc TEXT NOT NULL,
               PRIMARY KEY (l_ztbh, vc_zh)))",
          R"(CREATE TABLE trading_codes (
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               l_sclb BIGINT NOT NULL,
               l_flag BIGINT NOT NULL CHECK (l_flag IN (0, 1)),
               vc_code TEXT NOT NULL,
               PRIMARY KEY (l_ztbh, l_sclb, l_flag, vc_code)))",
          R"(CREATE TABLE brokers (
               vc_qsbh TEXT PRIMARY KEY,
               vc_mc TEXT NOT NULL))",
          R"(CREATE TABLE broker_seats (
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               l_sclb BIGINT NOT NULL,
               vc_xwdm TEXT NOT NULL,
               vc_qsbh TEXT NOT NULL REFERENCES brokers (vc_qsbh),
               PRIMARY KEY (l_ztbh, l_sclb, vc_xwdm, vc_qsbh)))",
          R"(CREATE TABLE subject_codes (
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               l_sclb BIGINT NOT NULL,
               l_ywlb BIGINT NOT NULL,
               vc_kmbh TEXT NOT NULL,
               PRIMARY KEY (l_ztbh, l_sclb, l_ywlb)))",
          R"(CREATE TABLE securities (
               l_zqnm BIGINT PRIMARY KEY,
               vc_zqdm TEXT NOT NULL,
               vc_zqmc TEXT NOT NULL,
               vc_isin TEXT,
               vc_scbm TEXT,
               l_sclb BIGINT NOT NULL,
               vc_zqlb TEXT NOT NULL))",
          "CREATE INDEX securities_market ON securities (l_sclb, vc_zqdm)",
          R"(CREATE TABLE key_counters (
               vc_name TEXT PRIMARY KEY,
               l_next BIGINT NOT NULL))",
          R"(CREATE TABLE contract_reservations (
               l_bh BIGINT PRIMARY KEY,
               vc_user TEXT NOT NULL REFERENCES users (vc_user),
               d_reserved {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP))",
          R"(CREATE TABLE repo_contracts (
               l_bh BIGINT PRIMARY KEY,
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               l_sclb BIGINT NOT NULL CHECK (l_sclb IN (1, 2)),
               l_ywlb BIGINT NOT NULL CHECK (l_ywlb IN (1351, 1353)),
               vc_mxkm TEXT NOT NULL,
               vc_cjbh TEXT NOT NULL DEFAULT '',
               vc_xmbh TEXT NOT NULL,
               d_sdate {DATE} NOT NULL,
               d_edate {DATE},
               d_tqghr {DATE},
               vc_xwdm TEXT NOT NULL DEFAULT '',
               vc_qsbh TEXT NOT NULL DEFAULT '',
               vc_gddm TEXT NOT NULL DEFAULT '',
               l_jxff BIGINT,
               l_sfjrjg BIGINT CHECK (l_sfjrjg IN (0, 1)),
               vc_hgdm TEXT NOT NULL DEFAULT '',
               l_clbz BIGINT NOT NULL DEFAULT 1,
               vc_llr TEXT NOT NULL,
               d_modified {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP))",
          "CREATE UNIQUE INDEX repo_contracts_number ON repo_contracts "
          "(l_ztbh, l_sclb, l_ywlb, vc_xmbh, d_sdate)",
          "CREATE INDEX repo_contracts_dates ON repo_contracts (d_sdate, d_edate)",
          R"(CREATE TABLE pledged_bonds (
               l_bh BIGINT NOT NULL REFERENCES repo_contracts (l_bh),
               l_zqnm BIGINT NOT NULL REFERENCES securities (l_zqnm),
               en_sl BIGINT NOT NULL CHECK (en_sl > 0),
               PRIMARY KEY (l_bh, l_zqnm)))",
          R"(CREATE TABLE repo_rates (
               l_bh BIGINT NOT NULL,
               d_date {DATE} NOT NULL,
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               en_ll BIGINT NOT NULL CHECK (en_ll > 0),
               l_jxnts BIGINT NOT NULL CHECK (l_jxnts > 0),
               vc_llr TEXT NOT NULL,
               d_modified {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP,
               PRIMARY KEY (l_bh, d_date)))",
          R"(CREATE TABLE repo_segments (
               l_bh BIGINT NOT NULL,
               d_sdate {DATE} NOT NULL,
               d_edate {DATE} NOT NULL,
               en_zlx BIGINT NOT NULL CHECK (en_zlx > 0),
               vc_llr TEXT NOT NULL,
               d_modified {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP,
               PRIMARY KEY (l_bh, d_sdate, d_edate),
               CHECK (d_edate >= d_sdate)))",
          R"(CREATE TABLE repo_flows (
               l_lsbh {SERIAL},
               l_bh BIGINT NOT NULL REFERENCES repo_contracts (l_bh),
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               vc_type TEXT NOT NULL CHECK (vc_type IN ('MR', 'ZJ', 'JX', 'HK')),
               d_date {DATE} NOT NULL,
               en_bjbd BIGINT NOT NULL DEFAULT 0,
               en_lxbd BIGINT NOT NULL DEFAULT 0,
               en_fy BIGINT NOT NULL DEFAULT 0,
               en_yj BIGINT NOT NULL DEFAULT 0,
               en_cjje BIGINT NOT NULL DEFAULT 0,
               vc_bfzh TEXT NOT NULL DEFAULT '',
               d_jxrq {DATE},
               l_jxsfhbfy BIGINT NOT NULL DEFAULT 0,
               l_clbz BIGINT NOT NULL DEFAULT 1,
               vc_llr TEXT NOT NULL,
               d_modified {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP))",
          "CREATE INDEX repo_flows_contract ON repo_flows (l_bh, vc_type)",
          "CREATE INDEX repo_flows_date ON repo_flows (d_date)",
          R"(CREATE TABLE repo_interest (
               l_bh BIGINT NOT NULL REFERENCES repo_contracts (l_bh),
               d_date {DATE} NOT NULL,
               l_ztbh BIGINT NOT NULL REFERENCES account_sets (l_ztbh),
               en_lx BIGINT NOT NULL,
               l_clbz BIGINT NOT NULL DEFAULT 1,
               vc_llr TEXT NOT NULL,
               d_modified {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP,
               PRIMARY KEY (l_bh, d_date)))",
          "CREATE INDEX repo_interest_date ON repo_interest (d_date)",
          "INSERT INTO key_counters (vc_name, l_next) VALUES ('repo_contract', 1)",
      },
      // 2: the team server's logins (argon2id hashes only; a disabled user and a session of an
      // older epoch are refused) and the audit trail of every change (audit.h).
      {
          "ALTER TABLE users ADD COLUMN vc_pwhash TEXT",
          "ALTER TABLE users ADD COLUMN l_disabled BIGINT NOT NULL DEFAULT 0",
          "ALTER TABLE users ADD COLUMN l_session_epoch BIGINT NOT NULL DEFAULT 0",
          kAuditSchema,
      },
      // 3: the lists' balance and rate on a business date read from indexes alone: the flows
      // of a contract up to the day with the amount that moves principal, and the latest rate.
      {
          "CREATE INDEX repo_flows_balance ON repo_flows (l_bh, d_date, vc_type, en_bjbd)",
          "CREATE INDEX repo_rates_on_day ON repo_rates (l_bh, d_date, en_ll)",
      },
      // 4: a counter that every change to users and their rights moves, so that a call can
      // tell from one small read whether what it knows of its user still holds (access.h).
      {
          kAccessSchema,
      },
      // 5: on PostgreSQL the audit triggers name the rows of a call as they write them.
      {
          kAuditNamingSchema,
      },
      // 6: reference data kept by the administrator. The range of days each calendar type
      // holds, so that a day beyond it is unknown rather than a holiday (a database made
      // earlier holds what its business days span); and the kinds of securities, with which
      // of them may be pledged.
      {
          R"(CREATE TABLE calendar_range (
               l_jyrlx BIGINT PRIMARY KEY,
               d_first {DATE} NOT NULL,
               d_last {DATE} NOT NULL,
               CHECK (d_last >= d_first)))",
          "INSERT INTO calendar_range (l_jyrlx, d_first, d_last) SELECT l_jyrlx, MIN(d_date), "
          "MAX(d_date) FROM calendar_days GROUP BY l_jyrlx",
          R"(CREATE TABLE security_kinds (
               vc_zqlb TEXT PRIMARY KEY,
               vc_name TEXT NOT NULL,
               l_pledge BIGINT NOT NULL CHECK (l_pledge IN (0, 1))))",
          "INSERT INTO security_kinds (vc_zqlb, vc_name, l_pledge) VALUES ('bond', '债券', 1), "
          "('stock', '股票', 0)",
      },
      // 7: the balance and rate in effect of every contract, kept beside the books by triggers
      // and filled from them now, so that the lists read them (positions.h); the contract
      // list's order read from an index instead of sorting the list each time.
      {
          kPositionsSchema,
          "CREATE INDEX IF NOT EXISTS repo_contracts_list ON repo_contracts (l_ztbh, d_sdate, "
          "l_bh)",
      },
      // 8: the audit triggers of both back ends name each row from the writing transaction,
      // and nothing may change or remove an audit row.
      {
          kAuditSealSchema,
      },
      // 9: the reports sum each contract's interest records of a span of days from an index
      // alone, instead of reaching for every record's row.
      {
          "CREATE INDEX repo_interest_amounts ON repo_interest (l_bh, d_date, en_lx)",
      },
      // 10: the team server's sessions and its count of failed logins, kept here so that every
      // kxserverd serving the database knows the same logins and a restart keeps them. A
      // session is found by its token's digest only; the token itself is never stored. Times
      // are milliseconds since 1970 (UTC).
      {
          R"(CREATE TABLE kxserverd_sessions (
               vc_digest TEXT PRIMARY KEY,
               vc_user TEXT NOT NULL,
               l_epoch BIGINT NOT NULL,
               l_expires BIGINT NOT NULL,
               l_last_use BIGINT NOT NULL))",
          "CREATE INDEX kxserverd_sessions_expires ON kxserverd_sessions (l_expires)",
          R"(CREATE TABLE kxserverd_login_failures (
               vc_key TEXT PRIMARY KEY,
               l_failures BIGINT NOT NULL,
               l_last BIGINT NOT NULL))",
          // The answers of writing calls by the key their caller sent, so that a call repeated
          // after its answer was lost gets the first answer instead of booking again.
          R"(CREATE TABLE kxserverd_call_keys (
               vc_key TEXT PRIMARY KEY,
               vc_user TEXT NOT NULL,
               vc_method TEXT NOT NULL,
               l_status BIGINT NOT NULL,
               t_result TEXT NOT NULL,
               t_error TEXT NOT NULL,
               l_at BIGINT NOT NULL))",
          "CREATE INDEX kxserverd_call_keys_at ON kxserverd_call_keys (l_at)",
      },
      // 11: the triggers of the stored balances rewrite a contract's rows only from the
      // earliest day a change touched on, folding its flows and rates of those days in one pass
      // instead of searching them again for every day, so that a contract with many flows does
      // not make each booking slower; the rows stay as they are.
      {
          kPositionTriggersSchema,
      },
  };
  return migrations;
}

bool HasTable(Db& db, const char* name) {
  return db.dialect().HasTable(db, name);
}

// The column names of a table, in order, joined by ",".
std::string ColumnsOf(Db& db, const char* table) {
  std::string names;
  db.ForEach(db.dialect().ColumnNamesQuery(), {table}, {ColumnKind::kText},
             [&](const DbRow& r) { names += (names.empty() ? "" : ",") + r.Text(0); });
  return names;
}

enum class Found {
  kNew,         // empty: made now
  kUnfinished,  // a first start of an earlier version that died before the demo data
  kOurs,
  kForeign,
};

// What the database is. Versions before the mark committed each migration on its own and the
// demo data after them, so a first start they did not finish left our migration log alone, or
// our tables without a single user or account set: a database nobody can use, which the next
// start fills as it fills a new one.
Found Inspect(Db& db) {
  const Dialect& dialect = db.dialect();
  if (dialect.IsMarkedByAnother(db)) return Found::kForeign;
  if (dialect.IsEmpty(db)) return Found::kNew;
  if (dialect.IsMarked(db)) return Found::kOurs;
  if (!HasTable(db, "schema_migrations") ||
      ColumnsOf(db, "schema_migrations") != "version,d_applied") {
    return Found::kForeign;
  }
  if (dialect.TableCount(db) == 1) {
    return db.QueryInt("SELECT COUNT(*) FROM schema_migrations").value_or(0) == 0
               ? Found::kUnfinished
               : Found::kForeign;
  }
  for (const char* table : {"account_sets", "users", "repo_contracts", "key_counters"}) {
    if (!HasTable(db, table)) return Found::kForeign;
  }
  const bool nobody =
      db.QueryInt("SELECT (SELECT COUNT(*) FROM users) + (SELECT COUNT(*) FROM account_sets)")
          .value_or(0) == 0;
  return nobody ? Found::kUnfinished : Found::kOurs;
}

}  // namespace

int LatestSchemaVersion() {
  return static_cast<int>(Migrations().size());
}

bool ApplyMigrations(Db& db, const std::function<void()>& fill_new, int up_to) {
  // One transaction for everything, the demo data of a new database included: a start that is
  // killed half way leaves the database as it was, and whether it is new is read from the
  // database itself, so the next start does the whole work again.
  // The write transaction holds the database's write lock, so of two sessions that open a new
  // database at once the second waits until the first has committed, then finds it made.
  DbTransaction tr(db, true);
  const Found found = Inspect(db);
  if (found == Found::kForeign) {
    throw SchemaError("该数据库属于其他程序或已有其他数据，不是回购业务系统的数据库，未作任何改动");
  }
  const bool fresh = found == Found::kNew;
  if (!fresh) {
    const long long stored = db.dialect().StoredVersion(db);
    if (stored > LatestSchemaVersion()) {
      throw SchemaError("数据库的结构版本为" + std::to_string(stored) + "，比本程序支持的版本" +
                        std::to_string(LatestSchemaVersion()) +
                        "新，请使用新版程序打开；数据库未作任何改动");
    }
  }
  if (!HasTable(db, "schema_migrations")) {
    db.Exec(
        db.dialect().Ddl("CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, "
                         "d_applied {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
  }
  const auto& all = Migrations();
  const std::size_t last = up_to > 0 && static_cast<std::size_t>(up_to) < all.size()
                               ? static_cast<std::size_t>(up_to)
                               : all.size();
  for (std::size_t i = 0; i < last; ++i) {
    const long long version = static_cast<long long>(i) + 1;
    if (db.QueryInt("SELECT COUNT(*) FROM schema_migrations WHERE version = ?", {version})
            .value_or(0) > 0) {
      continue;
    }
    for (const std::string& statement : all[i]) {
      if (statement == kAuditSchema) {
        for (const std::string& audit : AuditSchema(db.dialect())) db.Exec(db.dialect().Ddl(audit));
      } else if (statement == kAccessSchema) {
        for (const std::string& access : AccessSchema(db.dialect())) db.Exec(access);
      } else if (statement == kPositionsSchema) {
        for (const std::string& positions : PositionsSchema(db.dialect())) db.Exec(positions);
      } else if (statement == kPositionTriggersSchema) {
        for (const std::string& trigger : PositionTriggersSchema(db.dialect())) db.Exec(trigger);
      } else if (statement == kAuditNamingSchema) {
        for (const std::string& naming : AuditNamingSchema(db.dialect())) db.Exec(naming);
      } else if (statement == kAuditSealSchema) {
        for (const std::string& seal : AuditSealSchema(db.dialect())) db.Exec(seal);
      } else {
        db.Exec(db.dialect().Ddl(statement));
      }
    }
    db.Exec("INSERT INTO schema_migrations (version) VALUES (?)", {version});
  }
  db.dialect().Mark(db, static_cast<long long>(last));
  const bool fill = fresh || found == Found::kUnfinished;
  if (fill && fill_new) fill_new();
  tr.Commit();
  return fill;
}

}  // namespace kx::server
