#include "desktop/app/reference_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "data/paramdoc.h"
#include "desktop/platform/qt_platform.h"
#include "host/business.h"
#include "host/reference/reference_files.h"
#include "host/xml.h"
#include "server/reference_sheet.h"
#include "server/reference_tables.h"
#include "toolkit/application.h"

namespace kx::desktop {

namespace {

constexpr const char* kTitle = "基础数据";
constexpr const char* kLoadFilter =
    "基础数据文件 (*.xlsx;*.xls;*.csv)|*.xlsx;*.xls;*.csv|所有文件 (*.*)|*.*";
constexpr const char* kSaveFilter = "Excel 工作簿 (*.xlsx)|*.xlsx|CSV 文件 (*.csv)|*.csv";

std::shared_ptr<kx::data::RecordSet> Rows(const kx::host::CallAnswer& answer) {
  std::shared_ptr<kx::data::RecordSet> rows;
  if (answer.status >= 0) kx::host::XmlToRecordSet(answer.result, rows);
  return rows;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The wait cursor while a file is read or the server works on it.
struct Busy {
  Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Busy() { QApplication::restoreOverrideCursor(); }
};

struct Counts {
  long long inserted = 0, updated = 0, unchanged = 0, removed = 0;
  bool Changes() const { return inserted + updated + removed > 0; }
  std::string Text() const {
    return "新增 " + std::to_string(inserted) + "，修改 " + std::to_string(updated) + "，未变 " +
           std::to_string(unchanged) + "，删除 " + std::to_string(removed);
  }
};

bool CountsOf(const kx::host::CallAnswer& answer, Counts& counts) {
  const auto rows = Rows(answer);
  if (!rows || rows->RowCount() == 0) return false;
  counts.inserted = rows->Value(0, "l_inserted").AsInt(0);
  counts.updated = rows->Value(0, "l_updated").AsInt(0);
  counts.unchanged = rows->Value(0, "l_unchanged").AsInt(0);
  counts.removed = rows->Value(0, "l_removed").AsInt(0);
  return true;
}

int DatabaseYear() {
  const auto rows = Rows(kx::host::CallBusinessMethod("Host_DatabaseDate", ""));
  if (rows && rows->RowCount() > 0) {
    const QDate day =
        QDate::fromString(Q(rows->Value(0, "d_now").AsText().substr(0, 10)), Qt::ISODate);
    if (day.isValid()) return day.year();
  }
  return QDate::currentDate().year();
}

QtPlatform* QtOf() {
  return dynamic_cast<QtPlatform*>(&tk::Application().GetPlatform());
}

// Runs a dialog of ours modally over the main window, as the toolkit runs its own.
void RunModal(QDialog& dialog) {
  QtPlatform* qt = QtOf();
  tk::TApplication::ModalLoopScope scope(tk::Application());
  if (qt) QTimer::singleShot(0, &dialog, [qt, &dialog] { qt->WindowOpened(dialog); });
  dialog.exec();
}

QWidget* Parent() {
  QtPlatform* qt = QtOf();
  return qt ? qt->DialogParent() : nullptr;
}

QSpinBox* CalendarTypeSpin() {
  auto* spin = new QSpinBox;
  spin->setRange(1, 99);
  spin->setValue(1);
  return spin;
}

}  // namespace

long long ReferenceDataGrant() {
  kx::data::ParamDoc doc("Param");
  doc.Set("FormID", "ReferenceData");
  const auto rows = Rows(kx::host::CallBusinessMethod("Host_FormGrant", doc.ToXml().xml));
  return rows && rows->RowCount() > 0 ? rows->Value(0, "l_grant").AsInt(0) : 0;
}

std::string ShippedHolidayFile() {
  const QFileInfo file(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/kx/calendar/sse_szse_holidays.csv"));
  return file.isFile() ? file.canonicalFilePath().toStdString() : std::string();
}

void AddReferenceDataMenu(QMenuBar& bar) {
  const long long grant = ReferenceDataGrant();
  if (grant == 0) return;
  QMenu* menu = bar.addMenu(QString::fromUtf8(kTitle));
  menu->setObjectName(QStringLiteral("mnReferenceData"));
  std::vector<std::pair<std::string, std::string>> kinds;
  for (const kx::server::RefTable& table : kx::server::ReferenceTables())
    kinds.emplace_back(table.kind, table.sheet);
  kinds.emplace_back("calendar", "交易日历");
  auto add = [](QMenu* into, const QString& text, const QString& name, auto verb) {
    QAction* action = into->addAction(text);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, into, verb);
  };
  // Bit 1 of the grant allows changes; the server refuses a load without it.
  if (grant & 1) {
    QMenu* loads = menu->addMenu(QStringLiteral("导入"));
    loads->setObjectName(QStringLiteral("mnReferenceLoad"));
    for (const auto& [kind, label] : kinds)
      add(loads, Q(label) + QStringLiteral("…"), Q("acLoad_" + kind),
          [kind, label] { ShowReferenceLoad(kind, label); });
    add(menu, QStringLiteral("导入节假日安排…"), QStringLiteral("acLoadHolidays"),
        [] { ShowReferenceLoad("holidays", "节假日安排"); });
  }
  QMenu* exports = menu->addMenu(QStringLiteral("导出"));
  exports->setObjectName(QStringLiteral("mnReferenceExport"));
  for (const auto& [kind, label] : kinds)
    add(exports, Q(label) + QStringLiteral("…"), Q("acExport_" + kind),
        [kind, label] { ExportReferenceData(kind, label); });
  menu->addSeparator();
  add(menu, QStringLiteral("交易日历…"), QStringLiteral("acCalendar"), [] { ShowCalendar(); });
}

ReferenceLoadDialog::ReferenceLoadDialog(std::string kind, std::string label, QWidget* parent)
    : QDialog(parent), kind_(std::move(kind)), label_(std::move(label)) {
  setObjectName(QStringLiteral("ReferenceLoadDialog"));
  setWindowTitle(QStringLiteral("导入") + Q(label_));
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
    year_->setRange(0, 9999);
    year_->setSpecialValueText(QStringLiteral("文件中的全部年份"));
    year_->setValue(0);
    weekend_work_ = new QCheckBox(QStringLiteral("调休上班日为交易日"));
    // The exchanges stay closed on their working weekends; other calendars work on them.
    connect(type_, &QSpinBox::valueChanged, this,
            [this](int type) { weekend_work_->setChecked(type != 1); });
    form->addRow(QStringLiteral("日历类型："), type_);
    form->addRow(QStringLiteral("年份："), year_);
    form->addRow(QString(), weekend_work_);
    file_->setText(Q(ShippedHolidayFile()));
    remove_->hide();
  } else {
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
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(new QLabel(QStringLiteral("结果：")));
  layout->addWidget(results_);
  layout->addWidget(buttons);
  resize(640, 480);
}

void ReferenceLoadDialog::Browse() {
  tk::FileDialogRequest request;
  request.Title = "选择要导入的" + label_ + "文件";
  request.Filter = kLoadFilter;
  if (!file_->text().isEmpty())
    request.InitialDir = QFileInfo(file_->text()).absolutePath().toStdString();
  if (auto chosen = tk::Application().GetPlatform().OpenFileDialog(request))
    file_->setText(Q(*chosen));
}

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
  results_->clear();
  // The file is read once: what is loaded is what the dry run counted and the person agreed to.
  kx::server::Sheet sheet;
  std::string error;
  Counts planned;
  {
    Busy busy;
    if (!kx::host::ReadReferenceFile(file_->text().toStdString(), "", sheet, error)) {
      results_->setPlainText(Q(error));
      return false;
    }
    // The whole file is checked by a dry run first; nothing is written by it.
    const kx::host::CallAnswer dry = kx::host::CallBusinessMethod(method, Document(sheet, true));
    if (dry.status < 0 || !CountsOf(dry, planned)) {
      results_->setPlainText(Q(dry.error.empty() ? "服务器没有给出试导入的结果" : dry.error));
      return false;
    }
  }
  if (!planned.Changes()) {
    results_->setPlainText(Q("文件与数据库中的记录相同，无需导入（" + planned.Text() + "）。"));
    return true;
  }
  results_->setPlainText(Q("试导入（未写入）：" + planned.Text()));
  if (platform.MessageBox("试导入的结果：" + planned.Text() + "。\n确定导入吗？", title,
                          tk::MB_YESNO | tk::MB_ICONQUESTION) != tk::IDYES) {
    results_->appendPlainText(QStringLiteral("已取消，没有导入。"));
    return false;
  }
  Counts done;
  {
    Busy busy;
    // The server checks the whole file again: the books may have changed since the dry run.
    const kx::host::CallAnswer answer =
        kx::host::CallBusinessMethod(method, Document(sheet, false));
    if (answer.status < 0 || !CountsOf(answer, done)) {
      results_->setPlainText(Q(answer.error.empty() ? "服务器没有给出导入的结果" : answer.error));
      return false;
    }
  }
  results_->setPlainText(Q("已导入：" + done.Text()));
  return true;
}

CalendarDialog::CalendarDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CalendarDialog"));
  setWindowTitle(QStringLiteral("交易日历"));
  type_ = CalendarTypeSpin();
  year_ = new QSpinBox;
  year_->setRange(1900, 9999);
  year_->setValue(DatabaseYear());
  show_ = new QPushButton(QStringLiteral("显示"));
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("日历类型：")));
  top->addWidget(type_);
  top->addWidget(new QLabel(QStringLiteral("年份：")));
  top->addWidget(year_);
  top->addWidget(show_);
  top->addStretch();
  days_ = new QTableWidget(12, 31);
  days_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList months, numbers;
  for (int m = 1; m <= 12; ++m) months << QStringLiteral("%1月").arg(m);
  for (int d = 1; d <= 31; ++d) numbers << QString::number(d);
  days_->setVerticalHeaderLabels(months);
  days_->setHorizontalHeaderLabels(numbers);
  days_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  summary_ = new QLabel;
  summary_->setWordWrap(true);
  auto* legend = new QLabel(QStringLiteral("空白：交易日　休：休市　？：超出交易日历，尚未维护"));
  auto* buttons = new QDialogButtonBox;
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  connect(show_, &QPushButton::clicked, this, [this] { ShowYear(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(days_);
  layout->addWidget(summary_);
  layout->addWidget(legend);
  layout->addWidget(buttons);
  resize(900, 460);
}

bool CalendarDialog::ShowYear() {
  days_->clearContents();
  kx::data::ParamDoc doc("Param");
  doc.Set("jyrlx", std::to_string(type_->value()));
  doc.Set("year", std::to_string(year_->value()));
  kx::host::CallAnswer answer;
  {
    Busy busy;
    answer = kx::host::CallBusinessMethod("Admin_CalendarYear", doc.ToXml().xml);
  }
  const auto rows = Rows(answer);
  if (!rows) {
    summary_->setText(Q(answer.error.empty() ? "服务器没有给出交易日历" : answer.error));
    return false;
  }
  // Days a month does not have stay empty and cannot be chosen.
  for (int m = 0; m < 12; ++m)
    for (int d = 0; d < 31; ++d) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::NoItemFlags);
      days_->setItem(m, d, item);
    }
  int open = 0, closed = 0, unknown = 0;
  std::string first, last;
  for (int r = 0; r < rows->RowCount(); ++r) {
    const std::string text = rows->Value(r, "d_date").AsText().substr(0, 10);
    const QDate day = QDate::fromString(Q(text), Qt::ISODate);
    if (!day.isValid()) continue;
    first = rows->Value(r, "d_first").AsText().substr(0, 10);
    last = rows->Value(r, "d_last").AsText().substr(0, 10);
    const long long state = rows->Value(r, "l_jyr").AsInt(-1);
    QTableWidgetItem* item = days_->item(day.month() - 1, day.day() - 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    const QString weekday = QLocale(QLocale::Chinese).dayName(day.dayOfWeek(), QLocale::LongFormat);
    if (state == 1) {
      ++open;
      item->setToolTip(Q(text) + QStringLiteral(" ") + weekday + QStringLiteral(" 交易日"));
    } else if (state == 0) {
      ++closed;
      item->setText(QStringLiteral("休"));
      item->setBackground(QColor(0xf4, 0xc7, 0xc3));
      item->setToolTip(Q(text) + QStringLiteral(" ") + weekday + QStringLiteral(" 休市"));
    } else {
      ++unknown;
      item->setText(QStringLiteral("？"));
      item->setBackground(QColor(0xd9, 0xd9, 0xd9));
      item->setToolTip(Q(text) + QStringLiteral(" ") + weekday +
                       QStringLiteral(" 超出交易日历，尚未维护"));
    }
  }
  const std::string year = std::to_string(year_->value());
  const std::string type = std::to_string(type_->value());
  std::string summary;
  if (last.empty()) {
    summary = "交易日历（类型" + type + "）尚未维护任何日期，" + year +
              "年的每一天都无法确定是否为交易日";
  } else {
    summary = "交易日历（类型" + type + "）自" + first + "起，只维护到" + last + "；" + year +
              "年交易日 " + std::to_string(open) + " 天，休市 " + std::to_string(closed) + " 天";
    if (unknown > 0) summary += "，未维护 " + std::to_string(unknown) + " 天";
  }
  summary_->setText(Q(summary));
  return true;
}

void ShowReferenceLoad(const std::string& kind, const std::string& label) {
  ReferenceLoadDialog dialog(kind, label, Parent());
  RunModal(dialog);
}

void ShowCalendar() {
  CalendarDialog dialog(Parent());
  dialog.ShowYear();
  RunModal(dialog);
}

bool ExportReferenceData(const std::string& kind, const std::string& label) {
  tk::Platform& platform = tk::Application().GetPlatform();
  const std::string title = "导出" + label;
  tk::FileDialogRequest request;
  request.Title = title;
  request.Filter = kSaveFilter;
  request.FileName = label + ".xlsx";
  request.DefaultExt = "xlsx";
  const std::optional<std::string> path = platform.SaveFileDialog(request);
  if (!path) return false;
  kx::data::ParamDoc doc("Param");
  doc.Set("kind", kind);
  kx::server::Sheet sheet;
  std::string error;
  {
    Busy busy;
    const kx::host::CallAnswer answer =
        kx::host::CallBusinessMethod("Admin_ExportReference", doc.ToXml().xml);
    if (answer.status < 0) {
      error = answer.error;
    } else if (kx::server::SheetOfAnswer(answer.result, sheet, error)) {
      sheet.name = label;
      if (kx::host::WriteReferenceFile(*path, label, sheet, error)) error.clear();
    }
  }
  if (!error.empty()) {
    platform.MessageBox("导出失败：" + error, title, tk::MB_ICONERROR);
    return false;
  }
  const std::size_t records = sheet.rows.empty() ? 0 : sheet.rows.size() - 1;
  platform.MessageBox("已导出 " + std::to_string(records) + " 条记录到 " + *path, title,
                      tk::MB_ICONINFORMATION);
  return true;
}

}  // namespace kx::desktop
