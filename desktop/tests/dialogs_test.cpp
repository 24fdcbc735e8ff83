// Message boxes per flag set, modal forms in a nested loop, file dialogs, the wait cursor and
// the clipboard.
#include "toolkit/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "desktop/platform/file_dialogs.h"
#include "desktop/platform/message_box.h"
#include "desktop/platform/qt_translations.h"
#include "desktop/tests/qt_test_env.h"
#include "host/waitform.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop::testing {
namespace {

// The x positions mean something only after the box has been laid out, so a caller has to show the
// box and let events settle before asking for its captions.
std::vector<std::string> Captions(const QMessageBox& box) {
  // Left to right as shown.
  const QList<QAbstractButton*> list = box.buttons();
  std::vector<QAbstractButton*> buttons(list.begin(), list.end());
  std::sort(buttons.begin(), buttons.end(),
            [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
  std::vector<std::string> out;
  for (QAbstractButton* b : buttons) out.push_back(b->text().toStdString());
  return out;
}

// One row of the flag table. The Enter and Escape answers are kept apart because they can differ:
// for 0x24 Enter gives IDYES and Escape gives IDNO, while a box with OK alone gives IDOK for both
// keys.
struct BoxCase {
  const char* name;
  unsigned flags;
  std::vector<std::string> buttons;
  std::string default_button;
  int enter_answer;
  int escape_answer;
  QMessageBox::Icon icon;
};

// A failing case names its row instead of dumping the struct's bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

// Both TEST_P bodies below run for each row of the table, so a new row must fill in the look of
// the box as well as its two key answers.
class MessageBoxes : public QtTest, public ::testing::WithParamInterface<BoxCase> {};

// Builds the box without running it, so its parts can be read while it is on screen and no answer
// is needed to get control back.
TEST_P(MessageBoxes, HaveTheButtonsDefaultAndIconOfTheirFlags) {
  const BoxCase& c = GetParam();
  std::unique_ptr<QMessageBox> box =
      BuildMessageBox("请输入『合同编号』", "提示", c.flags, nullptr);
  box->show();
  Settle();
  std::vector<std::string> shown = Captions(*box);
  std::vector<std::string> expected = c.buttons;
  // Sorting both lists drops the order, so this checks which buttons there are and not their
  // places. The order of the answers is checked in MessageBoxLayoutTest.
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  // The assertion ends the test on a null default button, before the next line would dereference
  // it.
  ASSERT_NE(box->defaultButton(), nullptr);
  EXPECT_EQ(box->defaultButton()->text().toStdString(), c.default_button);
  EXPECT_EQ(box->icon(), c.icon);
  EXPECT_EQ(box->windowTitle().toStdString(), "提示");
  EXPECT_EQ(box->text().toStdString(), "请输入『合同编号』");
}

TEST_P(MessageBoxes, EnterGivesTheDefaultAnswerAndEscapeTheDismissAnswer) {
  const BoxCase& c = GetParam();
  // The box is run twice for a row, once per key. For 0x121 both passes expect IDCANCEL, since
  // Cancel is the default button there as well as the dismiss answer.
  for (auto [key, answer] :
       {std::pair{Qt::Key_Return, c.enter_answer}, std::pair{Qt::Key_Escape, c.escape_answer}}) {
    // The hook must be in place before MessageBox is called, because that call returns only with
    // the answer the key press produces. The key is copied through an init-capture, as C++17
    // lambdas cannot capture a structured binding directly.
    Platform().SetWindowHook([key = key](QWidget& window) { QTest::keyClick(&window, key); });
    EXPECT_EQ(tk::Application().MessageBox("确定要删除选中的记录吗？", "提示", c.flags), answer);
  }
}

// The row names become the suffixes of the test names, so they must be unique and hold only
// letters and digits. Against the plain row, 0x10, 0x30 and 0x40 change nothing but the icon.
INSTANTIATE_TEST_SUITE_P(
    Flags, MessageBoxes,
    ::testing::Values(
        BoxCase{"Plain", 0x0, {"确定"}, "确定", tk::IDOK, tk::IDOK, QMessageBox::NoIcon},
        BoxCase{"Error", 0x10, {"确定"}, "确定", tk::IDOK, tk::IDOK, QMessageBox::Critical},
        BoxCase{"Warning", 0x30, {"确定"}, "确定", tk::IDOK, tk::IDOK, QMessageBox::Warning},
        BoxCase{
            "Information", 0x40, {"确定"}, "确定", tk::IDOK, tk::IDOK, QMessageBox::Information},
        BoxCase{"OkCancelCancelDefault",
                0x121,
                {"确定", "取消"},
                "取消",
                tk::IDCANCEL,
                tk::IDCANCEL,
                QMessageBox::Question},
        BoxCase{"YesNo", 0x24, {"是", "否"}, "是", tk::IDYES, tk::IDNO, QMessageBox::Question},
        BoxCase{"YesNoCancel",
                0x23,
                {"是", "否", "取消"},
                "是",
                tk::IDYES,
                tk::IDCANCEL,
                QMessageBox::Question}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Works on the description of a box alone and opens no window, so it needs no QtTest fixture. The
// vectors are compared in order, unlike the captions above.
TEST(MessageBoxLayoutTest, ButtonsComeInTheOrderTheFlagsName) {
  EXPECT_EQ(DescribeMessageBox(0x121).answers, (std::vector<int>{tk::IDOK, tk::IDCANCEL}));
  EXPECT_EQ(DescribeMessageBox(0x24).answers, (std::vector<int>{tk::IDYES, tk::IDNO}));
  EXPECT_EQ(DescribeMessageBox(0x2).answers,
            (std::vector<int>{tk::IDABORT, tk::IDRETRY, tk::IDIGNORE}));
  // A default button beyond the box's buttons falls back to the first.
  EXPECT_EQ(DescribeMessageBox(0x200).default_answer, tk::IDOK);
}

TEST_F(QtTest, ClickingAButtonOfTheBoxGivesItsAnswer) {
  Platform().SetWindowHook([](QWidget& window) {
    // The cast holds because the message box is the one window opened while this hook is set.
    auto& box = static_cast<QMessageBox&>(window);
    // The 0x121 box has Cancel as its default, so getting IDOK shows that the answer comes from
    // the button clicked and not from the default.
    for (QAbstractButton* b : box.buttons())
      if (b->text() == QStringLiteral("确定")) QTest::mouseClick(b, Qt::LeftButton);
  });
  EXPECT_EQ(tk::Application().MessageBox("确定要删除吗？", "提示", 0x121), tk::IDOK);
}

// A modal dialog of our own: OK ends it with mrOk only when its field is filled.
class ModalDialog : public QtTest {
 protected:
  // Builds the form but does not show it; the tests set their hook first and then call ShowModal,
  // which blocks until there is a result.
  ModalDialog() {
    dialog = MakeForm(200, 100);
    dialog->SetBorderStyle(tk::bsDialog);
    field = Place<tk::TEdit>(dialog.get(), 10, 10, 100, 21);
    ok = Place<tk::TButton>(dialog.get(), 100, 60, 85, 25);
    ok->SetCaption("确定");
    // With an empty field the handler shows a box and returns without setting a modal result, so
    // the dialog goes on running. With text in the field it sets mrOk, which is what lets
    // ShowModal return.
    ok->OnClick = [this](tk::TObject*) {
      if (field->Text().empty()) {
        tk::Application().MessageBox("请输入『合同编号』", "提示", 0x30);
        return;
      }
      dialog->SetModalResult(tk::mrOk);
    };
  }
  // Destroys the form in the derived destructor, while the QtTest base is still whole. The field
  // and ok pointers are not deleted here and must not be used afterwards.
  ~ModalDialog() override { dialog.reset(); }
  std::unique_ptr<tk::TForm> dialog;
  tk::TEdit* field = nullptr;
  tk::TButton* ok = nullptr;
};

// The hook runs twice. The dialog opens and OK is clicked on an empty field; the handler's message
// box then opens inside that click and enters the hook again. Enter closes the box, and the queued
// step fills the field and clicks OK, this time giving mrOk.
TEST_F(ModalDialog, RunsInANestedLoopUntilItsResultIsAccepted) {
  std::vector<std::string> seen;
  Platform().SetWindowHook([&](QWidget& window) {
    // The box is told apart from the dialog by its type, because the same hook receives both
    // windows.
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      seen.push_back("box " + box->text().toStdString());
      QTest::keyClick(box, Qt::Key_Return);
      // Back in the dialog: fill the field and press OK again.
      QTimer::singleShot(0, [this] {
        // This runs from a zero timer, so it waits until the hook has returned and an event loop
        // turns again. The click comes first because it gives the field the focus that the typed
        // keys need.
        QTest::mouseClick(WidgetOf(field), Qt::LeftButton);
        QTest::keyClicks(FocusWidget(), "HG-9");
        QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
      });
      return;
    }
    seen.push_back("dialog");
    EXPECT_TRUE(window.isModal());
    QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  });
  EXPECT_EQ(dialog->ShowModal(), tk::mrOk);
  // Exactly two entries also shows that the second OK opened no further box.
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog", "box 请输入『合同编号』"}));
  EXPECT_EQ(field->Text(), "HG-9");
  // The form still exists after ShowModal and is merely hidden, so its widget can be asked.
  EXPECT_FALSE(WidgetOf(dialog.get())->isVisible());
}

// No modal result is set by the test here; closing the window by itself has to end the loop with
// mrCancel.
TEST_F(ModalDialog, TheCloseBoxCancels) {
  Platform().SetWindowHook([](QWidget& window) { window.close(); });
  EXPECT_EQ(dialog->ShowModal(), tk::mrCancel);
}

TEST_F(ModalDialog, ACloseQueryThatRefusesKeepsTheDialogOpen) {
  int asked = 0;
  // The first query makes asked 1, and 1 > 1 is false, so the close is refused. The second makes
  // it 2 and the close goes through.
  dialog->OnCloseQuery = [&](tk::TObject*, bool& can) { can = ++asked > 1; };
  Platform().SetWindowHook([](QWidget& window) {
    window.close();
    // The second close is queued so that it arrives after the hook has returned. The window
    // reference is still good then, because the refused close has left ShowModal running with the
    // dialog open.
    QTimer::singleShot(0, [&window] { window.close(); });
  });
  EXPECT_EQ(dialog->ShowModal(), tk::mrCancel);
  EXPECT_EQ(asked, 2);
}

TEST(FileFilterTest, BarSeparatedFiltersBecomeQtNameFilters) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  // Labels and patterns alternate between the bars. Semicolons turn into spaces, *.* becomes *,
  // and a pattern list already in the label is replaced and not repeated. An empty label takes the
  // pattern as its text, a label with no pattern after it matches everything, and an empty filter
  // gives an empty list.
  const Case cases[] = {
      {"Excel 文件 (*.xls;*.xlsx)|*.xls;*.xlsx|所有文件 (*.*)|*.*",
       {"Excel 文件 (*.xls *.xlsx)", "所有文件 (*)"}},
      {"Excel文件|*.xls", {"Excel文件 (*.xls)"}},
      {"|*.txt", {"*.txt (*.txt)"}},
      {"Text (*.txt)", {"Text (*)"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ToQtNameFilters(c.filter), c.expected);
  }
}

TEST_F(QtTest, ASaveDialogProposesTheScreensNameAndFilter) {
  const std::string folder = QDir::tempPath().toStdString();
  tk::TSaveDialog save(nullptr);
  save.Title = "保存导入模板";
  save.Filter = "Excel 文件 (*.xls)|*.xls";
  save.FileName = "回购结息导入模板.xls";
  save.InitialDir = folder;
  save.DefaultExt = "xls";
  QString proposed, filter, title;
  // The proposals are read while the dialog is open and before it is accepted, so they show what
  // the request set up and not what a choice left behind.
  Platform().SetWindowHook([&](QWidget& window) {
    auto& dialog = static_cast<QFileDialog&>(window);
    title = dialog.windowTitle();
    filter = dialog.selectedNameFilter();
    // value(0) gives an empty string when nothing is selected, where indexing an empty list would
    // be out of range.
    proposed = dialog.selectedFiles().value(0);
    // accept is a protected slot of QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(title.toStdString(), "保存导入模板");
  EXPECT_EQ(filter.toStdString(), "Excel 文件 (*.xls)");
  EXPECT_EQ(QFileInfo(proposed).fileName().toStdString(), "回购结息导入模板.xls");
  // FileName went in as a bare name and comes back as the full path inside InitialDir.
  EXPECT_EQ(save.FileName,
            QDir(QString::fromStdString(folder)).filePath("回购结息导入模板.xls").toStdString());
}

// Qt's own texts in a file dialog and a button box, read as a person sees them.
struct QtTexts {
  std::string look_in, file_name, reject, ok, cancel;
};

// Reads the labels from inside an open dialog and then rejects it, so Execute returns and its
// result does not matter. The texts are those of the translators installed at the time of the
// call.
QtTexts ShownQtTexts(QtPlatform& platform) {
  QtTexts texts;
  platform.SetWindowHook([&](QWidget& window) {
    auto& dialog = static_cast<QFileDialog&>(window);
    texts.look_in = dialog.labelText(QFileDialog::LookIn).toStdString();
    texts.file_name = dialog.labelText(QFileDialog::FileName).toStdString();
    texts.reject = dialog.labelText(QFileDialog::Reject).toStdString();
    dialog.reject();
  });
  tk::TOpenDialog open(nullptr);
  open.Execute();
  // The hook refers to the local texts, so it is cleared before this function returns and leaves
  // them dangling.
  platform.SetWindowHook(nullptr);
  // The button box is never shown; its standard buttons get their texts when they are created,
  // which is why it is made here and not kept between calls.
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  texts.ok = box.button(QDialogButtonBox::Ok)->text().toStdString();
  texts.cancel = box.button(QDialogButtonBox::Cancel)->text().toStdString();
  return texts;
}

TEST_F(QtTest, QtsOwnDialogTextsSpeakChineseAndStayEnglishWithoutTheCatalogues) {
  {
    // The inner scope ends this object before the later steps. The English texts expected at the
    // end depend on the Chinese ones being gone by then.
    QtTranslations translations;
    const QString installed = translations.Install(QLocale(QLocale::Chinese, QLocale::China));
    // An empty name means nothing was installed. The skip leaves the whole test, so the later
    // steps do not run either.
    if (installed.isEmpty()) GTEST_SKIP() << "Qt's translations are not installed";
    EXPECT_EQ(installed.toStdString(), "zh_CN");
    const QtTexts zh = ShownQtTexts(Platform());
    EXPECT_EQ(zh.look_in, "查找范围：");
    EXPECT_EQ(zh.file_name, "文件名称(&N)：");
    EXPECT_EQ(zh.reject, "取消");
    EXPECT_EQ(zh.ok, "确定");
    EXPECT_EQ(zh.cancel, "取消");
  }
  // A locale Qt has no catalogue for takes the program's own language.
  {
    QtTranslations translations;
    EXPECT_EQ(translations.Install(QLocale::c()).toStdString(), "zh_CN");
  }
  // Without the catalogues nothing fails and Qt's texts stay English.
  QtTranslations missing;
  // The second argument names the folder to look in; one that does not exist makes Install return
  // an empty name.
  EXPECT_EQ(missing.Install(QLocale(QLocale::Chinese, QLocale::China), "/nonexistent/translations")
                .toStdString(),
            "");
  const QtTexts en = ShownQtTexts(Platform());
  EXPECT_EQ(en.look_in, "Look in:");
  EXPECT_EQ(en.cancel, "Cancel");
}

// A variable set for one test and put back after it.
class ScopedEnv {
 public:
  // The name is kept as a pointer, so it must outlive this object, as the string literals used
  // here do.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied because the pointer from getenv may not survive the setenv below. No
    // value at all stays distinct from an empty one, so the destructor knows whether to restore or
    // to unset.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(QtTest, FileDialogsStartInTheDocumentsFolderThenWhereTheLastChoiceWas) {
  // The process id keeps test processes running side by side out of each other's folders; removing
  // the folder first clears what an earlier run with the same id may have left.
  const QString home = QDir::tempPath() + QStringLiteral("/kxhost-home-%1").arg(getpid());
  QDir(home).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")));
  ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/exports")));
  // The variables must be set before the first dialog asks for its folder, and both are put back
  // when the test ends, even if an assertion leaves it early.
  const ScopedEnv home_env("HOME", home.toStdString());
  const ScopedEnv config_env("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toStdString());
  std::vector<std::string> started_in;
  QString choose;  // the file the dialog is answered with; empty: cancelled
  // One hook answers the four dialogs. It notes the starting folder before selecting a file,
  // because the selection can change the dialog's directory.
  Platform().SetWindowHook([&](QWidget& window) {
    auto& dialog = static_cast<QFileDialog&>(window);
    started_in.push_back(dialog.directory().absolutePath().toStdString());
    if (choose.isEmpty()) {
      dialog.reject();
      return;
    }
    dialog.selectFile(choose);
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  tk::TSaveDialog save(nullptr);
  save.FileName = "回购信息.xlsx";
  choose = home + QStringLiteral("/exports/回购信息.xlsx");
  ASSERT_TRUE(save.Execute());
  // From here on the hook cancels, so the choice in exports stays the last one made.
  choose.clear();
  tk::TOpenDialog open(nullptr);
  EXPECT_FALSE(open.Execute());  // a cancelled dialog changes nothing
  tk::TSaveDialog again(nullptr);
  again.FileName = "回购流水.xlsx";
  EXPECT_FALSE(again.Execute());
  // A folder the request names still wins.
  tk::TOpenDialog named(nullptr);
  named.InitialDir = home.toStdString();
  EXPECT_FALSE(named.Execute());
  const std::string h = home.toStdString();
  // The first dialog has no earlier choice and starts in Documents. The open dialog and the second
  // save dialog both start in exports, so the folder is shared between the two kinds and outlives
  // a cancel. The last one uses its InitialDir.
  EXPECT_EQ(started_in,
            (std::vector<std::string>{h + "/Documents", h + "/exports", h + "/exports", h}));
  QDir(home).removeRecursively();
}

TEST_F(QtTest, ACancelledOpenDialogGivesNothing) {
  tk::TOpenDialog open(nullptr);
  open.Filter = "Excel 文件 (*.xls)|*.xls";
  Platform().SetWindowHook([](QWidget& window) { static_cast<QFileDialog&>(window).reject(); });
  EXPECT_FALSE(open.Execute());
}

TEST_F(QtTest, TheHourglassIsTheWaitCursorUntilTheDefaultComesBack) {
  tk::Application().SetCursor(tk::crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Qt keeps override cursors on a stack. If a repeated hourglass pushed a second one, the single
  // crDefault below would leave the first in place and the final check would fail.
  tk::Application().SetCursor(tk::crHourGlass);
  tk::Application().SetCursor(tk::crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Checked both ways, since a private copy of the text would pass a plain write and read through
// the toolkit. The tab must survive, as it separates cells in copied rows.
TEST_F(QtTest, TheClipboardIsTheSystemClipboard) {
  tk::Application().SetClipboardText("HG-2024-001\t融资");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "HG-2024-001\t融资");
  QGuiApplication::clipboard()->setText(QStringLiteral("1,234.50"));
  EXPECT_EQ(tk::Application().ClipboardText(), "1,234.50");
}

TEST_F(QtTest, TheWaitWindowShowsItsTextAndABarWhileProgressIsReported) {
  kx::host::ShowWaitForm("正在导入第 1 条，请稍候...");
  QWidget* window = WidgetOf(kx::host::WaitForm());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  auto* label = window->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "正在导入第 1 条，请稍候...");
  auto* bar = window->findChild<QProgressBar*>();
  // Before progress is reported the bar may be missing or just hidden, so both are accepted and it
  // is looked up again after the first report.
  EXPECT_TRUE(bar == nullptr || bar->isHidden());

  kx::host::SetWaitFormProgress(3, 8);
  bar = window->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 8);
  EXPECT_EQ(bar->value(), 3);
  // A position beyond the total is held at the total, so 12 of 8 shows as 8.
  kx::host::SetWaitFormProgress(12, 8);
  EXPECT_EQ(bar->value(), 8);
  // A total of zero means there is no progress to show and hides the bar, while the window itself
  // stays up.
  kx::host::SetWaitFormProgress(0, 0);
  EXPECT_TRUE(bar->isHidden());

  // QPointer turns null when the widget is destroyed, so it can be checked after the close where a
  // raw pointer could not. Settle gives a deferred deletion the chance to run.
  QPointer<QWidget> gone = window;
  kx::host::CloseWaitForm();
  Settle();
  EXPECT_TRUE(gone.isNull());
  // Reporting progress with no window up does nothing.
  kx::host::SetWaitFormProgress(1, 2);
  EXPECT_FALSE(kx::host::WaitFormShowing());
}

}  // namespace
}  // namespace kx::desktop::testing
