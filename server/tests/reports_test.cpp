// The daily control reports against a recomputation from the stored records, on both back
// ends, with the account-set filter and the session user's rights applied by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "server/tests/fixture.h"
#include "server/tests/reports_books.h"

namespace kx::server::testing {
namespace {

using namespace reports;

class ReportsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    SeedReportBooks(*db_);
    books_ = ReadBooks(*db_);
  }
  static std::string Filter(const std::string& sets, const std::string& day = kReportDay,
                            std::initializer_list<std::pair<const char*, std::string>> more = {}) {
    kx::data::ParamDoc doc("Param");
    doc.Set("FundID", sets);
    doc.Set("d_date", day);
    for (const auto& [name, value] : more) doc.Set(name, value);
    return doc.ToXml().xml;
  }
  Books books_;
};

const SetFilter kAll = [](long long) { return true; };

TEST_P(ReportsTest, EveryFigureAgreesWithTheRecordsOnSeveralDays) {
  // The report day itself, the day an early buy-back was booked, a day before most contracts.
  for (const std::string& day : {std::string(kReportDay), std::string("2025-06-12"),
                                 std::string("2025-05-21"), std::string("2025-06-21")}) {
    SCOPED_TRACE(day);
    const std::string doc = Filter("1001,1002,2001", day);
    ExpectPosition(CallRows("VIVIVOD_ReportPosition", doc), books_, day, kAll);
    ExpectLadder(CallRows("VIVIVOD_ReportMaturity", doc), books_, day, kAll);
    ExpectAccruedSettled(CallRows("VIVIVOD_ReportAccruedSettled", doc), books_, day, kAll);
  }
}

TEST_P(ReportsTest, PositionShowsTheDaysEdgeCases) {
  const auto rs = CallRows("VIVIVOD_ReportPosition", Filter("1001,1002,2001"));
  std::map<std::string, int> row;
  for (int r = 0; r < rs.RowCount(); ++r) row[rs.Value(r, "VC_XMBH").AsText()] = r;
  // Bought back on the day: listed with nothing outstanding.
  ASSERT_EQ(row.count("R-SH-TODAY"), 1u);
  EXPECT_EQ(rs.Value(row["R-SH-TODAY"], "EN_YE").AsText(), "0");
  EXPECT_EQ(rs.Value(row["R-SH-TODAY"], "L_SYTS").AsInt(), 0);
  // Past its buy-back date with no buy-back booked: still holds its principal.
  ASSERT_EQ(row.count("R-SZ-LATE"), 1u);
  EXPECT_EQ(rs.Value(row["R-SZ-LATE"], "EN_YE").AsText(), "200000");
  EXPECT_EQ(rs.Value(row["R-SZ-LATE"], "L_SYTS").AsInt(), -2);
  // Bought back early before the day, and not started yet: not listed.
  EXPECT_EQ(row.count("R-SH-EARLY"), 0u);
  EXPECT_EQ(row.count("R-SH-FUTURE"), 0u);
  // The rate in effect on the day, not the later adjustment.
  EXPECT_EQ(rs.Value(row["R-SH-1"], "EN_LL").AsText(), "2");
  // Financing and lending keep separate grand totals.
  EXPECT_EQ(Column(rs, "VC_TOTAL").substr(Column(rs, "VC_TOTAL").rfind("账套合计")),
            "账套合计|总计|总计");
}

// A group's contracts are listed by their numbers as texts, byte by byte, however long the part
// two numbers share and whatever their characters.
TEST_P(ReportsTest, PositionListsAGroupsContractsByTheirNumbers) {
  const std::vector<std::string> numbers = {
      "HT-2025-0010", "HT-2025-0009", "HT-2025-001", "HT-2025-00100",
      "合同乙",       "合同",         "HT",          "Z-1"};
  long long bh = 9900;
  for (const std::string& number : numbers) {
    db_->Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, vc_cjbh, "
        "d_sdate, d_edate, vc_llr) VALUES (?, 2001, 1, 1351, '2202.01.01', ?, ?, '2025-06-02', "
        "'2025-07-02', 'admin')",
        {++bh, number, "CJ" + std::to_string(bh)});
  }
  const auto rs = CallRows("VIVIVOD_ReportPosition", Filter("2001"));
  std::vector<std::string> listed;
  for (int r = 0; r < rs.RowCount(); ++r) {
    if (Int(rs, r, "L_LEVEL") == 0 && Int(rs, r, "L_SCLB") == 1 && Int(rs, r, "L_YWLB") == 1351)
      listed.push_back(rs.Value(r, "VC_XMBH").AsText());
  }
  std::vector<std::string> expected = numbers;
  expected.push_back("M-SH-1");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_P(ReportsTest, AccruedSettledMarksOnlyDifferencesAboveOneCent) {
  const auto rs = CallRows("VIVIVOD_ReportAccruedSettled", Filter("1001,1002"));
  std::map<std::string, std::string> marks;
  for (int r = 0; r < rs.RowCount(); ++r) {
    if (rs.Value(r, "L_LEVEL").AsInt() != 0 || rs.Value(r, "VC_TYPE").AsText() == "WJ") continue;
    marks[rs.Value(r, "VC_XMBH").AsText()] =
        rs.Value(r, "EN_CE").AsText() + "/" + rs.Value(r, "L_MARK").AsText();
  }
  EXPECT_EQ(marks, (std::map<std::string, std::string>{{"R-SH-1", "0/0"},
                                                       {"R-SH-EARLY", "0.01/0"},
                                                       {"R-SH-TODAY", "0.05/1"},
                                                       {"T-SH-1", "-0.03/1"}}));
}

TEST_P(ReportsTest, RightsAndFiltersApplyOnTheServer) {
  // operator sees 1001 and 1002 only: asking for 2001 as well gives nothing of it.
  const SetFilter visible = [](long long z) { return z == 1001 || z == 1002; };
  const std::string doc = Filter("1001,1002,2001");
  ExpectPosition(CallRows("VIVIVOD_ReportPosition", doc, "operator"), books_, kReportDay, visible);
  ExpectLadder(CallRows("VIVIVOD_ReportMaturity", doc, "operator"), books_, kReportDay, visible);
  ExpectAccruedSettled(CallRows("VIVIVOD_ReportAccruedSettled", doc, "operator"), books_,
                       kReportDay, visible);
  // Market and direction of the filter bar narrow the report.
  const auto sz = CallRows("VIVIVOD_ReportPosition",
                           Filter("1001", kReportDay, {{"sclb", "2"}, {"hgfx", "1353"}}));
  EXPECT_EQ(Column(sz, "VC_XMBH"), "R-SZ-LATE|||");
}

TEST_P(ReportsTest, RefusesBadFilters) {
  struct Case {
    const char* name;
    std::string doc;
    std::string error;
  } cases[] = {
      {"no day", Filter("1001", ""), "请输入『报表日期』"},
      {"not a day", Filter("1001", "2025-02-30"), "『报表日期』不是有效的日期：2025-02-30"},
      {"bad set", Filter("10x1"), "账套编号不正确：10x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* method :
         {"VIVIVOD_ReportPosition", "VIVIVOD_ReportMaturity", "VIVIVOD_ReportAccruedSettled"}) {
      const Answer a = Call(method, c.doc);
      EXPECT_LT(a.status, 0) << method;
      EXPECT_EQ(a.error, c.error) << method;
    }
  }
}

TEST_P(ReportsTest, ALadderPastTheCalendarIsRefusedRatherThanGuessed) {
  // The interest still to accrue needs the business days up to each buy-back.
  db_->Exec("DELETE FROM calendar_days WHERE d_date > '2026-01-30'");
  const Answer a = Call("VIVIVOD_ReportMaturity", Filter("1001"));
  EXPECT_LT(a.status, 0);
  EXPECT_EQ(a.error, "交易日历只维护到2026-01-30，合同R-SH-LONG的购回日期在其后，请先维护交易日历");
  // Without that contract's account set nothing needs the missing days.
  EXPECT_GE(Call("VIVIVOD_ReportMaturity", Filter("1002")).status, 0);
}

TEST_P(ReportsTest, ABucketListsTheContractsOfItsBar) {
  const auto ladder = CallRows("VIVIVOD_ReportMaturity", Filter("1001,1002,2001"));
  for (int r = 0; r < ladder.RowCount(); ++r) {
    if (ladder.Value(r, "L_LEVEL").AsInt() != 0) continue;
    const std::string bucket = ladder.Value(r, "L_BUCKET").AsText();
    const std::string ywlb = ladder.Value(r, "L_YWLB").AsText();
    SCOPED_TRACE(bucket + " " + ywlb);
    const auto rs =
        CallRows("VIVIVOD_ReportMaturityContracts",
                 Filter("1001,1002,2001", kReportDay, {{"bucket", bucket}, {"hgfx", ywlb}}));
    long long count = 0, balance = 0, to_accrue = 0;
    for (int i = 0; i < rs.RowCount(); ++i) {
      if (rs.Value(i, "L_LEVEL").AsInt() != 0) continue;
      ++count;
      balance += Scaled(rs, i, "EN_YE");
      to_accrue += Scaled(rs, i, "EN_DJLX");
    }
    EXPECT_EQ(count, ladder.Value(r, "L_COUNT").AsInt());
    EXPECT_EQ(balance, Scaled(ladder, r, "EN_YE"));
    EXPECT_EQ(to_accrue, Scaled(ladder, r, "EN_DJLX"));
  }
  const Answer bad =
      Call("VIVIVOD_ReportMaturityContracts", Filter("1001", kReportDay, {{"bucket", "9"}}));
  EXPECT_EQ(bad.error, "期限档不正确");
}

KX_SERVER_BACKENDS(ReportsTest);

}  // namespace
}  // namespace kx::server::testing
