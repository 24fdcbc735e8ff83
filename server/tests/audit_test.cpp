#include "server/audit.h"

#include <gtest/gtest.h>

#include <set>

#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

class AuditTest : public RepoBooksTest {
 protected:
  void SetUp() override {
    RepoBooksTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bh_ = AddContract(ContractSpec("HG001").Until("2025-03-17"));
    key_ = std::to_string(bh_) + "|2025-03-05";
  }
  std::string InterestDoc(const std::string& amount) {
    return Doc("Param", {{"l_bh", std::to_string(bh_)},
                         {"l_ztbh", "1001"},
                         {"d_date", "2025-03-05"},
                         {"en_lx", amount},
                         {"ywlb", "1351"}});
  }
  // Each entry as "user method op", with the interest amount before and after.
  std::string History() {
    std::string out;
    for (const AuditEntry& e : RecordHistory(*db_, "repo_interest", key_)) {
      auto amount = [](const std::string& json) {
        // SQLite writes "en_lx":1250, PostgreSQL "en_lx": 1250.
        const std::size_t at = json.find("\"en_lx\":");
        if (at == std::string::npos) return std::string("-");
        const std::size_t from = json.find_first_not_of(' ', at + 8);
        return json.substr(from, json.find_first_of(",}", from) - from);
      };
      out += e.user + " " + e.method + " " + e.op + " " + amount(e.before) + ">" + amount(e.after) +
             ";";
      EXPECT_EQ(e.time.size(), 19u) << e.time;
    }
    return out;
  }
  long long bh_ = 0;
  std::string key_;
};

TEST_P(AuditTest, KeepsEveryChangeOfARecordWithItsUserAndMethod) {
  ASSERT_EQ(Call("GetZqzyhglx_Insert", InterestDoc("12.50"), "operator").status, 0);
  ASSERT_EQ(Call("GetZqzyhglx_Edit", InterestDoc("13"), "admin").status, 0);
  ASSERT_EQ(
      Call("GetGpzyhg_Delhglx", Doc("Params", {{"id", std::to_string(bh_)}, {"rq", "2025-03-05"}}))
          .status,
      0);
  EXPECT_EQ(History(),
            "operator GetZqzyhglx_Insert INSERT ->1250;"
            "admin GetZqzyhglx_Edit UPDATE 1250>1300;"
            "admin GetGpzyhg_Delhglx DELETE 1300>-;");
}

// The triggers name each row from the transaction that writes it; the names end with the
// transaction, so a later change made outside a call keeps its time and no user or method.
TEST_P(AuditTest, ChangesAreNamedByTheTransactionThatMakesThem) {
  {
    DbTransaction tr(*db_, true);
    NameChangesToCome(*db_, "u1", "M1");
    db_->Exec("UPDATE repo_contracts SET vc_cjbh = 'X1' WHERE l_bh = ?", {bh_});
    tr.Commit();
  }
  {
    DbTransaction tr(*db_, true);
    NameChangesToCome(*db_, "u2", "M2");
    db_->Exec("UPDATE repo_contracts SET vc_cjbh = 'X2' WHERE l_bh = ?", {bh_});
    // Given up: its name must not reach the next transaction.
  }
  {
    DbTransaction tr(*db_, true);
    db_->Exec("UPDATE repo_contracts SET vc_cjbh = 'X3' WHERE l_bh = ?", {bh_});
    tr.Commit();
  }
  std::string seen;
  for (const AuditEntry& e : RecordHistory(*db_, "repo_contracts", std::to_string(bh_))) {
    if (e.op != "UPDATE") continue;
    seen += e.user + " " + e.method + ";";
    EXPECT_EQ(e.time.size(), 19u) << e.time;
  }
  EXPECT_EQ(seen, "u1 M1; ;") << seen;
}

// A change made by a session that searches other schemas (a hand-made fix with the schema
// named) is kept in the audit trail beside the changed table.
TEST_P(AuditTest, AChangeFromASessionOfAnotherSearchPathIsKept) {
  if (!OnPostgres()) GTEST_SKIP() << "SQLite has no schemas";
  std::string error;
  auto elsewhere = Db::Open(target(), "", error);
  ASSERT_NE(elsewhere, nullptr) << error;
  elsewhere->Exec("UPDATE " + Options(DemoData::kNone).pg_schema +
                      ".repo_contracts SET vc_cjbh = 'FIX' WHERE l_bh = ?",
                  {bh_});
  const std::vector<AuditEntry> history =
      RecordHistory(*db_, "repo_contracts", std::to_string(bh_));
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().method, "");
  EXPECT_EQ(history.back().time.size(), 19u) << history.back().time;
  EXPECT_NE(history.back().after.find("FIX"), std::string::npos) << history.back().after;
}

// Whatever the program's own session sends, the rows of the audit trail stay as written.
TEST_P(AuditTest, NoSessionCanChangeOrRemoveAnAuditRow) {
  const std::string rows = "SELECT COUNT(*) FROM audit_log";
  const std::string text = "SELECT COALESCE(MAX(vc_after), '') FROM audit_log";
  const auto count = db_->QueryInt(rows);
  const auto last = db_->QueryText(text);
  ASSERT_GT(count.value_or(0), 0);
  for (const char* sql :
       {"UPDATE audit_log SET vc_user = 'someone'",
        "UPDATE audit_log SET vc_after = NULL WHERE l_id = (SELECT MAX(l_id) "
        "FROM audit_log)",
        "DELETE FROM audit_log", "DELETE FROM audit_log WHERE vc_op = 'INSERT'"}) {
    SCOPED_TRACE(sql);
    DbTransaction tr(*db_, true);
    EXPECT_ANY_THROW(db_->Exec(sql));
  }
  if (OnPostgres()) {
    {
      DbTransaction tr(*db_, true);
      EXPECT_ANY_THROW(db_->Exec("TRUNCATE audit_log"));
    }
    EXPECT_EQ(db_->QueryInt("SELECT CASE WHEN has_table_privilege('audit_log', 'UPDATE') OR "
                            "has_table_privilege('audit_log', 'DELETE') THEN 1 ELSE 0 END"),
              0);
  }
  EXPECT_EQ(db_->QueryInt(rows), count);
  EXPECT_EQ(db_->QueryText(text), last);
}

TEST_P(AuditTest, ARefusedCallLeavesNoTrace) {
  ASSERT_EQ(Call("GetZqzyhglx_Insert", InterestDoc("12.50"), "operator").status, 0);
  const auto before = db_->QueryInt("SELECT COUNT(*) FROM audit_log");
  // operator may only view account set 1002, and an amount must be a number.
  EXPECT_LT(Call("GetZqzyhglx_Edit", InterestDoc("x"), "operator").status, 0);
  // The same document was accepted above, so what refuses it now is the record already there.
  EXPECT_LT(Call("GetZqzyhglx_Insert", InterestDoc("12.50"), "operator").status, 0);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM audit_log"), before);
  EXPECT_EQ(History(), "operator GetZqzyhglx_Insert INSERT ->1250;");
}

// SQLite's triggers list the columns: a column added to an audited table must be added to
// AuditedTables too, or its changes would go unrecorded.
TEST_P(AuditTest, TheTriggersKnowEveryColumnOfTheAuditedTables) {
  for (const AuditedTable& table : AuditedTables()) {
    SCOPED_TRACE(table.name);
    std::set<std::string> actual;
    const std::string sql =
        OnPostgres() ? "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                       "current_schema() AND table_name = ?"
                     : "SELECT name FROM pragma_table_info(?)";
    for (const DbRow& row : db_->Query(sql, {std::string(table.name)}, {ColumnKind::kText})) {
      actual.insert(row.Text(0));
    }
    // Compared as sets: column order is free, but a listed column the table lacks fails as well.
    EXPECT_EQ(actual, std::set<std::string>(table.columns.begin(), table.columns.end()));
  }
}

KX_SERVER_BACKENDS(AuditTest);

}  // namespace
}  // namespace kx::server::testing
