// kxhost against the embedded demo database and the real plug-in.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "desktop/app/host_application.h"
#include "desktop/app/host_list_form.h"
#include "desktop/platform/widget_peer.h"
#include "desktop/tests/qt_test_env.h"
#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "host/xml.h"
#include "toolkit/stdctrls.h"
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

QTableView* ListView(HostApplication& app) {
  return qobject_cast<QTableView*>(QtPlatform::WidgetOf(GridOf(app.ContractFrame())));
}

int ColumnTitled(QAbstractItemModel& model, const char* title) {
  for (int c = 0; c < model.columnCount(); ++c)
    if (model.headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title)) return c;
  return -1;
}

// The texts of one column, as the list shows them.
std::vector<std::string> ColumnTexts(QAbstractItemModel& model, const char* title) {
  std::vector<std::string> texts;
  const int column = ColumnTitled(model, title);
  for (int r = 0; column >= 0 && r < model.rowCount(); ++r)
    texts.push_back(model.index(r, column).data().toString().toStdString());
  return texts;
}

TEST_F(HostTest, RowsTakeTheColoursTheHostPublishes) {
  QTableView* view = ListView(*app);
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->model()->rowCount(), 3);
  const DisplayColors colors;
  auto rgb = [](uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  // The first row is the current one.
  EXPECT_EQ(view->model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), rgb(colors.selected_row));
  EXPECT_EQ(view->model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), rgb(colors.even_row));
  EXPECT_EQ(view->model()->index(2, 2).data(Qt::BackgroundRole).value<QColor>(), rgb(colors.row));
}

TEST_F(HostTest, TheFilterBarIsTheListsQueryParameters) {
  THostListForm* form = app->ListForm();
  ASSERT_NE(form, nullptr);
  form->cbsclb->SetValue("2");
  kx::host::TXMLOperator doc(form->ParamDocument());
  ASSERT_TRUE(doc.Ok());
  EXPECT_EQ(doc.GetElementAttr("", "QueryFlag"), "0");
  EXPECT_EQ(doc.GetElementAttr("", "FundID"), "1001,1002,2001");
  EXPECT_EQ(doc.GetElementAttr("", "sclb"), "2");
  EXPECT_EQ(doc.GetElementAttr("", "hgfx"), "0");
  EXPECT_EQ(doc.GetElementAttr("", "rqflag"), "0");
  EXPECT_EQ(doc.GetElementAttr("", "d_date"), form->dtpDate->Date().ToIsoDate());
  // Choosing the market re-queried the list: only Shenzhen contracts remain.
  for (const std::string& market : ColumnTexts(*ListView(*app)->model(), "交易市场")) EXPECT_EQ(market, "深圳");
}

TEST_F(HostTest, TypingAContractNumberNarrowsTheList) {
  THostListForm* form = app->ListForm();
  ASSERT_NE(form, nullptr);
  QWidget* field = QtPlatform::WidgetOf(form->edtHtbh);
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClicks(field, "HX");
  const std::vector<std::string> numbers = ColumnTexts(*ListView(*app)->model(), "合同编号");
  ASSERT_FALSE(numbers.empty());
  for (const std::string& n : numbers) EXPECT_EQ(n.substr(0, 2), "HX");
  // An apostrophe stays part of the text: nothing matches, and nothing fails.
  QTest::keyClicks(field, "'");
  EXPECT_EQ(ListView(*app)->model()->rowCount(), 0);
}

TEST_F(HostTest, CtrlCCopiesTheCellAndADoubleClickOpensTheRow) {
  QTableView* view = ListView(*app);
  ASSERT_NE(view, nullptr);
  const int column = ColumnTitled(*view->model(), "合同编号");
  const QPoint cell = view->visualRect(view->model()->index(1, column)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(tk::Application().ClipboardText(), ColumnTexts(*view->model(), "合同编号")[1]);

  std::string caption;
  app->Platform().SetWindowHook([&](QWidget& window) {
    caption = window.windowTitle().toStdString();
    static_cast<tk::TForm&>(WidgetPeer::FromWidget(&window)->Control()).ClickCloseBox();
  });
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
  Settle();
  EXPECT_EQ(caption, "债券质押式回购交易－编辑");
}

TEST_F(HostTest, APersonCreatesAContractInTheEditorAndSeesItInTheList) {
  THostListForm* form = app->ListForm();
  ASSERT_NE(form, nullptr);
  form->cbztbh->SetValue("1001");
  const size_t before = ColumnTexts(*ListView(*app)->model(), "合同编号").size();
  std::vector<std::string> messages;
  std::string editor_class;
  app->Platform().SetWindowHook([&](QWidget& window) {
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      messages.push_back(box->text().toStdString());
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    WidgetPeer* peer = WidgetPeer::FromWidget(&window);
    ASSERT_NE(peer, nullptr);
    auto& editor = static_cast<tk::TForm&>(peer->Control());
    editor_class = editor.ClassName();
    auto widget = [&](const char* name) {
      return QtPlatform::WidgetOf(dynamic_cast<tk::TControl*>(editor.FindComponent(name)));
    };
    QTest::mouseClick(widget("edthtxh"), Qt::LeftButton);
    QTest::keyClicks(widget("edthtxh"), "XY-E2E-001");
    QTest::mouseClick(widget("edtCsjyje"), Qt::LeftButton);
    QTest::keyClicks(widget("edtCsjyje"), "1500000");
    QTest::mouseClick(widget("BBtnOK"), Qt::LeftButton);
    // Still open after OK means a check refused the input; close it so the test goes on.
    if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
  });
  QTest::mouseClick(QtPlatform::WidgetOf(form->btnAdd), Qt::LeftButton);
  Settle();
  EXPECT_EQ(editor_class, "TFrmTrade_ZQZYHGJY_Hgxx_Edit");
  EXPECT_EQ(messages, std::vector<std::string>{});
  QAbstractItemModel& list = *ListView(*app)->model();
  const std::vector<std::string> numbers = ColumnTexts(list, "合同编号");
  EXPECT_EQ(numbers.size(), before + 1);
  // The field's key filter let the letters and digits through and refused the hyphens.
  const auto row = std::find(numbers.begin(), numbers.end(), "XYE2E001");
  ASSERT_NE(row, numbers.end()) << ::testing::PrintToString(numbers);
  // The list stands on the new contract.
  EXPECT_EQ(ListView(*app)->currentIndex().row(), row - numbers.begin());
  EXPECT_EQ(ColumnTexts(list, "账套")[static_cast<size_t>(row - numbers.begin())], "1001_稳健增利债券基金");
}

TEST(HostNavigatorTest, TheNavigationWindowIsBuiltShownAndToldTheAccountSet) {
  HostOptions options = DemoOptions();
  options.account_set = 1002;
  HostApplication host(options);
  std::string error;
  ASSERT_TRUE(host.Start(error, BinDir() + "/libkxpluginfixture_navigator.so")) << error;
  ASSERT_TRUE(host.HasNavigator());
  tk::TForm* window = host.MainWindow();
  EXPECT_EQ(window->ClassName(), "TFrmTrade_ZQZYHGJY");
  EXPECT_EQ(window->Tag(), 1);  // the tree was built once
  EXPECT_EQ(tk::Application().MainForm(), window);
  ASSERT_NE(QtPlatform::WidgetOf(window), nullptr);
  EXPECT_TRUE(QtPlatform::WidgetOf(window)->isVisible());
  EXPECT_EQ(window->Caption(), "account set 1002");
  EXPECT_EQ(host.ListForm(), nullptr);
}

}  // namespace
}  // namespace kx::desktop::testing
