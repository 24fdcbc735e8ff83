// The totals lines under the interest list and the flow list, against the reference server on
// every back end: each figure is the sum the test itself reads from the stored records, and
// the line follows the rows the list shows when the contract number narrows them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx.h"
#include "server/tests/reports_books.h"

namespace kx::plugin::testing {
namespace {

// Hundredths as the lists show amounts: "1,234.56", "-0.05".
std::string Shown(long long hundredths) {
  // The sign is taken off first so that division and remainder work on a magnitude: -5 gives whole
  // 0 and cents 5, and comes out as "-0.05".
  const bool negative = hundredths < 0;
  unsigned long long v = negative ? -hundredths : hundredths;
  std::string whole = std::to_string(v / 100);
  // Works from the right, so an insert does not shift the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. With three digits or fewer the loop does not run.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, ",");
  const unsigned long long cents = v % 100;
  return (negative ? "-" : "") + whole + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

// Gives each test a seeded database and a form. Show puts a list into the form, and db lets the
// test compute the expected figures with its own SQL.
class ListTotalsTest : public ScreensEndToEndTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenBackend("kxt_"));
    // A skip inside OpenBackend leaves that function alone, so SetUp has to return here itself
    // before it opens the database.
    if (IsSkipped()) return;
    db = backend.OpenDb();
    ASSERT_NE(db, nullptr);
    kx::server::testing::reports::SeedReportBooks(*db);
    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 600);
  }
  template <class Frame>
  Frame* Show(const std::string& document) {
    filter.document = document;
    // The form owns the list. The list receives the address of filter and not a copy, so a later
    // change of the document reaches its next query.
    auto* list =
        new Frame(form.get(), QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    list->SetParent(form.get());
    list->SetAlign(tk::alClient);
    form->Show();
    list->acRefresh->Execute();
    return list;
  }
  long long Sum(const std::string& sql, const kx::server::SqlParams& params) {
    // The sums are whole hundredths, the unit Shown takes.
    return db->QueryInt(sql, params).value_or(0);
  }
  std::unique_ptr<kx::server::Db> db;
};

TEST_P(ListTotalsTest, TheInterestListTotalsTheDaysInterest) {
  auto* list = Show<TFramTrade_ZQZYHGJY_Hglx>(
      "<Param QueryFlag=\"0\" FundID=\"1001,1002\" d_date=\"2025-06-13\"/>");
  // The join is needed for the condition on c.vc_xmbh that is appended further down.
  const std::string day_sum =
      "SELECT COALESCE(SUM(i.en_lx), 0) FROM repo_interest i JOIN repo_contracts c ON "
      "c.l_bh = i.l_bh WHERE i.d_date = '2025-06-13' AND i.l_ztbh IN (1001, 1002)";
  const long long rows = Sum(
      "SELECT COUNT(*) FROM repo_interest WHERE d_date = '2025-06-13' AND l_ztbh IN (1001, 1002)",
      {});
  // Keeps the test from passing on an empty day, where zero would equal zero.
  ASSERT_GT(rows, 2);
  EXPECT_EQ(list->DBGridEh1->RowCount(), rows);
  const auto* line = dynamic_cast<tk::TLabel*>(list->FindComponent("lblTotals"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Caption(),
            "合计（" + std::to_string(rows) + " 笔）应计利息 " + Shown(Sum(day_sum, {})));

  // Narrowed to the Shanghai numbers, as the navigation window's contract-number filter does.
  list->DataSet()->SetFilter("vc_xmbh like '%SH%'");
  list->DataSet()->SetFiltered(true);
  const long long shanghai = Sum(day_sum + " AND c.vc_xmbh LIKE '%SH%'", {});
  // No refresh in between: the line has to follow the data set's filter by itself. The count comes
  // from the grid, so what is checked against the database is the sum.
  EXPECT_EQ(line->Caption(), "合计（" + std::to_string(list->DBGridEh1->RowCount()) +
                                 " 笔）应计利息 " + Shown(shanghai));
}

TEST_P(ListTotalsTest, TheFlowListTotalsPrincipalChangeByType) {
  auto* list = Show<TFramTrade_ZQZYHGJY_Hgls>(
      "<Param QueryFlag=\"1\" FundID=\"1001,1002,2001\" rqflag=\"0\" sdate=\"2025-05-01\" "
      "edate=\"2025-06-30\" d_date=\"2025-06-18\"/>");
  // Sums one flow type over contracts whose d_sdate lies in the same range as the document's sdate
  // and edate.
  auto by_type = [&](const char* type) {
    return Shown(
        Sum("SELECT COALESCE(SUM(f.en_bjbd), 0) FROM repo_flows f JOIN repo_contracts c "
            "ON c.l_bh = f.l_bh WHERE f.vc_type = ? AND c.d_sdate BETWEEN '2025-05-01' "
            "AND '2025-06-30'",
            {type}));
  };
  // The count and the interest sum have no condition, so they match the line just as long as all
  // seeded flows fall under the filter above.
  const long long rows = Sum("SELECT COUNT(*) FROM repo_flows", {});
  const std::string interest = Shown(Sum("SELECT COALESCE(SUM(en_lxbd), 0) FROM repo_flows", {}));
  const auto* line = dynamic_cast<tk::TLabel*>(list->FindComponent("lblTotals"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Caption(), "合计（" + std::to_string(rows) + " 笔）本金变动：初始交易 " +
                                 by_type("MR") + "，追加本金 " + by_type("ZJ") + "，回购购回 " +
                                 by_type("HK") + "；利息变动 " + interest);
}

INSTANTIATE_TEST_SUITE_P(Backends, ListTotalsTest, kEveryBackend, BackendName);

}  // namespace
}  // namespace kx::plugin::testing
