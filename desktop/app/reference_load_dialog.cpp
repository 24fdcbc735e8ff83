/*
 * Builds the import form for one kind of reference data and carries out the import as two calls to
 * the same server method. The kind, fixed at construction, decides which widgets exist, which
 * method is called and which parameters go with the rows. Load reads the file into one Sheet and
 * passes it through Document twice, first as a dry run and then for writing. CountsOf turns each
 * answer into Counts, which decide whether there is anything to ask about and supply the text
 * shown. Refusals, counts and cancellation all end up in the results box.
 */
#include "desktop/app/reference_load_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "desktop/app/host_calls.h"
#include "host/business.h"
#include "host/reference/reference_files.h"
#include "toolkit/application.h"

namespace kx::desktop {

namespace {

// Label and pattern list alternate, separated by "|"; the patterns within a list are separated by
// ";".
constexpr const char* kLoadFilter =
    "基础数据文件 (*.xlsx;*.xls;*.csv)|*.xlsx;*.xls;*.csv|所有文件 (*.*)|*.*";

// Unchanged rows do not count as a change: 0 inserted, 0 updated, 120 unchanged and 0 removed
// makes Changes false, while a single removal makes it true.
struct Counts {
  long long inserted = 0, updated = 0, unchanged = 0, removed = 0;
  bool Changes() const { return inserted + updated + removed > 0; }
  std::string Text() const {
    return "新增 " + std::to_string(inserted) + "，修改 " + std::to_string(updated) + "，未变 " +
           std::to_string(unchanged) + "，删除 " + std::to_string(removed);
  }
};

// Only the first row is read. False means the answer carried no row at all, and counts is then
// left as it was; callers treat that as a failure even when the status is not negative.
bool CountsOf(const kx::data::Answer& answer, Counts& counts) {
  const auto rows = AnswerRows(answer);
  if (!rows || rows->RowCount() == 0) return false;
  counts.inserted = rows->Value(0, "l_inserted").AsInt(0);
  counts.updated = rows->Value(0, "l_updated").AsInt(0);
  counts.unchanged = rows->Value(0, "l_unchanged").AsInt(0);
  counts.removed = rows->Value(0, "l_removed").AsInt(0);
  return true;
}

}  // namespace

std::string ShippedHolidayFile() {
  // The path is relative to the program's own directory, not the working directory, so it does not
  // matter where the host was started from.
  const QFileInfo file(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/kx/calendar/sse_szse_holidays.csv"));
  return file.isFile() ? file.canonicalFilePath().toStdString() : std::string();
}

// type_, year_ and weekend_work_ are created only for the kind "holidays" and stay null for every
// other kind, so code that uses them must test holidays() first.
ReferenceLoadDialog::ReferenceLoadDialog(std::string kind, std::string label, QWidget* parent)
    : QDialog(parent), kind_(std::move(kind)), label_(std::move(label)) {
  setObjectName(QStringLiteral("ReferenceLoadDialog"));
  setWindowTitle(QStringLiteral("导入") + ToQString(label_));
  file_ = new QLineEdit;
  browse_ = new QPushButton(QStringLiteral("浏览…"));
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(file_);
  file_row->addWidget(browse_);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("文件："), file_row);
  remove_ = new QCheckBox(QStringLiteral("删除文件中没有的记录"));
  if (holidays()) {
    type_ = CalendarTypeSpin();
    year_ = new QSpinBox;
    // 0 is the minimum, which is the value Qt shows as the special text; Document leaves the year
    // out for it.
    year_->setRange(0, 9999);
    year_->setSpecialValueText(QStringLiteral("文件中的全部年份"));
    year_->setValue(0);
    // The box starts unticked and follows the type only when the type changes. Each such change
    // overwrites a tick the person set by hand.
    weekend_work_ = new QCheckBox(QStringLiteral("调休上班日为交易日"));
    // The exchanges stay closed on their working weekends; other calendars work on them.
    connect(type_, &QSpinBox::valueChanged, this,
            [this](int type) { weekend_work_->setChecked(type != 1); });
    form->addRow(QStringLiteral("日历类型："), type_);
    form->addRow(QStringLiteral("年份："), year_);
    form->addRow(QString(), weekend_work_);
    file_->setText(ToQString(ShippedHolidayFile()));
    remove_->hide();
  } else {
    // For "calendar" the box is shown but disabled while still unticked, so Document sends no
    // removal for it.
    form->addRow(QString(), remove_);
    // Days of the calendar are never removed by a load.
    remove_->setEnabled(kind_ != "calendar");
  }
  auto* note = new QLabel(QStringLiteral(
      "先试导入整个文件并列出将要新增、修改和删除的记录数，确认后才写入；文件中有任何错误"
      "则全部不写入，并逐一列出错误所在的工作表、行和列。"));
  note->setWordWrap(true);
  results_ = new QPlainTextEdit;
  results_->setReadOnly(true);
  auto* buttons = new QDialogButtonBox;
  load_ = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(load_, &QPushButton::clicked, this, [this] { Load(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  LayOutResultsDialog(*this, form, note, results_, buttons);
  resize(640, 480);
}

void ReferenceLoadDialog::Browse() {
  tk::FileDialogRequest request;
  request.Title = "选择要导入的" + label_ + "文件";
  request.Filter = kLoadFilter;
  // The dialog starts in the folder of the file already named; cancelling it leaves the field as
  // it was.
  if (!file_->text().isEmpty())
    request.InitialDir = QFileInfo(file_->text()).absolutePath().toStdString();
  if (auto chosen = tk::Application().GetPlatform().OpenFileDialog(request))
    file_->setText(ToQString(*chosen));
}

// Both passes of Load build their document here, so they differ only in dry_run as long as the
// widgets are unchanged. For holidays the kind is sent empty and removal is always false. With
// type 1, year 2025 and the box unticked, extra holds jyrlx=1, year=2025 and weekend_work=0; with
// year 0 the year entry is missing.
std::string ReferenceLoadDialog::Document(const kx::server::Sheet& sheet, bool dry_run) const {
  std::vector<std::pair<std::string, std::string>> extra;
  if (holidays()) {
    extra.emplace_back("jyrlx", std::to_string(type_->value()));
    if (year_->value() > 0) extra.emplace_back("year", std::to_string(year_->value()));
    extra.emplace_back("weekend_work", weekend_work_->isChecked() ? "1" : "0");
  }
  return kx::server::SheetDocument(holidays() ? "" : kind_, sheet, dry_run,
                                   !holidays() && remove_->isChecked(), extra);
}

bool ReferenceLoadDialog::Load() {
  tk::Platform& platform = tk::Application().GetPlatform();
  const std::string title = windowTitle().toStdString();
  if (file_->text().trimmed().isEmpty()) {
    platform.MessageBox("请选择要导入的文件", title, tk::MB_ICONWARNING);
    return false;
  }
  const char* method = holidays() ? "Admin_LoadHolidays" : "Admin_LoadReference";
  // Cleared only after the file name check, so pressing the button with an empty field keeps the
  // previous outcome on view.
  results_->clear();
  // The file is read once: what is loaded is what the dry run counted and the person agreed to.
  kx::server::Sheet sheet;
  std::string error;
  Counts planned;
  {
    // The block ends before the question is asked, so the busy cursor object does not outlive the
    // waiting.
    BusyCursor busy;
    if (!kx::host::ReadReferenceFile(file_->text().toStdString(), "", sheet, error)) {
      results_->setPlainText(ToQString(error));
      return false;
    }
    // The whole file is checked by a dry run first; nothing is written by it.
    const kx::data::Answer dry = kx::host::CallBusinessMethod(method, Document(sheet, true));
    if (dry.status < 0 || !CountsOf(dry, planned)) {
      results_->setPlainText(
          ToQString(dry.error.empty() ? "服务器没有给出试导入的结果" : dry.error));
      return false;
    }
  }
  // Nothing to write counts as success, without a question or a second call.
  if (!planned.Changes()) {
    results_->setPlainText(
        ToQString("文件与数据库中的记录相同，无需导入（" + planned.Text() + "）。"));
    return true;
  }
  results_->setPlainText(ToQString("试导入（未写入）：" + planned.Text()));
  if (platform.MessageBox("试导入的结果：" + planned.Text() + "。\n确定导入吗？", title,
                          tk::MB_YESNO | tk::MB_ICONQUESTION) != tk::IDYES) {
    results_->appendPlainText(QStringLiteral("已取消，没有导入。"));
    return false;
  }
  Counts done;
  {
    BusyCursor busy;
    // The server checks the whole file again: the books may have changed since the dry run.
    const kx::data::Answer answer = kx::host::CallBusinessMethod(method, Document(sheet, false));
    if (answer.status < 0 || !CountsOf(answer, done)) {
      results_->setPlainText(
          ToQString(answer.error.empty() ? "服务器没有给出导入的结果" : answer.error));
      return false;
    }
  }
  // These are the counts of the real load, which can differ from those agreed to if the data
  // changed in between.
  results_->setPlainText(ToQString("已导入：" + done.Text()));
  return true;
}

}  // namespace kx::desktop
