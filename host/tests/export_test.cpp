/*
 * Checks that the export and print components hand their grid and request to the registered report
 * backend and turn its failures into message boxes. The fixture puts a grid in a frame, and a test
 * that needs a backend registers one that records what it gets. Expected boxes are scripted before
 * Execute, so an unexpected box fails the test.
 */
#include "host/export.h"

#include <gtest/gtest.h>

#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::host {
namespace {

// Keeps the grids and requests it is given and answers as the test has set it. A text in fail
// means failure with that text. For an export, cancel gives false with an empty error, which is
// how a caller tells a user's choice from a failure.
class RecordingBackend : public ReportBackend {
 public:
  bool ExportGrid(tk::TDBGridEh& grid, const ExportRequest& request, std::string& error) override {
    grids.push_back(&grid);
    exports.push_back(request);
    error = fail;
    return fail.empty() && !cancel;
  }
  bool PrintGrid(tk::TDBGridEh& grid, const PrintRequest& request, std::string& error) override {
    grids.push_back(&grid);
    prints.push_back(request);
    error = fail;
    return fail.empty();
  }
  std::vector<tk::TDBGridEh*> grids;
  std::vector<ExportRequest> exports;
  std::vector<PrintRequest> prints;
  std::string fail;
  bool cancel = false;  // the user cancelled the file dialog
};

struct Reports : ::testing::Test {
  Reports() {
    // The frame is both owner and parent of the grid, so the fixture has no delete of its own.
    grid = new tk::TDBGridEh(&frame);
    grid->SetParent(&frame);
  }
  // The registered backend is global and would outlive the fixture; the test without a backend
  // relies on none being left.
  ~Reports() override { SetReportBackend(nullptr); }
  tk::TFrame frame{nullptr};
  tk::TDBGridEh* grid;
  tk::testing::ScriptedPlatformScope platform;
};

TEST_F(Reports, WithoutBackendTheUserIsToldAndNothingIsDone) {
  platform->ExpectMessage("没有可用的导出组件", "导出到Excel", 0x10);
  TRepExportExcel exporter(nullptr);
  exporter.SetGrid(grid);
  EXPECT_FALSE(exporter.Execute());
}

TEST_F(Reports, ExportHandsGridTitleCaptionAndOptions) {
  auto backend = std::make_shared<RecordingBackend>();
  SetReportBackend(backend);
  TRepExportExcel exporter(nullptr);
  exporter.SetGrid(grid);
  exporter.SetTitle("债券质押式协议回购利息_3_A_[2014-08-29_2014-08-29]");
  exporter.SetCaption("债券押式协议回购利息");
  exporter.SetOptions(eoWriteTitle | eoAskFileName);
  EXPECT_TRUE(exporter.Execute());
  ASSERT_EQ(backend->exports.size(), 1u);
  EXPECT_EQ(backend->grids[0], grid);
  EXPECT_EQ(backend->exports[0].title, "债券质押式协议回购利息_3_A_[2014-08-29_2014-08-29]");
  EXPECT_EQ(backend->exports[0].caption, "债券押式协议回购利息");
  EXPECT_EQ(backend->exports[0].options, eoWriteTitle | eoAskFileName);
}

TEST_F(Reports, ActionsFindTheGridOfTheirFrameAndForgetAFreedOne) {
  auto backend = std::make_shared<RecordingBackend>();
  SetReportBackend(backend);
  TRepPrintAction print(nullptr);
  print.SetTarget(&frame);
  print.SetTitle("回购流水");
  EXPECT_TRUE(print.Execute());
  ASSERT_EQ(backend->prints.size(), 1u);
  EXPECT_EQ(backend->grids[0], grid);
  EXPECT_EQ(backend->prints[0].title, "回购流水");
  // No options were set, so preview is the print action's default.
  EXPECT_EQ(backend->prints[0].options, poPreview);

  TRepExportAction exporter(nullptr);
  exporter.SetTarget(grid);
  // The action must let go of its target when the grid is freed. Execute then reports that there
  // is no list instead of using the old pointer.
  delete grid;
  EXPECT_EQ(exporter.Target(), nullptr);
  platform->ExpectMessage("没有可导出的列表", "导出到Excel", 0x10);
  EXPECT_FALSE(exporter.Execute());
}

TEST_F(Reports, BackendFailureIsShownButACancelIsNot) {
  auto backend = std::make_shared<RecordingBackend>();
  SetReportBackend(backend);
  TRepExportAction exporter(nullptr);
  exporter.SetTarget(&frame);
  backend->fail = "磁盘已满";
  platform->ExpectMessage("磁盘已满", "导出到Excel", 0x10);
  EXPECT_FALSE(exporter.Execute());
  // The same exporter goes through failure, cancel and success, so nothing of an earlier outcome
  // may linger in it.
  backend->fail.clear();
  backend->cancel = true;
  EXPECT_FALSE(exporter.Execute());  // no box: the scripted platform expects none
  backend->cancel = false;
  EXPECT_TRUE(exporter.Execute());
}

}  // namespace
}  // namespace kx::host
