/*
 * Lets the user pick a date range and account sets, then has the host generate interest for each
 * checked set in turn. The constructor fills the dates and the list through host calls, and Run
 * sends one request per set, adding a line to the results box for each answer. A set that fails
 * does not hold back the others. The callback given to ShowAccrualDialog runs after a batch in
 * which at least one set succeeded.
 */
#include "desktop/app/accrual_dialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "data/paramdoc.h"
#include "desktop/app/host_calls.h"
#include "desktop/platform/qt_platform.h"
#include "host/business.h"
#include "host/xml.h"
#include "toolkit/application.h"
#include "toolkit/numberformat.h"

namespace kx::desktop {

namespace {

// Reads row 0 only, so the caller makes sure that the answer has a row; Run does so before it
// calls Summary.
std::string Text(const kx::data::RecordSet& rs, const char* field) {
  return rs.Value(0, field).AsText();
}

// "新增 21，修改 0，…" of one set's answer.
std::string Summary(const kx::data::RecordSet& rs) {
  std::string line = "合同 " + Text(rs, "l_contracts") + "，新增 " + Text(rs, "l_inserted") +
                     "，修改 " + Text(rs, "l_updated") + "，未变 " + Text(rs, "l_unchanged") +
                     "，删除 " + Text(rs, "l_deleted") + "，手工保留 " + Text(rs, "l_manual") +
                     "，利息合计 " + tk::FormatDecimalText("#,##0.00", Text(rs, "en_lx"));
  if (const std::string notes = Text(rs, "vc_notes"); !notes.empty()) line += "（" + notes + "）";
  return line;
}

// Takes the day from the host, so a wrong clock on this machine does not shift the default range.
// The first ten characters of "2024-03-05 10:20:30" give "2024-03-05", which drops the time;
// without a row or a valid date the local day is used.
QDate DatabaseDate() {
  const auto rows = AnswerRows(kx::host::CallBusinessMethod("Host_DatabaseDate", ""));
  if (rows && rows->RowCount() > 0) {
    const QDate day = QDate::fromString(
        QString::fromStdString(rows->Value(0, "d_now").AsText().substr(0, 10)), Qt::ISODate);
    if (day.isValid()) return day;
  }
  return QDate::currentDate();
}

}  // namespace

AccrualDialog::AccrualDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AccrualDialog"));
  setWindowTitle(QStringLiteral("清算生成利息"));
  const QDate today = DatabaseDate();
  auto date_edit = [&] {
    auto* edit = new QDateEdit(today);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
  };
  from_ = date_edit();
  to_ = date_edit();
  sets_ = new QListWidget;
  results_ = new QPlainTextEdit;
  results_->setReadOnly(true);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("开始日期："), from_);
  form->addRow(QStringLiteral("结束日期："), to_);
  form->addRow(QStringLiteral("账套："), sets_);
  auto* note = new QLabel(
      QStringLiteral("每个交易日一条“清算生成”的利息记录，非交易日的利息计入其前一个交易日；"
                     "手工录入的记录保留不动。再次生成只替换清算生成的记录。"));
  note->setWordWrap(true);
  auto* buttons = new QDialogButtonBox;
  run_ = buttons->addButton(QStringLiteral("生成"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  connect(run_, &QPushButton::clicked, this, [this] { Run(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  LayOutResultsDialog(*this, form, note, results_, buttons);
  resize(520, 480);
  // Comes last because it fills sets_ and may write an error to results_, so both must exist.
  LoadAccountSets();
}

void AccrualDialog::LoadAccountSets() {
  const kx::data::Answer answer = kx::host::CallBusinessMethod("Host_UserAccountSets", "");
  const auto rows = AnswerRows(answer);
  if (!rows) {
    // The list stays empty after this, and Run then returns before it clears the results, so the
    // message remains visible.
    results_->appendPlainText(QStringLiteral("获取账套失败：") +
                              QString::fromStdString(answer.error));
    return;
  }
  for (int r = 0; r < rows->RowCount(); ++r) {
    // Only the sets the user may edit can be accrued; the server checks again.
    if ((rows->Value(r, "l_grant").AsInt(0) & 1) == 0) continue;
    const long long ztbh = rows->Value(r, "l_ztbh").AsInt(0);
    auto* item = new QListWidgetItem(QString::number(ztbh) + QStringLiteral(" ") +
                                         QString::fromStdString(rows->Value(r, "vc_name").AsText()),
                                     sets_);
    // Run reads the number back from here, so the label can change without affecting the request.
    item->setData(Qt::UserRole, ztbh);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

// Returns true only when every chosen set was answered with a row; bad input, a stop or one failed
// set gives false.
bool AccrualDialog::Run() {
  tk::Platform& platform = tk::Application().GetPlatform();
  // Equal dates pass and cover a single day.
  if (to_->date() < from_->date()) {
    platform.MessageBox("结束日期不能小于开始日期", "提示", tk::MB_ICONWARNING);
    return false;
  }
  std::vector<QListWidgetItem*> chosen;
  for (int i = 0; i < sets_->count(); ++i) {
    if (sets_->item(i)->checkState() == Qt::Checked) chosen.push_back(sets_->item(i));
  }
  if (chosen.empty()) {
    platform.MessageBox("请选择账套", "提示", tk::MB_ICONWARNING);
    return false;
  }
  const std::string from = from_->date().toString(Qt::ISODate).toStdString();
  const std::string to = to_->date().toString(Qt::ISODate).toStdString();
  results_->clear();
  QProgressDialog progress(QStringLiteral("正在生成利息…"), QStringLiteral("停止"), 0,
                           static_cast<int>(chosen.size()), this);
  progress.setWindowTitle(windowTitle());
  // Blocks input to this dialog while events are processed below, so the list cannot be changed
  // under the pointers in chosen.
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  bool all_ok = true, changed = false;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // Looked at only between sets: a set already sent runs to its end, and its result stays
    // listed.
    if (progress.wasCanceled()) {
      results_->appendPlainText(QStringLiteral("已停止：其余账套未生成"));
      all_ok = false;
      break;
    }
    const QString name = chosen[i]->text();
    progress.setLabelText(QStringLiteral("正在生成 %1（%2 至 %3）…")
                              .arg(name, QString::fromStdString(from), QString::fromStdString(to)));
    progress.setValue(static_cast<int>(i));
    // Lets the new label paint and a click on the stop button register before the next host call
    // holds this thread.
    QApplication::processEvents();
    kx::data::ParamDoc doc("Param");
    doc.Set("ztbh", std::to_string(chosen[i]->data(Qt::UserRole).toLongLong()));
    doc.Set("sdate", from);
    doc.Set("edate", to);
    const kx::data::Answer answer =
        kx::host::CallBusinessMethod("VIVIVOD_AccrueInterest", doc.ToXml().xml);
    const auto rows = AnswerRows(answer);
    // An answer without rows counts as a failure even when its status is not negative, as Summary
    // needs row 0.
    if (answer.status < 0 || !rows || rows->RowCount() == 0) {
      all_ok = false;
      results_->appendPlainText(name + QStringLiteral("：失败：") +
                                QString::fromStdString(answer.error));
      continue;
    }
    changed = true;
    results_->appendPlainText(name + QStringLiteral("：") + QString::fromStdString(Summary(*rows)));
  }
  progress.setValue(static_cast<int>(chosen.size()));
  // Called once for the whole batch, also after a stop or a partial failure, because the sets
  // already done have new records.
  if (changed && after_run_) after_run_();
  return all_ok;
}

void ShowAccrualDialog(std::function<void()> after_run) {
  // On a platform other than QtPlatform the cast gives null: the dialog then has no parent and
  // WindowOpened is not called.
  auto* qt = dynamic_cast<QtPlatform*>(&tk::Application().GetPlatform());
  AccrualDialog dialog(qt ? qt->DialogParent() : nullptr);
  dialog.SetAfterRun(std::move(after_run));
  tk::TApplication::ModalLoopScope scope(tk::Application());
  // The zero timer fires once exec() runs its event loop, as a call placed after exec() would wait
  // until the dialog closed. With the dialog as context, the timer cannot fire after it is
  // destroyed.
  if (qt) QTimer::singleShot(0, &dialog, [qt, &dialog] { qt->WindowOpened(dialog); });
  dialog.exec();
}

}  // namespace kx::desktop
