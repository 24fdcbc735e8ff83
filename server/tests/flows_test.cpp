/*
 * Drives the list, add, edit, delete, view and contract lookup methods of repo flows through Call,
 * then checks the answers and the rows left in repo_flows and repo_contracts. SetUp seeds three
 * contracts and keeps their ids in the members; a test sends a document built by FlowDoc, ListDoc
 * or Doc and reads the stored row back with StoredFlow. Documents carry amounts as decimal text,
 * while the tables hold whole hundredths, so 300.25 is stored as 30025. The types used are MR for
 * the initial trade, ZJ for additional principal, HK for a buy-back and JX for an interest
 * settlement.
 */
#include <gtest/gtest.h>

#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

// Two contracts on the books: A in 1001 (Shanghai, financing, fee rule off) topped up on
// 2025-03-10, B in 1002 (Shenzhen, lending, fee rule on, total-interest method) starting that
// day, and C in 2001, which "operator" cannot see.
class FlowsTest : public RepoBooksTest {
 protected:
  // Many expected values further down are sums over these rows. A starts on 2025-03-03 with
  // 1,000,000.00 and gains 200,000.50 on 2025-03-10, so its balance from that day is 1,200,000.50.
  // Changing a seeded amount or date means reworking the balance cases of the add, edit and delete
  // tests.
  void SetUp() override {
    RepoBooksTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so it has to
    // be asked for here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = AddContract(ContractSpec("HG001").Until("2025-03-17"));
    // Read straight after AddContract, because the next contract replaces last_initial_trade_ with
    // the id of its own initial trade.
    a_mr_ = last_initial_trade_;
    a_zj_ = AddFlowRow(a_, 1001, "ZJ", "2025-03-10", 20000050);
    // B differs from A in account set, market, direction, fee rule and amortisation, so a value
    // wrongly taken from the other contract shows up in the results. Its principal is 500,000.00.
    b_ = AddContract(ContractSpec("HX001")
                         .In(1002, 2, 1353)
                         .From("2025-03-10")
                         .Until("2025-04-10")
                         .Principal(50000000)
                         .Amortisation(6));
    b_mr_ = last_initial_trade_;
    // C gets no buy-back date on purpose: the interest day lookup has to refuse it, and the
    // buy-back range query must leave it out.
    c_ = AddContract(ContractSpec("ZY001").In(2001, 1, 1353).From("2025-03-10"));
  }

  // The stored amounts of one flow: principal, interest, fee, commission, trade amount,
  // settlement end date, fee rule applied.
  std::string StoredFlow(long long lsbh) {
    // The eighth column, vc_llr, is the user recorded on the flow. The business date d_date is not
    // part of the result, so a test that moves a flow has to query it separately.
    auto rows = db_->Query(
        "SELECT en_bjbd, en_lxbd, en_fy, en_yj, en_cjje, d_jxrq, l_jxsfhbfy, vc_llr "
        "FROM repo_flows WHERE l_lsbh = ?",
        {lsbh},
        {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
         ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kText});
    // Lets a test tell a deleted flow from one whose columns are empty.
    if (rows.empty()) return "none";
    std::string out;
    // Amounts come out in hundredths, joined by commas in the order of the SELECT. A flow without
    // a settlement end date leaves the sixth place empty, which gives the two commas in a row seen
    // in the expected strings.
    for (std::size_t i = 0; i < rows[0].size(); ++i) out += (i ? "," : "") + rows[0].Text(i);
    return out;
  }

  // The save document of the flow editor for contract `bh`.
  std::string FlowDoc(long long item, long long ztbh, long long bh, long long ywlb, long long sclb,
                      const std::string& type, const std::string& day, const std::string& csje,
                      const std::string& fy = "0", const std::string& yj = "0",
                      const std::string& zlx = "0", const std::string& jxrq = "",
                      const std::string& bfzh = "", const std::string& jxff = "6") {
    // The trade amount is sent as 1 and the fee rule flag as 0 whatever the contract says. The
    // stored rows show other values, for example a trade amount of 10300 with the flag at 1 for
    // contract B, which proves that the server works out both itself. The amortisation defaults to
    // 6, the method B was created with.
    return Doc("param", {{"ItemID", std::to_string(item)},
                         {"ztbh", std::to_string(ztbh)},
                         {"HTXXID", std::to_string(bh)},
                         {"ywlb", std::to_string(ywlb)},
                         {"ywrq", day},
                         {"vc_type", type},
                         {"csje", csje},
                         {"sclb", std::to_string(sclb)},
                         {"fy", fy},
                         {"yj", yj},
                         {"bfzh", bfzh},
                         {"zlx", zlx},
                         {"jxrq", jxrq},
                         {"L_JXFF", jxff},
                         {"cjje", "1"},
                         {"vivivodjxsfhbfy", "0"}});
  }

  // a_, b_ and c_ hold contract ids (l_bh). a_mr_, b_mr_ and a_zj_ hold flow ids (l_lsbh): the
  // initial trades of A and B and the top-up of A. The edit, delete and view methods take the flow
  // id as ItemID.
  long long a_ = 0, a_mr_ = 0, a_zj_ = 0, b_ = 0, b_mr_ = 0, c_ = 0;
};

// Builds the filter document shared by the plain and the advanced list. A market or direction of 0
// means no restriction. With rqflag 0 the range applies to the initial trade date, with 1 to the
// buy-back date. The plain list goes by `day`, the advanced one by `from` and `to`.
std::string ListDoc(const std::string& flag, const std::string& funds, const std::string& sclb,
                    const std::string& hgfx, const std::string& rqflag, const std::string& from,
                    const std::string& to, const std::string& day) {
  kx::data::ParamDoc doc("Param");
  doc.Set("QueryFlag", flag);
  doc.Set("FundID", funds);
  doc.Set("sclb", sclb);
  doc.Set("hgfx", hgfx);
  doc.Set("rqflag", rqflag);
  doc.Set("sdate", from);
  doc.Set("edate", to);
  doc.Set("d_date", day);
  return doc.ToXml().xml;
}

// The plain list picks flows by their own business date, so on 2025-03-10 contract A shows its
// top-up but not its initial trade of 2025-03-03. The advanced list picks contracts by date and
// answers their flows whatever day those fall on: the range 2025-03-01 to 2025-03-05 matches the
// start of A and still brings the top-up of 2025-03-10.
TEST_P(FlowsTest, ListsTheFlowsOfTheDayOrOfTheContractsInTheRange) {
  struct Case {
    const char* name;
    const char* method;
    std::string doc;
    const char* flows;  // contract number and type of each row, in order
    // Cases that leave this out run as admin, who sees the three account sets; the hidden account
    // set case names operator instead.
    const char* user = "admin";
  };
  const char* plain = "GetTrade_ZQZYHgls_List";
  const char* advanced = "GetTrade_ZQZYHgls_List_GJCX";
  const std::string all = "1001,1002,2001";
  const Case cases[] = {
      {"business date", plain, ListDoc("0", all, "0", "0", "0", "", "", "2025-03-10T00:00:00"),
       "HG001:ZJ|HX001:MR|ZY001:MR"},
      // Before any advanced query the window sends its empty range as the zero date, and its
      // business date as the builder writes a date value, time of day included.
      {"as the navigation window sends it", plain,
       ListDoc("0", "1001,1002", "0", "0", "0", "1899-12-30", "1899-12-30", "2025-03-10T16:45:12"),
       "HG001:ZJ|HX001:MR"},
      {"one account set", plain, ListDoc("0", "1001", "0", "0", "0", "", "", "2025-03-10"),
       "HG001:ZJ"},
      {"market", plain, ListDoc("0", all, "2", "0", "0", "", "", "2025-03-10"), "HX001:MR"},
      {"direction", plain, ListDoc("0", all, "0", "1353", "0", "", "", "2025-03-10"),
       "HX001:MR|ZY001:MR"},
      {"a day without flows", plain, ListDoc("0", all, "0", "0", "0", "", "", "2025-03-11"), ""},
      {"initial trade date in range", advanced,
       ListDoc("1", all, "0", "0", "0", "2025-03-01", "2025-03-05", "2025-03-20"),
       "HG001:MR|HG001:ZJ"},
      {"buy-back date in range", advanced,
       ListDoc("1", all, "0", "0", "1", "2025-04-01", "2025-04-30", "2025-03-20"), "HX001:MR"},
      {"range bounds are inclusive", advanced,
       ListDoc("1", "1001", "0", "0", "1", "2025-03-17", "2025-03-17", ""), "HG001:MR|HG001:ZJ"},
      // "operator" does not see 2001: its rows are left out, as the chooser leaves it out.
      {"hidden account set", plain, ListDoc("0", all, "0", "0", "0", "", "", "2025-03-10"),
       "HG001:ZJ|HX001:MR", "operator"},
      {"no account set chosen", plain, ListDoc("0", "", "0", "0", "0", "", "", "2025-03-10"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rs = Rows(Call(c.method, c.doc, c.user));
    // Rows are joined in the order the server answers them, so the comparison checks the sorting
    // as well as the selection. An empty string stands for no rows.
    std::string flows;
    for (int r = 0; r < rs.RowCount(); ++r) {
      flows +=
          (r ? "|" : "") + rs.Value(r, "vc_xmbh").AsText() + ":" + rs.Value(r, "VC_TYPE").AsText();
    }
    EXPECT_EQ(flows, c.flows);
  }
}

TEST_P(FlowsTest, ListAnswersTheListColumnsWithExactAmounts) {
  const auto rs = Rows(
      Call("GetTrade_ZQZYHgls_List", ListDoc("0", "1001", "0", "0", "0", "", "", "2025-03-10")));
  // Pins the names, their letter case and their order, since the comparison is on the joined list.
  EXPECT_EQ(FieldNames(rs),
            "L_BH,L_LSBH,L_ZTBH,L_YWLB,VC_TYPE,vc_xmbh,d_date,en_bjbd,en_lxbd,en_fy,en_yj,"
            "vc_bfzh,L_CLBZ,vc_llr");
  ASSERT_EQ(rs.RowCount(), 1);
  // L_BH is the contract and L_LSBH the flow; both are numeric ids, so mixing them up would
  // otherwise be easy to miss.
  EXPECT_EQ(rs.Value(0, "L_BH").AsInt(), a_);
  EXPECT_EQ(rs.Value(0, "L_LSBH").AsInt(), a_zj_);
  EXPECT_EQ(rs.Value(0, "L_YWLB").AsInt(), 1351);
  EXPECT_EQ(rs.Value(0, "d_date").AsText(), "2025-03-10");
  // The stored 20000050 hundredths come back as 200000.5, without a trailing zero. Comparing text
  // keeps floating point rounding out of the check.
  EXPECT_EQ(rs.Value(0, "en_bjbd").AsText(), "200000.5");
  EXPECT_EQ(rs.Value(0, "vc_llr").AsText(), "admin");
}

TEST_P(FlowsTest, ListRefusesBadFilters) {
  struct Case {
    const char* name;
    const char* method;
    std::string doc;
    const char* error;
  };
  const char* plain = "GetTrade_ZQZYHgls_List";
  const char* advanced = "GetTrade_ZQZYHgls_List_GJCX";
  // Each case spoils one filter and leaves the others valid, so the message can be tied to that
  // filter. Direction 1352 lies between the two valid codes 1351 and 1353, which a plain range
  // check would let through. With both ends of the range empty, the start date is the one
  // reported.
  const Case cases[] = {
      {"account set not a number", plain, ListDoc("0", "10a1", "0", "0", "0", "", "", "2025-03-10"),
       "账套编号不正确：10a1"},
      {"unknown market", plain, ListDoc("0", "1001", "3", "0", "0", "", "", "2025-03-10"),
       "交易市场不正确"},
      {"unknown direction", plain, ListDoc("0", "1001", "0", "1352", "0", "", "", "2025-03-10"),
       "回购方向不正确"},
      {"no business date", plain, ListDoc("0", "1001", "0", "0", "0", "", "", ""),
       "请输入『业务日期』"},
      {"range upside down", advanced,
       ListDoc("1", "1001", "0", "0", "0", "2025-03-05", "2025-03-01", ""),
       "开始日期不能大于结束日期"},
      {"no range", advanced, ListDoc("1", "1001", "0", "0", "0", "", "", ""), "请输入『开始日期』"},
      {"unknown date kind", advanced,
       ListDoc("1", "1001", "0", "0", "2", "2025-03-01", "2025-03-05", ""), "日期类型不正确"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Call(c.method, c.doc);
    // A negative status marks a refusal; the text to show the user is in error.
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_P(FlowsTest, AddStoresWhatTheTypeCarriesWithTheServersTradeAmount) {
  struct Case {
    const char* name;
    // Chooses the contract and, with it, the matching account set, direction and market. The
    // server refuses a document in which these disagree.
    bool on_b;
    const char* type;
    const char* day;
    const char* csje;
    const char* fy;
    const char* yj;
    const char* zlx;
    const char* jxrq;
    const char* stored;  // principal,interest,fee,commission,trade,jxrq,fee rule,user
  };
  // The trade amount is what these cases are about. Under the fee rule, 100.00 + 2.00 + 1.00 gives
  // 10300 hundredths, and the interest of 5.50 is stored but not added. Without the rule the same
  // fees are stored and the trade amount stays at 10000. A settlement stores 1234.56 as interest
  // and a trade amount of 0; its end date, 2025-03-09, is a Sunday, so the business day rule
  // applies to the business date and not to this one.
  const Case cases[] = {
      // 1002 nets nothing on a lending repo: fees and commission are added.
      {"buy-back under the fee rule", true, "HK", "2025-03-17", "100.00", "2.00", "1.00", "5.5", "",
       "10000,550,200,100,10300,,1,admin"},
      {"buy-back without the fee rule", false, "HK", "2025-03-17", "100.00", "2.00", "1.00", "0",
       "", "10000,0,200,100,10000,,0,admin"},
      // Fees are not part of an additional principal, whatever the document carries.
      {"additional principal", true, "ZJ", "2025-03-11", "50.00", "2.00", "1.00", "3", "",
       "5000,0,0,0,5000,,1,admin"},
      // The settlement's hidden principal field never reaches the books.
      {"interest settlement", false, "JX", "2025-03-10", "500", "0", "0", "1234.56", "2025-03-09",
       "0,123456,0,0,0,2025-03-09,0,admin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long bh = c.on_b ? b_ : a_;
    // A successful add answers the id of the new flow as its status, which is why the status has
    // to be above 0 and is then passed to StoredFlow.
    const Answer a = Call("Add_ZQZYHG_HgLS",
                          FlowDoc(0, c.on_b ? 1002 : 1001, bh, c.on_b ? 1353 : 1351, c.on_b ? 2 : 1,
                                  c.type, c.day, c.csje, c.fy, c.yj, c.zlx, c.jxrq));
    ASSERT_GT(a.status, 0) << a.error;
    EXPECT_EQ(StoredFlow(a.status), c.stored);
  }
}

TEST_P(FlowsTest, AddRefusesBadFlowsAndChangesNothing) {
  struct Case {
    const char* name;
    const char* user;
    std::string doc;
    const char* error;
  };
  // The cases are built to get past the checks before the one they aim at. 2025-03-08 is a
  // Saturday after the contract began, while 2025-02-28 is a Friday before it began. The negative
  // fee is sent with a buy-back, because additional principal stores no fee. The last case asks
  // for 1,200,000.51, one hundredth more than the balance of A on 2025-03-11.
  const Case cases[] = {
      {"no add right", "operator", FlowDoc(0, 1002, b_, 1353, 2, "ZJ", "2025-03-11", "1"),
       "您没有账套1002的新增和修改权限"},
      {"not a business day", "admin", FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-03-08", "1"),
       "业务日期2025-03-08不是交易日，请重新选择"},
      {"before the contract", "admin", FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-02-28", "1"),
       "业务日期不能早于合同的初始交易日2025-03-03"},
      {"not a date", "admin", FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-02-30", "1"),
       "『业务日期』不是有效的日期：2025-02-30"},
      {"no principal", "admin", FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-03-11", "0"),
       "请输入『追加本金』"},
      {"principal beyond the editor's maximum", "admin",
       FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-03-11", "1000000000000"),
       "金额不能超过999999999999.99"},
      {"negative fee", "admin", FlowDoc(0, 1001, a_, 1351, 1, "HK", "2025-03-11", "1", "-1"),
       "『手续费』不能为负数"},
      {"settlement without amount", "admin",
       FlowDoc(0, 1001, a_, 1351, 1, "JX", "2025-03-11", "0", "0", "0", "0", "2025-03-10"),
       "请输入『结息金额』"},
      {"settlement without end date", "admin",
       FlowDoc(0, 1001, a_, 1351, 1, "JX", "2025-03-11", "0", "0", "0", "10"),
       "请输入『结息截止日期』"},
      {"initial trade", "admin", FlowDoc(0, 1001, a_, 1351, 1, "MR", "2025-03-11", "1"),
       "初始交易流水随回购信息新建，不能单独新增"},
      {"contract of another account set", "admin",
       FlowDoc(0, 1001, b_, 1353, 2, "ZJ", "2025-03-11", "1"),
       "合同编号不存在或不正确，请先维护合同编号！"},
      {"direction not the contract's", "admin",
       FlowDoc(0, 1001, a_, 1353, 1, "ZJ", "2025-03-11", "1"), "回购方向与合同不一致"},
      {"market not the contract's", "admin", FlowDoc(0, 1001, a_, 1351, 2, "ZJ", "2025-03-11", "1"),
       "交易市场与合同不一致"},
      {"fund account of another account set", "admin",
       FlowDoc(0, 1001, a_, 1351, 1, "ZJ", "2025-03-11", "1", "0", "0", "0", "",
               "110060149018001002"),
       "资金账户110060149018001002不是该账套的资金账户"},
      // The flow is written before the balance is known; the refusal must undo it.
      {"buy-back beyond the balance", "admin",
       FlowDoc(0, 1001, a_, 1351, 1, "HK", "2025-03-11", "1200000.51"),
       "购回本金不能大于合同本金余额（2025-03-11）"},
  };
  // The refusals run in turn against the same books. The full buy-back of 1,200,000.50 after the
  // loop can succeed only if the refused flows, above all the one over the balance, left nothing
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused("Add_ZQZYHG_HgLS", c.doc, c.user, c.error);
  }
  // The whole balance may be bought back.
  EXPECT_GT(Call("Add_ZQZYHG_HgLS", FlowDoc(0, 1001, a_, 1351, 1, "HK", "2025-03-11", "1200000.50"))
                .status,
            0);
}

TEST_P(FlowsTest, EditChangesTheFlowForTheSessionUser) {
  // The top-up was seeded under admin and is edited by operator, so the user in the stored row
  // must change. Operator may edit in 1001, although the delete test shows the same user has no
  // delete right there.
  const Answer a =
      Call("Edit_ZQZYHG_HgLS", FlowDoc(a_zj_, 1001, a_, 1351, 1, "ZJ", "2025-03-11", "300.25"),
           "operator");
  // An edit answers 0 on success, unlike an add, which answers an id.
  ASSERT_EQ(a.status, 0) << a.error;
  EXPECT_EQ(StoredFlow(a_zj_), "30025,0,0,0,30025,,0,operator");
  // Checks the moved business date, which StoredFlow leaves out.
  EXPECT_EQ(db_->QueryText("SELECT d_date FROM repo_flows WHERE l_lsbh = ?", {a_zj_}),
            "2025-03-11");
}

TEST_P(FlowsTest, EditRefusesChangesItMayNotMakeAndChangesNothing) {
  // This buy-back of 1,100,000.00 makes A depend on its top-up: the balance falls from
  // 1,200,000.50 to 100,000.50, and 1,000,000.00 alone would not cover it.
  const long long hk = AddFlowRow(a_, 1001, "HK", "2025-03-17", 110000000);
  // Interest on the day after the start gives the initial trade a limit of its own, earlier than
  // the top-up of 2025-03-10.
  AddInterestRow(a_, 1001, "2025-03-04", 5890);
  struct Case {
    const char* name;
    const char* user;
    std::string doc;
    const char* error;
  };
  // Cutting the top-up to 1.00 would leave 1,000,001.00 - 1,100,000.00, below zero on the day of
  // the buy-back. The three moves of the initial trade also fix the order of the checks.
  // 2025-03-18 breaks the buy-back date, flow and interest limits and must report the buy-back
  // date; 2025-03-11 breaks the last two and must report the other flows; 2025-03-05 breaks the
  // interest limit alone.
  const Case cases[] = {
      {"another type", "admin", FlowDoc(a_zj_, 1001, a_, 1351, 1, "HK", "2025-03-10", "1"),
       "修改回购流水时不能更改账套、合同编号或业务类别"},
      {"another contract", "admin", FlowDoc(a_zj_, 1001, c_, 1351, 1, "ZJ", "2025-03-10", "1"),
       "修改回购流水时不能更改账套、合同编号或业务类别"},
      {"no edit right", "operator", FlowDoc(b_mr_, 1002, b_, 1353, 2, "MR", "2025-03-10", "1"),
       "您没有账套1002的新增和修改权限"},
      {"unknown flow", "admin", FlowDoc(99999, 1001, a_, 1351, 1, "ZJ", "2025-03-10", "1"),
       "该回购流水不存在或已被删除，请刷新后再试"},
      {"top-up cut below the buy-back", "admin",
       FlowDoc(a_zj_, 1001, a_, 1351, 1, "ZJ", "2025-03-10", "1"),
       "修改后合同在2025-03-17的本金余额将小于0，请先调整购回流水"},
      {"buy-back raised beyond the balance", "admin",
       FlowDoc(hk, 1001, a_, 1351, 1, "HK", "2025-03-17", "1200000.51"),
       "购回本金不能大于合同本金余额（2025-03-17）"},
      {"initial trade after accrued interest", "admin",
       FlowDoc(a_mr_, 1001, a_, 1351, 1, "MR", "2025-03-05", "1000000"),
       "初始交易日不能晚于该合同已有回购利息的日期"},
      {"initial trade after the top-up", "admin",
       FlowDoc(a_mr_, 1001, a_, 1351, 1, "MR", "2025-03-11", "1000000"),
       "初始交易日不能晚于该合同其他流水的业务日期"},
      {"initial trade after the buy-back date", "admin",
       FlowDoc(a_mr_, 1001, a_, 1351, 1, "MR", "2025-03-18", "1000000"),
       "初始交易日不能大于购回交易日，请重新维护"},
      {"amortisation missing under the total-interest method", "admin",
       FlowDoc(b_mr_, 1002, b_, 1353, 2, "MR", "2025-03-10", "500000", "0", "0", "0", "", "", ""),
       "请选择『总利息摊销方式』"},
      {"amortisation by segments without a segment", "admin",
       FlowDoc(b_mr_, 1002, b_, 1353, 2, "MR", "2025-03-10", "500000", "0", "0", "0", "", "", "7"),
       "请维护分段总利息"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused("Edit_ZQZYHG_HgLS", c.doc, c.user, c.error);
  }
}

TEST_P(FlowsTest, EditingTheInitialTradeKeepsTheContractInStep) {
  // amortisation by segments needs one segment at least
  db_->Exec(
      "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) VALUES "
      "(?, '2025-03-11', '2025-04-10', 80000, 'admin')",
      {b_});
  // Date, principal, fees, interest and amortisation change in one save. The new date is the first
  // day of the segment inserted above, and the interest of 800 equals that segment's 80000
  // hundredths.
  ASSERT_EQ(Call("Edit_ZQZYHG_HgLS", FlowDoc(b_mr_, 1002, b_, 1353, 2, "MR", "2025-03-11", "600000",
                                             "10", "5", "800", "", "", "7"))
                .status,
            0);
  // The trade amount is 600,000.00 + 10.00 + 5.00 = 600,015.00. Contract B is under the fee rule,
  // so the fees are added, while the interest of 800.00 stays out.
  EXPECT_EQ(StoredFlow(b_mr_), "60000000,80000,1000,500,60001500,,1,admin");
  // The start date and the amortisation live on the contract, not on the flow, so saving the
  // initial trade has to update a second table. If it did not, the contract would still show
  // 2025-03-10 and method 6.
  auto rows = db_->Query("SELECT d_sdate, l_jxff FROM repo_contracts WHERE l_bh = ?", {b_},
                         {ColumnKind::kDate, ColumnKind::kInt});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(0), "2025-03-11");
  EXPECT_EQ(rows[0].Int(1), 7);
}

// Without the total-interest method the editor offers no amortisation choice and sends "1" or
// nothing; the contract keeps what it had.
TEST_P(FlowsTest, InitialTradeOutsideTheTotalInterestMethodIgnoresTheAmortisation) {
  for (const char* jxff : {"1", ""}) {
    SCOPED_TRACE(jxff);
    // Saves the initial trade of A with its present date and principal, so the amortisation is the
    // one value under test.
    const Answer a = Call("Edit_ZQZYHG_HgLS", FlowDoc(a_mr_, 1001, a_, 1351, 1, "MR", "2025-03-03",
                                                      "1000000", "0", "0", "0", "", "", jxff));
    ASSERT_EQ(a.status, 0) << a.error;
    // The column is cast because QueryText answers text. A NULL becomes the word null here, which
    // shows that neither the sent 1 nor the empty value was written.
    EXPECT_EQ(db_->QueryText("SELECT CAST(l_jxff AS TEXT) FROM repo_contracts WHERE l_bh = ?", {a_})
                  .value_or("null"),
              "null");
  }
}

TEST_P(FlowsTest, DeleteRemovesOneFlowAndRefusesWhatWouldBreakTheContract) {
  // Buying back 1,100,000.00 on 2025-03-12 uses part of the top-up. Without it the balance would
  // be 1,000,000.00 - 1,100,000.00, which is why deleting the top-up is refused below.
  AddFlowRow(a_, 1001, "HK", "2025-03-12", 110000000);
  struct Case {
    const char* name;
    const char* user;
    long long lsbh;
    long long bh;
    const char* error;
  };
  // The flow id and the contract id have to belong together: the third case names a real flow and
  // a real contract that do not match, and gets the same answer as a flow that is gone.
  const Case cases[] = {
      {"initial trade", "admin", a_mr_, a_, "初始交易流水随回购信息维护，不能单独删除"},
      {"no delete right", "operator", a_zj_, a_, "您没有账套1001的删除权限"},
      {"flow of another contract", "admin", a_zj_, b_, "该回购流水不存在或已被删除，请刷新后再试"},
      {"top-up the buy-back needs", "admin", a_zj_, a_,
       "删除该流水后合同在2025-03-12的本金余额将小于0，不能删除"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(
        "Del_ZQZYHG_HgLS",
        Doc("Params", {{"ItemID", std::to_string(c.lsbh)}, {"L_BH", std::to_string(c.bh)}}), c.user,
        c.error);
  }
  // Taken before the extra top-up is added, so that equal books at the end mean the delete removed
  // that flow and touched nothing else. The extra flow falls after the buy-back, so no balance
  // depends on it.
  const std::string before = Books();
  const long long zj = AddFlowRow(a_, 1001, "ZJ", "2025-03-13", 100);
  ASSERT_EQ(Call("Del_ZQZYHG_HgLS",
                 Doc("Params", {{"ItemID", std::to_string(zj)}, {"L_BH", std::to_string(a_)}}))
                .status,
            0);
  EXPECT_EQ(StoredFlow(zj), "none");
  EXPECT_EQ(Books(), before);
}

TEST_P(FlowsTest, ViewAnswersTheEditorsColumnsAndChecksTheRightForEditing) {
  // The action name decides which right is needed: esEdit asks for the right to change the account
  // set, an empty one just for the right to see it.
  auto view = [&](long long lsbh, const char* action, const char* user = "admin") {
    return Call("View_ZQZYHG_HgLS",
                Doc("Params", {{"ItemID", std::to_string(lsbh)}, {"ActionName", action}}), user);
  };
  const auto mr = Rows(view(b_mr_, "esEdit"));
  EXPECT_EQ(FieldNames(mr),
            "l_ztbh,d_date,l_sclb,l_ywlb,vc_type,l_bh,en_bjbd,vc_bfzh,en_fy,en_yj,d_jxrq,"
            "en_lxbd,L_JXFF");
  ASSERT_EQ(mr.RowCount(), 1);
  EXPECT_EQ(mr.Value(0, "l_sclb").AsInt(), 2);
  EXPECT_EQ(mr.Value(0, "l_ywlb").AsInt(), 1353);
  EXPECT_EQ(mr.Value(0, "en_bjbd").AsText(), "500000");
  EXPECT_EQ(mr.Value(0, "L_JXFF").AsInt(), 6);
  // The amortisation belongs to the initial trade only.
  const auto zj = Rows(view(a_zj_, ""));
  ASSERT_EQ(zj.RowCount(), 1);
  EXPECT_TRUE(zj.Value(0, "L_JXFF").IsNull());
  // A top-up has no settlement end date, and the answer must say NULL instead of a made-up date.
  EXPECT_TRUE(zj.Value(0, "d_jxrq").IsNull());

  // "operator" may look at 1002 but not change it.
  EXPECT_EQ(view(b_mr_, "", "operator").status, 0);
  // Same flow and same user as the line before; the action alone turns the answer into a refusal.
  EXPECT_EQ(view(b_mr_, "esEdit", "operator").error, "您没有账套1002的新增和修改权限");
  EXPECT_EQ(view(99999, "").error, "该回购流水不存在或已被删除，请刷新后再试");
}

TEST_P(FlowsTest, ContractLookupsOfTheFlowEditor) {
  const auto xmxx =
      Rows(Call("kxTradeMng_ZQZYHG_GetXMXX", Doc("Param", {{"XMXXBH", std::to_string(b_)}})));
  ASSERT_EQ(xmxx.RowCount(), 1);
  EXPECT_EQ(xmxx.Value(0, "l_ywlb").AsInt(), 1353);
  EXPECT_EQ(xmxx.Value(0, "l_sclb").AsInt(), 2);

  // The term runs to the early buy-back date when one is set.
  const long long early = AddContract(
      ContractSpec("HG002").From("2025-03-04").Until("2025-03-31").EarlyBuyBack("2025-03-14"));
  // Returns the whole answer, not its rows, so that the same helper serves the refusals below.
  auto days = [&](long long bh) {
    return Call("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS", Doc("Param", {{"ItemID", std::to_string(bh)}}));
  };
  // The first day counts and the last does not: 2025-03-03 to 2025-03-17 is 14 days. The contract
  // with an early buy-back runs from 2025-03-04 to 2025-03-14, so 10 days and not the 27 up to
  // 2025-03-31.
  EXPECT_EQ(Rows(days(a_)).Value(0, "days").AsInt(), 14);
  EXPECT_EQ(Rows(days(early)).Value(0, "days").AsInt(), 10);
  EXPECT_EQ(days(c_).error, "该合同未维护购回交易日，无法计算计息天数");
  EXPECT_EQ(days(99999).error, "合同编号不存在或不正确，请先维护合同编号！");

  const auto list = Rows(Call("Get_Htbhlist", Doc("Param", {{"ztbh", "1001"}})));
  EXPECT_EQ(FieldNames(list), "vc_xmbh,d_sdate,l_bh");
  // HG002, added above with the later start date, comes before HG001. B and C are absent because
  // they belong to other account sets.
  EXPECT_EQ(Column(list, "vc_xmbh"), "HG002|HG001");
  EXPECT_EQ(Column(list, "d_sdate"), "2025-03-04|2025-03-03");
  EXPECT_EQ(Call("Get_Htbhlist", Doc("Param", {{"ztbh", "2001"}}), "operator").error,
            "您没有账套2001的操作权限");
  EXPECT_EQ(
      Call("kxTradeMng_ZQZYHG_GetXMXX", Doc("Param", {{"XMXXBH", std::to_string(c_)}}), "operator")
          .error,
      "您没有账套2001的操作权限");
}

// TEST_P bodies run for the parameters of an instantiation, so a new suite needs such a line of
// its own.
KX_SERVER_BACKENDS(FlowsTest);

}  // namespace
}  // namespace kx::server::testing
