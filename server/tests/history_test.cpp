// The history method: what the screens' 历史 window shows of a record.
#include <gtest/gtest.h>

#include "server/audit.h"
#include "server/schema.h"
#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

class HistoryMethodTest : public RepoBooksTest {
 protected:
  // Each row as "change|method|action|record|field=before>after", one a line.
  std::string Story(const std::string& doc, const std::string& user = "admin") {
    const kx::data::RecordSet rs = Rows(Call("VIVIVOD_History", doc, user));
    std::string out;
    for (int r = 0; r < rs.RowCount(); ++r) {
      auto v = [&](const char* f) { return rs.Value(r, f).AsText(); };
      out += v("l_change") + "|" + v("vc_method") + "|" + v("vc_action") + "|" + v("vc_record") +
             "|" + v("vc_field") + "=" + v("vc_before") + ">" + v("vc_after") + "\n";
      EXPECT_EQ(v("d_time").size(), 19u) << v("d_time");
    }
    return out;
  }
  std::string ContractDoc(long long bh) {
    return Doc("Param", {{"lx", "hgxx"}, {"l_bh", std::to_string(bh)}});
  }
  std::string Rate(const char* method, long long bh, const std::string& value) {
    const Answer a = Call(method, Doc("Param", {{"l_bh", std::to_string(bh)},
                                                {"d_date", "2025-03-03"},
                                                {"l_ztbh", "1001"},
                                                {"en_ll", value},
                                                {"en_njxts", "365"}}));
    return a.status < 0 ? a.error : "";
  }
};

// A contract's history holds its side tables and interest, in the order they changed, with
// the methods in words and the values as the screens show them; a flow's and an interest
// record's hold only their own rows.
TEST_P(HistoryMethodTest, AContractsHistoryTellsEveryChangeOfItsRecords) {
  const long long bh = AddContract(ContractSpec("HG001").Until("2025-03-17"));
  ASSERT_EQ(Rate("GetZqzyhg_hgllAdd", bh, "2.5"), "");
  ASSERT_EQ(Rate("GetZqzyhg_hgllEdit", bh, "3.125"), "");
  ASSERT_EQ(Call("GetZqzyhglx_Insert", Doc("Param", {{"l_bh", std::to_string(bh)},
                                                     {"l_ztbh", "1001"},
                                                     {"d_date", "2025-03-05"},
                                                     {"en_lx", "1234567.8"},
                                                     {"ywlb", "1351"}}))
                .status,
            0);
  const std::string story = Story(ContractDoc(bh));
  // The contract and its initial trade were laid out by hand, outside every call.
  EXPECT_EQ(story.rfind("1|直接修改数据库|新增|回购信息|合同序号=>" + std::to_string(bh) + "\n", 0),
            0u)
      << story;
  for (const std::string& line :
       {std::string("|新增回购利率|新增|回购利率 2025-03-03|利率(%)=>2.50\n"),
        std::string("|修改回购利率|修改|回购利率 2025-03-03|利率(%)=2.50>3.125\n"),
        std::string("|新增回购利息|新增|回购利息 2025-03-05|应计利息=>1,234,567.80\n")}) {
    EXPECT_NE(story.find(line), std::string::npos) << line << story;
  }
  EXPECT_LT(story.find("新增回购利率"), story.find("修改回购利率"));
  EXPECT_LT(story.find("修改回购利率"), story.find("新增回购利息"));

  const std::string interest =
      Story(Doc("Param", {{"lx", "hglx"}, {"l_bh", std::to_string(bh)}, {"d_date", "2025-03-05"}}));
  EXPECT_EQ(interest.find("回购利率"), std::string::npos) << interest;
  EXPECT_NE(interest.find("1|新增回购利息|新增|回购利息 2025-03-05|应计利息=>1,234,567.80\n"),
            std::string::npos)
      << interest;
}

// Nobody sees the history of an account set he may not see, not even of a deleted record.
TEST_P(HistoryMethodTest, AUserSeesNothingOfAnAccountSetHeMayNotSee) {
  const long long hidden = AddContract(ContractSpec("HG201").In(2001, 1, 1351));
  const long long viewed = AddContract(ContractSpec("HG102").In(1002, 1, 1351));
  EXPECT_NE(Story(ContractDoc(viewed), "operator"), "");
  const Answer refused = Call("VIVIVOD_History", ContractDoc(hidden), "operator");
  EXPECT_LT(refused.status, 0);
  EXPECT_EQ(refused.error, "无权查看该账套的记录历史");
  EXPECT_EQ(refused.result, "");
  ASSERT_EQ(Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", std::to_string(hidden)}})).status, 0);
  EXPECT_LT(Call("VIVIVOD_History", ContractDoc(hidden), "operator").status, 0);
  EXPECT_NE(Story(ContractDoc(hidden)).find("删除合同"), std::string::npos);
}

TEST_P(HistoryMethodTest, RefusesAnUnknownKindOrKey) {
  for (const auto& [doc, error] : std::vector<std::pair<std::string, std::string>>{
           {Doc("Param", {{"lx", "x"}}), "历史记录的类别不正确：x"},
           {Doc("Param", {{"lx", "hgxx"}, {"l_bh", "a"}}), ""},
           {Doc("Param", {{"lx", "hglx"}, {"l_bh", "1"}, {"d_date", "2025-13-01"}}), ""}}) {
    SCOPED_TRACE(doc);
    const Answer a = Call("VIVIVOD_History", doc);
    EXPECT_LT(a.status, 0);
    if (!error.empty()) {
      EXPECT_EQ(a.error, error);
    }
  }
  // A record that never existed has no history.
  EXPECT_EQ(Story(ContractDoc(987654)), "");
}

KX_SERVER_BACKENDS(HistoryMethodTest);

// A database made before the triggers named their rows keeps its history through the
// migration, and from then on its audit rows cannot be changed.
class HistoryMigrationTest : public BackendTest {};

TEST_P(HistoryMigrationTest, AnOlderDatabaseKeepsItsHistoryAndIsSealed) {
  {
    std::unique_ptr<Db> db = OpenDb();
    ApplyMigrations(*db, {}, 5);
    DbTransaction tr(*db, true);
    if (OnPostgres()) {
      db->Exec(
          "SELECT set_config('kx.user', 'admin', true), set_config('kx.method', "
          "'ADD_ZQZYHG_Hgxx', true)");
    }
    db->Exec("INSERT INTO account_sets (l_ztbh, vc_name, vc_kind) VALUES (1001, 'A', 'fund')");
    db->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('admin', '管理员')");
    db->Exec(
        "INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('admin', 1001, 3)");
    db->Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, d_sdate, "
        "vc_llr) VALUES (7, 1001, 1, 1351, '2202.01.01', 'HG7', '2025-03-03', 'admin')");
    // How the server of that version named a call's rows before it committed.
    db->Exec(
        "UPDATE audit_log SET vc_user = 'admin', vc_method = 'ADD_ZQZYHG_Hgxx', d_time = "
        "'2025-03-03 09:00:00' WHERE vc_method IS NULL");
    tr.Commit();
  }
  std::unique_ptr<Server> server = OpenServer(DemoData::kNone);
  ASSERT_NE(server, nullptr);
  const Answer a = server->Call("admin", "VIVIVOD_History", R"(<Param lx="hgxx" l_bh="7"/>)");
  ASSERT_EQ(a.status, 0) << a.error;
  EXPECT_NE(a.result.find("新建合同"), std::string::npos) << a.result;
  EXPECT_NE(a.result.find("HG7"), std::string::npos) << a.result;
  std::unique_ptr<Db> db = OpenDb();
  DbTransaction tr(*db, true);
  EXPECT_ANY_THROW(db->Exec("UPDATE audit_log SET vc_user = 'x'"));
}

KX_SERVER_BACKENDS(HistoryMigrationTest);

}  // namespace
}  // namespace kx::server::testing
