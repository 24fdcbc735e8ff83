// Deleted records and 恢复: a deleted flow or interest record booked again under today's rules.
#include <gtest/gtest.h>

#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

class RestoreTest : public RepoBooksTest {
 protected:
  void SetUp() override {
    RepoBooksTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bh_ = AddContract(ContractSpec("HG001").Until("2025-03-17"));
  }
  // What 1001's deleted records list, for all days.
  kx::data::RecordSet Listed(const std::string& user = "admin") {
    return Rows(Call(
        "VIVIVOD_DeletedList",
        Doc("Param", {{"ztbh", "1001"}, {"sdate", "2000-01-01"}, {"edate", "2099-12-31"}}), user));
  }
  std::string Deleted(const std::string& user = "admin") { return Column(Listed(user), "l_id"); }
  // The deletion of a record, as the deleted list names it.
  std::string DeletionOf(const std::string& table, const std::string& key) {
    return std::to_string(db_->QueryInt("SELECT MAX(l_id) FROM audit_log WHERE vc_table = ? AND "
                                        "vc_key = ? AND vc_op = 'DELETE'",
                                        {table, key})
                              .value_or(0));
  }
  Answer Restore(const std::string& id, const std::string& user = "admin") {
    return Call("VIVIVOD_Restore", Doc("Param", {{"l_id", id}}), user);
  }
  std::string Flow(long long lsbh) {
    return Dump(
        "SELECT CAST(l_bh AS TEXT), vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS TEXT), "
        "CAST(en_lxbd AS TEXT) FROM repo_flows WHERE l_lsbh = " +
            std::to_string(lsbh),
        5);
  }
  std::string Dump(const std::string& sql, std::size_t columns) {
    std::string out;
    db_->ForEach(sql, {}, std::vector<ColumnKind>(columns, ColumnKind::kText),
                 [&](const DbRow& row) {
                   for (std::size_t i = 0; i < row.size(); ++i) out += row.Text(i) + ",";
                 });
    return out;
  }
  Answer DeleteFlow(long long lsbh) {
    return Call("Del_ZQZYHG_HgLS",
                Doc("Params", {{"ItemID", std::to_string(lsbh)}, {"L_BH", std::to_string(bh_)}}));
  }
  Answer DeleteContract(long long bh) {
    return Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", std::to_string(bh)}}));
  }
  // A contract and everything under it, as stored, less who entered it and when.
  std::string Whole(long long bh) {
    const std::string key = std::to_string(bh);
    return Dump(
               "SELECT CAST(l_ztbh AS TEXT), CAST(l_sclb AS TEXT), CAST(l_ywlb AS TEXT), "
               "vc_mxkm, vc_xmbh, CAST(d_sdate AS TEXT), CAST(d_edate AS TEXT) FROM "
               "repo_contracts WHERE l_bh = " +
                   key,
               7) +
           "|" +
           Dump(
               "SELECT CAST(l_lsbh AS TEXT), vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS "
               "TEXT), CAST(en_lxbd AS TEXT), CAST(en_cjje AS TEXT) FROM repo_flows WHERE l_bh "
               "= " +
                   key + " ORDER BY l_lsbh",
               6) +
           "|" +
           Dump(
               "SELECT CAST(d_date AS TEXT), CAST(en_lx AS TEXT) FROM repo_interest WHERE l_bh "
               "= " +
                   key,
               2) +
           "|" +
           Dump(
               "SELECT CAST(d_date AS TEXT), CAST(en_ll AS TEXT), CAST(l_jxnts AS TEXT) FROM "
               "repo_rates WHERE l_bh = " +
                   key,
               3) +
           "|" +
           Dump(
               "SELECT CAST(d_sdate AS TEXT), CAST(d_edate AS TEXT), CAST(en_zlx AS TEXT) FROM "
               "repo_segments WHERE l_bh = " +
                   key,
               3);
  }
  long long bh_ = 0;
};

TEST_P(RestoreTest, ADeletedFlowIsBookedAgainUnderItsOwnNumberAndAuditedAsARestore) {
  const long long zj = AddFlowRow(bh_, 1001, "ZJ", "2025-03-10", 20000050);
  const std::string stored = Flow(zj);
  ASSERT_NE(stored, "");
  ASSERT_EQ(DeleteFlow(zj).status, 0);
  ASSERT_EQ(Flow(zj), "");
  const std::string id = DeletionOf("repo_flows", std::to_string(zj));
  EXPECT_EQ(Deleted(), id);
  const kx::data::RecordSet listed = Listed();
  EXPECT_EQ(Column(listed, "vc_record"), "回购流水");
  EXPECT_EQ(Column(listed, "vc_xmbh"), "HG001");
  EXPECT_EQ(Column(listed, "vc_method"), "删除回购流水");

  const Answer restored = Restore(id);
  ASSERT_EQ(restored.status, 0) << restored.error;
  EXPECT_EQ(Flow(zj), stored);
  EXPECT_EQ(Deleted(), "");
  EXPECT_EQ(db_->QueryText("SELECT vc_method FROM audit_log WHERE l_id = (SELECT MAX(l_id) FROM "
                           "audit_log)"),
            "VIVIVOD_Restore");
  const kx::data::RecordSet history =
      Rows(Call("VIVIVOD_History", Doc("Param", {{"lx", "hgls"}, {"l_lsbh", std::to_string(zj)}})));
  std::string told;
  for (int r = 0; r < history.RowCount(); ++r) {
    const std::string line =
        history.Value(r, "vc_method").AsText() + " " + history.Value(r, "vc_action").AsText();
    if (told.find(line) == std::string::npos) told += line + ";";
  }
  EXPECT_EQ(told, "直接修改数据库 新增;删除回购流水 删除;恢复已删除记录 新增;");

  const Answer again = Restore(id);
  EXPECT_LT(again.status, 0);
  EXPECT_EQ(again.error, "该记录已经恢复或已重新录入，不能再次恢复");

  // A contract deleted whole takes its flows out of what can be restored one by one: only the
  // contract is listed.
  const long long other = AddContract(ContractSpec("HG002").Until("2025-03-17"));
  AddFlowRow(other, 1001, "ZJ", "2025-03-10", 100);
  ASSERT_EQ(DeleteContract(other).status, 0);
  EXPECT_EQ(Deleted(), DeletionOf("repo_contracts", std::to_string(other)));
}

// A contract deleted whole is listed once and comes back whole: its side tables, flows and
// interest under their own keys, audited as one restore, and its history tells both.
TEST_P(RestoreTest, AContractDeletedWholeComesBackWholeInOneCall) {
  const std::string bh = std::to_string(bh_);
  AddFlowRow(bh_, 1001, "ZJ", "2025-03-10", 20000050);
  AddFlowRow(bh_, 1001, "HK", "2025-03-12", 50000000, 1234);
  AddInterestRow(bh_, 1001, "2025-03-05", 1250);
  db_->Exec(
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES (?, "
      "'2025-03-03', 1001, 2.5, 365, 'admin')",
      {bh_});
  db_->Exec(
      "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) VALUES (?, "
      "'2025-03-03', '2025-03-10', 777, 'admin')",
      {bh_});
  const std::string before = Whole(bh_);
  ASSERT_EQ(DeleteContract(bh_).status, 0);
  ASSERT_EQ(Whole(bh_), "||||");
  const std::string id = DeletionOf("repo_contracts", bh);
  EXPECT_EQ(Deleted(), id);
  const kx::data::RecordSet listed = Listed();
  EXPECT_EQ(Column(listed, "vc_record"), "回购合同");
  EXPECT_EQ(Column(listed, "vc_xmbh"), "HG001");
  EXPECT_EQ(Column(listed, "vc_method"), "删除合同");

  const long long rows_before = db_->QueryInt("SELECT MAX(l_id) FROM audit_log").value_or(0);
  const Answer restored = Restore(id);
  ASSERT_EQ(restored.status, 0) << restored.error;
  EXPECT_EQ(Whole(bh_), before);
  EXPECT_EQ(Deleted(), "");
  // Every row the restore wrote is an insert named by it: nothing deleted or rewritten.
  EXPECT_EQ(Dump("SELECT vc_op, vc_method, CAST(COUNT(*) AS TEXT) FROM audit_log WHERE l_id > " +
                     std::to_string(rows_before) + " GROUP BY vc_op, vc_method",
                 3),
            "INSERT,VIVIVOD_Restore,7,");
  const kx::data::RecordSet history =
      Rows(Call("VIVIVOD_History", Doc("Param", {{"lx", "hgxx"}, {"l_bh", bh}})));
  std::string told;
  for (int r = 0; r < history.RowCount(); ++r) {
    if (history.Value(r, "vc_record").AsText().find("回购信息") == std::string::npos) continue;
    const std::string line =
        history.Value(r, "vc_method").AsText() + " " + history.Value(r, "vc_action").AsText();
    if (told.find(line) == std::string::npos) told += line + ";";
  }
  EXPECT_EQ(told, "直接修改数据库 新增;删除合同 删除;恢复已删除记录 新增;");
  EXPECT_EQ(Restore(id).error, "该记录已经恢复或已重新录入，不能再次恢复");

  // Deleted again, it is the later deletion that is listed and restored.
  ASSERT_EQ(DeleteContract(bh_).status, 0);
  const std::string second = DeletionOf("repo_contracts", bh);
  EXPECT_NE(second, id);
  EXPECT_EQ(Deleted(), second);
  EXPECT_EQ(Restore(id).error, "该记录已经恢复或已重新录入，不能再次恢复");
  ASSERT_EQ(Restore(second).status, 0);
  EXPECT_EQ(Whole(bh_), before);
}

// A contract comes back only through today's rules: each refusal is the rule's own text and
// books nothing.
TEST_P(RestoreTest, AContractThatBreaksARuleTodayIsRefusedAndNothingIsBooked) {
  const long long taken = AddContract(ContractSpec("HG010"));
  const long long overdrawn = AddContract(ContractSpec("HG011"));
  // Written past the rules, as only a change outside the server can: the balance goes below
  // zero on the 12th.
  AddFlowRow(overdrawn, 1001, "HK", "2025-03-12", 100000001);
  const long long guarded = AddContract(ContractSpec("HG012"));
  for (long long bh : {taken, overdrawn, guarded}) ASSERT_EQ(DeleteContract(bh).status, 0);
  AddContract(ContractSpec("HG010"));
  struct Case {
    const char* name;
    long long bh;
    const char* user;
    const char* error;
  };
  const Case cases[] = {
      {"number taken", taken, "admin", "合同编号HG010在初始交易日2025-03-03已存在"},
      {"overdraws", overdrawn, "admin", "购回本金不能大于合同本金余额（2025-03-12）"},
      // operator may add and edit in 1001, not delete.
      {"no delete right", guarded, "operator", "您没有账套1001的删除权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused("VIVIVOD_Restore",
                  Doc("Param", {{"l_id", DeletionOf("repo_contracts", std::to_string(c.bh))}}),
                  c.user, c.error);
    EXPECT_EQ(Whole(c.bh), "||||");
  }
}

// The rules of today decide: a buy-back that the books since have no room for is refused with
// the rule's own text, and a refused restore changes nothing.
TEST_P(RestoreTest, ARestoreThatBreaksARuleTodayIsRefusedAndChangesNothing) {
  const long long first = AddFlowRow(bh_, 1001, "HK", "2025-03-12", 40000000);
  ASSERT_EQ(DeleteFlow(first).status, 0);
  const std::string deleted = DeletionOf("repo_flows", std::to_string(first));
  AddFlowRow(bh_, 1001, "HK", "2025-03-11", 80000000);
  AddInterestRow(bh_, 1001, "2025-03-05", 1250);
  ASSERT_EQ(
      Call("GetGpzyhg_Delhglx", Doc("Params", {{"id", std::to_string(bh_)}, {"rq", "2025-03-05"}}))
          .status,
      0);
  const std::string interest = DeletionOf("repo_interest", std::to_string(bh_) + "|2025-03-05");
  struct Case {
    const char* name;
    std::string id;
    const char* user;
    const char* error;
  };
  const Case cases[] = {
      {"overdraws", deleted, "admin", "购回本金不能大于合同本金余额（2025-03-12）"},
      // operator may add and edit in 1001, not delete.
      {"no delete right", interest, "operator", "您没有账套1001的删除权限"},
      {"not a deletion", "1", "admin", "该删除记录不存在，或不属于可恢复的记录，请刷新后再试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused("VIVIVOD_Restore", Doc("Param", {{"l_id", c.id}}), c.user, c.error);
  }
  // Entered again by hand, the day holds a record: the deleted one stays deleted.
  AddInterestRow(bh_, 1001, "2025-03-05", 1300);
  ExpectRefused("VIVIVOD_Restore", Doc("Param", {{"l_id", interest}}), "admin",
                "该记录已经恢复或已重新录入，不能再次恢复");
  EXPECT_EQ(Deleted(), deleted);
}

TEST_P(RestoreTest, ADeletedInterestRecordComesBackAsItWas) {
  AddInterestRow(bh_, 1001, "2025-03-05", 123456);
  ASSERT_EQ(
      Call("GetGpzyhg_Delhglx", Doc("Params", {{"id", std::to_string(bh_)}, {"rq", "2025-03-05"}}))
          .status,
      0);
  const std::string id = DeletionOf("repo_interest", std::to_string(bh_) + "|2025-03-05");
  // Nobody lists the deletions of an account set he may not see.
  EXPECT_LT(Call("VIVIVOD_DeletedList",
                 Doc("Param", {{"ztbh", "2001"}, {"sdate", "2000-01-01"}, {"edate", "2099-12-31"}}),
                 "operator")
                .status,
            0);
  ASSERT_EQ(Restore(id).status, 0);
  EXPECT_EQ(Dump("SELECT CAST(en_lx AS TEXT), CAST(l_clbz AS TEXT) FROM repo_interest WHERE "
                 "l_bh = " +
                     std::to_string(bh_),
                 2),
            "123456,1,");
}

KX_SERVER_BACKENDS(RestoreTest);

}  // namespace
}  // namespace kx::server::testing
