#pragma once
// A month calendar.

#include <string>
#include <string_view>

#include "data/datetime.h"
#include "toolkit/control.h"

namespace tk {

using kx::data::DateTime;

// A month calendar. A program setting the date raises nothing; a person
// choosing a day raises OnClick and OnChange.
class TMonthCalendar : public TWinControl {
 public:
  explicit TMonthCalendar(TComponent* AOwner);
  std::string ClassName() const override { return "TMonthCalendar"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  DateTime Date() const { return date_; }
  void SetDate(DateTime date);
  DateTime MinDate() const { return min_date_; }
  void SetMinDate(DateTime value) { min_date_ = value; }
  DateTime MaxDate() const { return max_date_; }
  void SetMaxDate(DateTime value) { max_date_ = value; }

  TNotifyEvent OnChange;

  // User verb; false outside MinDate..MaxDate or when refused.
  bool ChooseDate(DateTime date);

 protected:
  virtual void Change();
  // Whether a person may choose a day; a read-only descendant says no.
  virtual bool UserCanChange() const { return true; }

 private:
  DateTime date_;
  DateTime min_date_;
  DateTime max_date_;
};

}  // namespace tk
