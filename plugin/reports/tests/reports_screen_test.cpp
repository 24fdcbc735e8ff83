// The report lists against the reference server on every back end: the position, the ladder
// and the reconciliation show what the server computed from the seeded books, totals rows
// captioned, amounts in the list's format, and a failed query tells the server's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"
#include "plugin/reports/kxRepoMaturityList.h"
#include "plugin/reports/kxRepoReport.h"
#include "server/tests/reports_books.h"

namespace kx::plugin::testing {
namespace {

class ReportScreenTest : public ScreensEndToEndTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenBackend("kxr_"));
    // A skip inside OpenBackend ends only that function, so SetUp has to return by itself before
    // it uses a database that was not opened.
    if (IsSkipped()) return;
    auto db = backend.OpenDb();
    ASSERT_NE(db, nullptr);
    kx::server::testing::reports::SeedReportBooks(*db);
    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1200, 600);
    // Market and direction 0 leave both in, as the expected rows show. The report day is fixed, so
    // the buckets do not shift with the day the tests run.
    filter.document =
        "<Param QueryFlag=\"0\" FundID=\"1001,1002\" sclb=\"0\" hgfx=\"0\" "
        "d_date=\"2025-06-18\"/>";
  }
  // The filter is passed by address and read at the refresh, so a test may change filter.document
  // up to this call. The form owns the returned list.
  TFramRepoReport* Show(TRepoReportKind kind) {
    auto* list = new TFramRepoReport(
        form.get(), kind, QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    list->SetParent(form.get());
    list->SetAlign(tk::alClient);
    form->Show();
    // Building the list loads nothing; the refresh runs the query.
    list->acRefresh->Execute();
    return list;
  }
  // The texts of one column over every row, joined by "|".
  static std::string Shown(TRepoReportKind, TBaseListFrame& list, const char* field) {
    // The separator goes before every row but the first, so an empty cell leaves two bars side by
    // side and the position still tells the row.
    std::string out;
    for (int r = 1; r <= list.DBGridEh1->RowCount(); ++r)
      out += (r > 1 ? "|" : "") + CellText(list, r, field);
    return out;
  }
};

// 18 rows: 7 contracts and 11 totals rows. The two texts complement each other, since a row has
// either a contract number or a total's caption.
TEST_P(ReportScreenTest, PositionListsContractsWithTheirTotals) {
  TFramRepoReport* list = Show(TRepoReportKind::Position);
  EXPECT_EQ(Shown(TRepoReportKind::Position, *list, "VC_XMBH"),
            "R-SH-1|R-SH-LONG||R-SZ-NEXT|||R-SH-TODAY||R-SZ-LATE|||T-SH-1||T-SZ-SEG||||");
  EXPECT_EQ(Shown(TRepoReportKind::Position, *list, "VC_TOTAL"),
            "||小计||小计|账套合计||小计||小计|账套合计||小计||小计|账套合计|总计|总计");
  // 1,200,000.00 + 600,000.00 in Shanghai financing of 1001; the day's buy-back shows 0.
  EXPECT_EQ(CellText(*list, 3, "EN_YE"), "1,800,000.00");
  EXPECT_EQ(CellText(*list, 7, "EN_YE"), "0.00");
  EXPECT_EQ(CellText(*list, 1, "L_YWLB"), "融资");
  EXPECT_FALSE(list->acAdd->Visible());
  EXPECT_FALSE(list->acDel->Visible());
}

TEST_P(ReportScreenTest, LadderAndReconciliationShowTheServersRows) {
  TFramRepoReport* ladder = Show(TRepoReportKind::Maturity);
  // The first block is 融资 with seven buckets and its total, the second 融券 with the same and 逾期未购回
  // in front, 17 rows in all.
  EXPECT_EQ(Shown(TRepoReportKind::Maturity, *ladder, "VC_BUCKET"),
            "当日|下一交易日|2-7天|8-30天|31-90天|91-180天|180天以上|合计|"
            "逾期未购回|当日|下一交易日|2-7天|8-30天|31-90天|91-180天|180天以上|合计");
  TFramRepoReport* check = Show(TRepoReportKind::AccruedSettled);
  const std::string marks = Shown(TRepoReportKind::AccruedSettled, *check, "L_MARK");
  // The mark is the label of code 1, so the seeded books must hold at least one difference.
  EXPECT_NE(marks.find("※"), std::string::npos) << marks;
}

TEST_P(ReportScreenTest, TheLadderChartsItsBucketsAndABarListsItsContracts) {
  TFramRepoReport* ladder = Show(TRepoReportKind::Maturity);
  ASSERT_NE(ladder->chtMaturity, nullptr);
  const tk::TBarChart& chart = *ladder->chtMaturity;
  // Eight categories come out of the 17 rows. 逾期未购回 first appears after all the 融资 buckets, yet
  // sorting by code puts it in front.
  EXPECT_EQ(chart.Categories(),
            (std::vector<std::string>{"逾期未购回", "当日", "下一交易日", "2-7天", "8-30天",
                                      "31-90天", "91-180天", "180天以上"}));
  ASSERT_EQ(chart.SeriesList().size(), 2u);
  // 融资 the next business day: R-SZ-NEXT's 300,000.00; 融券 overdue: R-SZ-LATE's 200,000.00.
  EXPECT_EQ(chart.Value(0, 2), 300000.0);
  EXPECT_EQ(chart.Value(1, 0), 200000.0);
  // 融资 has no overdue row, so its bar is filled with 0.
  EXPECT_EQ(chart.Value(0, 0), 0.0);

  // Set up before the click, because the dialog opens and closes within ClickBar.
  platform->ExpectModal("TFrmRepoMaturityList", [](tk::TForm& form) {
    auto& list = dynamic_cast<TFrmRepoMaturityList&>(form);
    EXPECT_EQ(list.Caption(), "到期合同明细：融券 8-30天");
    tk::TDBGridEh& grid = *list.grdContracts;
    // One contract and the total under it. Rows count from 1, while the columns are found by field
    // name, so the checks survive a change of column order.
    ASSERT_EQ(grid.RowCount(), 2);
    const int number = grid.FindColumnByField("VC_XMBH")->Index();
    const int principal = grid.FindColumnByField("EN_YE")->Index();
    EXPECT_EQ(grid.CellParams(1, number).Text, "T-SH-1");
    EXPECT_EQ(grid.CellParams(1, principal).Text, "600,000.00");
    EXPECT_FALSE(grid.CellParams(1, principal).Font.Bold());
    EXPECT_EQ(grid.CellParams(2, number).Text, "合计");
    EXPECT_TRUE(grid.CellParams(2, principal).Font.Bold());
    list.btnClose->Click();
  });
  // Series 1 is 融券 and category 4, counted from 0, is 8-30天, which gives the caption checked
  // above.
  EXPECT_TRUE(ladder->chtMaturity->ClickBar(1, 4));
  platform->Verify();
}

TEST_P(ReportScreenTest, AFailedQueryTellsTheServersText) {
  // 30 February does not exist, so the server refuses the query. The box carries its text, under
  // the title that belongs to the position report.
  filter.document = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2025-02-30\"/>";
  platform->ExpectMessage("『报表日期』不是有效的日期：2025-02-30", "获取回购持仓报表错误", 0x10);
  Show(TRepoReportKind::Position);
  platform->Verify();
}

// Runs each test above once for every back end.
INSTANTIATE_TEST_SUITE_P(Backends, ReportScreenTest, kEveryBackend, BackendName);

}  // namespace
}  // namespace kx::plugin::testing
