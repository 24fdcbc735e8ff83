// The print action on the desktop: a PDF whose text pdftotext reads back (the heading, the
// column titles, the rows and the page numbers), the page turned when the columns need it,
// and the print preview with its pages.
#include <sys/wait.h>
#include <unistd.h>

#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/platform/grid_print.h"
#include "desktop/platform/print_backend.h"
#include "desktop/tests/qt_test_env.h"
#include "host/export.h"
#include "host/grid_report.h"
#include "host/testing/report_grid.h"
#include "host/testing/temp_folder.h"
#include "toolkit/db_dataset.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"

namespace kx::desktop::testing {
namespace {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;
using kx::host::testing::ReportGrid;
using kx::host::testing::TempFolder;

// A list of `count` narrow columns (40 pixels on screen) holding amounts and business dates
// wider than that, as a list of many columns prints them.
struct NarrowGrid {
  NarrowGrid(int count, int rows) : form(nullptr) {
    form.SetBounds(0, 0, 800, 400);
    data = new tk::TADODataSet(&form);
    auto* source = new tk::TDataSource(&form);
    source->SetDataSet(data);
    grid = new tk::TDBGridEh(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 800, 400);
    grid->SetDataSource(source);
    auto records = std::make_shared<RecordSet>();
    for (int c = 0; c < count; ++c) {
      char name[16], title[32];
      std::snprintf(name, sizeof name, "c%02d", c);
      std::snprintf(title, sizeof title, "第%02d列", c);
      records->AddField({name, FieldType::Text});
      tk::TColumnEh* column = grid->Columns().Add();
      column->SetFieldName(name);
      column->Title().SetCaption(title);
      column->SetWidth(40);
      column->SetAlignment(c % 2 ? tk::taCenter : tk::taRightJustify);
    }
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> row;
      for (int c = 0; c < count; ++c) row.emplace_back(Value(r, c));
      records->AddRow(row);
    }
    data->SetRecordset(records);
  }
  // Every value is different, so that each can be found whole in the printed text.
  static std::string Value(int row, int column) {
    char text[32];
    if (column % 2)
      std::snprintf(text, sizeof text, "2024-%02d-%02d", 1 + column % 12, 1 + row % 28);
    else
      std::snprintf(text, sizeof text, "1,%03d,567.%02d", column, row % 100);
    return text;
  }

  tk::TForm form;
  tk::TADODataSet* data = nullptr;
  tk::TDBGridEh* grid = nullptr;
};

class PrintTest : public QtTest {
 protected:
  ~PrintTest() override { kx::host::SetReportBackend(nullptr); }

  void Use(QtReportBackend::PrintMode mode) {
    kx::host::SetReportBackend(
        std::make_shared<QtReportBackend>(Platform(), folder.Path().string(), mode));
  }
  // Prints the grid's form through the print action; the save dialog is answered with `pdf`.
  bool Print(tk::TForm& list, const std::string& pdf) {
    Platform().SetWindowHook([&](QWidget& window) {
      auto& dialog = static_cast<QFileDialog&>(window);
      proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName().toStdString();
      dialog.selectFile(QString::fromStdString(pdf));
      QMetaObject::invokeMethod(&dialog, "accept");
    });
    kx::host::TRepPrintAction action(nullptr);
    action.SetTarget(&list);
    action.SetTitle("回购信息");
    return action.Execute();
  }
  bool Print(ReportGrid& list, const std::string& pdf) { return Print(list.form, pdf); }

  TempFolder folder;
  std::string proposed;
};

TEST_F(PrintTest, WithoutADisplayTheListIsPrintedToAPdfThatHoldsItsRows) {
  Use(QtReportBackend::PrintMode::Pdf);
  ReportGrid list(150);
  const std::string pdf = folder.File("list.pdf");
  ASSERT_TRUE(Print(list, pdf));
  EXPECT_EQ(proposed, "回购信息.pdf");
  const std::optional<std::string> text = Poppler("pdftotext", pdf);
  const std::optional<std::string> info = Poppler("pdfinfo", pdf);
  if (!text || !info) GTEST_SKIP() << "poppler-utils are not installed";
  // One line a row, cells in the grid's order, as the grid shows them.
  for (const char* shown : {"回购信息\n", "账套 合同编号 业务日期 金额 年利率(%) 编号\n",
                            "稳健增利 HT01 2024/03/15 1,234,567.50 2.125 10\n",
                            "进取 HT'02, \"乙\" 2024/01/02 -0.50 0.0001234 20\n",
                            "进取 HT00150 2024/03/15 -250.00 1.50 250\n", "9999 =HT+1 3.50 30\n"})
    EXPECT_NE(text->find(shown), std::string::npos) << shown << *text;
  // The hidden column and the rows the filter leaves out are not printed.
  EXPECT_EQ(text->find("张三"), std::string::npos);
  EXPECT_EQ(text->find("XX04"), std::string::npos);
  // Rows in the grid's order, and every page numbered of all of them.
  EXPECT_LT(text->find("HT01"), text->find("HT00150"));
  const size_t pages_at = info->find("Pages:");
  ASSERT_NE(pages_at, std::string::npos);
  const int pages = std::stoi(info->substr(pages_at + 6));
  EXPECT_GT(pages, 1);
  for (int page = 1; page <= pages; ++page) {
    const std::string footer =
        "第 " + std::to_string(page) + " 页 / 共 " + std::to_string(pages) + " 页";
    EXPECT_NE(text->find(footer), std::string::npos) << footer;
  }
  EXPECT_NE(info->find("595 x 842 pts"), std::string::npos) << *info;  // upright A4
}

TEST_F(PrintTest, ColumnsWiderThanAnUprightPageTurnIt) {
  Use(QtReportBackend::PrintMode::Pdf);
  NarrowGrid list(12, 3);
  const std::string pdf = folder.File("wide.pdf");
  ASSERT_TRUE(Print(list.form, pdf));
  const std::optional<std::string> info = Poppler("pdfinfo", pdf);
  if (!info) GTEST_SKIP() << "poppler-utils are not installed";
  EXPECT_NE(info->find("842 x 595 pts"), std::string::npos) << *info;
}

// A printed value is never cut: the columns take their widest values, then the page turns,
// then the table is scaled down, then the columns that still do not fit go onto further pages.
TEST_F(PrintTest, EveryValueIsPrintedWholeTurningScalingAndWrappingAsTheColumnsNeed) {
  Use(QtReportBackend::PrintMode::Pdf);
  const struct {
    const char* name;
    int columns;
    const char* page;  // as pdfinfo gives its size
    int pages;
  } cases[] = {
      {"a few narrow columns stay upright", 3, "595 x 842 pts", 1},
      {"more turn the page", 12, "842 x 595 pts", 1},
      {"more still are scaled down", 16, "842 x 595 pts", 1},
      {"too many for the smallest scale go onto a further page", 30, "842 x 595 pts", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NarrowGrid list(c.columns, 3);
    const std::string pdf = folder.File(std::to_string(c.columns) + ".pdf");
    ASSERT_TRUE(Print(list.form, pdf));
    const std::optional<std::string> text = Poppler("pdftotext", pdf);
    const std::optional<std::string> info = Poppler("pdfinfo", pdf);
    if (!text || !info) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(text->find("\u2026"), std::string::npos) << *text;
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < c.columns; ++col) {
        const std::string value = NarrowGrid::Value(r, col);
        EXPECT_NE(text->find(value), std::string::npos) << value << "\n" << *text;
      }
    for (int col = 0; col < c.columns; ++col) {
      char title[32];
      std::snprintf(title, sizeof title, "第%02d列", col);
      EXPECT_NE(text->find(title), std::string::npos) << title;
    }
    EXPECT_NE(info->find(c.page), std::string::npos) << *info;
    const size_t pages_at = info->find("Pages:");
    ASSERT_NE(pages_at, std::string::npos);
    EXPECT_EQ(std::stoi(info->substr(pages_at + 6)), c.pages);
  }
}

TEST_F(PrintTest, APdfThatCannotBeWrittenSaysSoAndLeavesNoFile) {
  ReportGrid list;
  const kx::host::GridReport report(*list.grid);
  const GridPages pages(report, "回购信息", "回购信息", QFont());
  std::string error;
  EXPECT_FALSE(WriteGridPdf(pages, "回购信息", folder.File("missing/list.pdf"), nullptr, error));
  EXPECT_EQ(error.rfind("无法在 ", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(PrintTest, WithADisplayThePreviewShowsThePagesTurnedAsTheColumnsNeed) {
  Use(QtReportBackend::PrintMode::Preview);
  NarrowGrid list(12, 150);
  int pages = 0;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QString title;
  Platform().SetWindowHook([&](QWidget& window) {
    auto& dialog = static_cast<QPrintPreviewDialog&>(window);
    title = dialog.windowTitle();
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    orientation = dialog.printer()->pageLayout().orientation();
    dialog.reject();
  });
  kx::host::TRepPrintAction action(nullptr);
  action.SetTarget(&list.form);
  action.SetTitle("回购流水");
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(title.toStdString(), "打印预览 - 回购流水");
  EXPECT_GT(pages, 1);
  EXPECT_EQ(orientation, QPageLayout::Landscape);
}

}  // namespace
}  // namespace kx::desktop::testing
