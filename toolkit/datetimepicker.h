#pragma once
// A date (or time) field with an optional check box, and the picture language it shows its
// value in.

#include <string>
#include <string_view>

#include "data/datetime.h"
#include "toolkit/control.h"

namespace tk {

using kx::data::DateTime;

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };
enum TDTDateMode { dmComboBox, dmUpDown };

// A date (or time) field with an optional check box. A program setting the
// date or the box raises no event; a person ticking the box or picking a
// date raises OnChange. Picking a date ticks an unticked box.
class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* AOwner);
  std::string ClassName() const override { return "TDateTimePicker"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  DateTime Date() const { return date_time_.DayPart(); }
  // Keeps the time of day.
  void SetDate(DateTime date);
  DateTime Time() const;
  void SetTime(DateTime time);
  DateTime GetDateTime() const { return date_time_; }
  void SetDateTime(DateTime value);
  bool ShowCheckbox() const { return show_checkbox_; }
  void SetShowCheckbox(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  // Display format in the picture language of FormatPickerDateTime ("yyyy-MM-dd",
  // quoted literals '...'); empty for the default of Kind and DateFormat.
  const std::string& Format() const { return format_; }
  void SetFormat(std::string_view format);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind kind);
  TDTDateFormat DateFormat() const { return date_format_; }
  void SetDateFormat(TDTDateFormat value);
  TDTDateMode DateMode() const { return date_mode_; }
  void SetDateMode(TDTDateMode value) { date_mode_ = value; }
  // 0 for no limit.
  DateTime MinDate() const { return min_date_; }
  void SetMinDate(DateTime value) { min_date_ = value; }
  DateTime MaxDate() const { return max_date_; }
  void SetMaxDate(DateTime value) { max_date_ = value; }
  // What the box shows, by the format.
  std::string DisplayText() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  // User verbs.
  // Ticks or unticks the check box; false without a box or no change.
  bool Tick(bool checked);
  // Picks a date (time of day kept) from the drop-down calendar; false
  // outside MinDate..MaxDate.
  bool SetDateByUser(DateTime date);

 protected:
  virtual void Change();
  // Whether a person may change the value (tick, pick, the space key); a
  // read-only descendant says no. Every user verb asks it, so a caller
  // holding a plain picker cannot get round the lock.
  virtual bool UserCanChange() const { return true; }
  void KeyPressDefault(char32_t& key) override;

 private:
  DateTime date_time_;
  bool show_checkbox_ = false;
  bool checked_ = true;
  std::string format_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat date_format_ = dfShort;
  TDTDateMode date_mode_ = dmComboBox;
  DateTime min_date_;
  DateTime max_date_;
};

// Formats a date in the picker's picture language: yyyy yy MM M MMM dd d
// HH H hh h mm m ss s tt, text in single quotes taken as it stands ("''" is
// one quote), other characters kept.
std::string FormatPickerDateTime(std::string_view format, DateTime value);

// Whether a day lies outside MinDate..MaxDate, the range the date picker and the month calendar
// both keep: only the day counts, and a bound of zero is no bound.
bool OutsideDateRange(DateTime date, DateTime min, DateTime max);

}  // namespace tk
