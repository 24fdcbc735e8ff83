// kxhost against the embedded demo database and the real plug-in.
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "desktop/app/host_application.h"
#include "desktop/app/host_list_form.h"
#include "desktop/tests/qt_test_env.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"

namespace kx::desktop::testing {
namespace {

std::string BinDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

HostOptions DemoOptions() {
  HostOptions options;
  options.database = ":memory:";
  options.user = "admin";
  options.ini = (std::filesystem::temp_directory_path() / "kxhost-test-absent.ini").string();
  return options;
}

// The host as a person starts it, on a fresh demo database.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<HostApplication>(DemoOptions());
    std::string error;
    ASSERT_TRUE(app->Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so")) << error;
  }
  void TearDown() override {
    app.reset();
    Settle();
  }
  std::unique_ptr<HostApplication> app;
};

tk::TDBGridEh* GridOf(tk::TFrame* frame) {
  return frame ? dynamic_cast<tk::TDBGridEh*>(frame->FindComponent("DBGridEh1")) : nullptr;
}

TEST_F(HostTest, ShowsTheContractListWithTheDemoContracts) {
  tk::TFrame* frame = app->ContractFrame();
  ASSERT_NE(frame, nullptr);
  tk::TDBGridEh* grid = GridOf(frame);
  ASSERT_NE(grid, nullptr);
  Settle();
  auto* view = qobject_cast<QTableView*>(QtPlatform::WidgetOf(grid));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_GT(view->width(), 600);
  EXPECT_GT(grid->RowCount(), 0);
  EXPECT_EQ(view->model()->rowCount(), grid->RowCount());
}

}  // namespace
}  // namespace kx::desktop::testing
