/*
 * Calls the server's lookup methods on account sets, dictionaries, the clock, window rights,
 * stored parameters and export names, and compares the answers with fixed demo data. Most checks
 * run the same request as admin and as operator, since the session user decides what comes back.
 * Column joins a field's rows with "|", so the expected texts fix the row order as well.
 */
#include <gtest/gtest.h>

#include "data/datetime.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

using HostMethodsTest = ServerTest;

TEST_P(HostMethodsTest, AccountSetsCarryTheSessionUsersRights) {
  auto admin = CallRows("Host_UserAccountSets", "");
  EXPECT_EQ(FieldNames(admin), "l_ztbh,vc_name,vc_kind,l_grant");
  EXPECT_EQ(Column(admin, "l_ztbh"), "1001|1002|2001");
  EXPECT_EQ(Column(admin, "l_grant"), "3|3|3");
  auto op = CallRows("Host_UserAccountSets", "", "operator");
  EXPECT_EQ(Column(op, "l_ztbh"), "1001|1002");
  // Operator's grant of 0 on 1002 still lists that set, while 2001 is left out altogether.
  EXPECT_EQ(Column(op, "l_grant"), "1|0");
  // A user named in the document changes nothing: rights are the session user's.
  EXPECT_EQ(Column(CallRows("Host_UserAccountSets", Doc("Param", {{"user", "admin"}}), "operator"),
                   "l_ztbh"),
            "1001|1002");
}

TEST_P(HostMethodsTest, DictionariesGiveCodesAndNames) {
  struct Case {
    const char* name;
    const char* user;
    const char* codes;
  } cases[] = {
      {"用户账套", "admin", "1001|1002|2001"},
      {"用户账套", "operator", "1001|1002"},
      {"基金账套", "admin", "1001|1002"},
      {"管理账套", "admin", "2001"},
      {"管理账套", "operator", ""},
      {"用户列表", "operator", "admin|operator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.user);
    auto rs = CallRows("Host_Dictionary", Doc("Param", {{"Name", c.name}}), c.user);
    // Operator's 管理账套 has no rows, so this also requires an empty answer to carry its columns.
    EXPECT_EQ(FieldNames(rs), "vc_code,vc_name");
    EXPECT_EQ(Column(rs, "vc_code"), c.codes);
  }
  auto users = CallRows("Host_Dictionary", Doc("Param", {{"Name", "用户列表"}}));
  EXPECT_EQ(Column(users, "vc_name"), "系统管理员|业务操作员");
  EXPECT_EQ(Call("Host_Dictionary", Doc("Param", {{"Name", "城市"}})).error, "未知的字典：城市");
}

TEST_P(HostMethodsTest, DatabaseClockAndWindowRights) {
  auto now = CallRows("Host_DatabaseDate", "");
  ASSERT_EQ(now.RowCount(), 1);
  // The clock differs on each run, so the test asks only that the value parses as a date.
  EXPECT_TRUE(now.Value(0, "d_now").ToDate().has_value());

  auto grant = [&](const char* form, const char* user) {
    return Column(CallRows("Host_FormGrant", Doc("Param", {{"FormID", form}}), user), "l_grant");
  };
  EXPECT_EQ(grant("TFrmTrade_ZQZYHGJY", "operator"), "1");
  // A window the operator has no grant for is answered with 0, not with an error.
  EXPECT_EQ(grant("OtherWindow", "operator"), "0");
  EXPECT_EQ(grant("OtherWindow", "admin"), "3");
}

TEST_P(HostMethodsTest, SystemParametersFallBackToTheDefaultSent) {
  auto param = [&](const char* fund, const char* name, const char* fallback,
                   const char* user = "admin") {
    return Call(
        "Get_Account_SysParam",
        Doc("Param", {{"FundID", fund}, {"Param", name}, {"Default", fallback}, {"Desc", ""}}),
        user);
  };
  EXPECT_EQ(Column(Rows(param("1001", "VIVIVODLXJSFS", "1")), "vc_value"), "1");
  // The stored 2 wins over the default 1 sent along. For 1001 above, stored value and default
  // would look alike.
  EXPECT_EQ(Column(Rows(param("1002", "VIVIVODLXJSFS", "1")), "vc_value"), "2");
  EXPECT_EQ(Column(Rows(param("1002", "HGYW_VIVIVODJXSFHBFY", "0")), "vc_value"), "1");
  // The ampersand must survive the escaping in the request and in the answer.
  EXPECT_EQ(Column(Rows(param("1001", "NOT_STORED", "x&y")), "vc_value"), "x&y");
  // The right to the account set comes before the fallback: the operator gets a refusal, not the
  // default 1.
  EXPECT_EQ(param("2001", "VIVIVODLXJSFS", "1", "operator").error, "您没有账套2001的操作权限");
  EXPECT_EQ(param("abc", "VIVIVODLXJSFS", "1").error, "『账套』不是有效的整数：abc");
}

TEST_P(HostMethodsTest, ExportTitleNamesTheChosenAccountSets) {
  auto names = [&](const char* sets, const char* user = "admin") {
    return Column(CallRows("GetZTMC_List_Trade", Doc("param", {{"ZTBH", sets}}), user), "vc_name");
  };
  EXPECT_EQ(names("1002"), "恒信纯债债券基金");
  // The names follow the order of the numbers asked for, 2001 before 1001, joined by a comma
  // inside one value; two rows would show a "|".
  EXPECT_EQ(names("2001,1001"), "远航资产管理计划一号,稳健增利债券基金");
  // A hidden, an unknown and an empty choice each give an empty text, so the title request does
  // not tell a hidden set from one that does not exist.
  EXPECT_EQ(names("2001", "operator"), "");
  EXPECT_EQ(names("9999"), "");
  EXPECT_EQ(names(""), "");
}

KX_SERVER_BACKENDS(HostMethodsTest);

}  // namespace
}  // namespace kx::server::testing
