/*
 * Checks the read-only lookups behind the editors: the business day check, the lists of accounts,
 * codes, subjects and brokers, and the list of bonds. Requests go through Call or CallRows, and a
 * returned column is compared as one string with its values joined by "|", so both content and
 * order count. Refusals are checked by their exact message. The expected values rest on the
 * reference data the fixture loads.
 */
#include <gtest/gtest.h>

#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

using LookupTest = ServerTest;

TEST_P(LookupTest, BusinessDayCheckAnswersInItsStatus) {
  struct Case {
    const char* day;
    int status;
  } cases[] = {
      {"2026-12-22", 1},  // a Tuesday
      {"2026-12-26", 0},  // a Saturday
      {"2026-10-01", 0},  // National Day
      {"2026-02-18", 0},  // Spring Festival
      {"2026-09-28", 1},
      {"2025-01-27", 1},  // the working day before the 2025 Spring Festival closure
      {"2027-01-01", 0},
  };
  // A closed day is an ordinary answer with status 0, so the error text is printed only to explain
  // a mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    const Answer a =
        Call("TradeMngPlus_Check_JYR", Doc("Param", {{"jyrlx", "1"}, {"ywrq", c.day}}));
    EXPECT_EQ(a.status, c.status) << a.error;
  }
  // February 2026 ends on the 28th, so this must be refused as no date rather than answered as a
  // closed day.
  EXPECT_EQ(
      Call("TradeMngPlus_Check_JYR", Doc("Param", {{"jyrlx", "1"}, {"ywrq", "2026-02-30"}})).error,
      "『业务日期』不是有效的日期：2026-02-30");
}

TEST_P(LookupTest, EditorListsFollowAccountSetMarketAndSeat) {
  auto rows = [&](const char* method, std::string doc, const char* field,
                  const char* user = "admin") {
    return Column(CallRows(method, std::move(doc), user), field);
  };
  EXPECT_EQ(
      rows("kxTradeMng_VIVIVOD_GetAccountCode_List", Doc("param", {{"ztbh", "1001"}}), "vc_zh"),
      "310501613600001001|310501613600001002");
  EXPECT_EQ(rows("Get_GDXWlist", Doc("Param", {{"sclb", "1"}, {"ztbh", "1001"}, {"flag", "1"}}),
                 "vc_code"),
            "23801|23802");
  EXPECT_EQ(rows("Get_GDXWlist", Doc("Param", {{"sclb", "2"}, {"ztbh", "1001"}, {"flag", "0"}}),
                 "vc_code"),
            "0899001001");
  EXPECT_EQ(rows("GetZqzyhg_Kmbh",
                 Doc("Param", {{"ztbh", "1001"}, {"sclb", "2"}, {"ywlb", "1353"}}), "KMBH"),
            "1202.02.01");
  auto brokers = [&](const char* seat) {
    return rows("Qsbh_List2",
                Doc("Param", {{"sclb", "1"}, {"ztbh", "1001"}, {"vc_bind_seat", seat}}), "vc_qsbh");
  };
  EXPECT_EQ(brokers("23801"), "QS001|QS002");
  EXPECT_EQ(brokers("23802"), "QS003");
  // An empty seat does not filter: the result is the brokers of 23801 and 23802 together.
  EXPECT_EQ(brokers(""), "QS001|QS002|QS003");
  // The default user admin may read any set used above; operator has no right to 2001 and gets an
  // error instead of an empty list.
  EXPECT_EQ(Call("Get_GDXWlist", Doc("Param", {{"sclb", "1"}, {"ztbh", "2001"}, {"flag", "1"}}),
                 "operator")
                .error,
            "您没有账套2001的操作权限");
  EXPECT_EQ(
      Call("Get_GDXWlist", Doc("Param", {{"sclb", "1"}, {"ztbh", "1001"}, {"flag", "7"}})).error,
      "类别不正确：7");
}

TEST_P(LookupTest, PledgeableBondsAreTheMarketsBondsOnly) {
  auto rs = CallRows("Stock_List_Zqzy2", Doc("Param", {{"sc", "1"}}));
  EXPECT_EQ(FieldNames(rs), "l_zqnm,vc_isin,vc_zqdm,vc_zqmc,vc_scbm,l_sclb");
  EXPECT_EQ(rs.RowCount(), 16);
  // The column is searched as joined text, so a single row of market 2 among the 16 would be
  // found.
  EXPECT_EQ(Column(rs, "l_sclb").find('2'), std::string::npos);
  EXPECT_EQ(Column(rs, "vc_zqmc").find("示例股份"), std::string::npos);
  // Both bonds with and without an ISIN and a market code are there.
  EXPECT_EQ(rs.Value(0, "vc_isin").AsText(), "CN0019723028");
  // Row 3 stands for the bonds without codes: missing values must arrive as null, and the row must
  // not be dropped.
  EXPECT_TRUE(rs.Value(3, "vc_isin").IsNull());
  EXPECT_TRUE(rs.Value(3, "vc_scbm").IsNull());
  EXPECT_EQ(Call("Stock_List_Zqzy2", Doc("Param", {{"sc", "9"}})).error, "交易市场不正确：9");
}

KX_SERVER_BACKENDS(LookupTest);

}  // namespace
}  // namespace kx::server::testing
