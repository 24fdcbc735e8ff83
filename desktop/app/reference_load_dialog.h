#pragma once
// The load of one kind of reference data, or of a published holiday list into a calendar type:
// the file (.xlsx, .xls or .csv), whether rows the file no longer lists are removed, and the
// outcome. The file is read once and checked whole by the server in a dry run, whose counts
// the person agrees to before the same rows are loaded; a refusal lists every problem by
// sheet, row and column, and nothing is written. Boxes and the file dialog go through the
// toolkit's platform.
#include <QDialog>
#include <string>

#include "server/reference_sheet.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kx::desktop {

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

}  // namespace kx::desktop
