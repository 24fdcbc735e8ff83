#include <gtest/gtest.h>

#include "server/audit.h"
#include "server/tests/flows_fixture.h"
#include "server/values.h"

namespace kx::server::testing {
namespace {

// Contracts laid out in March 2025 (no holidays; 03-08/09 and 03-15/16 are weekends) in 1001
// (rate table) and 1002 (total interest).
class AccrualTest : public RepoBooksTest {
 protected:
  Answer Accrue(long long ztbh, const std::string& from, const std::string& to,
                const std::string& user = "admin") {
    return Call("VIVIVOD_AccrueInterest",
                Doc("Param", {{"ztbh", std::to_string(ztbh)}, {"sdate", from}, {"edate", to}}),
                user);
  }
  kx::data::RecordSet AccrueRows(long long ztbh, const std::string& from, const std::string& to) {
    return Rows(Accrue(ztbh, from, to));
  }

  void AddRate(long long bh, const std::string& day, long long micro_percent, long long days) {
    db_->Exec(
        "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
        "SELECT ?, ?, l_ztbh, ?, ?, 'admin' FROM repo_contracts WHERE l_bh = ?",
        {bh, day, micro_percent, days, bh});
  }
  void SetTotalInterest(long long bh, long long hundredths) {
    db_->Exec("UPDATE repo_flows SET en_lxbd = ? WHERE l_bh = ? AND vc_type = 'MR'",
              {hundredths, bh});
  }
  void AddSegment(long long bh, const std::string& from, const std::string& to, long long total) {
    db_->Exec(
        "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) "
        "VALUES (?, ?, ?, ?, 'admin')",
        {bh, from, to, total});
  }

  // "day:amount:origin" of every record of the contract, in day order.
  std::string Records(long long bh) {
    std::string out;
    db_->ForEach("SELECT d_date, en_lx, l_clbz FROM repo_interest WHERE l_bh = ? ORDER BY d_date",
                 {bh}, {ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt},
                 [&](const DbRow& r) {
                   out += (out.empty() ? "" : " ") + r.Text(0).substr(5) + ":" +
                          FormatScaled(r.Int(1), kAmountScale) + ":" + r.Text(2);
                 });
    return out;
  }
  long long Sum(long long bh) {
    return db_->QueryInt("SELECT SUM(en_lx) FROM repo_interest WHERE l_bh = ?", {bh}).value_or(0);
  }
  long long AuditRows() { return db_->QueryInt("SELECT COUNT(*) FROM audit_log").value_or(0); }
};

TEST_P(AccrualTest, RateTableBalanceAndTheWeekendsOfTheRange) {
  // 1,000,000.00 at 2 % / 365 (54.79452...), from Sunday 03-09 at 3.6 % / 360 (100.00), topped
  // up by 500,000.00 on Wednesday 03-12 (150.00 a day). Friday 03-07 carries Saturday at the old
  // rate and Sunday at the new one: 2 x 54.79452 + 100.00 = 209.59, rounded once.
  const long long a = AddContract(ContractSpec("HG001").Until("2025-03-31"));
  AddRate(a, "2025-03-03", 2'000'000, 365);
  AddRate(a, "2025-03-09", 3'600'000, 360);
  AddFlowRow(a, 1001, "ZJ", "2025-03-12", 50'000'000);
  // Bought back early on Wednesday 03-12: Tuesday is its last day.
  const long long b =
      AddContract(ContractSpec("HG002").Until("2025-03-31").EarlyBuyBack("2025-03-12"));
  AddRate(b, "2025-03-03", 3'650'000, 365);
  // Its rate table starts late: the days before have no rate and the answer says so.
  const long long c = AddContract(ContractSpec("HG003").Until("2025-03-31"));
  AddRate(c, "2025-03-11", 3'650'000, 365);

  const auto rs = AccrueRows(1001, "2025-03-03", "2025-03-14");
  EXPECT_EQ(Records(a),
            "03-03:54.79:2 03-04:54.79:2 03-05:54.79:2 03-06:54.79:2 03-07:209.59:2 "
            "03-10:100:2 03-11:100:2 03-12:150:2 03-13:150:2 03-14:450:2");
  EXPECT_EQ(Records(b),
            "03-03:100:2 03-04:100:2 03-05:100:2 03-06:100:2 03-07:300:2 "
            "03-10:100:2 03-11:100:2");
  EXPECT_EQ(Records(c), "03-11:100:2 03-12:100:2 03-13:100:2 03-14:300:2");
  ASSERT_EQ(rs.RowCount(), 1);
  EXPECT_EQ(rs.Value(0, "l_contracts").AsInt(), 3);
  EXPECT_EQ(rs.Value(0, "l_inserted").AsInt(), 21);
  EXPECT_EQ(rs.Value(0, "vc_notes").AsText(),
            "合同HG003：2025-03-03至2025-03-10没有生效的回购利率，未计提");
  EXPECT_EQ(rs.Value(0, "l_gaps").AsInt(), 1);
  EXPECT_EQ(rs.Value(0, "vc_gaps").AsText(), "合同HG003：2025-03-03至2025-03-10");
}

TEST_P(AccrualTest, EveryRunOfDaysWithoutARateIsNamed) {
  // No rate at all; bought back in full on 03-05 and lent again from 03-11 to 03-12: the days
  // without a balance need no rate, so two runs are named. HG005 has none: its rate starts
  // with the contract.
  const long long a = AddContract(ContractSpec("HG004").Until("2025-03-31"));
  AddFlowRow(a, 1001, "HK", "2025-03-05", 100'000'000);
  AddFlowRow(a, 1001, "ZJ", "2025-03-11", 100'000'000);
  const long long b = AddContract(ContractSpec("HG005").Until("2025-03-31"));
  AddRate(b, "2025-03-03", 3'650'000, 365);
  const long long c = AddContract(ContractSpec("HG006").From("2025-03-12").Until("2025-03-31"));
  const auto rs = AccrueRows(1001, "2025-03-03", "2025-03-12");
  EXPECT_EQ(Records(a), "");
  EXPECT_EQ(Records(c), "");
  EXPECT_EQ(rs.Value(0, "l_gaps").AsInt(), 2);
  EXPECT_EQ(rs.Value(0, "vc_gaps").AsText(),
            "合同HG004：2025-03-03至2025-03-04、2025-03-11至2025-03-12\n"
            "合同HG006：2025-03-12");
  EXPECT_EQ(rs.Value(0, "vc_notes").AsText(),
            "合同HG004：2025-03-03至2025-03-04、2025-03-11至2025-03-12没有生效的回购利率，未计提；"
            "合同HG006：2025-03-12没有生效的回购利率，未计提");
}

TEST_P(AccrualTest, AHolidayIsCarriedByTheBusinessDayBeforeIt) {
  // Friday 2025-04-04 is an exchange holiday: Thursday carries Thursday to Sunday.
  const long long a = AddContract(ContractSpec("HG001").From("2025-04-02").Until("2025-04-09"));
  AddRate(a, "2025-04-02", 3'650'000, 365);  // 100.00 a day
  AccrueRows(1001, "2025-04-01", "2025-04-30");
  EXPECT_EQ(Records(a), "04-02:100:2 04-03:400:2 04-07:100:2 04-08:100:2");
  // Every calendar day of the term once: 7 days.
  EXPECT_EQ(Sum(a), 70000);
}

TEST_P(AccrualTest, TotalInterestAddsUpToTheCent) {
  // 1000.06 over the 10 days 03-03 to 03-12: 100.01 a day, the last day 99.97.
  const long long a =
      AddContract(ContractSpec("HX001").In(1002, 1, 1351).Until("2025-03-13").Amortisation(6));
  SetTotalInterest(a, 100006);
  // Segments: 70.05 over 03-03..03-09 (10.01 a day, the last 9.99) and 35.00 over
  // 03-10..03-16 (5.00 a day).
  const long long b =
      AddContract(ContractSpec("HX002").In(1002, 2, 1353).Until("2025-03-17").Amortisation(7));
  AddSegment(b, "2025-03-03", "2025-03-09", 7005);
  AddSegment(b, "2025-03-10", "2025-03-16", 3500);

  // Run in two parts: the sums hold whatever the ranges were.
  AccrueRows(1002, "2025-03-03", "2025-03-07");
  AccrueRows(1002, "2025-03-10", "2025-03-31");
  EXPECT_EQ(Records(a),
            "03-03:100.01:2 03-04:100.01:2 03-05:100.01:2 03-06:100.01:2 "
            "03-07:300.03:2 03-10:100.01:2 03-11:100.01:2 03-12:99.97:2");
  EXPECT_EQ(Sum(a), 100006);
  EXPECT_EQ(Records(b),
            "03-03:10.01:2 03-04:10.01:2 03-05:10.01:2 03-06:10.01:2 "
            "03-07:30.01:2 03-10:5:2 03-11:5:2 03-12:5:2 03-13:5:2 03-14:15:2");
  EXPECT_EQ(Sum(b), 7005 + 3500);
}

TEST_P(AccrualTest, AgainChangesNothingAndKeepsManualRecords) {
  const long long a = AddContract(ContractSpec("HG001").Until("2025-03-31"));
  AddRate(a, "2025-03-03", 3'650'000, 365);
  AddInterestRow(a, 1001, "2025-03-05", 1111);  // entered by hand
  // A generated record on a Saturday, from an earlier rule: the run of a range that holds the
  // day removes it.
  db_->Exec(
      "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) "
      "VALUES (?, '2025-03-08', 1001, 5, 2, 'admin')",
      {a});

  auto rs = AccrueRows(1001, "2025-03-03", "2025-03-09");
  EXPECT_EQ(Records(a), "03-03:100:2 03-04:100:2 03-05:11.11:1 03-06:100:2 03-07:300:2");
  EXPECT_EQ(rs.Value(0, "l_manual").AsInt(), 1);
  EXPECT_EQ(rs.Value(0, "l_deleted").AsInt(), 1);
  EXPECT_EQ(rs.Value(0, "en_lx").AsText(), "600");
  // The run's changes are in the audit trail under its user and method.
  const auto history = RecordHistory(*db_, "repo_interest", std::to_string(a) + "|2025-03-03");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].method, "VIVIVOD_AccrueInterest");
  EXPECT_EQ(history[0].user, "admin");

  const std::string books = Books();
  const long long audited = AuditRows();
  rs = AccrueRows(1001, "2025-03-03", "2025-03-09");
  EXPECT_EQ(Books(), books);
  EXPECT_EQ(AuditRows(), audited);
  EXPECT_EQ(rs.Value(0, "l_unchanged").AsInt(), 4);
  EXPECT_EQ(rs.Value(0, "l_inserted").AsInt() + rs.Value(0, "l_updated").AsInt() +
                rs.Value(0, "l_deleted").AsInt(),
            0);

  // A rate corrected afterwards: the next run rewrites its own records, not the manual one.
  db_->Exec("UPDATE repo_rates SET en_ll = ? WHERE l_bh = ?", {7'300'000, a});
  rs = AccrueRows(1001, "2025-03-03", "2025-03-09");
  EXPECT_EQ(Records(a), "03-03:200:2 03-04:200:2 03-05:11.11:1 03-06:200:2 03-07:600:2");
  EXPECT_EQ(rs.Value(0, "l_updated").AsInt(), 4);

  // A generated record corrected in the interest editor becomes the user's and stays.
  ASSERT_GE(Call("GetZqzyhglx_Edit", Doc("Param", {{"l_bh", std::to_string(a)},
                                                   {"d_date", "2025-03-04"},
                                                   {"en_lx", "222.22"},
                                                   {"ywlb", "1351"}}))
                .status,
            0);
  AccrueRows(1001, "2025-03-03", "2025-03-09");
  EXPECT_EQ(Records(a), "03-03:200:2 03-04:222.22:1 03-05:11.11:1 03-06:200:2 03-07:600:2");

  // Bought back on its first day after all: the run removes its own records, not the others.
  db_->Exec("UPDATE repo_contracts SET d_tqghr = '2025-03-03' WHERE l_bh = ?", {a});
  rs = AccrueRows(1001, "2025-03-03", "2025-03-09");
  EXPECT_EQ(Records(a), "03-04:222.22:1 03-05:11.11:1");
  EXPECT_EQ(rs.Value(0, "l_deleted").AsInt(), 3);
}

TEST_P(AccrualTest, RefusedRunsChangeNothing) {
  const long long a = AddContract(ContractSpec("HX001").In(1002, 1, 1351).Until("2025-03-13"));
  SetTotalInterest(a, 100006);
  struct Case {
    const char* name;
    long long ztbh;
    const char* from;
    const char* to;
    const char* user;
    const char* error;
  };
  const Case cases[] = {
      {"view right only", 1002, "2025-03-03", "2025-03-14", "operator",
       "您没有账套1002的新增和修改权限"},
      {"not visible", 2001, "2025-03-03", "2025-03-14", "operator", "您没有账套2001的操作权限"},
      {"range reversed", 1002, "2025-03-14", "2025-03-03", "admin", "结束日期不能小于开始日期"},
      {"beyond the calendar", 1002, "2030-12-01", "2031-01-10", "admin",
       "交易日历只维护到2030-12-31，请先维护2031-01-10以后的交易日"},
      {"no date", 1002, "", "2025-03-14", "admin", "请输入『开始日期』"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Books();
    const long long audited = AuditRows();
    const Answer answer = Accrue(c.ztbh, c.from, c.to, c.user);
    EXPECT_LT(answer.status, 0);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(Books(), before);
    EXPECT_EQ(AuditRows(), audited);
  }
}

KX_SERVER_BACKENDS(AccrualTest);

}  // namespace
}  // namespace kx::server::testing
