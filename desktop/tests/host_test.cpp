// kxhost against the embedded demo database and the real plug-in, driven through the Qt
// widgets of its navigation window.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "desktop/app/accrual_dialog.h"
#include "desktop/app/host_application.h"
#include "desktop/platform/file_dialogs.h"
#include "desktop/platform/grid_model.h"
#include "desktop/platform/widget_peer.h"
#include "desktop/tests/login_answers.h"
#include "desktop/tests/qt_test_env.h"
#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "host/kxutils.h"
#include "host/testing/command.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/db.h"
#include "server/demo_data.h"
#include "server/server.h"
#include "toolkit/comctrls.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop::testing {
namespace {

// These class names are the keys ListFrame takes. In the order contracts, flows, interest they
// belong to the tree's categories 1, 2 and 3, which ChooseCategory takes.
constexpr char kContracts[] = "TFramTrade_ZQZYHGJY_Hgxx";
constexpr char kFlows[] = "TFramTrade_ZQZYHGJY_Hgls";
constexpr char kInterest[] = "TFramTrade_ZQZYHGJY_Hglx";

// Resolves the running executable's own link, so the plug-in libraries are looked for beside the
// test binary whatever the working directory is. The error_code overload gives an empty path on
// failure instead of throwing, and the load of the plug-in then reports the problem.
std::string BinDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// An ini file of the test's own, which the host writes the lists' layouts to.
std::string TestIni() {
  // Process id plus test name keeps parallel runs and neighbouring tests apart, while repeated
  // calls within one test give the same path. A restart inside a test and the removal in TearDown
  // both rely on that. There is no current test outside a running one, so this must be called from
  // a test or its fixture's SetUp or TearDown.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          ("kxhost-test-" + std::to_string(getpid()) + "-" + test->name() + ".ini"))
      .string();
}

// With ":memory:" the SQLite database lives and dies with its host, so what one test changes
// cannot reach the next. A test that needs a second session on the same data passes a file path
// instead.
HostOptions DemoOptions(const std::string& user = "admin",
                        const std::string& database = ":memory:") {
  HostOptions options;
  options.database = database;
  options.user = user;
  options.ini = TestIni();
  return options;
}

// Null covers three cases alike: no frame, no component of that name, or a component of another
// class.
tk::TDBGridEh* GridOf(tk::TFrame* frame) {
  return frame ? dynamic_cast<tk::TDBGridEh*>(frame->FindComponent("DBGridEh1")) : nullptr;
}

// Searches by title because positions are not stable: dragging a column changes the order in the
// model too. A number found before a move must be looked up again after it.
int ColumnTitled(QAbstractItemModel& model, const char* title) {
  for (int c = 0; c < model.columnCount(); ++c)
    if (model.headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title)) return c;
  return -1;
}

// The texts of one column, as the list shows them.
std::vector<std::string> ColumnTexts(QAbstractItemModel& model, const char* title) {
  std::vector<std::string> texts;
  // A missing title gives -1, which the loop condition turns into an empty result. Callers
  // therefore assert that the result is not empty before looping over it, or a wrong title would
  // pass unnoticed.
  const int column = ColumnTitled(model, title);
  for (int r = 0; column >= 0 && r < model.rowCount(); ++r)
    texts.push_back(model.index(r, column).data().toString().toStdString());
  return texts;
}

// Goes from the Qt widget back to the toolkit form it displays. The cast is unchecked, so the
// window must belong to a toolkit form; message boxes and file dialogs are plain Qt windows and
// have to be sorted out first.
tk::TForm& FormOfWindow(QWidget& window) {
  return static_cast<tk::TForm&>(WidgetPeer::FromWidget(&window)->Control());
}

// A message box among the windows an editor opens: its text is noted and it is dismissed.
bool NoteAndEscapeBox(QWidget& window, std::vector<std::string>& texts) {
  // The result tells a window hook whether the window is dealt with. Hooks call this before
  // FormOfWindow, which cannot take a message box.
  auto* box = qobject_cast<QMessageBox*>(&window);
  if (box == nullptr) return false;
  texts.push_back(box->text().toStdString());
  QTest::keyClick(box, Qt::Key_Escape);
  return true;
}

// The list of a window that shows records (the history, the deleted records).
QTableView* ListViewIn(tk::TForm& dialog) {
  auto* grid = GridOf(dynamic_cast<tk::TFrame*>(dialog.FindComponent("FramList")));
  return qobject_cast<QTableView*>(QtPlatform::WidgetOf(grid));
}

// Gives the Qt widget behind a named component, so that tests can send it real mouse and key
// events while naming it as the form does.
QWidget* WidgetIn(tk::TComponent& owner, const char* name) {
  return QtPlatform::WidgetOf(dynamic_cast<tk::TControl*>(owner.FindComponent(name)));
}

// The host as a person starts it, on a fresh demo database.
class HostTest : public ::testing::Test {
 protected:
  void Start(const std::string& user = "admin", const std::string& database = ":memory:") {
    Start(DemoOptions(user, database));
  }
  void Start(const HostOptions& options) {
    app = std::make_unique<HostApplication>(options);
    std::string error;
    ASSERT_TRUE(app->Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so")) << error;
    Settle();
    // The window opens on today, which may be a weekend or a holiday, where the editors refuse
    // to book; the tests work on the last business day up to today, as a person would.
    const std::string today = BusinessDate().ToIsoDate();
    const std::vector<std::string> days = kx::server::DemoBusinessDays();
    const auto last = std::upper_bound(days.begin(), days.end(), today);
    ASSERT_NE(last, days.begin());
    if (*(last - 1) != today) {
      Control<tk::TDateTimePicker>("dtpDate")->SetDateByUser(
          *kx::data::DateTime::ParseIsoDate(*(last - 1)));
      Settle();
    }
  }
  void SetUp() override { Start(); }
  void TearDown() override {
    app.reset();
    Settle();
    std::error_code ec;
    std::filesystem::remove(TestIni(), ec);
  }

  tk::TForm& Window() { return *app->MainWindow(); }
  template <class T>
  T* Control(const char* name) {
    return dynamic_cast<T*>(Window().FindComponent(name));
  }
  QTableView* ListView(const char* frame_class) {
    // Follows the chain from frame to toolkit grid to Qt table. The tests check the result for
    // null where the existence of the list is itself in question.
    return qobject_cast<QTableView*>(QtPlatform::WidgetOf(GridOf(app->ListFrame(frame_class))));
  }
  // The list must exist, as the view is dereferenced unchecked. The model is live, so a count to
  // compare with later has to be saved as a number before the action.
  QAbstractItemModel& List(const char* frame_class) { return *ListView(frame_class)->model(); }

  // A click on a tool button or button of the window; false when it cannot be clicked.
  bool Click(const char* name) {
    QWidget* widget = WidgetIn(Window(), name);
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) return false;
    QTest::mouseClick(widget, Qt::LeftButton);
    Settle();
    return true;
  }
  void ChooseCategory(int category) {
    auto* tree = qobject_cast<QTreeWidget*>(WidgetIn(Window(), "tvYwlb"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* item = tree->topLevelItem(category - 1);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    Settle();
  }
  void ChooseCode(const char* combo, const char* label) {
    auto* view = qobject_cast<QComboBox*>(WidgetIn(Window(), combo));
    ASSERT_NE(view, nullptr);
    const int index = view->findText(QString::fromUtf8(label));
    ASSERT_GE(index, 0);
    view->setCurrentIndex(index);
    emit view->activated(index);
    Settle();
  }
  // Clicks a row's cell of a list.
  void ClickRow(const char* frame_class, int row, const char* column) {
    QTableView* view = ListView(frame_class);
    const QPoint cell =
        view->visualRect(view->model()->index(row, ColumnTitled(*view->model(), column))).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    Settle();
  }
  // Runs the advanced query from `from` to `to` (initial trade date).
  void AdvancedQuery(kx::data::DateTime from, kx::data::DateTime to) {
    bool seen = false;
    app->Platform().SetWindowHook([&](QWidget& window) {
      tk::TForm& dialog = FormOfWindow(window);
      seen = dialog.ClassName() == "TKxzqzyhgQueryForm";
      auto picker = [&](const char* name) {
        return dynamic_cast<tk::TDateTimePicker*>(dialog.FindComponent(name));
      };
      picker("dtpDate")->SetDateByUser(from);
      picker("dtpEndDate")->SetDateByUser(to);
      QTest::mouseClick(WidgetIn(dialog, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(Click("btnQueryBalance"));
    app->Platform().SetWindowHook(nullptr);
    EXPECT_TRUE(seen);
  }
  // Deletes the current row of a list through "删除", confirming with OK; gives the texts of
  // the boxes that came up.
  void DeleteCurrent(std::vector<std::string>& boxes) {
    app->Platform().SetWindowHook([&](QWidget& window) {
      auto* box = qobject_cast<QMessageBox*>(&window);
      ASSERT_NE(box, nullptr);
      boxes.push_back(box->text().toStdString());
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) QTest::mouseClick(b, Qt::LeftButton);
    });
    EXPECT_TRUE(Click("btnDel"));
    app->Platform().SetWindowHook(nullptr);
  }
  // A date picked in a picker of `form`, as a person picks one from its calendar.
  static void PickDate(tk::TForm& form, const char* name, const kx::data::DateTime& day) {
    auto* picker = dynamic_cast<tk::TDateTimePicker*>(form.FindComponent(name));
    ASSERT_NE(picker, nullptr) << name;
    picker->SetDateByUser(day);
    Settle();
  }
  kx::data::DateTime BusinessDate() { return Control<tk::TDateTimePicker>("dtpDate")->Date(); }
  // Books an additional principal of 250,000.00 today through the flow list's "新建", on the
  // contract whose entry holds `contract` (the first when null); the texts of the boxes that
  // came up are noted.
  void AddAdditionalPrincipal(std::vector<std::string>& boxes, const char* contract = nullptr) {
    app->Platform().SetWindowHook([&](QWidget& window) {
      if (NoteAndEscapeBox(window, boxes)) return;
      tk::TForm& editor = FormOfWindow(window);
      auto choose = [&](const char* name, const char* label) {
        QWidget* box = WidgetIn(editor, name);
        auto* combo = qobject_cast<QComboBox*>(box);
        if (combo == nullptr && box != nullptr) combo = box->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr) << name;
        const int index = label ? combo->findText(QString::fromUtf8(label), Qt::MatchContains) : 0;
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        Settle();
      };
      choose("cbbHtxh", contract);
      choose("cbbType", "追加本金");
      PickDate(editor, "dtpYwrq", BusinessDate());
      QTest::mouseClick(WidgetIn(editor, "edtCsjyje"), Qt::LeftButton);
      QTest::keyClicks(WidgetIn(editor, "edtCsjyje"), "250000");
      QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
      if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
    });
    ASSERT_TRUE(Click("btnAdd"));
    app->Platform().SetWindowHook(nullptr);
  }
  // Right-clicks row `row` of a list and chooses `entry` of its pop-up menu; `dialog` handles
  // the window the entry opens.
  void ChooseFromMenu(const char* frame_class, int row, const char* entry,
                      const std::function<void(tk::TForm&)>& dialog) {
    bool chosen = false;
    app->Platform().SetWindowHook([&](QWidget& window) {
      if (auto* menu = qobject_cast<QMenu*>(&window)) {
        for (QAction* a : menu->actions()) {
          if (a->text() == QString::fromUtf8(entry) && a->isEnabled()) {
            chosen = true;
            a->trigger();
          }
        }
        menu->close();
        return;
      }
      dialog(FormOfWindow(window));
    });
    QTableView* view = ListView(frame_class);
    const QPoint cell = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell);
    Settle();
    app->Platform().SetWindowHook(nullptr);
    EXPECT_TRUE(chosen) << entry;
  }

  // Opens "已删除记录" from a list's pop-up menu and restores what it lists with 恢复 (one record,
  // so none is left); gives what the window listed (its 记录 column).
  std::vector<std::string> RestoreEveryDeleted(const char* frame_class) {
    std::vector<std::string> deleted;
    ChooseFromMenu(frame_class, 0, "已删除记录", [&](tk::TForm& dialog) {
      EXPECT_EQ(dialog.Caption(), "已删除记录");
      QTableView* view = ListViewIn(dialog);
      ASSERT_NE(view, nullptr);
      deleted = ColumnTexts(*view->model(), "记录");
      QTest::mouseClick(WidgetIn(dialog, "btnRestore"), Qt::LeftButton);
      Settle();
      EXPECT_EQ(view->model()->rowCount(), 0);
      dialog.ClickCloseBox();
    });
    return deleted;
  }

  std::unique_ptr<HostApplication> app;
};

TEST_F(HostTest, TheNavigationWindowOpensOnTheContractsOfTheFirstAccountSet) {
  EXPECT_EQ(Window().ClassName(), "TFrmTrade_ZQZYHGJY");
  EXPECT_EQ(tk::Application().MainForm(), &Window());
  auto* tree = qobject_cast<QTreeWidget*>(WidgetIn(Window(), "tvYwlb"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "回购信息");
  EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "回购流水");
  EXPECT_EQ(tree->topLevelItem(2)->text(0).toStdString(), "回购利息");
  QTreeWidgetItem* reports = tree->topLevelItem(3);
  EXPECT_EQ(reports->text(0).toStdString(), "回购报表");
  ASSERT_EQ(reports->childCount(), 3);
  EXPECT_EQ(reports->child(0)->text(0).toStdString(), "持仓报表");
  EXPECT_EQ(reports->child(1)->text(0).toStdString(), "到期分布");
  EXPECT_EQ(reports->child(2)->text(0).toStdString(), "计提与结息核对");
  EXPECT_TRUE(tree->topLevelItem(0)->isSelected());
  EXPECT_EQ(Control<kx::host::TkxComboBook>("cbztbh")->GetValue(), "1001");
  QTableView* view = ListView(kContracts);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_GT(view->width(), 600);
  EXPECT_GT(view->model()->rowCount(), 0);
  for (const std::string& set : ColumnTexts(*view->model(), "账套"))
    EXPECT_EQ(set, "1001_稳健增利债券基金");
  // The tool buttons show the theme's pictures.
  auto* add = qobject_cast<QToolButton*>(WidgetIn(Window(), "btnAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->icon().isNull());
  EXPECT_EQ(add->text().toStdString(), "新建");
}

TEST_F(HostTest, RowsTakeTheColoursTheHostPublishes) {
  QTableView* view = ListView(kContracts);
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->model()->rowCount(), 2);
  const DisplayColors colors;
  auto rgb = [](uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  // The first row is the current one.
  EXPECT_EQ(view->model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(),
            rgb(colors.selected_row));
  EXPECT_EQ(view->model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>(),
            rgb(colors.even_row));
}

TEST_F(HostTest, TheTreeSwitchesBetweenTheThreeListsAndTheirToolBars) {
  // The window opens on category 1, so the order 2, 3, 1 makes each case a real switch and ends
  // with the return to the first list.
  struct Case {
    int category;
    const char* frame;
    bool import, output;
  } cases[] = {{2, kFlows, true, true}, {3, kInterest, false, false}, {1, kContracts, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    ChooseCategory(c.category);
    QTableView* view = ListView(c.frame);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(WidgetIn(Window(), "btnImport")->isVisible(), c.import);
    EXPECT_EQ(WidgetIn(Window(), "lblImportInstruction")->isVisible(), c.import);
    EXPECT_EQ(WidgetIn(Window(), "btnExcel")->isVisible(), c.output);
    EXPECT_EQ(WidgetIn(Window(), "cbsclb")->isVisible(), c.category == 1);
    // The interest list is the one without an advanced query, which is why the tests look for its
    // records by stepping the business date back.
    EXPECT_EQ(WidgetIn(Window(), "btnQueryBalance")->isVisible(), c.category != 3);
  }
}

TEST_F(HostTest, TheFlowsLinkOpensTheImportInstructions) {
  ChooseCategory(2);
  EXPECT_TRUE(WidgetIn(Window(), "btnImport")->isEnabled());
  std::string caption;
  app->Platform().SetWindowHook([&](QWidget& window) {
    // The caption stays empty if no window opens, so the comparison at the end also proves that
    // the link opened one. Closing the window lets the click return.
    caption = window.windowTitle().toStdString();
    FormOfWindow(window).ClickCloseBox();
  });
  QTest::mouseClick(WidgetIn(Window(), "lblImportInstruction"), Qt::LeftButton);
  Settle();
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(caption, "导入说明");
}

TEST_F(HostTest, TheFilterBarQueriesAndTheContractNumberNarrowsTheList) {
  ChooseCode("cbsclb", "深圳");
  const std::vector<std::string> markets = ColumnTexts(List(kContracts), "交易市场");
  // An empty list would satisfy the loop below without showing that the filter picked anything.
  ASSERT_FALSE(markets.empty());
  for (const std::string& market : markets) EXPECT_EQ(market, "深圳");
  // Lifts the market filter again, so that the contract number is searched across both filtered
  // and unfiltered markets and its single match owes nothing to the earlier choice.
  ChooseCode("cbsclb", "<全部>");

  QWidget* field = WidgetIn(Window(), "edtHtbh");
  QTest::mouseClick(field, Qt::LeftButton);
  // No query button is pressed: typing alone must narrow the list.
  QTest::keyClicks(field, "002");
  Settle();
  const std::vector<std::string> numbers = ColumnTexts(List(kContracts), "合同编号");
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_NE(numbers[0].find("002"), std::string::npos);
  // The key filter keeps an apostrophe out of the box.
  QTest::keyClicks(field, "'");
  EXPECT_EQ(qobject_cast<QLineEdit*>(field)->text().toStdString(), "002");
}

TEST_F(HostTest, AnAdvancedQueryListsTheContractsOfARange) {
  const kx::data::DateTime today = BusinessDate();
  // Saved as a number because the model is refilled by the queries that follow.
  const int plain = List(kContracts).rowCount();
  // Some ten years on either side of the business day, wide enough to take in the demo contracts.
  AdvancedQuery(today.AddDays(-3650), today.AddDays(3650));
  // Every contract of the account set, whatever its business day.
  EXPECT_GE(List(kContracts).rowCount(), plain);
  const int wide = List(kContracts).rowCount();
  // A range starting 3000 days ahead holds no contract. The zero shows that the dates are really
  // applied, since the wide range gave a positive count from the same books.
  AdvancedQuery(today.AddDays(3000), today.AddDays(3650));
  EXPECT_EQ(List(kContracts).rowCount(), 0);
  EXPECT_GT(wide, 0);
}

TEST_F(HostTest, TheContractListIsExportedUnderItsTitleAndPrintedToAPdf) {
  kx::host::testing::TempFolder folder;
  std::vector<std::string> proposed;
  // The save dialogs are answered with a file of the test's folder, in the order they open.
  auto save_as = [&](const char* name) {
    app->Platform().SetWindowHook([&, name](QWidget& window) {
      auto* dialog = qobject_cast<QFileDialog*>(&window);
      ASSERT_NE(dialog, nullptr);
      proposed.push_back(QFileInfo(dialog->selectedFiles().value(0)).fileName().toStdString());
      dialog->selectFile(QString::fromStdString(folder.File(name)));
      QMetaObject::invokeMethod(dialog, "accept");
    });
  };
  const kx::data::DateTime today = BusinessDate();
  const std::string day = kx::host::kxDateToStr(today);
  save_as("plain.xlsx");
  ASSERT_TRUE(Click("btnExcel"));
  AdvancedQuery(today.AddDays(-3650), today.AddDays(3650));
  save_as("range.xlsx");
  ASSERT_TRUE(Click("btnExcel"));
  const std::vector<std::string> numbers = ColumnTexts(List(kContracts), "合同编号");
  ASSERT_FALSE(numbers.empty());
  save_as("list.pdf");
  ASSERT_TRUE(Click("btnPrint"));
  app->Platform().SetWindowHook(nullptr);

  ASSERT_EQ(proposed.size(), 3u);
  // After the plain query the business day, after the advanced one the range.
  const std::string stem = "债券质押式协议回购信息_1001_稳健增利债券基金_[";
  EXPECT_EQ(proposed[0], stem + day + "].xlsx");
  EXPECT_EQ(proposed[1], stem + kx::host::kxDateToStr(today.AddDays(-3650)) + "_" +
                             kx::host::kxDateToStr(today.AddDays(3650)) + "].xlsx");
  EXPECT_EQ(proposed[2], "回购信息.pdf");
  EXPECT_GT(std::filesystem::file_size(folder.File("plain.xlsx")), 0u);
  EXPECT_GT(std::filesystem::file_size(folder.File("range.xlsx")), 0u);
  const std::optional<std::string> text = Poppler("pdftotext", folder.File("list.pdf"));
  if (!text) GTEST_SKIP() << "poppler-utils are not installed";
  EXPECT_EQ(text->rfind("回购信息\n", 0), 0u) << *text;
  for (const std::string& number : numbers)
    EXPECT_NE(text->find(number), std::string::npos) << number;
}

// The position report printed: its totals rows are set in a bold font, its contracts' rows in
// the regular one, as the PDF's text runs and their fonts say.
TEST_F(HostTest, APrintedReportSetsItsTotalsRowsInBold) {
  auto* tree = qobject_cast<QTreeWidget*>(WidgetIn(Window(), "tvYwlb"));
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* reports = tree->topLevelItem(3);
  ASSERT_NE(reports, nullptr);
  tree->expandItem(reports);
  Settle();
  QTreeWidgetItem* position = reports->child(0);
  ASSERT_NE(position, nullptr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(position).center());
  Settle();
  QTableView* view = ListView("TFramRepoReport_Position");
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> numbers = ColumnTexts(*view->model(), "合同编号");
  const std::vector<std::string> captions = ColumnTexts(*view->model(), "合计");
  ASSERT_NE(std::find(captions.begin(), captions.end(), "总计"), captions.end());

  kx::host::testing::TempFolder folder;
  const std::string pdf = folder.File("position.pdf");
  app->Platform().SetWindowHook([&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(pdf));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(Click("btnPrint"));
  app->Platform().SetWindowHook(nullptr);
  int status = -1;
  const std::string xml =
      kx::host::testing::CommandOutput("pdftohtml -xml -i -stdout -q '" + pdf + "'", &status);
  if (status != 0) GTEST_SKIP() << "poppler-utils are not installed";
  // The PDF's text runs by printed line: runs of one page whose tops lie within a few points
  // (the CJK and the Latin face sit a point apart). A run in a bold face is marked <b>.
  struct Run {
    int page, top;
    std::string text;
    bool bold;
  };
  std::vector<Run> runs;
  const std::regex page_at("<page number=\"([0-9]+)\""),
      run_at("<text top=\"([0-9]+)\"[^>]*>(.*)</text>"), tag("<[^>]*>");
  int page = 0;
  std::istringstream in(xml);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, page_at)) {
      page = std::stoi(m[1]);
    } else if (std::regex_search(line, m, run_at)) {
      const std::string content = m[2];
      runs.push_back({page, std::stoi(m[1]), std::regex_replace(content, tag, ""),
                      content.find("<b>") != std::string::npos});
    }
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return std::tie(a.page, a.top) < std::tie(b.page, b.top);
  });
  std::vector<std::vector<Run>> lines;
  for (const Run& r : runs) {
    if (lines.empty() || lines.back().front().page != r.page ||
        r.top - lines.back().front().top > 3)
      lines.emplace_back();
    lines.back().push_back(r);
  }
  auto holds = [](const std::vector<Run>& runs, const std::string& text) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const Run& r) { return r.text.find(text) != std::string::npos; });
  };
  std::size_t totals = 0, details = 0;
  for (const std::vector<Run>& line : lines) {
    if (holds(line, "小计") || holds(line, "账套合计") || holds(line, "总计")) {
      ++totals;
      int figures = 0;
      for (const Run& r : line) {
        if (r.text.find_first_of("0123456789") == std::string::npos) continue;
        ++figures;
        EXPECT_TRUE(r.bold) << "a totals row's figure in the regular face: " << r.text;
      }
      EXPECT_GT(figures, 0);
    } else if (std::any_of(numbers.begin(), numbers.end(),
                           [&](const std::string& n) { return !n.empty() && holds(line, n); })) {
      ++details;
      for (const Run& r : line) EXPECT_FALSE(r.bold) << "a contract's row in bold: " << r.text;
    }
  }
  EXPECT_EQ(totals, static_cast<std::size_t>(std::count_if(captions.begin(), captions.end(),
                                                           [](auto& c) { return !c.empty(); })));
  EXPECT_GT(details, 0u);
}

// File dialogs begin in the documents folder, then where the person last chose a file, also
// after a restart.
TEST_F(HostTest, TheFolderOfTheLastFileChosenIsWhereTheNextStartsDialogsBegin) {
  kx::host::testing::TempFolder folder;
  const std::string exports = folder.File("exports");
  std::filesystem::create_directories(exports);
  std::vector<std::string> started_in;
  app->Platform().SetWindowHook([&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr);
    started_in.push_back(dialog->directory().absolutePath().toStdString());
    dialog->selectFile(QString::fromStdString(exports + "/list.xlsx"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(Click("btnExcel"));
  app.reset();
  Settle();
  Start();
  app->Platform().SetWindowHook([&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr);
    started_in.push_back(dialog->directory().absolutePath().toStdString());
    dialog->reject();
  });
  ASSERT_TRUE(Click("btnExcel"));
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(started_in, (std::vector<std::string>{DocumentsFolder().toStdString(), exports}));
}

TEST_F(HostTest, APersonCreatesEditsViewsAndDeletesAContract) {
  const size_t before = ColumnTexts(List(kContracts), "合同编号").size();
  std::vector<std::string> messages;
  app->Platform().SetWindowHook([&](QWidget& window) {
    if (NoteAndEscapeBox(window, messages)) return;
    tk::TForm& editor = FormOfWindow(window);
    // The editor proposes today, which need not be a business day.
    PickDate(editor, "dtpCsJyr", BusinessDate());
    PickDate(editor, "dtpGhjyr", BusinessDate());
    QTest::mouseClick(WidgetIn(editor, "edthtxh"), Qt::LeftButton);
    QTest::keyClicks(WidgetIn(editor, "edthtxh"), "XY-E2E-001");
    QTest::mouseClick(WidgetIn(editor, "edtCsjyje"), Qt::LeftButton);
    QTest::keyClicks(WidgetIn(editor, "edtCsjyje"), "1500000");
    QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
    // Still open after OK means a check refused the input; close it so the test goes on.
    if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
  });
  ASSERT_TRUE(Click("btnAdd"));
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{});
  std::vector<std::string> numbers = ColumnTexts(List(kContracts), "合同编号");
  ASSERT_EQ(numbers.size(), before + 1);
  // The field's key filter let the letters and digits through and refused the hyphens.
  const auto row = std::find(numbers.begin(), numbers.end(), "XYE2E001");
  ASSERT_NE(row, numbers.end()) << ::testing::PrintToString(numbers);
  const int at = static_cast<int>(row - numbers.begin());
  EXPECT_EQ(ListView(kContracts)->currentIndex().row(), at);

  // Edit by "编辑", then view by "查看": each opens the editor in its mode.
  std::vector<std::string> captions;
  app->Platform().SetWindowHook([&](QWidget& window) {
    captions.push_back(window.windowTitle().toStdString());
    FormOfWindow(window).ClickCloseBox();
  });
  ASSERT_TRUE(Click("btnEdit"));
  ASSERT_TRUE(Click("BtnOpen"));
  app->Platform().SetWindowHook(nullptr);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], "债券质押式回购交易－编辑");
  EXPECT_NE(captions[1], captions[0]);

  std::vector<std::string> boxes;
  DeleteCurrent(boxes);
  EXPECT_EQ(boxes,
            std::vector<std::string>{
                "删除回购信息的同时将删除该信息下所有的流水条目，请确认是否删除当前所选的记录？"});
  numbers = ColumnTexts(List(kContracts), "合同编号");
  EXPECT_EQ(numbers.size(), before);
  EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "XYE2E001"), numbers.end());
}

TEST_F(HostTest, AFlowAndAnInterestRecordAreDeletedFromTheirLists) {
  const kx::data::DateTime today = BusinessDate();
  // Both lists go through the same steps and differ in how a row that may be deleted is found.
  const struct {
    int category;
    const char* frame;
  } lists[] = {{2, kFlows}, {3, kInterest}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.frame);
    ChooseCategory(list.category);
    if (list.category == 2) {
      AdvancedQuery(today.AddDays(-3650), today.AddDays(3650));
    } else {
      // The interest list has no advanced query: after a refresh of the business day, the
      // last day with records is chosen.
      ASSERT_TRUE(Click("btnrefresh"));
      auto* date = Control<tk::TDateTimePicker>("dtpDate");
      // Steps back one day at a time from a fixed `today` and stops at the first day that lists
      // something. If the latest records are two days old, the passes set today, today-1 and
      // today-2, and the picker stays on the last. After 60 empty days the loop gives up and the
      // assertion on the row count fails.
      for (int back = 0; back < 60 && List(list.frame).rowCount() == 0; ++back) {
        date->SetDateByUser(today.AddDays(-back));
        Settle();
      }
    }
    const int rows = List(list.frame).rowCount();
    ASSERT_GT(rows, 0);
    // An initial-trade flow goes only with its contract: another flow is deleted.
    int row = 0;
    if (list.category == 2) {
      const std::vector<std::string> types = ColumnTexts(List(list.frame), "业务类别");
      // If each flow were an initial trade, find_if would give the end and `row` would equal the
      // number of rows, which the assertion below catches before a click on a row that does not
      // exist.
      row = static_cast<int>(std::find_if(types.begin(), types.end(),
                                          [](const std::string& t) { return t != "初始交易"; }) -
                             types.begin());
      ASSERT_LT(row, rows);
    }
    ClickRow(list.frame, row, "合同编号");
    std::vector<std::string> boxes;
    DeleteCurrent(boxes);
    // Exactly one box means the confirmation alone; a refusal by the server would have added
    // another.
    EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(List(list.frame).rowCount(), rows - 1);
  }
}

TEST_F(HostTest, AnInterestRecordIsRefusedTwiceOnADayThenEditedAndViewed) {
  ChooseCategory(3);
  const kx::data::DateTime today = BusinessDate();
  auto* date = Control<tk::TDateTimePicker>("dtpDate");
  // The same walk back as for deleting: it ends on the latest day with records, or after 60 days
  // on an empty list that the next assertion reports.
  for (int back = 0; back < 60 && List(kInterest).rowCount() == 0; ++back) {
    date->SetDateByUser(today.AddDays(-back));
    Settle();
  }
  ASSERT_GT(List(kInterest).rowCount(), 0);
  // Read again after the walk, since the day found may be earlier than `today`. The refusal is
  // expected to name this day.
  const std::string day = BusinessDate().ToIsoDate();

  // A new record of the listed day for the account set's first contract: that contract has
  // one already, so the server refuses and the editor stays open with the text.
  std::vector<std::string> boxes;
  std::string caption;
  app->Platform().SetWindowHook([&](QWidget& window) {
    // The refusal appears during the editor's OK click, in a nested call of this hook. Returning
    // first also keeps `caption` from being overwritten with the title of the box.
    if (NoteAndEscapeBox(window, boxes)) return;
    tk::TForm& editor = FormOfWindow(window);
    caption = window.windowTitle().toStdString();
    auto* picker = dynamic_cast<tk::TDateTimePicker*>(editor.FindComponent("dtpKSRQ"));
    picker->SetDateByUser(BusinessDate());
    QTest::mouseClick(WidgetIn(editor, "edtLX"), Qt::LeftButton);
    QTest::keyClicks(WidgetIn(editor, "edtLX"), "12.5");
    QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
    // After the refusal the editor is still modal without a result. Unless it is closed here, the
    // click on "btnAdd" would not return.
    if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
  });
  const int rows = List(kInterest).rowCount();
  ASSERT_TRUE(Click("btnAdd"));
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(caption, "债券质押式协议回购利息_新增");
  ASSERT_EQ(boxes.size(), 1u);
  // A prefix test, so the message may go on after the part that names the day.
  EXPECT_EQ(boxes[0].rfind("该合同在" + day + "已有回购利息记录", 0), 0u) << boxes[0];
  EXPECT_EQ(List(kInterest).rowCount(), rows);

  // Editing the first row changes its amount.
  ClickRow(kInterest, 0, "合同编号");
  app->Platform().SetWindowHook([&](QWidget& window) {
    tk::TForm& editor = FormOfWindow(window);
    caption = window.windowTitle().toStdString();
    QWidget* amount = WidgetIn(editor, "edtLX");
    QTest::mouseClick(amount, Qt::LeftButton);
    // Selects the amount already there, so that the typed digits replace it instead of being added
    // to it.
    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(amount, "1000");
    QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
    if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
  });
  ASSERT_TRUE(Click("btnEdit"));
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(caption, "债券质押式协议回购利息_编辑");
  // Typed as 1000 and listed as 1,000.00: the list shows amounts with grouped thousands and two
  // decimals.
  EXPECT_EQ(ColumnTexts(List(kInterest), "应计利息")[0], "1,000.00");

  // "查看" opens the same record read-only, with only "关闭".
  struct Seen {
    std::string caption, amount, close;
    // Both start as true, the opposite of what is expected, so the test cannot pass if the hook
    // never ran.
    bool ok_shown = true, amount_editable = true;
  } seen;
  app->Platform().SetWindowHook([&](QWidget& window) {
    tk::TForm& editor = FormOfWindow(window);
    seen.caption = window.windowTitle().toStdString();
    auto* amount = qobject_cast<QLineEdit*>(WidgetIn(editor, "edtLX"));
    ASSERT_NE(amount, nullptr);
    seen.amount = amount->text().toStdString();
    seen.amount_editable = !amount->isReadOnly();
    seen.ok_shown = WidgetIn(editor, "BBtnOK")->isVisible();
    seen.close = qobject_cast<QPushButton*>(WidgetIn(editor, "BBtnCancel"))->text().toStdString();
    QTest::mouseClick(WidgetIn(editor, "BBtnCancel"), Qt::LeftButton);
  });
  ASSERT_TRUE(Click("BtnOpen"));
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(seen.caption, "债券质押式协议回购利息_查看");
  EXPECT_EQ(seen.amount, "1,000.00");
  EXPECT_FALSE(seen.amount_editable);
  EXPECT_FALSE(seen.ok_shown);
  EXPECT_EQ(seen.close, "关闭");
}

TEST_F(HostTest, APersonAddsAFlowThenEditsAndViewsIt) {
  ChooseCategory(2);
  const int before = List(kFlows).rowCount();
  std::vector<std::string> boxes;
  AddAdditionalPrincipal(boxes);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  ASSERT_EQ(List(kFlows).rowCount(), before + 1);
  const int at = ListView(kFlows)->currentIndex().row();
  ASSERT_GE(at, 0);
  EXPECT_EQ(ColumnTexts(List(kFlows), "业务类别")[static_cast<size_t>(at)], "追加本金");
  EXPECT_EQ(ColumnTexts(List(kFlows), "本金变动")[static_cast<size_t>(at)], "250,000.00");

  // "编辑" and "查看" open the editor on that flow, the second read-only with only "关闭".
  std::vector<std::string> cancels;
  app->Platform().SetWindowHook([&](QWidget& window) {
    tk::TForm& editor = FormOfWindow(window);
    cancels.push_back(dynamic_cast<tk::TControl*>(editor.FindComponent("BBtnCancel"))->Caption());
    editor.ClickCloseBox();
  });
  ASSERT_TRUE(Click("btnEdit"));
  ASSERT_TRUE(Click("BtnOpen"));
  app->Platform().SetWindowHook(nullptr);
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(cancels[1], "关闭");
}

// A flow booked, deleted and restored from "已删除记录", all through the list's pop-up menu, and
// its history window telling exactly that.
TEST_F(HostTest, ADeletedFlowIsRestoredAndItsHistoryTellsTheStory) {
  ChooseCategory(2);
  const int before = List(kFlows).rowCount();
  std::vector<std::string> boxes;
  AddAdditionalPrincipal(boxes);
  ASSERT_EQ(List(kFlows).rowCount(), before + 1);
  DeleteCurrent(boxes);
  ASSERT_EQ(List(kFlows).rowCount(), before);

  const std::vector<std::string> deleted = RestoreEveryDeleted(kFlows);
  EXPECT_EQ(deleted, std::vector<std::string>{"回购流水"});
  ASSERT_EQ(List(kFlows).rowCount(), before + 1);

  const std::vector<std::string> types = ColumnTexts(List(kFlows), "业务类别");
  const std::vector<std::string> amounts = ColumnTexts(List(kFlows), "本金变动");
  int row = 0;
  while (row < static_cast<int>(types.size()) &&
         !(types[static_cast<size_t>(row)] == "追加本金" &&
           amounts[static_cast<size_t>(row)] == "250,000.00"))
    ++row;
  ASSERT_LT(row, static_cast<int>(types.size()));
  std::vector<std::string> story;
  ChooseFromMenu(kFlows, row, "历史", [&](tk::TForm& dialog) {
    EXPECT_EQ(dialog.Caption(), "历史记录");
    QTableView* view = ListViewIn(dialog);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> methods = ColumnTexts(*view->model(), "操作");
    const std::vector<std::string> fields = ColumnTexts(*view->model(), "字段");
    const std::vector<std::string> before_ = ColumnTexts(*view->model(), "修改前");
    const std::vector<std::string> after = ColumnTexts(*view->model(), "修改后");
    for (size_t r = 0; r < methods.size(); ++r) {
      if (fields[r] == "本金变动") story.push_back(methods[r] + " " + before_[r] + ">" + after[r]);
    }
    dialog.ClickCloseBox();
  });
  EXPECT_EQ(story, (std::vector<std::string>{"新增回购流水 >250,000.00", "删除回购流水 250,000.00>",
                                             "恢复已删除记录 >250,000.00"}));
  EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
}

// A contract deleted from its list comes back whole from "已删除记录", and its history window
// tells the deletion and the restore.
TEST_F(HostTest, ADeletedContractIsRestoredWholeAndItsHistoryTellsTheStory) {
  const std::vector<std::string> numbers = ColumnTexts(List(kContracts), "合同编号");
  ASSERT_FALSE(numbers.empty());
  ClickRow(kContracts, 0, "合同编号");
  const std::string number = numbers.front();
  std::vector<std::string> boxes;
  DeleteCurrent(boxes);
  ASSERT_EQ(ColumnTexts(List(kContracts), "合同编号").size(), numbers.size() - 1);

  const std::vector<std::string> deleted = RestoreEveryDeleted(kContracts);
  EXPECT_EQ(deleted, std::vector<std::string>{"回购合同"});
  const std::vector<std::string> back = ColumnTexts(List(kContracts), "合同编号");
  EXPECT_EQ(back.size(), numbers.size());
  const auto row = std::find(back.begin(), back.end(), number);
  ASSERT_NE(row, back.end()) << ::testing::PrintToString(back);

  const int at = static_cast<int>(row - back.begin());
  ClickRow(kContracts, at, "合同编号");
  std::vector<std::string> story;
  ChooseFromMenu(kContracts, at, "历史", [&](tk::TForm& dialog) {
    QTableView* view = ListViewIn(dialog);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> methods = ColumnTexts(*view->model(), "操作");
    const std::vector<std::string> fields = ColumnTexts(*view->model(), "字段");
    const std::vector<std::string> after = ColumnTexts(*view->model(), "修改后");
    for (size_t r = 0; r < methods.size(); ++r) {
      if (fields[r] == "合同编号") story.push_back(methods[r] + " " + after[r]);
    }
    dialog.ClickCloseBox();
  });
  EXPECT_EQ(story, (std::vector<std::string>{"演示数据 " + number, "删除合同 ",
                                             "恢复已删除记录 " + number}));
  EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
}

TEST_F(HostTest, TheColumnsComeBackAsThePersonLeftThemAfterARestart) {
  QTableView* view = ListView(kContracts);
  ASSERT_NE(view, nullptr);
  QHeaderView* header = view->horizontalHeader();
  const int number = ColumnTitled(*view->model(), "合同编号");
  const int account = ColumnTitled(*view->model(), "账套");
  const int balance = ColumnTitled(*view->model(), "合同本金余额");
  header->resizeSection(account, 240);
  // Narrower than its amounts: the person's width wins over the widening of the first fill.
  header->resizeSection(balance, 50);
  header->moveSection(number, 0);
  Settle();
  auto titles = [](QAbstractItemModel& model) {
    std::vector<std::string> out;
    for (int c = 0; c < model.columnCount(); ++c)
      out.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
    return out;
  };
  const std::vector<std::string> moved = titles(*view->model());
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), "合同编号");

  app.reset();
  Settle();
  Start();
  view = ListView(kContracts);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(titles(*view->model()), moved);
  EXPECT_EQ(view->columnWidth(ColumnTitled(*view->model(), "账套")), 240);
  EXPECT_EQ(view->columnWidth(ColumnTitled(*view->model(), "合同本金余额")), 50);
}

// On their first fill the lists widen the columns whose titles or values would be cut, so every
// amount and date shows whole; the others keep the widths the lists give them.
TEST_F(HostTest, EveryTitleAndValueOfTheListsShowsWhole) {
  const struct {
    int category;
    const char* list;
  } lists[] = {{1, kContracts}, {2, kFlows}, {3, kInterest}};
  const kx::data::DateTime today = BusinessDate();
  for (const auto& l : lists) {
    SCOPED_TRACE(l.list);
    ChooseCategory(l.category);
    // The day's lists may be empty: the first fill that brings rows is the one that widens.
    if (l.category == 2) AdvancedQuery(today.AddDays(-3650), today.AddDays(3650));
    for (int back = 1; back < 60 && List(l.list).rowCount() == 0; ++back) {
      Control<tk::TDateTimePicker>("dtpDate")->SetDateByUser(today.AddDays(-back));
      Settle();
    }
    QTableView* view = ListView(l.list);
    ASSERT_NE(view, nullptr);
    QAbstractItemModel& model = *view->model();
    ASSERT_GT(model.rowCount(), 0);
    std::vector<std::string> cut;
    for (int c = 0; c < model.columnCount(); ++c) {
      if (view->isColumnHidden(c)) continue;
      const QString title = model.headerData(c, Qt::Horizontal).toString();
      // The cell's text has two pixels of margin on each side.
      const int room = view->columnWidth(c) - 4;
      const QFontMetrics header(view->horizontalHeader()->font());
      if (header.horizontalAdvance(title) > room) cut.push_back(title.toStdString());
      for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r, c);
        const QString text = index.data().toString();
        const QFontMetrics cell(index.data(Qt::FontRole).value<QFont>());
        if (FittedCellText(text, cell, room) != text)
          cut.push_back(title.toStdString() + ": " + text.toStdString());
      }
    }
    EXPECT_EQ(cut, std::vector<std::string>{});
  }
}

// What a person types into an edit of a dialog, over what it held.
void TypeOver(tk::TForm& form, const char* name, const char* text) {
  QWidget* edit = WidgetIn(form, name);
  ASSERT_NE(edit, nullptr) << name;
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

// One row of the history window, as it shows it.
struct HistoryRow {
  std::string when, who, method, record, field, before, after;
};

// kxhost on each back end it works with: embedded on a SQLite file or in a PostgreSQL schema,
// or logged in to a team server over either. The books outlive one start of the host, so
// another user can look at what the first one did.
class HostStoryTest : public HostTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    const std::string& kind = GetParam();
    const char* pg = std::getenv("KX_TEST_PG");
    const bool postgres = kind == "postgres" || kind == "kxserverd-postgres";
    if (postgres && (pg == nullptr || *pg == '\0')) GTEST_SKIP() << "KX_TEST_PG is not set";
    std::string error;
    if (kind.rfind("kxserverd", 0) == 0) {
      kx::serverd::testing::DaemonOptions options;
      options.postgres = postgres;
      daemon_ = kx::serverd::testing::DaemonProcess::Start(options, error);
      ASSERT_NE(daemon_, nullptr) << error;
    } else if (postgres) {
      static int counter = 0;
      pg_ = pg;
      schema_ = "kxstory_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      kx::server::OpenOptions options;
      options.pg_schema = schema_;
      ASSERT_NE(kx::server::Server::Open(pg_, options, error), nullptr) << error;
    }
  }
  void TearDown() override {
    HostTest::TearDown();
    daemon_.reset();
    std::string error;
    if (!schema_.empty())
      if (auto db = kx::server::Db::Open(pg_, "", error))
        db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

  // Starts kxhost as `user` on account set `account_set`, answering the login of a team server.
  void StartAs(const std::string& user, long long account_set) {
    HostOptions options = DemoOptions(user, folder_.File("books.sqlite"));
    options.account_set = account_set;
    if (daemon_) {
      options.server = daemon_->url();
      options.server_ca = daemon_->ca_file();
      LoginAnswers answers({daemon_->Password(user)});
      Start(options);
      return;
    }
    if (!schema_.empty()) {
      // The session works in the test's own schema, so runs at the same time do not meet.
      options.database = pg_ + " options='-csearch_path=" + schema_ + "'";
      options.postgres = true;
    }
    Start(options);
  }

  // The row of the contract list whose number is `number`, or -1.
  int ContractRow(const std::string& number) {
    const std::vector<std::string> numbers = ColumnTexts(List(kContracts), "合同编号");
    const auto row = std::find(numbers.begin(), numbers.end(), number);
    return row == numbers.end() ? -1 : static_cast<int>(row - numbers.begin());
  }

  // Chooses "历史" on row `row` of the contract list; gives what its window listed.
  std::vector<HistoryRow> HistoryOfContract(int row) {
    std::vector<HistoryRow> rows;
    ChooseFromMenu(kContracts, row, "历史", [&](tk::TForm& dialog) {
      EXPECT_EQ(dialog.Caption(), "历史记录");
      QTableView* view = ListViewIn(dialog);
      ASSERT_NE(view, nullptr);
      QAbstractItemModel& model = *view->model();
      const std::vector<std::string> columns[] = {
          ColumnTexts(model, "修改时间"), ColumnTexts(model, "修改人"),
          ColumnTexts(model, "操作"),     ColumnTexts(model, "记录"),
          ColumnTexts(model, "字段"),     ColumnTexts(model, "修改前"),
          ColumnTexts(model, "修改后")};
      for (const auto& c : columns) ASSERT_EQ(c.size(), static_cast<size_t>(model.rowCount()));
      for (size_t r = 0; r < columns[0].size(); ++r)
        rows.push_back({columns[0][r], columns[1][r], columns[2][r], columns[3][r], columns[4][r],
                        columns[5][r], columns[6][r]});
      dialog.ClickCloseBox();
    });
    return rows;
  }

  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon_;
  std::string pg_, schema_;
  kx::host::testing::TempFolder folder_;
};

// A contract of account set 2001 entered, edited twice through "编辑", given a new rate through
// "回购利率设置" and a flow that is deleted and restored: its history window tells exactly that,
// in order, and the operator, who has no rights on 2001, gets none of it.
TEST_P(HostStoryTest, TheHistoryOfAContractTellsItsWholeStoryAndNothingToTheOperator) {
  ASSERT_NO_FATAL_FAILURE(StartAs("admin", 2001));
  const std::vector<std::string> days = kx::server::DemoBusinessDays();
  const auto today = std::find(days.begin(), days.end(), BusinessDate().ToIsoDate());
  ASSERT_NE(today, days.end());
  ASSERT_GE(today - days.begin(), 4);
  ASSERT_LT(today + 5, days.end());
  const auto day = [](const std::string& iso) { return *kx::data::DateTime::ParseIsoDate(iso); };
  const std::string number = "GS2001A";

  std::vector<std::string> boxes;
  app->Platform().SetWindowHook([&](QWidget& window) {
    if (NoteAndEscapeBox(window, boxes)) return;
    tk::TForm& editor = FormOfWindow(window);
    PickDate(editor, "dtpCsJyr", day(*(today - 4)));
    PickDate(editor, "dtpGhjyr", day(*(today + 5)));
    TypeOver(editor, "edthtxh", number.c_str());
    TypeOver(editor, "edtCsjyje", "1500000");
    QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
    if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
  });
  ASSERT_TRUE(Click("btnAdd"));
  ASSERT_GE(ContractRow(number), 0);

  // Edited twice through "编辑": the amount raised each time.
  for (const char* amount : {"1600000", "1700000"}) {
    app->Platform().SetWindowHook([&](QWidget& window) {
      if (NoteAndEscapeBox(window, boxes)) return;
      tk::TForm& editor = FormOfWindow(window);
      TypeOver(editor, "edtCsjyje", amount);
      QTest::mouseClick(WidgetIn(editor, "BBtnOK"), Qt::LeftButton);
      if (editor.Modal() && editor.ModalResult() == tk::mrNone) editor.ClickCloseBox();
    });
    ClickRow(kContracts, ContractRow(number), "合同编号");
    ASSERT_TRUE(Click("btnEdit"));
  }

  // A new rate from two days before today, through the editor's "回购利率设置" and its "新建".
  int rate_dialogs = 0;
  app->Platform().SetWindowHook([&](QWidget& window) {
    if (NoteAndEscapeBox(window, boxes)) return;
    tk::TForm& form = FormOfWindow(window);
    if (form.FindComponent("edtLL")) {
      ++rate_dialogs;
      PickDate(form, "dtpksrq", day(*(today - 2)));
      TypeOver(form, "edtLL", "3.5");
      TypeOver(form, "edtNjxts", "365");
      QTest::mouseClick(WidgetIn(form, "BBtnOK"), Qt::LeftButton);
      if (form.Modal() && form.ModalResult() == tk::mrNone) form.ClickCloseBox();
    } else if (form.FindComponent("tbAdd")) {
      EXPECT_EQ(form.Caption(), "回购利率设置");
      QTest::mouseClick(WidgetIn(form, "tbAdd"), Qt::LeftButton);
      Settle();
      form.ClickCloseBox();
    } else {
      QTest::mouseClick(WidgetIn(form, "btnNll"), Qt::LeftButton);
      Settle();
      form.ClickCloseBox();
    }
  });
  ClickRow(kContracts, ContractRow(number), "合同编号");
  ASSERT_TRUE(Click("btnEdit"));
  EXPECT_EQ(rate_dialogs, 1);

  // A flow on that contract, deleted and restored from "已删除记录".
  ChooseCategory(2);
  ASSERT_NO_FATAL_FAILURE(AddAdditionalPrincipal(boxes, number.c_str()));
  DeleteCurrent(boxes);
  EXPECT_EQ(RestoreEveryDeleted(kFlows), std::vector<std::string>{"回购流水"});
  app->Platform().SetWindowHook(nullptr);

  ChooseCategory(1);
  const int row = ContractRow(number);
  ASSERT_GE(row, 0);
  ClickRow(kContracts, row, "合同编号");
  const std::vector<HistoryRow> story = HistoryOfContract(row);
  ASSERT_FALSE(story.empty());
  EXPECT_EQ(boxes, std::vector<std::string>{"请确认是否删除当前所选的记录？"});

  // Oldest first, every change made by the administrator.
  for (size_t r = 0; r < story.size(); ++r) {
    EXPECT_EQ(story[r].who, "系统管理员") << r;
    EXPECT_FALSE(story[r].when.empty()) << r;
    if (r > 0) {
      EXPECT_LE(story[r - 1].when, story[r].when) << r;
    }
  }
  // The methods in words, each step once, in the order they were taken.
  std::vector<std::string> methods;
  for (const HistoryRow& h : story)
    if (methods.empty() || methods.back() != h.method) methods.push_back(h.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"新建合同", "修改合同", "新增回购利率",
                                               "新增回购流水", "删除回购流水", "恢复已删除记录"}));

  // The fields that tell the story, before → after as the window shows them.
  std::string opening, added;
  for (const HistoryRow& h : story) {
    if (h.field != "本金变动") continue;
    if (h.method == "新建合同") opening = h.record;
    if (h.method == "新增回购流水") added = h.record;
  }
  ASSERT_EQ(opening.rfind("回购流水 ", 0), 0u) << opening;
  ASSERT_EQ(added.rfind("回购流水 ", 0), 0u) << added;
  EXPECT_NE(opening, added);
  const std::string rate = "回购利率 " + *(today - 2);
  std::vector<std::string> told;
  for (const HistoryRow& h : story)
    if (h.field == "合同编号" || h.field == "本金变动" || h.field == "利率(%)" ||
        h.field == "调整日期")
      told.push_back(h.method + " " + h.record + " " + h.field + " " + h.before + "→" + h.after);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "新建合同 回购信息 合同编号 →" + number,
                      "新建合同 " + opening + " 本金变动 →1,500,000.00",
                      "修改合同 " + opening + " 本金变动 1,500,000.00→1,600,000.00",
                      "修改合同 " + opening + " 本金变动 1,600,000.00→1,700,000.00",
                      "新增回购利率 " + rate + " 调整日期 →" + *(today - 2),
                      "新增回购利率 " + rate + " 利率(%) →3.50",
                      "新增回购流水 " + added + " 本金变动 →250,000.00",
                      "删除回购流水 " + added + " 本金变动 250,000.00→",
                      "恢复已删除记录 " + added + " 本金变动 →250,000.00",
                  }));

  // The operator, on the same books, is started on account set 2001, which is not among the
  // operator's sets: no set is taken, the lists show nothing, "历史" has no record to show, and
  // "已删除记录" asks for a set instead of listing any row.
  app.reset();
  Settle();
  ASSERT_NO_FATAL_FAILURE(StartAs("operator", 2001));
  EXPECT_EQ(List(kContracts).rowCount(), 0);
  std::vector<std::string> entries, refusals;
  int deleted_rows = -1;
  app->Platform().SetWindowHook([&](QWidget& window) {
    if (auto* menu = qobject_cast<QMenu*>(&window)) {
      for (QAction* a : menu->actions()) {
        if (!a->isEnabled()) continue;
        entries.push_back(a->text().toStdString());
        if (a->text() == QStringLiteral("已删除记录")) a->trigger();
      }
      menu->close();
      return;
    }
    if (NoteAndEscapeBox(window, refusals)) return;
    tk::TForm& dialog = FormOfWindow(window);
    QTableView* view = ListViewIn(dialog);
    if (view) deleted_rows = view->model()->rowCount();
    dialog.ClickCloseBox();
  });
  QTableView* view = ListView(kContracts);
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->viewport()->rect().center());
  Settle();
  ChooseCategory(2);
  EXPECT_EQ(List(kFlows).rowCount(), 0);
  app->Platform().SetWindowHook(nullptr);
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "历史"), entries.end())
      << ::testing::PrintToString(entries);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "已删除记录"), entries.end());
  EXPECT_EQ(refusals, std::vector<std::string>{"请选择账套"});
  EXPECT_LE(deleted_rows, 0);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, HostStoryTest,
                         ::testing::Values("sqlite", "postgres", "kxserverd", "kxserverd-postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The host on a database file, so that the test can lay the books out from a session of its
// own.
class HostFileTest : public HostTest {
 protected:
  // Runs after the fixture's members are built, so the folder and the file name exist before the
  // host opens the database.
  void SetUp() override { Start("admin", file_); }
  // Opens a further session on the host's database file. The caller owns it; used as a temporary
  // it closes at the end of the statement.
  std::unique_ptr<kx::server::Db> Books() {
    std::string error;
    auto db = kx::server::Db::Open(file_, "", error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }
  // Chooses "清算" → "清算生成利息…" in the window's menu bar, with `act` acting in the dialog.
  void ChooseAccrual(const std::function<void(AccrualDialog&)>& act) {
    // The menu bar is a Qt child of the main window and not a toolkit component, so it is found by
    // object name instead of through WidgetIn.
    auto* bar = QtPlatform::WidgetOf(&Window())->findChild<QMenuBar*>("HostMenuBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    QAction* menu_entry = bar->actions().front();
    EXPECT_EQ(menu_entry->text().toStdString(), "清算");
    bool seen = false;
    app->Platform().SetWindowHook([&](QWidget& window) {
      if (auto* dialog = dynamic_cast<AccrualDialog*>(&window)) {
        seen = true;
        act(*dialog);
        // Closes the dialog once `act` is done, so the click on the menu entry can return. What
        // `act` wants to keep has to be copied out before that.
        dialog->reject();
      } else {
        ADD_FAILURE() << "unexpected window " << window.metaObject()->className();
      }
    });
    // actionGeometry is in the menu bar's own coordinates, so the click is sent to the bar. The
    // menu must be open before its entry can be clicked in the same way.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu_entry).center());
    QMenu* menu = menu_entry->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QAction* accrue = menu->findChild<QAction*>("acAccrueInterest");
    ASSERT_NE(accrue, nullptr);
    EXPECT_EQ(accrue->text().toStdString(), "清算生成利息…");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(accrue).center());
    app->Platform().SetWindowHook(nullptr);
    Settle();
    EXPECT_TRUE(seen);
  }

  // Must stay declared before `file_`, whose initialiser uses it. TearDown destroys the host
  // before the members go, so the folder outlives the open database.
  kx::host::testing::TempFolder folder_;
  const std::string file_ = folder_.File("books.sqlite");
};

TEST_F(HostFileTest, TheDayEndAccrualFromTheMenuBarShowsInTheInterestList) {
  // The books without any accrued interest; the list of the business day is empty.
  Books()->Exec("DELETE FROM repo_interest");
  ChooseCategory(3);
  ASSERT_TRUE(Click("btnrefresh"));
  EXPECT_EQ(List(kInterest).rowCount(), 0);

  std::string results;
  ChooseAccrual([&](AccrualDialog& dialog) {
    // Every account set the administrator may edit is offered and chosen.
    ASSERT_EQ(dialog.AccountSets()->count(), 3);
    dialog.FromEdit()->setDate(dialog.ToEdit()->date().addDays(-40));
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    results = dialog.Results()->toPlainText().toStdString();
  });
  EXPECT_NE(results.find("1001 稳健增利债券基金：合同 "), std::string::npos) << results;
  EXPECT_EQ(results.find("失败"), std::string::npos) << results;
  // Each set's total is an amount as the lists show one: separators and two decimals.
  EXPECT_TRUE(std::regex_search(
      results,
      std::regex("1001 稳健增利债券基金：[^\n]*利息合计 [1-9][0-9]{0,2}(,[0-9]{3})+\\.[0-9]{2}")))
      << results;

  // The open list was refreshed: the business day's records, each generated.
  const std::vector<std::string> origins = ColumnTexts(List(kInterest), "处理标志");
  ASSERT_FALSE(origins.empty());
  for (const std::string& origin : origins) EXPECT_EQ(origin, "清算生成");
}

TEST_F(HostFileTest, TheAccrualDialogRefusesAReversedRange) {
  std::vector<std::string> boxes;
  ChooseAccrual([&](AccrualDialog& dialog) {
    // Replaces the hook set by ChooseAccrual, which reports any window other than the accrual
    // dialog as unexpected, so that the message box can be noted and closed.
    app->Platform().SetWindowHook([&](QWidget& window) {
      auto* box = qobject_cast<QMessageBox*>(&window);
      ASSERT_NE(box, nullptr);
      boxes.push_back(box->text().toStdString());
      box->accept();
    });
    // One day past the end is the smallest reversed range, so the check is tried right at its
    // boundary.
    dialog.FromEdit()->setDate(dialog.ToEdit()->date().addDays(1));
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    // The refusal must come before any work is done: an empty result pane shows that no account
    // set was reported on.
    EXPECT_TRUE(dialog.Results()->toPlainText().isEmpty());
  });
  EXPECT_EQ(boxes, std::vector<std::string>{"结束日期不能小于开始日期"});
}

// The books' calendar ends with 2030: an accrual up to the first Monday after it is refused
// for every account set with the text naming the last day known, and nothing is generated.
TEST_F(HostFileTest, TheAccrualDialogRefusesADayPastTheCalendar) {
  const auto generated = [&] {
    return Books()->QueryInt("SELECT COUNT(*) FROM repo_interest WHERE l_clbz = 2").value_or(-1);
  };
  const long long before = generated();
  std::string results;
  ChooseAccrual([&](AccrualDialog& dialog) {
    dialog.FromEdit()->setDate(QDate(2030, 12, 30));
    dialog.ToEdit()->setDate(QDate(2031, 1, 6));
    ASSERT_EQ(dialog.ToEdit()->date(), QDate(2031, 1, 6));
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    results = dialog.Results()->toPlainText().toStdString();
  });
  const std::string refusal = "：失败：交易日历只维护到2030-12-31，请先维护2031-01-06以后的交易日";
  for (const char* set :
       {"1001 稳健增利债券基金", "1002 恒信纯债债券基金", "2001 远航资产管理计划一号"})
    EXPECT_NE(results.find(set + refusal), std::string::npos) << results;
  EXPECT_EQ(results.find("利息合计"), std::string::npos) << results;
  EXPECT_EQ(generated(), before);
}

// The desktop on books scripts/go-live.sh made from a new file (no demo data), as the booking
// user it made: the day-end accrual over the open contract of the opening-positions sheets.
class HostGoingLiveTest : public HostFileTest {
 protected:
  void SetUp() override {
    const kx::host::testing::CommandRun run = kx::host::testing::RunCommand(
        std::string(KX_SOURCE_DIR) + "/scripts/go-live.sh --database " + file_ + " --bin " +
        KX_BIN_DIR + " --share " + KX_SHARE_DIR);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    Start("li", file_);
  }
};

// 500,000.00 at 2 % a year of 365 days from 2026-11-02; 100,000.00 more from 2026-11-09. The
// generated records recomputed here: each business day's balance x 2 % / 365 x the calendar days
// it carries, rounded to the fen; 2026-11-03 keeps the record entered by hand.
TEST_F(HostGoingLiveTest, TheAccrualDialogAccruesTheMigratedContract) {
  std::string results;
  ChooseAccrual([&](AccrualDialog& dialog) {
    ASSERT_EQ(dialog.AccountSets()->count(), 1);
    dialog.FromEdit()->setDate(QDate(2026, 11, 2));
    dialog.ToEdit()->setDate(QDate(2026, 11, 10));
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    results = dialog.Results()->toPlainText().toStdString();
  });
  EXPECT_EQ(results.find("失败"), std::string::npos) << results;
  struct Day {
    const char* day;
    double balance;
    int days;
  };
  const Day days[] = {{"2026-11-02", 500000, 1}, {"2026-11-04", 500000, 1},
                      {"2026-11-05", 500000, 1}, {"2026-11-06", 500000, 3},
                      {"2026-11-09", 600000, 1}, {"2026-11-10", 600000, 1}};
  std::string want;
  for (const Day& d : days)
    want += std::string(d.day) + " " +
            std::to_string(std::llround(d.balance * 2 / 100 / 365 * d.days * 100)) + ";";
  std::string stored;
  Books()->ForEach("SELECT d_date, en_lx FROM repo_interest WHERE l_clbz = 2 ORDER BY d_date", {},
                   {kx::server::ColumnKind::kDate, kx::server::ColumnKind::kInt},
                   [&](const kx::server::DbRow& row) {
                     stored += row.Text(0) + " " + std::to_string(row.Int(1)) + ";";
                   });
  EXPECT_EQ(stored, want);
}

// 数据库 → 备份数据库… and 恢复数据库…, answered as a person answers the file dialog and the
// boxes: the backup restores the books as they were, a damaged file is refused and changes
// nothing.
class HostBackupTest : public HostFileTest {
 protected:
  // Chooses the menu entry `action` with `file` given in the file dialog; every box shown is
  // kept and answered 是 where it asks, else 确定.
  std::vector<std::string> Choose(const char* action, const std::string& file) {
    std::vector<std::string> boxes;
    auto* bar = QtPlatform::WidgetOf(&Window())->findChild<QMenuBar*>("HostMenuBar");
    EXPECT_NE(bar, nullptr);
    if (!bar) return boxes;
    QAction* entry = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == QStringLiteral("数据库")) entry = a;
    EXPECT_NE(entry, nullptr);
    if (!entry) return boxes;
    app->Platform().SetWindowHook([&](QWidget& window) {
      if (auto* dialog = qobject_cast<QFileDialog*>(&window)) {
        dialog->selectFile(QString::fromStdString(file));
        QMetaObject::invokeMethod(dialog, "accept");
      } else if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        boxes.push_back(box->text().toStdString());
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QStringLiteral("是")) yes = b;
        if (yes)
          QTest::mouseClick(yes, Qt::LeftButton);
        else
          box->accept();
      } else {
        ADD_FAILURE() << "unexpected window " << window.metaObject()->className();
      }
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
    QMenu* menu = entry->menu();
    EXPECT_TRUE(menu && menu->isVisible());
    QAction* chosen = menu ? menu->findChild<QAction*>(action) : nullptr;
    EXPECT_NE(chosen, nullptr) << action;
    if (chosen) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    app->Platform().SetWindowHook(nullptr);
    Settle();
    return boxes;
  }
  std::string SetName() {
    return Books()->QueryText("SELECT vc_name FROM account_sets WHERE l_ztbh = 1001").value_or("");
  }
};

TEST_F(HostBackupTest, TheMenuBacksUpTheBooksAndRestoresThemWhole) {
  const std::string backup = folder_.File("books.kxbackup");
  const std::string name = SetName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Choose("acBackupDatabase", backup),
            std::vector<std::string>{"数据库已备份到 " + backup});
  ASSERT_TRUE(std::filesystem::exists(backup));

  Books()->Exec("UPDATE account_sets SET vc_name = '改过的名称' WHERE l_ztbh = 1001");
  // A damaged copy of the backup: refused, the books keep the change.
  std::string data;
  {
    std::ifstream in(backup, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  data[data.size() - 10] ^= 0x01;
  const std::string damaged = folder_.File("damaged.kxbackup");
  std::ofstream(damaged, std::ios::binary) << data;
  const std::vector<std::string> refused = Choose("acRestoreDatabase", damaged);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("不能恢复：", 0), 0u) << refused[0];
  EXPECT_NE(refused[0].find("is damaged"), std::string::npos) << refused[0];
  EXPECT_EQ(SetName(), "改过的名称");

  // The backup itself: asked first, then the books are the backup's again.
  const std::vector<std::string> boxes = Choose("acRestoreDatabase", backup);
  ASSERT_EQ(boxes.size(), 2u) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_EQ(boxes[0].rfind("以 ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find(" 的备份替换当前数据库的全部数据吗？"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1].rfind("数据库已恢复到 ", 0), 0u) << boxes[1];
  EXPECT_EQ(SetName(), name);
}

// The operator, who keeps no reference data, is offered no restore of the books on the same file.
TEST_F(HostFileTest, TheOperatorIsOfferedNoBackupMenu) {
  auto menus = [&] {
    std::vector<std::string> texts;
    auto* bar = QtPlatform::WidgetOf(&Window())->findChild<QMenuBar*>("HostMenuBar");
    if (bar)
      for (QAction* a : bar->actions()) texts.push_back(a->text().toStdString());
    return texts;
  };
  const std::vector<std::string> admin = menus();
  EXPECT_NE(std::find(admin.begin(), admin.end(), "数据库"), admin.end());
  app.reset();
  Start("operator", file_);
  const std::vector<std::string> shown = menus();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "数据库"), shown.end());
}

class OperatorTest : public HostTest {
 protected:
  void SetUp() override { Start("operator"); }
};

TEST_F(OperatorTest, TheOperatorSeesOnlyTheirAccountSetsAndMayNotDelete) {
  auto* chooser = Control<kx::host::TkxComboBook>("cbztbh");
  std::vector<long long> offered;
  for (const auto& book : chooser->Offered()) offered.push_back(book.number);
  // Order counts in this comparison. The set 2001 is absent, and the loop below makes the same
  // check on the texts the person sees.
  EXPECT_EQ(offered, (std::vector<long long>{1001, 1002}));
  // The chooser with its edit button is a box holding the drop-down.
  QWidget* box = WidgetIn(Window(), "cbztbh");
  auto* view = qobject_cast<QComboBox*>(box);
  if (view == nullptr && box != nullptr) view = box->findChild<QComboBox*>();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->count(), 2);
  for (int i = 0; i < view->count(); ++i) EXPECT_EQ(view->itemText(i).indexOf("2001"), -1);

  // 1001: the operator may add and edit, not delete.
  ASSERT_GT(List(kContracts).rowCount(), 0);
  // Makes a row current first, so that the delete button is disabled for lack of the right and not
  // for lack of a selection.
  ClickRow(kContracts, 0, "合同编号");
  EXPECT_TRUE(WidgetIn(Window(), "btnAdd")->isEnabled());
  EXPECT_TRUE(WidgetIn(Window(), "btnEdit")->isEnabled());
  EXPECT_FALSE(WidgetIn(Window(), "btnDel")->isEnabled());
  const int rows = List(kContracts).rowCount();
  EXPECT_FALSE(Click("btnDel"));
  // The Delete key is a second way to the same action and must be refused as well; the unchanged
  // row count covers both attempts.
  QTest::keyClick(ListView(kContracts), Qt::Key_Delete);
  Settle();
  EXPECT_EQ(List(kContracts).rowCount(), rows);

  // 1002: looking only.
  Window().PostMessage(KX_WM_SET_ACCOUNT_SET, KX_SET_ACCOUNT_SET_TAG, 1002);
  // The message was posted, not sent, so it waits in the queue until it is processed here. Read
  // earlier, the chooser could still show 1001.
  tk::Application().ProcessMessages();
  Settle();
  EXPECT_EQ(chooser->GetValue(), "1002");
  EXPECT_FALSE(WidgetIn(Window(), "btnAdd")->isEnabled());
}

// Uses a fixture plug-in in place of the real one and needs no demo lists, so it starts the host
// directly instead of through HostTest.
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
  // The fixture's window shows the account set it was told, so the caption proves that the number
  // from the options arrived there.
  EXPECT_EQ(window->Caption(), "account set 1002");
}

TEST(HostFilesTest, TheBooksAndTheirFolderAreForTheUserAlone) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kxhost-home-" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left. It also means the host must
  // create both folder levels itself, so the modes checked below are the ones it gave them.
  std::filesystem::remove_all(home);
  HostOptions options = DemoOptions();
  options.database = (home / "data" / "kxrepo.sqlite").string();
  {
    HostApplication host(options);
    std::string error;
    ASSERT_TRUE(host.Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so")) << error;
    auto mode = [](const std::filesystem::path& p) {
      struct stat st {};
      // The mask keeps the permission bits and drops the file type: 0100600 becomes 0600. The
      // value for a missing file lies outside the mask, so it can equal none of the expected
      // modes.
      return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;  // 01000: missing
    };
    // The parent folder is checked too, since the host had to create it on the way to the
    // database's folder.
    EXPECT_EQ(mode(home), 0700u);
    EXPECT_EQ(mode(home / "data"), 0700u);
    // While the database is open in WAL mode its side files exist, made by SQLite.
    for (const char* file : {"kxrepo.sqlite", "kxrepo.sqlite-wal", "kxrepo.sqlite-shm"}) {
      SCOPED_TRACE(file);
      EXPECT_EQ(mode(home / "data" / file), 0600u);
    }
  }
  // The host was destroyed at the end of the block above, so the database is closed before its
  // folder is removed.
  Settle();
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kx::desktop::testing
