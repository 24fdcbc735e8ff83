#include <gtest/gtest.h>

#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

// The contract number 154145 three times: twice in 1001 (Shanghai, financing, started on
// 2025-03-03 and on 2025-04-01) and once in 1002 (Shenzhen, lending).
class ImportTest : public RepoBooksTest {
 protected:
  void SetUp() override {
    RepoBooksTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here; otherwise AddContract would run on a fixture that was not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = AddContract(ContractSpec("154145").Until("2025-03-31"));
    // Same account set, market and direction as a_, so the start date is the one thing in a row
    // that separates the two.
    later_ = AddContract(ContractSpec("154145").From("2025-04-01").Until("2025-04-30"));
    // In takes account set, market and direction, the same three values a row sends as sZTBH, sclb
    // and ywlb.
    b_ = AddContract(ContractSpec("154145").In(1002, 2, 1353).From("2025-03-04"));
  }

  static std::string RowDoc(const std::string& ztbh, const std::string& sclb,
                            const std::string& ywlb, const std::string& start,
                            const std::string& xmbh = "154145") {
    return Doc(
        "param",
        {{"sHTBH", xmbh}, {"sZTBH", ztbh}, {"sclb", sclb}, {"ywlb", ywlb}, {"sHTRQ", start}});
  }

  // The booking document of the import for contract `bh`, a settlement of 1000.00 on
  // 2025-03-10 in 1001, with the attributes in `changes` replaced.
  static std::string BookDoc(
      long long bh, std::initializer_list<std::pair<const char*, const char*>> changes = {}) {
    // Here ywlb is the type of flow and lywlb the direction of the contract, whereas in RowDoc
    // ywlb holds the direction.
    kx::data::ParamDoc doc("param");
    doc.Set("l_bh", std::to_string(bh));
    doc.Set("l_ztbh", "1001");
    doc.Set("d_date", "20250310");
    doc.Set("en_bj", "0");
    doc.Set("en_lx", "1000.00");
    doc.Set("ywlb", "JX");
    doc.Set("d_jxrq", "20250309");
    doc.Set("lywlb", "1351");
    doc.Set("bfzh", "310501613600001001");
    // Has to follow the defaults, so that a changed attribute wins over the value set above.
    for (const auto& [name, value] : changes) doc.Set(name, value);
    return doc.ToXml().xml;
  }

  // Contract numbers handed out by AddContract. googletest builds a new fixture object for each
  // test, so SetUp fills them anew.
  long long a_ = 0, later_ = 0, b_ = 0;
};

TEST_P(ImportTest, FindsTheOneContractARowNames) {
  struct Case {
    const char* name;
    const char* user;
    std::string doc;
    long long contract;  // 0: refused with `error`
    std::string error;
  };
  const Case cases[] = {
      {"with its initial trade date", "admin", RowDoc("1001", "1", "1351", "20250303"), a_, ""},
      {"the later one", "admin", RowDoc("1001", "1", "1351", "20250401"), later_, ""},
      {"unique without a date", "admin", RowDoc("1002", "2", "1353", ""), b_, ""},
      {"ambiguous without a date", "admin", RowDoc("1001", "1", "1351", ""), 0,
       "账套1001的合同编号154145对应多笔回购合同，请填写初始成交日期"},
      {"wrong market", "admin", RowDoc("1002", "1", "1353", ""), 0,
       "账套1002的合同编号154145在系统中不存在，请检查交易市场、回购方向和初始成交日期"},
      {"wrong date", "admin", RowDoc("1001", "1", "1351", "20250304"), 0,
       "账套1001的合同编号154145（初始成交日期2025-03-"
       "04）在系统中不存在，请检查交易市场、回购方向和"
       "初始成交日期"},
      {"date that is no date", "admin", RowDoc("1001", "1", "1351", "2025-3-32"), 0,
       "『初始成交日期』不是有效的日期：2025-3-32"},
      {"unknown market code", "admin", RowDoc("1001", "3", "1351", ""), 0, "交易市场不正确"},
      {"unknown direction code", "admin", RowDoc("1001", "1", "1361", ""), 0, "回购方向不正确"},
      {"no contract number", "admin", RowDoc("1001", "1", "1351", "", " "), 0,
       "请输入『合同编号』"},
      {"no right to book", "operator", RowDoc("1002", "2", "1353", ""), 0,
       "您没有账套1002的新增和修改权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer check = Call("Zqzyhglsjx_Import_Check", c.doc, c.user);
    const Answer found = Call("Get_HgxxBh_Imp", c.doc, c.user);
    if (c.contract == 0) {
      EXPECT_LT(check.status, 0);
      EXPECT_EQ(check.error, c.error);
      EXPECT_LT(found.status, 0);
      EXPECT_EQ(found.error, c.error);
      continue;
    }
    EXPECT_EQ(check.status, 0) << check.error;
    ASSERT_EQ(found.status, 1) << found.error;
    const auto rs = Rows(found);
    ASSERT_EQ(rs.RowCount(), 1);
    EXPECT_EQ(rs.Value(0, "L_BH").AsInt(), c.contract);
  }
}

TEST_P(ImportTest, FundAccountsOfTheLastRowsOrTheNavigationsAccountSets) {
  struct Case {
    const char* name;
    const char* user;
    const char* ztbh;
    const char* accounts;  // empty: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"the last row's account set", "admin", "1001", "310501613600001001|310501613600001002", ""},
      // A workbook with only its header row asks with the navigation window's choice.
      {"several chosen in the navigation window", "admin", "1001,1002",
       "310501613600001001|310501613600001002|110060149018001002|110060149018002002", ""},
      {"a hidden account set", "operator", "2001", "", "您没有账套2001的操作权限"},
      {"a hidden one among several", "operator", "1001,2001", "", "您没有账套2001的操作权限"},
      {"not an account set number", "admin", "1001,x", "", "账套编号不正确：1001,x"},
      {"no account set", "admin", "", "", "请输入『账套编号』"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Call("AccountCode_List", Template(R"(<param ztbh="%s"/>)", {c.ztbh}), c.user);
    if (*c.accounts == '\0') {
      EXPECT_LT(a.status, 0);
      EXPECT_EQ(a.error, c.error);
      continue;
    }
    const auto rs = Rows(a);
    EXPECT_EQ(FieldNames(rs), "vc_zh");
    EXPECT_EQ(Column(rs, "vc_zh"), c.accounts);
  }
}

TEST_P(ImportTest, BooksTheSettlementAsAnInterestSettlementFlow) {
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 0);
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_, {{"d_date", "2025-03-11"}, {"bfzh", ""}})).status,
            0);
  // The booking template filled with cells as written: an 8-character date with slashes
  // passes the workbook check and is read here.
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg",
                 Template(R"(<param l_bh="%s" l_ztbh="%s" d_date="%s" en_bj="%s" en_lx="%s" )"
                          R"(ywlb="%s" d_jxrq="%s" lywlb="%s" bfzh="%s"/>)",
                          {std::to_string(a_), "1001", "2025/3/12", "0", "1000", "JX", "2025/3/9",
                           "1351", ""}))
                .status,
            0);
  auto rows = db_->Query(
      "SELECT vc_type, d_date, en_bjbd, en_lxbd, en_cjje, d_jxrq, vc_bfzh, l_clbz, vc_llr "
      "FROM repo_flows WHERE l_bh = ? AND vc_type = 'JX' ORDER BY d_date",
      {a_},
      {ColumnKind::kText, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
       ColumnKind::kDate, ColumnKind::kText, ColumnKind::kInt, ColumnKind::kText});
  ASSERT_EQ(rows.size(), 3u);
  auto text = [](const DbRow& r) {
    std::string out;
    for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + r.Text(i);
    return out;
  };
  EXPECT_EQ(text(rows[0]), "JX,2025-03-10,0,100000,0,2025-03-09,310501613600001001,1,admin");
  EXPECT_EQ(text(rows[1]), "JX,2025-03-11,0,100000,0,2025-03-09,,1,admin");
  EXPECT_EQ(text(rows[2]), "JX,2025-03-12,0,100000,0,2025-03-09,,1,admin");
}

// The same settlement booked again (a workbook imported twice, an import re-run after it
// stopped) is answered 1 and books nothing; one that differs in any of its dates or its
// amount is a settlement of its own.
TEST_P(ImportTest, ASettlementAlreadyBookedIsNotBookedAgain) {
  auto count = [&] {
    return db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE vc_type = 'JX'").value_or(-1);
  };
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 0);
  const struct {
    const char* name;
    std::string doc;
    int status;
  } cases[] = {
      {"the same row", BookDoc(a_), 1},
      {"the same row with another fund account", BookDoc(a_, {{"bfzh", ""}}), 1},
      {"the same dates written with dashes",
       BookDoc(a_, {{"d_date", "2025-03-10"}, {"d_jxrq", "2025-03-09"}}), 1},
      {"the same amount written otherwise", BookDoc(a_, {{"en_lx", "1000"}}), 1},
      {"another amount", BookDoc(a_, {{"en_lx", "1000.01"}}), 0},
      {"another business date", BookDoc(a_, {{"d_date", "20250311"}}), 0},
      {"another interest end date", BookDoc(a_, {{"d_jxrq", "20250308"}}), 0},
      {"another contract", BookDoc(later_, {{"d_date", "20250401"}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = count();
    const Answer a = Call("Imp_Hgjxls_Zqzyhg", c.doc);
    EXPECT_EQ(a.status, c.status) << a.error;
    EXPECT_EQ(count(), before + (c.status == 0 ? 1 : 0));
  }
  // A settlement of another origin (here one generated by clearing) counts as well.
  db_->Exec("UPDATE repo_flows SET l_clbz = 2 WHERE l_bh = ?", {a_});
  EXPECT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 1);
}

TEST_P(ImportTest, RefusesABookingItCannotTrustAndChangesNothing) {
  struct Case {
    const char* name;
    const char* user;
    std::string doc;
    const char* error;
  };
  const Case cases[] = {
      {"another business type", "admin", BookDoc(a_, {{"ywlb", "HK"}}),
       "导入的业务类别只能是回购结息"},
      {"a principal change", "admin", BookDoc(a_, {{"en_bj", "5"}}), "回购结息不能变动本金"},
      {"no amount", "admin", BookDoc(a_, {{"en_lx", ""}}), "请输入『结息金额』"},
      {"amount that is no number", "admin", BookDoc(a_, {{"en_lx", "1000元"}}),
       "『结息金额』不是有效的金额：1000元"},
      {"another direction", "admin", BookDoc(a_, {{"lywlb", "1353"}}), "回购方向与合同不一致"},
      {"contract of another account set", "admin", BookDoc(a_, {{"l_ztbh", "1002"}}),
       "合同不存在或不属于该账套"},
      {"unknown contract", "admin", BookDoc(99999), "合同不存在或不属于该账套"},
      {"not a business day", "admin", BookDoc(a_, {{"d_date", "20250308"}}),
       "业务日期2025-03-08不是交易日，请重新选择"},
      {"a day the calendar does not hold", "admin", BookDoc(a_, {{"d_date", "20310106"}}),
       "业务日期2031-01-06：交易日历只维护到2030-12-31，不能确定2031-01-06是否为交易日，"
       "请先维护以后的交易日"},
      {"before the contract", "admin", BookDoc(a_, {{"d_date", "20250228"}}),
       "业务日期不能早于合同的初始交易日2025-03-03"},
      {"end date that is no date", "admin", BookDoc(a_, {{"d_jxrq", "2025089"}}),
       "『利息截止日期』不是有效的日期：2025089"},
      {"unknown fund account", "admin", BookDoc(a_, {{"bfzh", "110060149018001002"}}),
       "资金账户110060149018001002不是该账套的资金账户"},
      {"no right to book", "operator",
       BookDoc(b_, {{"l_ztbh", "1002"}, {"d_date", "20250311"}, {"lywlb", "1353"}, {"bfzh", ""}}),
       "您没有账套1002的新增和修改权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused("Imp_Hgjxls_Zqzyhg", c.doc, c.user, c.error);
  }
}

// The flow takes the fee rule of the contract's account set (1001 keeps fees apart, 1002 nets
// them), read inside the booking.
TEST_P(ImportTest, ASettlementCarriesItsAccountSetsFeeRule) {
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 0);
  ASSERT_EQ(
      Call("Imp_Hgjxls_Zqzyhg",
           BookDoc(b_,
                   {{"l_ztbh", "1002"}, {"d_date", "20250311"}, {"lywlb", "1353"}, {"bfzh", ""}}))
          .status,
      0);
  db_->Exec("UPDATE account_params SET vc_value = '1' WHERE l_ztbh = 1001 AND vc_param = ?",
            {std::string("HGYW_VIVIVODJXSFHBFY")});
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_, {{"d_date", "20250311"}})).status, 0);
  const auto rows = db_->Query(
      "SELECT l_bh, d_date, l_jxsfhbfy, en_cjje FROM repo_flows WHERE vc_type = 'JX' "
      "ORDER BY l_bh, d_date",
      {}, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt});
  ASSERT_EQ(rows.size(), 3u);
  const struct {
    long long bh;
    const char* day;
    long long fee_rule;
  } want[] = {{a_, "2025-03-10", 0}, {a_, "2025-03-11", 1}, {b_, "2025-03-11", 1}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].Int(0), want[i].bh);
    EXPECT_EQ(rows[i].Text(1), want[i].day);
    EXPECT_EQ(rows[i].Int(2), want[i].fee_rule);
    EXPECT_EQ(rows[i].Int(3), 0);  // a settlement moves no principal, whatever the rule
  }
}

// On PostgreSQL a booking waits on the server twice: once for its lookups (with BEGIN, the
// write lock and the check of the user), once for its insert with the commit; a settlement
// found booked already and a refusal no more. A call key changes nothing: its lock and lookup
// go with the lookups, the kept answer with the commit, and a repeated call is answered from
// the first round trip.
TEST_P(ImportTest, ABookingOnPostgresWaitsOnTheServerTwiceAtMost) {
  if (!OnPostgres()) GTEST_SKIP() << "SQLite has no round trips";
  // The first bookings prepare the statements, once for the session: the first reads the
  // user, the next one only whether the kept rights are current.
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 0);
  ASSERT_EQ(Call("Imp_Hgjxls_Zqzyhg", BookDoc(a_)).status, 1);
  const std::string key(32, 'a');
  ASSERT_EQ(server_
                ->CallForSession("admin", 0, "Imp_Hgjxls_Zqzyhg",
                                 BookDoc(a_, {{"d_date", "20250312"}}), std::string(32, 'b'))
                .status,
            0);
  const struct {
    const char* name;
    std::string doc;
    std::string key;
    int status;
  } cases[] = {
      {"a new settlement", BookDoc(a_, {{"d_date", "20250311"}}), "", 0},
      {"one booked already", BookDoc(a_), "", 1},
      {"an unknown fund account", BookDoc(a_, {{"bfzh", "110060149018001002"}}), "", -1},
      {"a new settlement with a call key", BookDoc(a_, {{"d_date", "20250313"}}), key, 0},
      {"the same call again", BookDoc(a_, {{"d_date", "20250313"}}), key, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = Db::PostgresRoundTrips();
    EXPECT_EQ(server_->CallForSession("admin", 0, "Imp_Hgjxls_Zqzyhg", c.doc, c.key).status,
              c.status);
    EXPECT_LE(Db::PostgresRoundTrips() - before, 2);
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE vc_type = 'JX'"), 4);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM kxserverd_call_keys"), 2);
}

KX_SERVER_BACKENDS(ImportTest);

}  // namespace
}  // namespace kx::server::testing
