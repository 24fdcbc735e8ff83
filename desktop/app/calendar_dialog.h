#pragma once
// A view of a year of the business-day calendar of one calendar type, read from the server.
#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kx::desktop {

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

}  // namespace kx::desktop
