/*
 * Connects the host's own dialogs to the running toolkit platform and to business calls. The
 * platform is looked up through the toolkit application on each use, so nothing is cached here,
 * and a platform of another kind only means no parent window and no opening notice.
 */
#include "desktop/app/host_calls.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/platform/qt_platform.h"
#include "host/xml.h"
#include "toolkit/application.h"

namespace kx::desktop {

namespace {

// The cast gives null when the installed platform is not the Qt one; both callers test for that.
QtPlatform* QtOf() {
  return dynamic_cast<QtPlatform*>(&tk::Application().GetPlatform());
}

}  // namespace

std::shared_ptr<kx::data::RecordSet> AnswerRows(const kx::data::Answer& answer) {
  std::shared_ptr<kx::data::RecordSet> rows;
  if (answer.status >= 0) kx::host::XmlToRecordSet(answer.result, rows);
  return rows;
}

BusyCursor::BusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
  QApplication::restoreOverrideCursor();
}

QWidget* HostDialogParent() {
  QtPlatform* qt = QtOf();
  return qt ? qt->DialogParent() : nullptr;
}

void LayOutResultsDialog(QDialog& dialog, QFormLayout* form, QLabel* note, QPlainTextEdit* results,
                         QDialogButtonBox* buttons) {
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(new QLabel(QStringLiteral("结果：")));
  layout->addWidget(results);
  layout->addWidget(buttons);
}

void RunHostDialog(QDialog& dialog) {
  QtPlatform* qt = QtOf();
  tk::TApplication::ModalLoopScope scope(tk::Application());
  // The zero timer fires once exec() is running its event loop, because exec() blocks and a call
  // after it would come too late. With the dialog as its context, the timer is dropped if the
  // dialog goes first.
  if (qt) QTimer::singleShot(0, &dialog, [qt, &dialog] { qt->WindowOpened(dialog); });
  dialog.exec();
}

QSpinBox* CalendarTypeSpin() {
  auto* spin = new QSpinBox;
  spin->setRange(1, 99);
  spin->setValue(1);
  return spin;
}

}  // namespace kx::desktop
