/*
 * Drives the calls that reserve, save, view, edit and delete a contract, and compares their
 * answers and the stored rows with what is expected. A number comes first from Reserve(),
 * SaveDoc() builds a request from valid defaults plus the changes a test names, and a successful
 * save uses the reservation up. AddContract() serves the tests that just need a saved contract.
 * Several refusals are checked by exact message and by comparing Everything() before and after the
 * call.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "data/rowset.h"
#include "server/tests/contract_fixture.h"

namespace kx::server::testing {
namespace {

using ContractSaveTest = ContractTest;

TEST_P(ContractSaveTest, CreatingBooksTheInitialTradeAndViewGivesEveryValueBack) {
  // The quote, ampersand and angle brackets must survive the markup of both the request and the
  // answer.
  const long long l_bh = AddContract({{"xmbh", "HT\"1&<2>"}, {"l_sfjrjg", "1"}});
  ASSERT_GT(l_bh, 0);
  auto rs = CallRows("View_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", std::to_string(l_bh)}}));
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Value(0, "vc_xmbh").AsText(), "HT\"1&<2>");
  EXPECT_EQ(rs.Value(0, "l_ztbh").AsInt(), 1001);
  EXPECT_EQ(rs.Value(0, "d_sdate").AsText(), "2026-03-02");
  EXPECT_EQ(rs.Value(0, "d_edate").AsText(), "2026-03-09");
  EXPECT_TRUE(rs.Value(0, "d_tqghr").IsNull());
  EXPECT_EQ(rs.Value(0, "en_bjbd").AsDecimal().ToString(), "1000000.5");
  EXPECT_EQ(rs.Value(0, "en_fy").AsDecimal().ToString(), "12.34");
  EXPECT_EQ(rs.Value(0, "en_yj").AsDecimal().ToString(), "5.66");
  EXPECT_EQ(rs.Value(0, "vc_bfzh").AsText(), "310501613600001001");
  EXPECT_EQ(rs.Value(0, "vc_qsbh").AsText(), "QS001");
  // Financing repos carry no financial-institution flag; method 1 keeps no amortisation.
  EXPECT_TRUE(rs.Value(0, "l_sfjrjg").IsNull());
  EXPECT_TRUE(rs.Value(0, "L_JXFF").IsNull());
  // Values are joined by commas and each row ends with a semicolon, so this also proves that
  // exactly one flow exists. Both amounts are 100000050: in account set 1001 the fees of 12.34 and
  // 5.66 stay out of en_cjje.
  EXPECT_EQ(Dump("SELECT vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS TEXT), "
                 "CAST(en_cjje AS TEXT), vc_llr FROM repo_flows",
                 5),
            "MR,2026-03-02,100000050,100000050,admin;");
  // The number is used up: its reservation is gone.
  EXPECT_EQ(Dump("SELECT vc_user FROM contract_reservations", 1), "");
}

// Account set 1002 nets fees under its fee rule and amortises total interest.
TEST_P(ContractSaveTest, TradeAmountFollowsTheAccountSetsFeeRuleNotTheClient) {
  // Financing (1351) receives the amount less fees: 100 - 2 - 1 = 97, stored as 9700. Lending
  // (1353) pays them on top: 100 + 2 + 1 = 103, stored as 10300. The cjje of 12345 in the request
  // must have no effect.
  struct Case {
    const char* ywlb;
    const char* expected;  // en_cjje in hundredths
  } cases[] = {{"1351", "9700"}, {"1353", "10300"}};
  // Gives each case its own contract number; two contracts on the same trade date may not share
  // one.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ywlb);
    const long long l_bh = AddContract({{"ztbh", "1002"},
                                        {"ywlb", c.ywlb},
                                        {"xwdm", "23811"},
                                        {"qsbh", "QS002"},
                                        {"gddm", "B882001002"},
                                        {"bfzh", "110060149018001002"},
                                        {"csje", "100"},
                                        {"fy", "2"},
                                        {"yj", "1"},
                                        {"cjje", "12345"},
                                        {"L_JXFF", "6"},
                                        {"zlx", "1.5"},
                                        {"xmbh", "FEE" + std::to_string(n++)}});
    EXPECT_EQ(Dump("SELECT CAST(en_cjje AS TEXT), CAST(en_lxbd AS TEXT), "
                   "CAST(l_jxsfhbfy AS TEXT) FROM repo_flows WHERE l_bh = " +
                       std::to_string(l_bh),
                   3),
              std::string(c.expected) + ",150,1;");
  }
}

TEST_P(ContractSaveTest, RefusesBadInputWithATextAndChangesNothing) {
  // Each case changes a valid request. Some limits are hit closely: one Chinese character plus 50
  // letters make 51 characters, one over, and 1000000000000 is 0.01 above the largest amount.
  // 2026-03-07 is a Saturday, while 2026-02-27 is a Friday, so there only the order of the dates
  // is wrong.
  struct Case {
    const char* name;
    Changes changes;
    const char* user;
    const char* error;
  } cases[] = {
      {"no contract number", {{"xmbh", " "}}, "admin", "请输入『合同编号』"},
      {"no subject", {{"mxkm", ""}}, "admin", "请输入『科目编号』"},
      // Every text is bounded by its column, counted in characters.
      {"long subject", {{"mxkm", std::string(51, '9')}}, "admin", "『科目编号』不能超过50个字符"},
      {"long contract number",
       {{"xmbh", "合" + std::string(50, 'X')}},
       "admin",
       "『合同编号』不能超过50个字符"},
      {"long trade number",
       {{"cjbh", std::string(51, 'C')}},
       "admin",
       "『成交编号』不能超过50个字符"},
      {"long seat", {{"xwdm", std::string(51, '2')}}, "admin", "『席位代码』不能超过50个字符"},
      {"long fund account",
       {{"bfzh", std::string(100000, '3')}},
       "admin",
       "『资金账户』不能超过50个字符"},
      {"date with text after it",
       {{"csjyr", "2026-03-02 ' OR 1=1 --"}},
       "admin",
       "『初始交易日』不是有效的日期：2026-03-02 ' OR 1=1 --"},
      {"zero amount", {{"csje", "0"}}, "admin", "请输入『初始交易金额』"},
      {"text amount", {{"csje", "1,000"}}, "admin", "『初始交易金额』不是有效的金额：1,000"},
      {"negative fee", {{"fy", "-1"}}, "admin", "『手续费』不能为负数"},
      {"huge amount", {{"csje", "1000000000000"}}, "admin", "金额不能超过999999999999.99"},
      {"bad date", {{"csjyr", "2026-02-30"}}, "admin", "『初始交易日』不是有效的日期：2026-02-30"},
      {"holiday",
       {{"csjyr", "2026-10-01"}, {"ghjyr", "2026-10-09"}},
       "admin",
       "初始交易日2026-10-01是非交易日，请重新选择"},
      {"weekend buy-back",
       {{"ghjyr", "2026-03-07"}},
       "admin",
       "购回交易日2026-03-07是非交易日，请重新选择"},
      {"buy-back first",
       {{"ghjyr", "2026-02-27"}},
       "admin",
       "初始交易日不能大于购回交易日，请重新维护"},
      {"early buy-back first",
       {{"ghjyr", ""}, {"tqghr", "2026-02-27"}},
       "admin",
       "初始交易日不能大于提前购回日，请重新维护"},
      {"early after buy-back",
       {{"tqghr", "2026-03-10"}},
       "admin",
       "提前购回日不能大于购回交易日，请维护"},
      {"direction", {{"ywlb", "1361"}}, "admin", "回购方向不正确：1361"},
      {"market", {{"sclb", "3"}}, "admin", "交易市场不正确：3"},
      {"fund account",
       {{"bfzh", "110060149018001002"}},
       "admin",
       "资金账户不存在：110060149018001002"},
      {"seat", {{"xwdm", "071201"}}, "admin", "席位代码不存在：071201"},
      {"holder", {{"gddm", "0899001001"}}, "admin", "股东代码不存在：0899001001"},
      {"broker of another seat",
       {{"qsbh", "QS003"}},
       "admin",
       "执行券商不存在或未绑定该席位：QS003"},
      {"view-only account set", {{"ztbh", "1002"}}, "operator", "您没有账套1002的新增和修改权限"},
      {"invisible account set", {{"ztbh", "2001"}}, "operator", "您没有账套2001的操作权限"},
      // Account set 1002 computes interest from a total amortised over the term.
      {"total method needs buy-back",
       {{"ztbh", "1002"}, {"ghjyr", ""}, {"L_JXFF", "6"}},
       "admin",
       "请输入『购回交易日』"},
      {"total method needs amortisation",
       {{"ztbh", "1002"}, {"L_JXFF", "1"}},
       "admin",
       "请选择『总利息摊销方式』"},
      {"total method needs interest",
       {{"ztbh", "1002"}, {"L_JXFF", "6"}, {"xwdm", ""}, {"qsbh", ""}, {"gddm", ""}, {"bfzh", ""}},
       "admin",
       "请输入『总利息』"},
      {"segments needed",
       {{"ztbh", "1002"}, {"L_JXFF", "7"}, {"xwdm", ""}, {"qsbh", ""}, {"gddm", ""}, {"bfzh", ""}},
       "admin",
       "请维护分段总利息"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The number is reserved by the user who then saves, since another user's number would be
    // refused for that reason alone. It is taken before the snapshot, because reserving writes a
    // row itself.
    const long long l_bh = Reserve(c.user);
    const std::string before = Everything();
    const Answer a = Call("ADD_ZQZYHG_Hgxx", SaveDoc(l_bh, c.changes), c.user);
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, c.error);
    // No case may store anything, which is also why the cases can share one database and one
    // default contract number.
    EXPECT_EQ(Everything(), before);
  }
}

TEST_P(ContractSaveTest, OnlyTheReservingUserCanSaveUnderANumberAndOnlyOnce) {
  const long long mine = Reserve("admin");
  // Another user's number and one that was not reserved get the same answer. The refused attempt
  // must leave the reservation usable for admin's own save below.
  EXPECT_EQ(Call("ADD_ZQZYHG_Hgxx", SaveDoc(mine), "operator").error,
            "合同序号无效，请关闭窗口后重新新建");
  EXPECT_EQ(Call("ADD_ZQZYHG_Hgxx", SaveDoc(mine + 1000)).error,
            "合同序号无效，请关闭窗口后重新新建");
  ASSERT_GE(Call("ADD_ZQZYHG_Hgxx", SaveDoc(mine)).status, 0);
  EXPECT_EQ(Call("ADD_ZQZYHG_Hgxx", SaveDoc(mine, {{"xmbh", "HT-2"}})).error,
            "合同序号" + std::to_string(mine) + "的回购信息已存在");
  // The same contract number on the same initial trade date is the same contract.
  EXPECT_EQ(Call("ADD_ZQZYHG_Hgxx", SaveDoc(Reserve())).error,
            "合同编号HT-1在初始交易日2026-03-02已存在");
}

TEST_P(ContractSaveTest, ReservedNumbersAreUniqueAcrossConcurrentSessions) {
  std::string error;
  // A second Server on the same database stands for another session, so uniqueness cannot rest on
  // a counter held in the memory of one Server.
  auto other = Server::Open(target(), Options(DemoData::kReference), error);
  ASSERT_NE(other, nullptr) << error;
  std::vector<long long> a, b;
  // A failed ASSERT leaves only this lambda, not the test; the vector then stays short and the
  // size check at the end fails as well.
  auto reserve = [](Server& s, std::vector<long long>& out) {
    for (int i = 0; i < 25; ++i) {
      Answer answer = s.Call("admin", "GetZqzyhg_ID", "");
      ASSERT_GE(answer.status, 0) << answer.error;
      auto parsed = kx::data::ParseRowset(answer.result);
      ASSERT_TRUE(parsed.ok);
      out.push_back(parsed.rs.Value(0, "l_id").AsInt());
    }
  };
  // Each thread has its own Server and its own vector, so the test needs no lock; the vectors are
  // read only after both joins.
  std::thread t1([&] { reserve(*server_, a); });
  std::thread t2([&] { reserve(*other, b); });
  t1.join();
  t2.join();
  std::set<long long> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 50u);
  EXPECT_EQ(all.count(0), 0u);
}

TEST_P(ContractSaveTest, AReservationLeftForADayIsReleasedWithItsRatesAndSegments) {
  // Three numbers whose editors were killed: one a day and more ago, one an hour ago, and one
  // old one whose contract was saved after all.
  const long long stale = Reserve(), recent = Reserve("operator"), saved = AddContract();
  // All three get a rate and a segment, so the rows that remain show which number was released.
  // `saved` has no reservation at this point, as saving used it up.
  for (long long l_bh : {stale, recent, saved}) {
    db_->Exec(
        "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES "
        "(?, '2026-03-02', 1001, 2500000, 365, 'admin')",
        {l_bh});
    db_->Exec(
        "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) VALUES "
        "(?, '2026-03-02', '2026-03-09', 100, 'admin')",
        {l_bh});
  }
  // Each backend has its own date arithmetic. 25 hours lies just past the one-day limit, and the
  // expression is spliced into the SQL because a bound parameter would arrive as a plain value.
  const char* ago =
      OnPostgres() ? "LOCALTIMESTAMP - INTERVAL '25 hours'" : "datetime('now', '-25 hours')";
  const char* hour =
      OnPostgres() ? "LOCALTIMESTAMP - INTERVAL '1 hour'" : "datetime('now', '-1 hour')";
  db_->Exec(std::string("UPDATE contract_reservations SET d_reserved = ") + ago + " WHERE l_bh = ?",
            {stale});
  db_->Exec(
      std::string("UPDATE contract_reservations SET d_reserved = ") + hour + " WHERE l_bh = ?",
      {recent});
  db_->Exec(std::string("INSERT INTO contract_reservations (l_bh, vc_user, d_reserved) VALUES "
                        "(?, 'admin', ") +
                ago + ")",
            {saved});

  // Reserving a number is what releases the old reservations, so no separate clean-up call is
  // made.
  const long long next = Reserve();
  // The numbers rise in the order they were reserved, which matches the ORDER BY below. `recent`
  // is too young to release and `saved` belongs to a contract, while `stale` must be gone from all
  // three tables.
  const std::string kept = std::to_string(recent) + ";" + std::to_string(saved) + ";";
  EXPECT_EQ(Dump("SELECT CAST(l_bh AS TEXT) FROM contract_reservations WHERE l_bh <> " +
                     std::to_string(next) + " ORDER BY l_bh",
                 1),
            kept);
  EXPECT_EQ(Dump("SELECT CAST(l_bh AS TEXT) FROM repo_rates ORDER BY l_bh", 1), kept);
  EXPECT_EQ(Dump("SELECT CAST(l_bh AS TEXT) FROM repo_segments ORDER BY l_bh", 1), kept);
  // The released number is not handed out again.
  EXPECT_GT(next, saved);
}

TEST_P(ContractSaveTest, ReservingNeedsTheRightToAddSomewhere) {
  db_->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('viewer', '只读用户')");
  db_->Exec(
      "INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('viewer', 1001, 0)");
  EXPECT_EQ(Call("GetZqzyhg_ID", "", "viewer").error, "您没有新建回购信息的权限");
}

TEST_P(ContractSaveTest, EditingChangesTheContractAndItsInitialTrade) {
  const long long l_bh = AddContract();
  const Answer a = Call(
      "Edit_ZQZYHG_Hgxx",
      SaveDoc(l_bh,
              {{"csje", "2000"}, {"csjyr", "2026-03-03"}, {"tqghr", "2026-03-05"}, {"bfzh", ""}}));
  ASSERT_GE(a.status, 0) << a.error;
  EXPECT_EQ(Dump("SELECT CAST(d_sdate AS TEXT), CAST(d_tqghr AS TEXT) FROM repo_contracts", 2),
            "2026-03-03,2026-03-05;");
  // There is no WHERE clause, so a single MR row shows that the edit rewrote the initial trade
  // instead of adding one. 2000 becomes 200000 hundredths, and the cleared fund account reads as
  // empty.
  EXPECT_EQ(Dump("SELECT vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS TEXT), vc_bfzh "
                 "FROM repo_flows",
                 4),
            "MR,2026-03-03,200000,;");
}

TEST_P(ContractSaveTest, EditingKeepsTheTermsOfAContractThatOtherRecordsRestOn) {
  const long long l_bh = AddContract({{"ztbh", "1002"},
                                      {"L_JXFF", "6"},
                                      {"zlx", "88.5"},
                                      {"xwdm", "23811"},
                                      {"qsbh", "QS002"},
                                      {"gddm", "B882001002"},
                                      {"bfzh", "110060149018001002"}});
  // Inserted straight into the table, this flow is the later record that locks the contract's
  // terms.
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) "
      "VALUES (?, 1002, 'ZJ', '2026-03-04', 5000, 'admin')",
      {l_bh});
  auto count = CallRows("kxTradeMng_VIVIVOD_GetOtherRecordCount",
                        Doc("Param", {{"ITEMID", std::to_string(l_bh)}}));
  // One, though two flows are stored: the initial trade does not count as another record.
  EXPECT_EQ(Column(count, "CN"), "1");
  // The editor zeroes the locked total interest and sends the locked fields as loaded.
  const Answer a = Call("Edit_ZQZYHG_Hgxx", SaveDoc(l_bh, {{"ztbh", "1002"},
                                                           {"L_JXFF", "6"},
                                                           {"zlx", "0"},
                                                           {"csje", "1"},
                                                           {"xmbh", "CHANGED"},
                                                           {"xwdm", "23811"},
                                                           {"qsbh", "QS002"},
                                                           {"gddm", "B882001002"},
                                                           {"bfzh", "110060149018001002"},
                                                           {"tqghr", "2026-03-06"}}));
  // The edit succeeds although csje, zlx and xmbh differ from what is stored; changes to locked
  // fields are ignored rather than refused.
  ASSERT_GE(a.status, 0) << a.error;
  EXPECT_EQ(Dump("SELECT vc_xmbh, CAST(d_tqghr AS TEXT) FROM repo_contracts", 2),
            "HT-1,2026-03-06;");
  // Principal and total interest keep 1000000.50 and 88.50, not the 1 and 0 that the edit sent.
  EXPECT_EQ(Dump("SELECT CAST(en_bjbd AS TEXT), CAST(en_lxbd AS TEXT) FROM repo_flows "
                 "WHERE vc_type = 'MR'",
                 2),
            "100000050,8850;");
}

TEST_P(ContractSaveTest, EditingRefusesAnotherAccountSetOrMarketAndMissingRights) {
  const long long l_bh = AddContract();
  // Taken before the grant is changed below, so the final comparison relies on Everything() not
  // covering user_account_rights.
  const std::string before = Everything();
  EXPECT_EQ(Call("Edit_ZQZYHG_Hgxx", SaveDoc(l_bh, {{"sclb", "2"}})).error,
            "回购信息的账套和交易市场不能修改");
  // A grant of 2 holds no right to add or edit, so the same user is refused in the next call.
  db_->Exec("UPDATE user_account_rights SET l_grant = 2 WHERE vc_user = 'admin' AND l_ztbh = 1001");
  EXPECT_EQ(Call("Edit_ZQZYHG_Hgxx", SaveDoc(l_bh, {{"csje", "5"}})).error,
            "您没有账套1001的新增和修改权限");
  EXPECT_EQ(Call("Edit_ZQZYHG_Hgxx", SaveDoc(l_bh + 99)).error, "回购信息不存在或已被删除");
  EXPECT_EQ(Everything(), before);
}

TEST_P(ContractSaveTest, DeletingRemovesEverythingRecordedUnderTheContract) {
  const long long keep = AddContract({{"xmbh", "KEEP"}});
  // The state to return to after the delete: KEEP is stored, the contract to be removed is not
  // yet.
  const std::string untouched = Everything();
  const long long l_bh = AddContract();
  const std::string id = std::to_string(l_bh);
  // From here on the contract gets a rate, a segment, a pledged bond, an interest row and a
  // further flow. A new table keyed by l_bh needs a row here too, or this test cannot tell whether
  // deleting clears it.
  ASSERT_GE(Call("GetZqzyhg_hgllAdd", Doc("Param", {{"l_bh", id},
                                                    {"d_date", "2026-03-02"},
                                                    {"l_ztbh", "1001"},
                                                    {"en_ll", "2.5"},
                                                    {"en_njxts", "365"}}))
                .status,
            0);
  ASSERT_GE(
      Call("VIVIVOD_FdzlxAdd",
           Doc("Param",
               {{"l_bh", id}, {"sdate", "2026-03-02"}, {"edate", "2026-03-04"}, {"en_zlx", "3"}}))
          .status,
      0);
  db_->Exec("INSERT INTO pledged_bonds (l_bh, l_zqnm, en_sl) VALUES (?, 1, 100)", {l_bh});
  db_->Exec(
      "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, vc_llr) "
      "VALUES (?, '2026-03-02', 1001, 7, 'admin')",
      {l_bh});
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_lxbd, vc_llr) "
      "VALUES (?, 1001, 'JX', '2026-03-03', 9, 'admin')",
      {l_bh});

  const std::string before = Everything();
  // "operator" may edit in 1001 but not delete.
  EXPECT_EQ(Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", id}}), "operator").error,
            "您没有账套1001的删除权限");
  EXPECT_EQ(Everything(), before);

  ASSERT_GE(Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", id}})).status, 0);
  // Equal to the snapshot from before the contract was booked, so the rows it brought are gone and
  // those of KEEP are unchanged.
  EXPECT_EQ(Everything(), untouched);
  EXPECT_EQ(Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", id}})).error,
            "回购信息不存在或已被删除");
  EXPECT_GT(keep, 0);
}

// TEST_P tests run only when their suite is instantiated with parameters, so a new fixture needs a
// line of this kind.
KX_SERVER_BACKENDS(ContractSaveTest);

}  // namespace
}  // namespace kx::server::testing
