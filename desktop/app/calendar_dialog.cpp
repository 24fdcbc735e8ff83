/*
 * Shows one year of a business-day calendar as a grid of months and days, filled from a server
 * answer. The constructor builds the widgets and asks the server only for its date, to choose the
 * starting year; the grid has no days until ShowYear runs, from the button or from a caller.
 * ShowYear empties the grid, sends the calendar type and year, then marks a cell for each dated
 * row and sums the three kinds of day up in a label. The same label carries the reason when no
 * rows come back.
 */
#include "desktop/app/calendar_dialog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/paramdoc.h"
#include "desktop/app/host_calls.h"
#include "host/business.h"

namespace kx::desktop {

namespace {

// Reads the first ten characters of the server's date, so "2024-03-15 08:30:00" gives 2024.
// Without a row, or with a date that does not parse, the year of this machine's clock is used, so
// the dialog can open even when the call fails.
int DatabaseYear() {
  const auto rows = AnswerRows(kx::host::CallBusinessMethod("Host_DatabaseDate", ""));
  if (rows && rows->RowCount() > 0) {
    const QDate day =
        QDate::fromString(ToQString(rows->Value(0, "d_now").AsText().substr(0, 10)), Qt::ISODate);
    if (day.isValid()) return day.year();
  }
  return QDate::currentDate().year();
}

}  // namespace

CalendarDialog::CalendarDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CalendarDialog"));
  setWindowTitle(QStringLiteral("交易日历"));
  type_ = CalendarTypeSpin();
  year_ = new QSpinBox;
  // The range has to be set before the value: a new QSpinBox stops at 99 and would cut 2024 down
  // to that.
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
  // Emptied before the call, so that a refusal does not leave the days of the year shown before
  // under the new choice. The headers stay.
  days_->clearContents();
  kx::data::ParamDoc doc("Param");
  doc.Set("jyrlx", std::to_string(type_->value()));
  doc.Set("year", std::to_string(year_->value()));
  kx::data::Answer answer;
  {
    BusyCursor busy;
    answer = kx::host::CallBusinessMethod("Admin_CalendarYear", doc.ToXml().xml);
  }
  const auto rows = AnswerRows(answer);
  if (!rows) {
    summary_->setText(ToQString(answer.error.empty() ? "服务器没有给出交易日历" : answer.error));
    return false;
  }
  // Days a month does not have stay empty and cannot be chosen.
  for (int m = 0; m < 12; ++m)
    for (int d = 0; d < 31; ++d) {
      // Every cell gets an item, owned by the table from setItem on; the loop over the rows relies
      // on this when it uses item() without a null test.
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::NoItemFlags);
      days_->setItem(m, d, item);
    }
  int open = 0, closed = 0, unknown = 0;
  std::string first, last;
  for (int r = 0; r < rows->RowCount(); ++r) {
    const std::string text = rows->Value(r, "d_date").AsText().substr(0, 10);
    const QDate day = QDate::fromString(ToQString(text), Qt::ISODate);
    // A row without a readable date is left out of the grid, the counts and the range.
    if (!day.isValid()) continue;
    // The range is read from every dated row, so the last such row decides; with none, both texts
    // stay empty.
    first = rows->Value(r, "d_first").AsText().substr(0, 10);
    last = rows->Value(r, "d_last").AsText().substr(0, 10);
    const long long state = rows->Value(r, "l_jyr").AsInt(-1);
    // Months and days count from 1, cells from 0: 5 March is row 2, column 4.
    QTableWidgetItem* item = days_->item(day.month() - 1, day.day() - 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    const QString weekday = QLocale(QLocale::Chinese).dayName(day.dayOfWeek(), QLocale::LongFormat);
    if (state == 1) {
      ++open;
      item->setToolTip(ToQString(text) + QStringLiteral(" ") + weekday + QStringLiteral(" 交易日"));
    } else if (state == 0) {
      ++closed;
      item->setText(QStringLiteral("休"));
      item->setBackground(QColor(0xf4, 0xc7, 0xc3));
      item->setToolTip(ToQString(text) + QStringLiteral(" ") + weekday + QStringLiteral(" 休市"));
    } else {
      // Whatever is neither 1 nor 0 lands here, the fallback -1 included, so a state that is not
      // understood is not shown as a business day.
      ++unknown;
      item->setText(QStringLiteral("？"));
      item->setBackground(QColor(0xd9, 0xd9, 0xd9));
      item->setToolTip(ToQString(text) + QStringLiteral(" ") + weekday +
                       QStringLiteral(" 超出交易日历，尚未维护"));
    }
  }
  const std::string year = std::to_string(year_->value());
  const std::string type = std::to_string(type_->value());
  std::string summary;
  // No end date means that no range can be named, so the counts are left out as well. An answer
  // without a single dated row ends here too and still returns true.
  if (last.empty()) {
    summary = "交易日历（类型" + type + "）尚未维护任何日期，" + year +
              "年的每一天都无法确定是否为交易日";
  } else {
    summary = "交易日历（类型" + type + "）自" + first + "起，只维护到" + last + "；" + year +
              "年交易日 " + std::to_string(open) + " 天，休市 " + std::to_string(closed) + " 天";
    // Mentioned when there are such days: if the rows from 1 July to 31 December carry neither 1
    // nor 0, it says 184.
    if (unknown > 0) summary += "，未维护 " + std::to_string(unknown) + " 天";
  }
  summary_->setText(ToQString(summary));
  return true;
}

}  // namespace kx::desktop
