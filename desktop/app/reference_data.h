#pragma once
// kxhost's "基础数据" menu for an administrator: the loads of reference data (one entry per
// kind) and of a year's holiday list, the exports of each kind, and a view of a year of the
// business-day calendar. Everything goes through the host's business call, so it works on the
// embedded server and through the team server alike; the server checks the administrator's
// right on every call, the menu only spares other users entries they could not use.
//
// A load reads the file (host/reference/reference_files.h), asks the server for a dry run,
// shows what would change and asks before loading; a refused file shows every problem the
// server named, by sheet, row and column, and nothing is written.
#include <QDialog>
#include <string>

#include "server/reference_sheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kx::desktop {

// The session user's grant on the reference-data window; 0 when none.
long long ReferenceDataGrant();

// Adds "基础数据" to the bar when the session user has a reference-data right: the loads when
// the right allows changes, the exports and the calendar with any right.
void AddReferenceDataMenu(QMenuBar& bar);

// The holiday list shipped with the programs, or empty when it is not installed.
std::string ShippedHolidayFile();

class ReferenceLoadDialog : public QDialog {
 public:
  // `kind` as the server's load names it, `label` its name for a person ("证券"); the kind
  // "holidays" loads a published holiday list into a calendar type.
  ReferenceLoadDialog(std::string kind, std::string label, QWidget* parent = nullptr);

  QLineEdit* FileEdit() const { return file_; }
  QPushButton* BrowseButton() const { return browse_; }
  // Rows the file no longer lists are removed only when this is checked.
  QCheckBox* RemoveBox() const { return remove_; }
  // For a holiday list: the calendar type, the year (0 every year the list holds) and
  // whether its working weekends open the calendar.
  QSpinBox* CalendarTypeEdit() const { return type_; }
  QSpinBox* YearEdit() const { return year_; }
  QCheckBox* WeekendWorkBox() const { return weekend_work_; }
  QPushButton* LoadButton() const { return load_; }
  QPlainTextEdit* Results() const { return results_; }

  // What "导入" does: reads the file, runs the dry run, shows its counts and, when the person
  // agrees, loads. True when the file was loaded (or had nothing to change).
  bool Load();
  // What "浏览…" does: the open dialog for the file.
  void Browse();

 private:
  bool holidays() const { return kind_ == "holidays"; }
  // The document of the load of `sheet`, a dry run or not.
  std::string Document(const kx::server::Sheet& sheet, bool dry_run) const;

  std::string kind_, label_;
  QLineEdit* file_ = nullptr;
  QPushButton* browse_ = nullptr;
  QCheckBox* remove_ = nullptr;
  QSpinBox* type_ = nullptr;
  QSpinBox* year_ = nullptr;
  QCheckBox* weekend_work_ = nullptr;
  QPushButton* load_ = nullptr;
  QPlainTextEdit* results_ = nullptr;
};

// A year of one calendar type, a row per month and a column per day: business days plain,
// closed days "休", days beyond what the calendar holds "？", and the range held named.
class CalendarDialog : public QDialog {
 public:
  explicit CalendarDialog(QWidget* parent = nullptr);

  QSpinBox* CalendarTypeEdit() const { return type_; }
  QSpinBox* YearEdit() const { return year_; }
  QPushButton* ShowButton() const { return show_; }
  QTableWidget* Days() const { return days_; }
  QLabel* Summary() const { return summary_; }

  // What "显示" does; false (the reason in the summary) when the server refused.
  bool ShowYear();

 private:
  QSpinBox* type_ = nullptr;
  QSpinBox* year_ = nullptr;
  QPushButton* show_ = nullptr;
  QTableWidget* days_ = nullptr;
  QLabel* summary_ = nullptr;
};

// The menu's verbs, each modal over the main window.
void ShowReferenceLoad(const std::string& kind, const std::string& label);
void ShowCalendar();
// Asks where to save and writes the kind's export there; false when cancelled or refused (the
// reason shown in a box).
bool ExportReferenceData(const std::string& kind, const std::string& label);

}  // namespace kx::desktop
