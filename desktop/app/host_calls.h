#pragma once
// Small pieces the host's own dialogs share: reading a business call's rows, the wait cursor
// while a call or a file read runs, and running a dialog modally over the main window so that
// the platform's window hook (tests, screenshots) sees it as it sees the toolkit's forms.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "data/recordset.h"
#include "host/business.h"

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace kx::desktop {

// The answer's rows; null when the call failed or its result is no rowset.
std::shared_ptr<kx::data::RecordSet> AnswerRows(const kx::data::Answer& answer);

inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// The wait cursor for the scope's life.
struct BusyCursor {
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The window new dialogs are centred on, or null without the Qt platform.
QWidget* HostDialogParent();
// Runs `dialog` modally and tells the platform it opened.
void RunHostDialog(QDialog& dialog);

// The shape of the host's dialogs that run a job and report it: the form, a note on what the
// job does, the results under "结果：" and the buttons, top to bottom.
void LayOutResultsDialog(QDialog& dialog, QFormLayout* form, QLabel* note, QPlainTextEdit* results,
                         QDialogButtonBox* buttons);

// A choice of calendar type (1 the exchange's), 1 to start with.
QSpinBox* CalendarTypeSpin();

}  // namespace kx::desktop
