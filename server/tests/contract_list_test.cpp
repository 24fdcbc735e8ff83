/*
 * Checks which contracts the two list calls return, in what order, and with what balance and rate.
 * SetUp books three contracts, A, B and C, that differ in account set, market, direction or dates,
 * so the effect of a filter shows in which letters come back. Outstanding() asks for one business
 * date, and the tests read its rows through Column() or cell by cell. Several expected numbers
 * rest on the flows and rates inserted in SetUp and shift when those change.
 */
#include <gtest/gtest.h>

#include "server/tests/contract_fixture.h"

namespace kx::server::testing {
namespace {

class ContractListTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    // The base SetUp may skip the test, but a skip returns only from the function that raised it.
    // Without this check the inserts below would still run in a skipped test.
    if (IsSkipped()) return;
    // A: 1001 Shanghai financing, 2026-03-02 .. 2026-03-09, topped up on 03-04, rates from
    //    03-02 (2.5 %) and 03-05 (2.75 %).
    a_ = AddContract({{"xmbh", "A"}});
    // Amounts are stored in hundredths: 2000000 is 20000.00, which lifts A's balance from
    // 1000000.5 to 1020000.5 on 03-04.
    db_->Exec(
        "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) "
        "VALUES (?, 1001, 'ZJ', '2026-03-04', 2000000, 'admin')",
        {a_});
    db_->Exec(
        "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_lxbd, vc_llr) "
        "VALUES (?, 1001, 'JX', '2026-03-05', 777, 'admin')",
        {a_});
    // Rates are stored as integers with six decimals, so 2500000 reads back as 2.5. Each row holds
    // from its date until a later one replaces it.
    for (auto [day, rate] : {std::pair{"2026-03-02", "2500000"}, {"2026-03-05", "2750000"}}) {
      db_->Exec(
          "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
          "VALUES (?, ?, 1001, ?, 365, 'admin')",
          {a_, std::string(day), std::stoll(rate)});
    }
    // B: 1001 Shenzhen lending, 2026-03-04 .. 2026-03-20, bought back early on 03-06.
    b_ = AddContract({{"xmbh", "B"},
                      {"sclb", "2"},
                      {"ywlb", "1353"},
                      {"csjyr", "2026-03-04"},
                      {"ghjyr", "2026-03-20"},
                      {"tqghr", "2026-03-06"},
                      {"xwdm", "071201"},
                      {"gddm", "0899001001"},
                      {"l_sfjrjg", "1"}});
    // C: 2001, open-ended from 2026-03-03 (the operator does not see 2001).
    c_ = AddContract({{"xmbh", "C"},
                      {"ztbh", "2001"},
                      {"csjyr", "2026-03-03"},
                      {"ghjyr", ""},
                      {"xwdm", "23821"},
                      {"qsbh", "QS004"},
                      {"gddm", "B882002001"},
                      {"bfzh", "440101088800002001"}});
  }

  // "0" for sclb or hgfx leaves that filter off. The range sdate to edate is fixed on 2026-01-01,
  // before any fixture contract, so a list that applied it would come back empty.
  kx::data::RecordSet Outstanding(const std::string& day, const std::string& fund = "1001,2001",
                                  const std::string& sclb = "0", const std::string& hgfx = "0",
                                  const std::string& user = "admin") {
    return CallRows("GetTrade_ZQZYHgxx_List_PT",
                    Doc("Param", {{"QueryFlag", "0"},
                                  {"FundID", fund},
                                  {"sclb", sclb},
                                  {"hgfx", hgfx},
                                  {"rqflag", "0"},
                                  {"sdate", "2026-01-01"},
                                  {"edate", "2026-01-01"},
                                  {"d_date", day}}),
                    user);
  }

  long long a_ = 0, b_ = 0, c_ = 0;
};

TEST_P(ContractListTest, AnswersExactlyTheListsColumns) {
  EXPECT_EQ(FieldNames(Outstanding("2026-03-04")),
            "L_BH,L_ZTBH,L_SCLB,vc_cjbh,vc_xmbh,L_YWLB,d_sdate,d_edate,d_tqghr,en_nll,en_ye,"
            "vc_mxkm,vc_xwdm,vc_gddm,vc_qsbh,l_sfjrjg,vc_hgdm,L_CLBZ,vc_llr");
}

TEST_P(ContractListTest, ListsContractsOutstandingOnTheBusinessDate) {
  struct Case {
    const char* day;
    const char* numbers;
  } cases[] = {
      {"2026-02-27", ""},
      {"2026-03-02", "A"},  // the trade day itself
      {"2026-03-04", "A|B|C"},
      {"2026-03-06T00:00:00", "A|B|C"},  // early buy-back day still shows; a date-time reads
      {"2026-03-09", "A|C"},             // B bought back early; A's buy-back day
      {"2026-03-10", "C"},
  };
  // Both ends count: A shows from 03-02 through 03-09. For B the early date 03-06 replaces the
  // planned 03-20, and C has no end date.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(Column(Outstanding(c.day), "vc_xmbh"), c.numbers);
  }
}

TEST_P(ContractListTest, BalanceAndRateAreThoseOfTheBusinessDate) {
  struct Case {
    const char* day;
    const char* balance;
    const char* rate;
  } cases[] = {
      {"2026-03-03", "1000000.5", "2.5"},
      {"2026-03-04", "1020000.5", "2.5"},  // topped up; the settlement moves no principal
      {"2026-03-05", "1020000.5", "2.75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    auto rs = Outstanding(c.day, "1001", "1");
    ASSERT_EQ(Column(rs, "vc_xmbh"), "A");
    EXPECT_EQ(rs.Value(0, "en_ye").AsDecimal().ToString(), c.balance);
    EXPECT_EQ(rs.Value(0, "en_nll").AsDecimal().ToString(), c.rate);
  }
  // A contract without rates has no rate; a buy-back takes the principal out.
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) "
      "VALUES (?, 1001, 'HK', '2026-03-06', 100000050, 'admin')",
      {b_});
  // B was booked with 100000050 hundredths and the HK flow takes out exactly that, leaving 0.
  // Market 2 singles B out.
  auto rs = Outstanding("2026-03-06", "1001", "2");
  ASSERT_EQ(Column(rs, "vc_xmbh"), "B");
  EXPECT_TRUE(rs.Value(0, "en_nll").IsNull());
  EXPECT_EQ(rs.Value(0, "en_ye").AsDecimal().ToString(), "0");
}

// Every row of every day of the fixture's span, in the list's order, against the balance and
// rate worked out here from each contract's own flows and rates.
TEST_P(ContractListTest, BalanceAndRateOfEveryRowFollowTheFlowsAndRates) {
  // Extra flows on all three contracts. From 03-05 A stands at 100000050 + 2000000 - 30000000 =
  // 72000050, that is 720000.5.
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES "
      "(?, 1001, 'HK', '2026-03-05', 30000000, 'admin'), "
      "(?, 1001, 'ZJ', '2026-03-05', 1234, 'admin'), "
      "(?, 2001, 'HK', '2026-03-09', 500, 'admin')",
      {a_, b_, c_});
  // C gets its first rate on 03-06, so its earlier rows must show none; B has no rate at all.
  db_->Exec(
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES "
      "(?, '2026-03-06', 2001, 3100000, 360, 'admin'), "
      "(?, '2026-03-09', 2001, 3200000, 360, 'admin')",
      {c_, c_});
  for (int d = 1; d <= 11; ++d) {
    const std::string day = "2026-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    SCOPED_TRACE(day);
    std::string expected, got;
    // The early buy-back date takes precedence over the planned one, and a contract with neither
    // stays open. The ORDER BY matters, since the rows are compared as one string.
    db_->ForEach(
        "SELECT l_bh FROM repo_contracts WHERE d_sdate <= ? AND (COALESCE(d_tqghr, d_edate) IS "
        "NULL OR COALESCE(d_tqghr, d_edate) >= ?) ORDER BY l_ztbh, d_sdate, l_bh",
        {day, day}, {ColumnKind::kInt}, [&](const DbRow& r) {
          long long balance = 0;
          // HK lowers the principal, MR and ZJ raise it, and other types such as JX leave it
          // alone.
          db_->ForEach("SELECT vc_type, en_bjbd FROM repo_flows WHERE l_bh = ? AND d_date <= ?",
                       {r.Int(0), day}, {ColumnKind::kText, ColumnKind::kInt}, [&](const DbRow& f) {
                         if (f.Text(0) == "HK") balance -= f.Int(1);
                         if (f.Text(0) == "MR" || f.Text(0) == "ZJ") balance += f.Int(1);
                       });
          std::string rate = "null";
          // The query has no order, so the lambda itself keeps the row with the latest date; ISO
          // dates compare correctly as text. `latest` starts empty for each contract.
          db_->ForEach("SELECT d_date, en_ll FROM repo_rates WHERE l_bh = ? AND d_date <= ?",
                       {r.Int(0), day}, {ColumnKind::kDate, ColumnKind::kInt},
                       [&, latest = std::string()](const DbRow& f) mutable {
                         if (f.Text(0) < latest) return;
                         latest = f.Text(0);
                         rate = kx::data::Decimal::FromMantissa(f.Int(1), 6).ToString();
                       });
          expected += r.Text(0) + ":" + rate + ":" +
                      kx::data::Decimal::FromMantissa(balance, 2).ToString() + ";";
        });
    const kx::data::RecordSet rs = Outstanding(day);
    for (int row = 0; row < rs.RowCount(); ++row) {
      const kx::data::Variant& rate = rs.Value(row, "en_nll");
      got += rs.Value(row, "L_BH").AsText() + ":" +
             (rate.IsNull() ? "null" : rate.AsDecimal().ToString()) + ":" +
             rs.Value(row, "en_ye").AsDecimal().ToString() + ";";
    }
    EXPECT_EQ(got, expected);
  }
}

TEST_P(ContractListTest, FiltersByAccountSetsMarketDirectionAndWhatTheUserMaySee) {
  // All three contracts are outstanding on 03-04, so each missing letter is the work of a filter.
  EXPECT_EQ(Column(Outstanding("2026-03-04", "1001"), "vc_xmbh"), "A|B");
  EXPECT_EQ(Column(Outstanding("2026-03-04", "1001,2001", "1"), "vc_xmbh"), "A|C");
  EXPECT_EQ(Column(Outstanding("2026-03-04", "1001,2001", "0", "1353"), "vc_xmbh"), "B");
  // The operator asks for 2001 as well; C is left out without an error.
  EXPECT_EQ(Column(Outstanding("2026-03-04", "1001,2001", "0", "0", "operator"), "vc_xmbh"), "A|B");
  // No account set means no rows, not all rows.
  EXPECT_EQ(Outstanding("2026-03-04", "").RowCount(), 0);
  EXPECT_EQ(Call("GetTrade_ZQZYHgxx_List_PT",
                 Doc("Param", {{"FundID", "1001;DROP"}, {"d_date", "2026-03-04"}}))
                .error,
            "账套编号不正确：1001;DROP");
  EXPECT_EQ(Call("GetTrade_ZQZYHgxx_List_PT", Doc("Param", {{"FundID", "1001"}})).error,
            "请输入『业务日期』");
}

TEST_P(ContractListTest, AdvancedQueryChoosesByTradeOrBuyBackDate) {
  // Returns the raw answer, so that refusals can be checked by their error text.
  auto advanced = [&](const char* kind, const char* from, const char* to) {
    return Call("GetTrade_ZQZYHgxx_List_Gjcx", Doc("Param", {{"QueryFlag", "1"},
                                                             {"FundID", "1001,2001"},
                                                             {"sclb", "0"},
                                                             {"hgfx", "0"},
                                                             {"rqflag", kind},
                                                             {"sdate", from},
                                                             {"edate", to},
                                                             {"d_date", "2026-03-04"}}));
  };
  // By trade date the range takes C (03-03) and B (03-04) but not A (03-02). B comes first
  // although it is later, because account set 1001 precedes 2001.
  EXPECT_EQ(Column(Rows(advanced("0", "2026-03-03", "2026-03-04")), "vc_xmbh"), "B|C");
  // By buy-back date B matches through its planned 03-20, not its early 03-06, which lies outside
  // the range; C has no such date.
  EXPECT_EQ(Column(Rows(advanced("1", "2026-03-09", "2026-03-20")), "vc_xmbh"), "A|B");
  // One day in from either end loses both A (03-09) and B (03-20), so the matches above show that
  // the bounds are inclusive.
  EXPECT_EQ(Column(Rows(advanced("1", "2026-03-10", "2026-03-19")), "vc_xmbh"), "");
  EXPECT_EQ(advanced("2", "2026-03-01", "2026-03-31").error, "日期类型不正确：2");
  EXPECT_EQ(advanced("0", "2026-03-31", "2026-03-01").error, "开始日期不能大于结束日期");
  EXPECT_GT(c_, 0);
}

KX_SERVER_BACKENDS(ContractListTest);

}  // namespace
}  // namespace kx::server::testing
