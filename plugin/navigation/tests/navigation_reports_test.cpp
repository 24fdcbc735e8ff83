// The reports node of the navigation tree: each report opens as a list on the filter bar's
// account sets and day, offers only viewing, refreshing, export and print, and draws its
// totals rows in bold for the screen, the workbook and the print alike.
#include "host/export.h"
#include "host/grid_report.h"
#include "plugin/navigation/tests/navigation_fixture.h"
#include "plugin/reports/kxRepoReport.h"

namespace kx::plugin::testing {
namespace {

RecordSet PositionRows() {
  return Table({{"L_LEVEL", FieldType::Integer},
                {"VC_TOTAL", FieldType::Text},
                {"L_ZTBH", FieldType::Integer},
                {"L_YWLB", FieldType::Integer},
                {"VC_XMBH", FieldType::Text},
                {"EN_YE", FieldType::Decimal, 18, 2}},
               {{0, "", 1001, 1351, "HT10", 1000.5},
                {1, "小计", 1001, 1351, Variant(), 1000.5},
                {3, "总计", Variant(), 1351, Variant(), 1000.5}});
}

class NavigationReportsTest : public NavigationTest {
 protected:
  NavigationReportsTest() { server().Answer("VIVIVOD_ReportPosition", PositionRows()); }
  tk::TTreeNode* ReportsNode() const { return window->tvYwlb->Items().Root(3); }
};

TEST_F(NavigationReportsTest, APositionReportOpensOnTheFilterBarsSetsAndDay) {
  Open();
  ASSERT_EQ(ReportsNode()->Text(), "回购报表");
  ASSERT_TRUE(window->tvYwlb->ChooseNode(ReportsNode()->Item(0)));
  auto* frame = dynamic_cast<TFramRepoReport*>(window->FrameOf(kPositionReport));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ClassName(), "TFramRepoReport_Position");
  EXPECT_EQ(Queries("VIVIVOD_ReportPosition"), 1);
  const kx::data::ParamDoc sent = LastQuery("VIVIVOD_ReportPosition");
  EXPECT_EQ(sent.Get("FundID"), window->cbztbh->GetValue());
  EXPECT_EQ(sent.Get("d_date"), kx::host::kxDateToStr(window->dtpDate->Date()));

  // Read, never edited: the editing buttons go; refresh, export and print stay.
  EXPECT_FALSE(window->btnAdd->Visible());
  EXPECT_FALSE(window->btnEdit->Visible());
  EXPECT_FALSE(window->btnDel->Visible());
  EXPECT_TRUE(window->btnExcel->Visible());
  EXPECT_EQ(window->btnExcel->Action(), frame->GetComponentProperty("acExcel"));
  EXPECT_EQ(window->btnPrint->Action(), static_cast<tk::TBasicAction*>(window->actReportPrint));
  EXPECT_EQ(window->actReportPrint->Target(), frame);
  EXPECT_EQ(window->actReportPrint->Title(), "持仓报表");

  // What the export and the print read of the grid: the totals rows bold, the amounts numbers.
  const kx::host::GridReport report(*frame->DBGridEh1);
  int amount = -1;
  for (int c = 0; c < static_cast<int>(report.Columns().size()); ++c)
    if (report.Columns()[static_cast<size_t>(c)].title == "未到期本金") amount = c;
  ASSERT_GE(amount, 0);
  ASSERT_EQ(report.RowCount(), 3);
  const bool bold[] = {false, true, true};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const kx::host::ReportCell cell = report.Cell(r, amount);
    EXPECT_EQ(cell.bold, bold[r]);
    EXPECT_EQ(cell.kind, kx::host::ReportKind::Number);
    EXPECT_EQ(cell.text, "1,000.50");
  }
}

TEST_F(NavigationReportsTest, TheReportsNodeItselfIsNoList) {
  Open();
  ASSERT_TRUE(window->tvYwlb->ChooseNode(ReportsNode()));
  EXPECT_EQ(window->ChosenFrame(), nullptr);
  EXPECT_EQ(Queries("VIVIVOD_ReportPosition"), 0);
  ASSERT_EQ(ReportsNode()->Count(), 3);
  EXPECT_EQ(ReportsNode()->Item(1)->Text(), "到期分布");
  EXPECT_EQ(ReportsNode()->Item(2)->Text(), "计提与结息核对");
}

}  // namespace
}  // namespace kx::plugin::testing
