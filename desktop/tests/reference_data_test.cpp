// kxhost's "基础数据" menu driven as an administrator uses it: the menu bar's entries clicked,
// the file dialogs and message boxes answered, against the real reference server embedded on
// SQLite and PostgreSQL and behind a team server. What the screens report is checked against
// the tables read directly, and the calendar view against the shipped holiday list.
#include "desktop/app/reference_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "desktop/app/host_application.h"
#include "desktop/tests/qt_test_env.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/reference/reference_files.h"
#include "host/remote/remote_connection.h"
#include "host/testing/scripted_server.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/db.h"
#include "server/server.h"

namespace kx::desktop::testing {
namespace {

using kx::host::testing::TempFolder;

// The error code overload does not throw: if the link cannot be read the path is empty, and so is
// the result. Callers append "/" and a file name, so the folder comes back without a trailing
// slash.
std::string BinDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Cuts the text at fixed places, so it must be "YYYY-MM-DD" with zero padding; an empty string
// makes std::stoi throw. The result is a day number, so subtracting two of them counts days across
// months and leap years.
std::chrono::sys_days Day(const std::string& iso) {
  return std::chrono::sys_days(std::chrono::year(std::stoi(iso.substr(0, 4))) /
                               std::stoi(iso.substr(5, 2)) / std::stoi(iso.substr(8, 2)));
}

// Every row of a query as "a|b|c" lines, for comparing a table before and after.
std::string Dump(kx::server::Db& db, const std::string& sql, int columns) {
  std::string out;
  // Each column is read as text, whatever its type in the table, so queries cast their numbers to
  // TEXT first. `columns` must match the number of columns the query selects.
  std::vector<kx::server::ColumnKind> kinds(static_cast<std::size_t>(columns),
                                            kx::server::ColumnKind::kText);
  db.ForEach(sql, {}, kinds, [&](const kx::server::DbRow& row) {
    for (int c = 0; c < columns; ++c) out += (c ? "|" : "") + row.Text(c);
    out += "\n";
  });
  return out;
}

// The database the host works on, and a session of the test's own for looking at the tables:
// the embedded server on a SQLite file or in a PostgreSQL schema, or a team server.
class Backend {
 public:
  // A failed ASSERT or the skip below leaves only this function. Callers therefore wrap the call
  // in ASSERT_NO_FATAL_FAILURE and check IsSkipped() before they use the connection or Db().
  void Open(const std::string& kind, const std::string& user = "admin") {
    // Must come before target_ is replaced: dropping the schema of an earlier Open needs the
    // target it was made in.
    Close();
    std::string error;
    if (kind == "kxserverd") {
      kx::serverd::testing::DaemonOptions options;
      options.demo = kx::server::DemoData::kReference;
      daemon_ = kx::serverd::testing::DaemonProcess::Start(options, error);
      ASSERT_NE(daemon_, nullptr) << error;
      const std::string password = daemon_->Password(user);
      connection_ = kx::host::RemoteServerConnection::Connect(
          {daemon_->url(), daemon_->ca_file()}, user,
          [user, password](const std::string&,
                           const std::string& reason) -> std::optional<kx::host::Credentials> {
            // Credentials are handed over only while the reason is empty. A call that brings a
            // reason gets none, so the same password is not given a second time in answer to it.
            if (!reason.empty()) return std::nullopt;
            return kx::host::Credentials{user, password};
          },
          error);
      ASSERT_NE(connection_, nullptr) << error;
      db_ = daemon_->OpenDb();
      ASSERT_NE(db_, nullptr);
    } else {
      kx::server::OpenOptions options;
      options.demo_data = kx::server::DemoData::kReference;
      // The number gives each Open its own file, books0.sqlite, then books1.sqlite, so rows
      // written after one Open are not found after the next. For PostgreSQL this path is replaced
      // below.
      target_ = folder_.File("books" + std::to_string(opened_++) + ".sqlite");
      if (kind == "postgres") {
        const char* pg = std::getenv("KX_TEST_PG");
        if (pg == nullptr || *pg == '\0') GTEST_SKIP() << "KX_TEST_PG is not set";
        // Static, so it counts over all Backend objects of the process; with the process id it
        // keeps the schemas of tests running side by side apart, as in kxrefdesk_4711_0 and
        // kxrefdesk_4711_1. schema_ is set before the server opens, so Close also drops a schema
        // left by an Open that failed halfway.
        static std::atomic<int> counter{0};
        target_ = pg;
        schema_ = "kxrefdesk_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        options.pg_schema = schema_;
      }
      std::shared_ptr<kx::server::Server> server =
          kx::server::Server::Open(target_, options, error);
      ASSERT_NE(server, nullptr) << error;
      connection_ = std::make_shared<kx::host::InProcessServerConnection>(server, user);
      // A second session beside the server's, so tests read what is really in the tables and not
      // what the screens say. schema_ is empty for SQLite, because Close cleared it.
      db_ = kx::server::Db::Open(target_, schema_, error);
      ASSERT_NE(db_, nullptr) << error;
    }
    // Set last, once both the connection and the test's own session are there; after a failure or
    // a skip above there is no guard.
    guard_ = std::make_unique<kx::host::testing::ScopedServerConnection>(connection_);
  }

  ~Backend() { Close(); }

  // Lets go of the database; another Open may follow.
  void Close() {
    // The order matters: the guard goes before the connection it was made with, and the connection
    // and the test's session go before the daemon they talk to. The PostgreSQL schema is dropped
    // last, when this object holds no session on it any more. A second call finds empty pointers
    // and does nothing.
    guard_.reset();
    connection_.reset();
    db_.reset();
    daemon_.reset();
    std::string error;
    if (!schema_.empty())
      if (auto db = kx::server::Db::Open(target_, "", error))
        db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    // Without this the destructor would drop the schema again after an explicit Close, and a later
    // SQLite Open would pass a stale schema name to Db::Open.
    schema_.clear();
  }

  // Valid only between an Open that went through and the next Close; otherwise there is no session
  // to refer to.
  kx::server::Db& Db() { return *db_; }

 private:
  TempFolder folder_;
  std::string target_, schema_;
  int opened_ = 0;
  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon_;
  std::shared_ptr<kx::host::ServerConnection> connection_;
  std::unique_ptr<kx::server::Db> db_;
  std::unique_ptr<kx::host::testing::ScopedServerConnection> guard_;
};

// Answers the windows that open, as a person would: a file dialog with the next file of
// `files`, a message box (its title and text noted) with the next answer of `answers` ("是",
// "否", "确定"; the box's own default when none is left), and a dialog of the menu with `act`.
class Person {
 public:
  // The hook keeps a pointer to this object, so a Person must stay where it was built and end
  // before the platform does. Two at once on one platform do not work, since the first to end
  // clears the hook.
  explicit Person(QtPlatform& platform) : platform_(platform) {
    platform_.SetWindowHook([this](QWidget& window) { Answer(window); });
  }
  ~Person() { platform_.SetWindowHook(nullptr); }

  std::deque<std::string> files;
  std::deque<std::string> answers;
  // `boxes` and `titles` come from message boxes, `proposed` from file dialogs. They grow over the
  // whole life of the Person; a test that checks counts clears `boxes` between steps, and from
  // then on its positions no longer match those in `titles`.
  std::vector<std::string> boxes, titles, proposed;
  // Runs while the dialog is open, which is closed as soon as it returns. What it needs from the
  // dialog must be read inside it.
  std::function<void(QDialog&)> act;
  // Called with each message box's text before it is answered.
  std::function<void(const std::string&)> on_box;
  int dialogs = 0;

 private:
  // Message boxes and file dialogs are QDialogs too, so they are tested for before the general
  // case. The method is re-entered: when `act` clicks a button that opens a file dialog or a
  // question, that window is answered in here before the click returns.
  void Answer(QWidget& window) {
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      boxes.push_back(box->text().toStdString());
      titles.push_back(box->windowTitle().toStdString());
      if (on_box) on_box(boxes.back());
      // The default stays chosen when `answers` is empty, and also when the next answer matches no
      // button text; that answer is used up all the same. A box with neither a match nor a default
      // fails the test at the assertion below.
      QAbstractButton* press = box->defaultButton();
      if (!answers.empty()) {
        for (QAbstractButton* b : box->buttons())
          if (b->text().toStdString() == answers.front()) press = b;
        answers.pop_front();
      }
      ASSERT_NE(press, nullptr);
      QTest::mouseClick(press, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(&window)) {
      // value(0) gives an empty string instead of failing when nothing is proposed. Only the file
      // name is kept, so the folder the dialog starts in does not affect the comparison.
      proposed.push_back(QFileInfo(dialog->selectedFiles().value(0)).fileName().toStdString());
      // An empty queue stands for a person who cancels the dialog.
      if (files.empty()) return dialog->reject();
      dialog->selectFile(QString::fromStdString(files.front()));
      files.pop_front();
      // QFileDialog declares accept() protected, so it is called by name through the meta-object,
      // where it is a slot of QDialog.
      QMetaObject::invokeMethod(dialog, "accept");
    } else if (auto* ours = qobject_cast<QDialog*>(&window)) {
      ++dialogs;
      if (act) act(*ours);
      // Runs even when an assertion inside `act` fails, because that only leaves `act`. The modal
      // dialog is thus ended and the menu click that opened it can return.
      ours->reject();
    } else {
      ADD_FAILURE() << "unexpected window " << window.metaObject()->className();
    }
  }
  QtPlatform& platform_;
};

// A window with the host's menu bar, whose "基础数据" entries the test chooses.
class ReferenceMenuTest : public QtTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // `rights` (SQL) changes the window rights before the menu is made.
  void Open(const std::string& user = "admin", const std::string& rights = "") {
    ASSERT_NO_FATAL_FAILURE(backend.Open(GetParam(), user));
    // A skip is not a fatal failure, so the line above lets it pass. Without this check the next
    // lines would use a database session that was never opened; each test that can be skipped
    // repeats it after calling Open.
    if (::testing::Test::IsSkipped()) return;
    if (!rights.empty()) backend.Db().Exec(rights);
    window = std::make_unique<QWidget>();
    auto* bar = new QMenuBar(window.get());
    bar->addMenu(QStringLiteral("清算"));
    AddReferenceDataMenu(*bar);
    bar->resize(600, 30);
    window->resize(600, 400);
    window->show();
    // Choose clicks at the middle of an entry's rectangle, so the window must be on screen and
    // laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QMenuBar* Bar() { return window->findChild<QMenuBar*>(); }

  // Clicks "基础数据", then each entry of `path` ("导入", "证券…") in turn.
  void Choose(const std::vector<std::string>& path) {
    // Walks down the menus by real clicks. For {"导入", "证券…"} the first round clicks 导入 in the top
    // menu and moves on to its submenu, and the second clicks 证券… there. A missing entry ends this
    // method only, not the test that called it.
    QMenuBar* bar = Bar();
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == QStringLiteral("基础数据")) top = a;
    ASSERT_NE(top, nullptr) << "no 基础数据 menu";
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    for (std::size_t i = 0; i < path.size(); ++i) {
      // A submenu may open after a delay, and clicking a hidden menu would hit nothing; so each
      // level is waited for before its entries are searched.
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); })) << path[i];
      QAction* entry = nullptr;
      for (QAction* a : menu->actions())
        if (a->text().toStdString() == path[i]) entry = a;
      ASSERT_NE(entry, nullptr) << "no entry " << path[i];
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
      // An entry without a submenu leaves `menu` as it is, which is right for the last step of the
      // path.
      if (entry->menu()) menu = entry->menu();
    }
    Settle();
  }

  // The load dialog of `label` with the file chosen through 浏览… and 导入 clicked; gives the
  // results pane. `before` acts in the dialog first.
  std::string Load(Person& person, const std::string& label, const std::string& file,
                   const std::function<void(ReferenceLoadDialog&)>& before = {}) {
    std::string results;
    // Added at the end of the queue: a file left over from an earlier step would be picked first,
    // and the check of the file box below would then fail.
    person.files.push_back(file);
    person.act = [&](QDialog& dialog) {
      // The assertion below is allowed here because the lambda returns nothing; Load itself
      // returns a string and so cannot use ASSERT macros. When it fails, `results` stays empty.
      auto* load = dynamic_cast<ReferenceLoadDialog*>(&dialog);
      ASSERT_NE(load, nullptr);
      EXPECT_EQ(load->windowTitle().toStdString(), "导入" + label);
      if (before) before(*load);
      // The file dialog this opens is answered by Person before the click returns, so the path can
      // be checked on the very next line.
      QTest::mouseClick(load->BrowseButton(), Qt::LeftButton);
      EXPECT_EQ(load->FileEdit()->text().toStdString(), file);
      QTest::mouseClick(load->LoadButton(), Qt::LeftButton);
      // Read here because Person rejects the dialog right after this function. The click above has
      // by then gone through the dry run, the question if there is one, and the writing.
      results = load->Results()->toPlainText().toStdString();
    };
    // The holiday list has an entry of its own beside the 导入 submenu, while the other kinds are
    // entries inside it. The window title is formed the same way for both.
    const bool holidays = label == "节假日安排";
    if (holidays) {
      Choose({"导入节假日安排…"});
    } else {
      Choose({"导入", label + "…"});
    }
    // The lambda refers to locals of this call, such as `results` and `before`; left in place it
    // would be run with dangling references by the next dialog.
    person.act = nullptr;
    return results;
  }

  // The market number is cast because Dump reads text, and COALESCE makes a missing value and an
  // empty one look the same. The fixed order lets two dumps be compared as whole strings.
  std::string Securities() {
    return Dump(backend.Db(),
                "SELECT CAST(l_sclb AS TEXT), vc_zqdm, vc_zqmc, COALESCE(vc_isin, ''), "
                "COALESCE(vc_scbm, ''), vc_zqlb FROM securities ORDER BY l_sclb, vc_zqdm",
                6);
  }
  // Gives -1 when the query has no value, which no real count can equal. The table name goes into
  // the SQL as it stands.
  long long Count(const std::string& table) {
    return backend.Db().QueryInt("SELECT COUNT(*) FROM " + table).value_or(-1);
  }

  TempFolder folder;
  Backend backend;
  // Declared last, so destroyed first: the menu bar is gone before the backend gives up the
  // connection it worked on.
  std::unique_ptr<QWidget> window;
};

// The tests expect the first row to change a security the reference data already holds and the
// second to add one, hence 新增 1，修改 1. The second has no ISIN, which shows as an empty field
// between two bars in the dump.
constexpr char kSecuritiesCsv[] =
    "交易市场,证券代码,证券名称,ISIN,市场编码,证券类别\r\n"
    "上海,019723,23国债20（改）,CN0019723028,SH,bond\r\n"
    "深圳,101999,19附息国债99,,SZ,bond\r\n";

TEST_P(ReferenceMenuTest, ALoadFromCsvShowsTheDryRunAsksAndWrites) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  const std::string file = folder.Write("证券.csv", kSecuritiesCsv);
  const std::string before = Securities();
  const long long count = Count("securities");
  // With more than one security, some row not named in the file is there to be kept.
  ASSERT_GT(count, 1);

  // Declined after the dry run: nothing written.
  Person person(Platform());
  person.answers = {"否"};
  std::string results = Load(person, "证券", file);
  ASSERT_EQ(person.boxes.size(), 1u);
  EXPECT_EQ(person.boxes[0], "试导入的结果：新增 1，修改 1，未变 0，删除 0。\n确定导入吗？");
  EXPECT_EQ(person.titles[0], "导入证券");
  EXPECT_EQ(results, "试导入（未写入）：新增 1，修改 1，未变 0，删除 0\n已取消，没有导入。");
  EXPECT_EQ(Securities(), before);

  // Agreed: the one changed and the one new security are in the table, the others kept. What
  // is loaded is what was counted, even when the file changes while the person decides.
  person.boxes.clear();
  person.answers = {"是"};
  // Replaces the file while the question is on screen, with content that lacks the other columns.
  // A load that read the file again after the answer could not report the same counts.
  person.on_box = [&](const std::string&) { folder.Write("证券.csv", "交易市场\r\n北京\r\n"); };
  results = Load(person, "证券", file);
  person.on_box = nullptr;
  // Puts the content back, since the third load below must see the same file as before.
  folder.Write("证券.csv", kSecuritiesCsv);
  EXPECT_EQ(results, "已导入：新增 1，修改 1，未变 0，删除 0");
  // Only one row more although the file has two: the changed security is updated in place, not
  // added again.
  EXPECT_EQ(Count("securities"), count + 1);
  const std::string after = Securities();
  EXPECT_NE(after.find("1|019723|23国债20（改）|CN0019723028|SH|bond\n"), std::string::npos);
  EXPECT_NE(after.find("2|101999|19附息国债99||SZ|bond\n"), std::string::npos);

  // The same file again changes nothing and is not asked about.
  person.boxes.clear();
  // No answer is queued, because no question may come. 未变 2 counts the rows of the file, not those
  // of the table.
  results = Load(person, "证券", file);
  EXPECT_TRUE(person.boxes.empty());
  EXPECT_EQ(results, "文件与数据库中的记录相同，无需导入（新增 0，修改 0，未变 2，删除 0）。");
  EXPECT_EQ(Securities(), after);
}

TEST_P(ReferenceMenuTest, EveryKindExportsAndLoadsBackUnchanged) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  // The file names switch between .xlsx and .csv, so both formats go out and come back in. `table`
  // is what the reported row count is checked against.
  const struct {
    const char* label;
    const char* table;
    const char* file;
  } kinds[] = {
      {"账套", "account_sets", "账套.xlsx"},
      {"系统参数", "account_params", "系统参数.csv"},
      {"资金账号", "fund_accounts", "资金账号.xlsx"},
      {"席位与股东代码", "trading_codes", "席位与股东代码.csv"},
      {"券商", "brokers", "券商.xlsx"},
      {"券商席位", "broker_seats", "券商席位.csv"},
      {"科目代码", "subject_codes", "科目代码.xlsx"},
      {"证券类别", "security_kinds", "证券类别.csv"},
      {"证券", "securities", "证券.xlsx"},
      {"窗口权限", "form_rights", "窗口权限.csv"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.label);
    // A new Person for each kind, so `proposed` and `boxes` start empty and can be compared whole.
    Person person(Platform());
    person.files.push_back(folder.File(kind.file));
    Choose({"导出", std::string(kind.label) + "…"});
    const long long rows = Count(kind.table);
    // An empty table would come back unchanged without proving anything.
    ASSERT_GT(rows, 0);
    // The suggested name ends in .xlsx for each kind, also where the file chosen is a .csv.
    ASSERT_EQ(person.proposed, std::vector<std::string>{std::string(kind.label) + ".xlsx"});
    ASSERT_EQ(person.boxes.size(), 1u);
    EXPECT_EQ(person.boxes[0],
              "已导出 " + std::to_string(rows) + " 条记录到 " + folder.File(kind.file));
    person.boxes.clear();
    const std::string results = Load(person, kind.label, folder.File(kind.file));
    EXPECT_TRUE(person.boxes.empty());
    EXPECT_EQ(results, "文件与数据库中的记录相同，无需导入（新增 0，修改 0，未变 " +
                           std::to_string(rows) + "，删除 0）。");
  }
  // The calendar exports day by day, every day the calendar holds.
  Person person(Platform());
  person.files.push_back(folder.File("交易日历.csv"));
  Choose({"导出", "交易日历…"});
  const std::string first =
      backend.Db().QueryText("SELECT d_first FROM calendar_range WHERE l_jyrlx = 1").value_or("");
  const std::string last =
      backend.Db().QueryText("SELECT d_last FROM calendar_range WHERE l_jyrlx = 1").value_or("");
  // Both ends count, hence the 1: from 2026-01-01 to 2026-12-31 the difference is 364 and the
  // calendar has 365 days.
  const long long days = (Day(last) - Day(first)).count() + 1;
  ASSERT_GT(days, 365);
  ASSERT_EQ(person.boxes.size(), 1u);
  EXPECT_EQ(person.boxes[0],
            "已导出 " + std::to_string(days) + " 条记录到 " + folder.File("交易日历.csv"));
  person.boxes.clear();
  const std::string results = Load(person, "交易日历", folder.File("交易日历.csv"));
  EXPECT_EQ(results, "文件与数据库中的记录相同，无需导入（新增 0，修改 0，未变 " +
                         std::to_string(days) + "，删除 0）。");
}

TEST_P(ReferenceMenuTest, AnEditedWorkbookLoadsItsChanges) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  Person person(Platform());
  person.files.push_back(folder.File("券商.xlsx"));
  Choose({"导出", "券商…"});
  kx::server::Sheet sheet;
  std::string error;
  ASSERT_TRUE(kx::host::ReadReferenceFile(folder.File("券商.xlsx"), "券商", sheet, error)) << error;
  // The heading and at least one broker, as row 1 is edited below.
  ASSERT_GE(sheet.rows.size(), 2u);
  ASSERT_EQ(sheet.rows[0].cells, (std::vector<std::string>{"券商编号", "券商名称"}));
  const std::string code = sheet.rows[1].cells[0];
  // Only the name changes and the code stays, so the load must match the row by its code and count
  // it as changed. The row added next has a code of its own and counts as new.
  sheet.rows[1].cells[1] = "改名后的券商";
  sheet.rows.push_back({0, {"Q900", "新券商"}});
  ASSERT_TRUE(kx::host::WriteReferenceFile(folder.File("edited.xlsx"), "券商", sheet, error));
  const long long brokers = Count("brokers");

  person.answers = {"是"};
  const std::string results = Load(person, "券商", folder.File("edited.xlsx"));
  // With 5 brokers before the load the file has 6 rows: one new, one changed and 4 unchanged,
  // which is brokers - 1.
  EXPECT_EQ(results, "已导入：新增 1，修改 1，未变 " + std::to_string(brokers - 1) + "，删除 0");
  EXPECT_EQ(backend.Db().QueryText("SELECT vc_mc FROM brokers WHERE vc_qsbh = ?", {code}),
            "改名后的券商");
  EXPECT_EQ(backend.Db().QueryText("SELECT vc_mc FROM brokers WHERE vc_qsbh = 'Q900'"), "新券商");
}

TEST_P(ReferenceMenuTest, ARefusedFileShowsEveryProblemByPlaceAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  const std::string before = Securities();
  const std::string bad = folder.Write("bad.csv",
                                       "交易市场,证券代码,证券名称,ISIN,市场编码,证券类别\r\n"
                                       "北京,019723,某债,,,bond\r\n"
                                       "上海,,无代码,,,bond\r\n"
                                       "上海,019999,某债,,,fund\r\n");
  Person person(Platform());
  std::string results = Load(person, "证券", bad);
  EXPECT_TRUE(person.boxes.empty());  // nothing to agree to
  // rfind with position 0 matches only at the start of the text, so this checks how the message
  // begins.
  EXPECT_EQ(results.rfind("文件未导入，请改正以下问题后重新导入：\n", 0), 0u) << results;
  // Rows count from 1 with the heading as the first, so the three bad rows are 2, 3 and 4. Each
  // has its fault in another column: an unknown market, a missing code and an unknown kind.
  // Finding all three shows that checking goes on after the first problem.
  for (const char* place :
       {"工作表『bad.csv』第2行第1列『交易市场』：", "工作表『bad.csv』第3行第2列『证券代码』：",
        "工作表『bad.csv』第4行第6列『证券类别』：没有这个证券类别"})
    EXPECT_NE(results.find(place), std::string::npos) << place << "\n" << results;
  EXPECT_EQ(Securities(), before);

  // Files that cannot be read at all say so, naming the file.
  const std::string damaged = folder.Write("damaged.xlsx", std::string("PK\x03\x04", 4) + "x");
  results = Load(person, "证券", damaged);
  EXPECT_EQ(results.rfind("无法读取文件 " + damaged + "：", 0), 0u) << results;
  const std::string empty = folder.Write("empty.csv", "");
  results = Load(person, "证券", empty);
  // The place names the sheet but no row or column, as an empty file has none to point at.
  EXPECT_NE(results.find("工作表『empty.csv』："), std::string::npos) << results;
  EXPECT_EQ(Securities(), before);

  // 导入 without a file asks for one.
  person.act = [](QDialog& dialog) {
    // Clicks 导入 without browsing first. The cast is to a reference, so a dialog of another type
    // throws instead of going on with a null pointer.
    QTest::mouseClick(dynamic_cast<ReferenceLoadDialog&>(dialog).LoadButton(), Qt::LeftButton);
  };
  Choose({"导入", "证券…"});
  EXPECT_EQ(person.boxes, std::vector<std::string>{"请选择要导入的文件"});
}

TEST_P(ReferenceMenuTest, TheServersRefusalOfTheRightIsShown) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  // The right is taken away while the menu is open: the server refuses what it offers.
  backend.Db().Exec("DELETE FROM form_rights WHERE vc_user = 'admin'");
  const std::string before = Securities();
  Person person(Platform());
  const std::string results = Load(person, "证券", folder.Write("s.csv", kSecuritiesCsv));
  // The server's own message stands in the results pane where the counts would be.
  EXPECT_EQ(results, "用户admin没有维护基础数据的权限");
  EXPECT_EQ(Securities(), before);
  person.files.push_back(folder.File("out.xlsx"));
  Choose({"导出", "证券…"});
  EXPECT_EQ(person.boxes, std::vector<std::string>{"导出失败：用户admin没有维护基础数据的权限"});
  // The target was already chosen when the server refused, so the test also checks that no file
  // was left there.
  EXPECT_FALSE(std::filesystem::exists(folder.File("out.xlsx")));
}

TEST_P(ReferenceMenuTest, TheMenuOffersWhatTheUsersRightAllows) {
  const struct {
    const char* name;
    const char* user;
    const char* rights;
    // An empty string inside the list is a separator, whose action has no text.
    std::vector<std::string> entries;  // empty: no menu
  } cases[] = {
      {"administrator", "admin", "", {"导入", "导入节假日安排…", "导出", "", "交易日历…"}},
      {"no right", "operator", "", {}},
      {"a right to look",
       "operator",
       "INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES ('operator', 'ReferenceData', "
       "0)",
       {"导出", "", "交易日历…"}},
      {"narrowed to looking",
       "admin",
       "INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES ('admin', 'ReferenceData', 0)",
       {"导出", "", "交易日历…"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old menu must go before Open closes the connection it was made with.
    window.reset();
    // Each case gets a fresh database or schema, so a right inserted for one does not carry over
    // to the next.
    ASSERT_NO_FATAL_FAILURE(Open(c.user, c.rights));
    if (::testing::Test::IsSkipped()) return;
    std::vector<std::string> entries;
    for (QAction* top : Bar()->actions())
      if (top->text() == QStringLiteral("基础数据"))
        for (QAction* a : top->menu()->actions()) entries.push_back(a->text().toStdString());
    EXPECT_EQ(entries, c.entries);
  }
}

// The published holidays of a year as the test reads them from the shipped file: the closed
// days and the working weekends.
struct Published {
  std::set<std::string> closed, weekend_work;
};
Published ReadPublished(const std::string& path, const std::string& year) {
  Published p;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skips the heading and the other years. A file that cannot be opened gives two empty sets,
    // which the caller has to check for.
    if (line.rfind(year + "-", 0) != 0) continue;
    const std::string day = line.substr(0, 10);
    // Takes the text between the first and second comma: in "2026-01-01,休市,x" it starts at 11, the
    // comma is at 17 in UTF-8, and 6 bytes are taken. Without a second comma the length is huge
    // and substr stops at the end of the line.
    const std::string what = line.substr(11, line.find(',', 11) - 11);
    (what == "休市" ? p.closed : p.weekend_work).insert(day);
  }
  return p;
}

// What a calendar view shows for each day: "交易日", "休市" or "未维护" from its tooltip.
std::map<std::string, std::string> Shown(CalendarDialog& dialog) {
  std::map<std::string, std::string> days;
  for (int m = 0; m < 12; ++m)
    for (int d = 0; d < 31; ++d) {
      // One row for each month and one column for each day, both from 0. Cells without a tooltip,
      // such as 30 February, are not days and are left out, so the size of the map is the number
      // of days shown.
      const QTableWidgetItem* item = dialog.Days()->item(m, d);
      if (item == nullptr || item->toolTip().isEmpty()) continue;
      const std::string tip = item->toolTip().toStdString();
      const std::string text = item->text().toStdString();
      // A business day needs both the word in its tooltip and an empty cell. Any other text comes
      // back with "?" in front, so an unexpected mark shows up in the failed comparison.
      const std::string state = tip.find("交易日") != std::string::npos && text.empty() ? "交易日"
                                : text == "休"                                          ? "休市"
                                : text == "？" ? "未维护"
                                               : "?" + text;
      days[tip.substr(0, 10)] = state;
    }
  return days;
}

TEST_P(ReferenceMenuTest, TheCalendarOf2026IsThePublishedOneAndMarksWhatIsNotKnown) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (::testing::Test::IsSkipped()) return;
  const std::string shipped = ShippedHolidayFile();
  ASSERT_FALSE(shipped.empty());
  const Published published = ReadPublished(shipped, "2026");
  ASSERT_FALSE(published.closed.empty());

  // The exchange's calendar gets 2026 of the shipped list (it may hold it already); calendar
  // type 2 holds nothing yet and gets it too, with the working weekends as business days.
  Person person(Platform());
  // The answer stays unused when the exchange's calendar already holds the year. Later answers are
  // assigned, not appended, so a leftover cannot reach the next question.
  person.answers = {"是"};
  const std::string exchange = Load(person, "节假日安排", shipped, [](ReferenceLoadDialog& d) {
    EXPECT_EQ(d.CalendarTypeEdit()->value(), 1);
    d.YearEdit()->setValue(2026);
    EXPECT_FALSE(d.WeekendWorkBox()->isChecked());
  });
  EXPECT_TRUE(exchange.rfind("已导入：", 0) == 0 ||
              exchange.rfind("文件与数据库中的记录相同", 0) == 0)
      << exchange;
  person.answers = {"是"};
  const std::string results = Load(person, "节假日安排", shipped, [](ReferenceLoadDialog& d) {
    d.CalendarTypeEdit()->setValue(2);
    d.YearEdit()->setValue(2026);
    // The box was unchecked for type 1 and is now checked without a click, so its state follows
    // the calendar type.
    EXPECT_TRUE(d.WeekendWorkBox()->isChecked());
  });
  // The load writes each day of the year, not just the holidays in the list, hence 365.
  EXPECT_EQ(results, "已导入：新增 365，修改 0，未变 0，删除 0");

  // Opens the calendar, sets type and year, and runs `check` while the dialog is still open,
  // because its table and summary cannot be relied on afterwards.
  auto view = [&](int type, int year, const std::function<void(CalendarDialog&)>& check) {
    person.act = [&](QDialog& dialog) {
      auto* calendar = dynamic_cast<CalendarDialog*>(&dialog);
      ASSERT_NE(calendar, nullptr);
      calendar->CalendarTypeEdit()->setValue(type);
      calendar->YearEdit()->setValue(year);
      QTest::mouseClick(calendar->ShowButton(), Qt::LeftButton);
      check(*calendar);
    };
    Choose({"交易日历…"});
    person.act = nullptr;
  };
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    view(type, 2026, [&](CalendarDialog& calendar) {
      std::map<std::string, std::string> expected;
      int open = 0;
      for (auto day = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
           day <= std::chrono::sys_days(std::chrono::year(2026) / 12 / 31);
           day += std::chrono::days(1)) {
        const std::chrono::year_month_day ymd(day);
        char text[32];
        // Zero padding makes the key match both the dates in the shipped file and the first ten
        // characters of the tooltips.
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        // Monday is 1 and Sunday 7, so up to 5 is a working weekday.
        const unsigned weekday = std::chrono::weekday(day).iso_encoding();
        // A published closed day wins over everything else. A Saturday listed as a working weekend
        // is a business day for type 2 and closed for type 1.
        const bool business = published.closed.count(text) == 0 &&
                              (weekday <= 5 || (type == 2 && published.weekend_work.count(text)));
        expected[text] = business ? "交易日" : "休市";
        open += business;
      }
      EXPECT_EQ(Shown(calendar), expected);
      const std::string summary = calendar.Summary()->text().toStdString();
      EXPECT_NE(summary.find("只维护到"), std::string::npos) << summary;
      EXPECT_NE(summary.find("2026年交易日 " + std::to_string(open) + " 天，休市 " +
                             std::to_string(365 - open) + " 天"),
                std::string::npos)
          << summary;
    });
  }
  // Beyond the last day type 2 holds every day is marked unknown and the last day named.
  view(2, 2027, [&](CalendarDialog& calendar) {
    const std::map<std::string, std::string> shown = Shown(calendar);
    EXPECT_EQ(shown.size(), 365u);
    for (const auto& [day, state] : shown) EXPECT_EQ(state, "未维护") << day;
    EXPECT_EQ(calendar.Summary()->text().toStdString(),
              "交易日历（类型2）自2026-01-01起，只维护到2026-12-31；2027年交易日 0 天，休市 0 "
              "天，未维护 365 天");
    // Row 1 is February and column 29 the thirtieth day, as both count from 0.
    EXPECT_EQ(calendar.Days()->item(1, 29)->flags(), Qt::NoItemFlags);  // no 30 February
  });
  view(3, 2026, [&](CalendarDialog& calendar) {
    EXPECT_EQ(calendar.Summary()->text().toStdString(),
              "交易日历（类型3）尚未维护任何日期，2026年的每一天都无法确定是否为交易日");
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, ReferenceMenuTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The same loads through a team server, for an administrator signed in over the network.
class ReferenceMenuServerTest : public ReferenceMenuTest {};

TEST_P(ReferenceMenuServerTest, AnAdministratorLoadsAndExportsThroughTheTeamServer) {
  // No check for a skip is needed, since the kxserverd branch of Backend::Open has none.
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string file = folder.Write("证券.csv", kSecuritiesCsv);
  const long long count = Count("securities");
  Person person(Platform());
  person.answers = {"是"};
  EXPECT_EQ(Load(person, "证券", file), "已导入：新增 1，修改 1，未变 0，删除 0");
  EXPECT_EQ(Count("securities"), count + 1);
  EXPECT_EQ(backend.Db().QueryText("SELECT vc_zqmc FROM securities WHERE vc_zqdm = '101999'"),
            "19附息国债99");
  person.boxes.clear();
  person.files.push_back(folder.File("证券.xlsx"));
  Choose({"导出", "证券…"});
  // The exported file holds the whole table, so the unchanged count is count + 1, with the
  // security added above.
  EXPECT_EQ(Load(person, "证券", folder.File("证券.xlsx")),
            "文件与数据库中的记录相同，无需导入（新增 0，修改 0，未变 " +
                std::to_string(count + 1) + "，删除 0）。");
}

// GoogleTest ties a TEST_P to the suite it names, so the derived fixture runs just its own test
// against the daemon and not those of ReferenceMenuTest.
INSTANTIATE_TEST_SUITE_P(TeamServer, ReferenceMenuServerTest, ::testing::Values("kxserverd"),
                         [](const auto& info) { return info.param; });

// In the host itself the menu stands beside "清算" for the administrator alone.
TEST(HostReferenceMenu, TheHostsMenuBarOffersItToTheAdministratorOnly) {
  for (const char* user : {"admin", "operator"}) {
    SCOPED_TRACE(user);
    // Declared before the application, so the folder with its settings file outlives it in each
    // round.
    TempFolder folder;
    HostOptions options;
    options.database = ":memory:";
    options.user = user;
    options.ini = folder.File("kxhost.ini");
    HostApplication app(options);
    std::string error;
    ASSERT_TRUE(app.Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so")) << error;
    auto* bar = QtPlatform::WidgetOf(app.MainWindow())->findChild<QMenuBar*>("HostMenuBar");
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> menus;
    for (QAction* a : bar->actions()) menus.push_back(a->text().toStdString());
    // The whole list is compared, so a further menu or another order fails as well.
    EXPECT_EQ(menus, std::string(user) == "admin" ? (std::vector<std::string>{"清算", "基础数据"})
                                                  : std::vector<std::string>{"清算"});
  }
  // The applications are gone by now; this lets Qt carry out the deletes they left waiting before
  // the test ends.
  Settle();
}

}  // namespace
}  // namespace kx::desktop::testing
