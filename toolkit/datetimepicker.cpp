/*
 * Holds one date-and-time value and turns it into the text a picker shows. Setters called by a
 * program compare, store and call Changed with the aspect to refresh. The user paths, Tick,
 * SetDateByUser and KeyPressDefault, check UserCanChange, go through those same setters and then
 * call Change. Day and time share one double, so TimeFraction and Compose take it apart and
 * rebuild it when only one half is to change. DisplayText picks a format and FormatPickerDateTime
 * expands it.
 */
#include "toolkit/datetimepicker.h"

#include <cmath>
#include <string>

#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

namespace {

// The fraction is a magnitude even for negative day counts: -1.25 truncates to -1 and yields 0.25.
double TimeFraction(DateTime value) {
  double whole = std::trunc(value.value);
  return std::fabs(value.value - whole);
}

// A day and a time of day, by the convention of negative day counts.
DateTime Compose(DateTime day, double time) {
  double whole = std::trunc(day.value);
  // On negative days the time moves away from zero: day -1 with 0.25 becomes -1.25. Adding it
  // would give -0.75, which truncates to day 0.
  return DateTime(whole >= 0 ? whole + time : whole - time);
}

}  // namespace

bool OutsideDateRange(DateTime date, DateTime min, DateTime max) {
  DateTime day = date.DayPart();
  if (min.value != 0 && day < min.DayPart()) return true;
  if (max.value != 0 && day > max.DayPart()) return true;
  return false;
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner)
    : TWinControl(AOwner), date_time_(Application().Clock().Now()) {
  SetBounds(0, 0, 186, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TDateTimePicker::FindProperty(std::string_view name) const {
  auto self = [](const TComponent& c) -> const TDateTimePicker& {
    return static_cast<const TDateTimePicker&>(c);
  };
  auto me = [](TComponent& c) -> TDateTimePicker& { return static_cast<TDateTimePicker&>(c); };
  // Built once, on the first call, and shared by all pickers; the entries take the component as an
  // argument, so none is tied to one instance.
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("ShowCheckbox", &TDateTimePicker::ShowCheckbox,
                  &TDateTimePicker::SetShowCheckbox),
      props::Make("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked),
      props::MakeText("Format", &TDateTimePicker::Format, &TDateTimePicker::SetFormat),
      {"Date",
       [=](const TComponent& c) { return Variant(self(c).Date()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDate(v.AsDate()); },
       {},
       {}},
      {"DateTime",
       [=](const TComponent& c) { return Variant(self(c).GetDateTime()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDateTime(v.AsDate()); },
       {},
       {}},
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TDateTimePicker::SetDate(DateTime date) {
  SetDateTime(Compose(date, TimeFraction(date_time_)));
}

DateTime TDateTimePicker::Time() const {
  return DateTime(TimeFraction(date_time_));
}

void TDateTimePicker::SetTime(DateTime time) {
  // Only the fraction of the argument is used; a day part in it is dropped.
  SetDateTime(Compose(date_time_, TimeFraction(time)));
}

void TDateTimePicker::SetDateTime(DateTime value) {
  if (date_time_ == value) return;
  date_time_ = value;
  Changed(Aspect::Date);
}

void TDateTimePicker::SetShowCheckbox(bool value) {
  if (show_checkbox_ == value) return;
  show_checkbox_ = value;
  Changed(Aspect::Style);
}

void TDateTimePicker::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  Changed(Aspect::Checked);
}

void TDateTimePicker::SetFormat(std::string_view format) {
  if (format_ == format) return;
  format_ = format;
  Changed(Aspect::Format);
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  Changed(Aspect::Format);
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
  if (date_format_ == value) return;
  date_format_ = value;
  Changed(Aspect::Format);
}

std::string TDateTimePicker::DisplayText() const {
  std::string format = format_;
  // An explicit format overrides both kind and date format. Without one, a date picker shows 5
  // March 2024 as 2024-03-05 for dfShort and as 2024年3月5日 for dfLong.
  if (format.empty()) {
    if (kind_ == dtkTime) {
      format = "HH:mm:ss";
    } else {
      format = date_format_ == dfShort ? "yyyy-MM-dd" : "yyyy'年'M'月'd'日'";
    }
  }
  return FormatPickerDateTime(format, date_time_);
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

bool TDateTimePicker::Tick(bool checked) {
  if (!show_checkbox_ || checked_ == checked) return false;
  // Stays false when the body below returns early, so a refused click is told apart from a
  // completed one.
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    SetChecked(checked);
    done = true;
    Change();
  });
  return reachable && done;
}

bool TDateTimePicker::SetDateByUser(DateTime date) {
  if (OutsideDateRange(date, min_date_, max_date_)) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    // Runs before the value is worked out, so a date or time set by this handler is what the pick
    // is combined with.
    if (OnDropDown) OnDropDown(this);
    DateTime value = kind_ == dtkTime ? Compose(date_time_, TimeFraction(date))
                                      : Compose(date, TimeFraction(date_time_));
    // Must be computed before the setters run, since afterwards nothing would differ. Picking the
    // date already shown still counts as a change when it ticks the box.
    bool changed = value != date_time_ || (show_checkbox_ && !checked_);
    SetDateTime(value);
    if (show_checkbox_) SetChecked(true);
    done = true;
    if (changed) Change();
    if (OnCloseUp) OnCloseUp(this);
  });
  return reachable && done;
}

void TDateTimePicker::KeyPressDefault(char32_t& key) {
  if (key == ' ' && show_checkbox_ && UserCanChange()) {
    SetChecked(!checked_);
    Change();
  }
}

// Reads the format run by run: a stretch of the same letter is one field, and its length picks the
// form. Case matters, so M is the month and m the minute.
std::string FormatPickerDateTime(std::string_view format, DateTime value) {
  kx::data::Ymd ymd = value.ToYmd();
  kx::data::Hms hms = value.ToHms();
  // Width is a minimum: 5 at width 2 gives 05, while 12 at width 1 stays 12.
  auto pad = [](int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
  };
  static const char* kWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '\'') {
      // Quoted text; "''" inside or outside quotes is one quote.
      ++i;
      while (i < format.size()) {
        if (format[i] == '\'') {
          // A doubled quote inside a literal does not end it: 'o''clock' gives o'clock. A literal
          // with no closing quote runs to the end of the format.
          if (i + 1 < format.size() && format[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += format[i++];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'y':
        // For 2024, y gives 4, yy gives 24, and three or more give 2024.
        if (run == 1)
          out += std::to_string(ymd.year % 10);
        else if (run == 2)
          out += pad(ymd.year % 100, 2);
        else
          out += pad(ymd.year, 4);
        break;
      case 'M':
        if (run <= 2)
          out += pad(ymd.month, static_cast<int>(run));
        else
          out += std::to_string(ymd.month) + "月";
        break;
      case 'd':
        if (run <= 2) {
          out += pad(ymd.day, static_cast<int>(run));
        } else {
          out += (run == 3 ? "周" : "星期");
          out += kWeekdays[value.IsoWeekday() - 1];
        }
        break;
      case 'H':
        out += pad(hms.hour, run >= 2 ? 2 : 1);
        break;
      case 'h': {
        int h = hms.hour % 12;
        // Midnight and noon both leave 0 and are shown as 12; 13 becomes 1.
        if (h == 0) h = 12;
        out += pad(h, run >= 2 ? 2 : 1);
        break;
      }
      case 'm':
        out += pad(hms.minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += pad(hms.second, run >= 2 ? 2 : 1);
        break;
      case 't':
        if (run == 1)
          out += hms.hour < 12 ? "A" : "P";
        else
          out += hms.hour < 12 ? "上午" : "下午";
        break;
      default:
        // Other bytes are copied with their repeats, which also carries unquoted UTF-8 text across
        // unchanged.
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace tk
