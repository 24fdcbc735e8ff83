/*
 * Drives the methods for accrued interest on repo contracts: listing by day or range, inserting,
 * editing, reading and deleting one record, and looking up a contract's direction. A record is
 * addressed by its contract and its date, with at most one record a day. The fixture writes three
 * contracts and then their interest straight into the database, and the tests send documents to
 * the server and read the result back through it or from the table. Admin and operator requests
 * differ only in the rights the server finds for the session user.
 */
#include <gtest/gtest.h>

#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

// Contract A in 1001 (Shanghai, financing, 2025-03-03 to 2025-03-17) with interest on 03-03 and
// 03-04; contract B in 1002 (Shenzhen, lending) with interest on 03-04; C in 2001.
class InterestTest : public RepoBooksTest {
 protected:
  void SetUp() override {
    RepoBooksTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so without this
    // check the contracts would be added to a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = AddContract(ContractSpec("HG001").Until("2025-03-17"));
    b_ =
        AddContract(ContractSpec("HX001").In(1002, 2, 1353).From("2025-03-04").Until("2025-03-31"));
    c_ = AddContract(ContractSpec("ZY001").In(2001, 1, 1351));
    // Amounts are given here in hundredths: 1234567 below is listed as 12345.67.
    AddInterestRow(a_, 1001, "2025-03-03", 5890);
    AddInterestRow(a_, 1001, "2025-03-04", 5891);
    AddInterestRow(b_, 1002, "2025-03-04", 1234567);
  }

  // With flag "0" the list goes by `day`; with "1" it goes by `from` and `to`, and `rqflag` picks
  // which contract date must lie between them, "0" the initial trade and "1" the buy-back. A
  // `sclb` of "0" takes both markets. `hgfx` stays "0", which lets financing and lending through
  // alike.
  std::string ListDoc(const std::string& flag, const std::string& funds, const std::string& sclb,
                      const std::string& day, const std::string& from = "",
                      const std::string& to = "", const std::string& rqflag = "0") {
    return Doc("Param", {{"QueryFlag", flag},
                         {"FundID", funds},
                         {"sclb", sclb},
                         {"hgfx", "0"},
                         {"rqflag", rqflag},
                         {"sdate", from},
                         {"edate", to},
                         {"d_date", day}});
  }

  // Serves inserts and edits alike, although an edit also works without the account set, as the
  // edit in InsertEditAndDeleteOneRecord shows. The amount is text so that cases can send values
  // that are no valid number.
  std::string SaveDoc(long long bh, long long ztbh, const std::string& day,
                      const std::string& amount, long long ywlb) {
    return Doc("Param", {{"l_bh", std::to_string(bh)},
                         {"l_ztbh", std::to_string(ztbh)},
                         {"d_date", day},
                         {"en_lx", amount},
                         {"ywlb", std::to_string(ywlb)}});
  }

  long long a_ = 0, b_ = 0, c_ = 0;
};

TEST_P(InterestTest, ListsTheRecordsOfTheDayOrOfTheRange) {
  struct Case {
    const char* name;
    std::string doc;
    const char* rows;  // contract number and date of each row
  };
  // Both ends of a range count: contract B starts on 2025-03-04 and is found by the range from
  // that day to that day, and its buy-back on 2025-03-31 is found by a range ending then. The last
  // case leaves out `rqflag` and gets the same row as the one-day range, so the initial trade date
  // is the default kind.
  const Case cases[] = {
      {"business date", ListDoc("0", "1001,1002", "0", "2025-03-04"),
       "HG001:2025-03-04|HX001:2025-03-04"},
      {"market", ListDoc("0", "1001,1002", "1", "2025-03-04"), "HG001:2025-03-04"},
      // An advanced query lists every record of the contracts whose date of the kind asked
      // for lies in the range, whatever the business date and the records' own days.
      {"initial trade date",
       ListDoc("1", "1001,1002", "0", "2025-03-20", "2025-03-01", "2025-03-03"),
       "HG001:2025-03-03|HG001:2025-03-04"},
      {"one-day range", ListDoc("1", "1001,1002", "0", "", "2025-03-04", "2025-03-04"),
       "HX001:2025-03-04"},
      {"buy-back date", ListDoc("1", "1001,1002", "0", "", "2025-03-17", "2025-03-17", "1"),
       "HG001:2025-03-03|HG001:2025-03-04"},
      {"buy-back date of the other",
       ListDoc("1", "1001,1002", "0", "", "2025-03-18", "2025-03-31", "1"), "HX001:2025-03-04"},
      {"no kind given",
       Doc("Param", {{"QueryFlag", "1"},
                     {"FundID", "1001,1002"},
                     {"sdate", "2025-03-04"},
                     {"edate", "2025-03-04"}}),
       "HX001:2025-03-04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rs = Rows(Call("GetZqzyhglx_List", c.doc));
    // Rows are joined in the order the server sends them, so a change of sorting fails the
    // comparison too.
    std::string rows;
    for (int r = 0; r < rs.RowCount(); ++r) {
      rows +=
          (r ? "|" : "") + rs.Value(r, "vc_xmbh").AsText() + ":" + rs.Value(r, "d_date").AsText();
    }
    EXPECT_EQ(rows, c.rows);
  }
  const auto rs = Rows(Call("GetZqzyhglx_List", ListDoc("0", "1002", "0", "2025-03-04")));
  EXPECT_EQ(FieldNames(rs), "L_BH,L_ZTBH,vc_xmbh,d_date,en_lx,L_YWLB,L_CLBZ");
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Value(0, "en_lx").AsText(), "12345.67");
  EXPECT_EQ(rs.Value(0, "L_YWLB").AsInt(), 1353);
  // Gives C a record on the day asked for, so that only the operator's missing right to 2001 can
  // keep it out. A list drops a hidden account set silently, where the single-record methods
  // refuse it.
  AddInterestRow(c_, 2001, "2025-03-04", 1);
  EXPECT_EQ(Column(Rows(Call("GetZqzyhglx_List", ListDoc("0", "1001,2001", "0", "2025-03-04"),
                             "operator")),
                   "vc_xmbh"),
            "HG001");
  // The business date is filled in but does not stand in for the missing start of the range.
  EXPECT_EQ(Call("GetZqzyhglx_List", ListDoc("1", "1001", "0", "2025-03-04")).error,
            "请输入『开始日期』");
  EXPECT_EQ(Call("GetZqzyhglx_List", ListDoc("1", "1001", "0", "", "2025-03-01", "2025-03-31", "2"))
                .error,
            "日期类型不正确");
}

TEST_P(InterestTest, InsertEditAndDeleteOneRecord) {
  // Zero is an accepted amount; the refusal cases below show that -1 is not. The day must be one
  // without a record, and SetUp uses only 03-03 and 03-04 for this contract.
  ASSERT_EQ(
      Call("GetZqzyhglx_Insert", SaveDoc(a_, 1001, "2025-03-05", "0", 1351), "operator").status, 0);
  auto item = [&](const std::string& day) {
    return Call("GetZqzyhglx_Item", Doc("Param", {{"l_bh", std::to_string(a_)}, {"d_date", day}}));
  };
  auto rs = Rows(item("2025-03-05"));
  EXPECT_EQ(FieldNames(rs), "l_ztbh,l_bh,d_date,en_lx,l_ywlb");
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Value(0, "en_lx").AsText(), "0");

  // The edit names no account set, so the server has to find it from the contract before it can
  // check the operator's right.
  ASSERT_EQ(Call("GetZqzyhglx_Edit",
                 Doc("Param", {{"l_bh", std::to_string(a_)},
                               {"d_date", "2025-03-05"},
                               {"en_lx", "5891.23"},
                               {"ywlb", "1351"}}),
                 "operator")
                .status,
            0);
  rs = Rows(item("2025-03-05"));
  EXPECT_EQ(rs.Value(0, "en_lx").AsText(), "5891.23");
  // Neither document names a user, so the name stored in the row can only come from the session.
  EXPECT_EQ(db_->QueryText("SELECT vc_llr FROM repo_interest WHERE l_bh = ? AND d_date = ?",
                           {a_, std::string("2025-03-05")}),
            "operator");

  // The delete takes the same key under other names, `id` and `rq`. It runs as admin because the
  // operator may add and edit in 1001 but not delete there.
  ASSERT_EQ(
      Call("GetGpzyhg_Delhglx", Doc("Params", {{"id", std::to_string(a_)}, {"rq", "2025-03-05"}}))
          .status,
      0);
  // Reading a deleted record is an error with a message, not an empty row set.
  EXPECT_EQ(item("2025-03-05").error, "该回购利息记录不存在或已被删除，请刷新后再试");
  // The other days of the contract stay.
  EXPECT_EQ(Rows(item("2025-03-04")).RowCount(), 1);
}

// The editor's fixed texts, blanks and closing tags as they stand.
TEST_P(InterestTest, SavesAndReadsThroughTheEditorsTemplates) {
  const std::string a = std::to_string(a_);
  ASSERT_EQ(
      Call("GetZqzyhglx_Insert",
           Template(R"(<Param l_bh="%s" l_ztbh="%s" d_date="%s"  en_lx="%s" ywlb="%s"></Param>)",
                    {a, "1001", "2025-03-05", "12.5", "1351"}))
          .status,
      0);
  ASSERT_EQ(Call("GetZqzyhglx_Edit",
                 Template(R"(<Param l_bh="%s" d_date="%s"  en_lx="%s" ywlb="%s"></Param>)",
                          {a, "2025-03-05", "5891.23", "1351"}))
                .status,
            0);
  // The contract number is passed as text here too, although this template has "%d" for it.
  const auto rs = Rows(
      Call("GetZqzyhglx_Item", Template(R"(<Param l_bh="%d" d_date="%s" />)", {a, "2025-03-05"})));
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Value(0, "l_ztbh").AsInt(), 1001);
  EXPECT_EQ(rs.Value(0, "en_lx").AsText(), "5891.23");
  EXPECT_EQ(rs.Value(0, "l_ywlb").AsInt(), 1351);
}

TEST_P(InterestTest, RefusesBadRecordsAndMissingRightsAndChangesNothing) {
  struct Case {
    const char* name;
    const char* user;
    const char* method;
    std::string doc;
    const char* error;
  };
  const std::string a = std::to_string(a_);
  // Each document departs from an acceptable one in a single point, so the message shows which
  // check refused it. Dates lie one day outside the contract's term of 03-03 to 03-17, and
  // 10000000000 is one hundredth above the maximum. The same insert day, 03-05, can serve many
  // cases because a refused insert leaves it free.
  const Case cases[] = {
      {"insert without the right", "operator", "GetZqzyhglx_Insert",
       SaveDoc(b_, 1002, "2025-03-05", "1", 1353), "您没有账套1002的新增和修改权限"},
      {"insert twice on one day", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-04", "1", 1351),
       "该合同在2025-03-04已有回购利息记录，请修改该记录"},
      {"insert before the contract", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-02", "1", 1351), "日期不能早于合同的初始交易日2025-03-03"},
      {"insert after the buy-back", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-18", "1", 1351), "日期不能晚于合同的购回日2025-03-17"},
      {"insert under another account set", "admin", "GetZqzyhglx_Insert",
       SaveDoc(b_, 1001, "2025-03-05", "1", 1353), "合同序号不存在或不正确，请先维护回购信息"},
      {"insert with another direction", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-05", "1", 1353), "业务类别与合同的回购方向不一致"},
      {"insert a negative amount", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-05", "-1", 1351), "『应计利息』不能为负数"},
      {"insert beyond the editor's maximum", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-05", "10000000000", 1351), "『应计利息』不能超过9999999999.99"},
      {"insert an amount that is no number", "admin", "GetZqzyhglx_Insert",
       SaveDoc(a_, 1001, "2025-03-05", "1,000.00", 1351), "『应计利息』不是有效的金额：1,000.00"},
      {"edit a missing record", "admin", "GetZqzyhglx_Edit",
       SaveDoc(a_, 1001, "2025-03-05", "1", 1351), "该回购利息记录不存在或已被删除，请刷新后再试"},
      {"edit without the right", "operator", "GetZqzyhglx_Edit",
       SaveDoc(b_, 1002, "2025-03-04", "1", 1353), "您没有账套1002的新增和修改权限"},
      {"delete without the right", "operator", "GetGpzyhg_Delhglx",
       Doc("Params", {{"id", a}, {"rq", "2025-03-03"}}), "您没有账套1001的删除权限"},
      {"delete a missing record", "admin", "GetGpzyhg_Delhglx",
       Doc("Params", {{"id", a}, {"rq", "2025-03-05"}}),
       "该回购利息记录不存在或已被删除，请刷新后再试"},
      {"item of a hidden account set", "operator", "GetZqzyhglx_Item",
       Doc("Param", {{"l_bh", std::to_string(c_)}, {"d_date", "2025-03-03"}}),
       "您没有账套2001的操作权限"},
  };
  // Without this record the last case could fail for want of a record instead of a right. The
  // table above holds only request texts, so adding the row after it is early enough.
  AddInterestRow(c_, 2001, "2025-03-03", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.method, c.doc, c.user, c.error);
  }
}

TEST_P(InterestTest, DirectionOfTheChosenContract) {
  // The operator can only view 1002, and that is enough to read a contract's direction; for 2001,
  // which he may not see, the same call is refused.
  const auto rs =
      Rows(Call("GetGpzyhglx_GetXMXX", Doc("Param", {{"XMXXBH", std::to_string(b_)}}), "operator"));
  EXPECT_EQ(FieldNames(rs), "l_ywlb");
  EXPECT_EQ(Column(rs, "l_ywlb"), "1353");
  EXPECT_EQ(
      Call("GetGpzyhglx_GetXMXX", Doc("Param", {{"XMXXBH", std::to_string(c_)}}), "operator").error,
      "您没有账套2001的操作权限");
}

// TEST_P only defines the cases; they run once the suite is instantiated with its parameters, so
// this line has to stay with the fixture's name.
KX_SERVER_BACKENDS(InterestTest);

}  // namespace
}  // namespace kx::server::testing
