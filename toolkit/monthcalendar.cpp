/*
 * Keeps one selected day and gives it two ways in. SetDate serves program code and reports
 * Aspect::Date only on a real change. ChooseDate serves a person: it checks the range and the
 * permission first, then stores through SetDate and raises the events.
 */
#include "toolkit/monthcalendar.h"

#include "toolkit/application.h"
#include "toolkit/datetimepicker.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TMonthCalendar::TMonthCalendar(TComponent* AOwner)
    : TWinControl(AOwner), date_(Application().Clock().Today()) {
  SetBounds(0, 0, 191, 154);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TMonthCalendar::FindProperty(std::string_view name) const {
  auto self = [](const TComponent& c) -> const TMonthCalendar& {
    return static_cast<const TMonthCalendar&>(c);
  };
  auto me = [](TComponent& c) -> TMonthCalendar& { return static_cast<TMonthCalendar&>(c); };
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentFont,
      {"Date",
       [=](const TComponent& c) { return Variant(self(c).Date()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDate(v.AsDate()); },
       {},
       {}},
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TMonthCalendar::SetDate(DateTime date) {
  date = date.DayPart();
  if (date_ == date) return;
  date_ = date;
  Changed(Aspect::Date);
}

void TMonthCalendar::Change() {
  if (OnChange) OnChange(this);
}

bool TMonthCalendar::ChooseDate(DateTime date) {
  if (OutsideDateRange(date, min_date_, max_date_)) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    DateTime day = date.DayPart();
    // Must be worked out before SetDate overwrites date_. Choosing the current day again raises
    // the click but not OnChange.
    bool changed = day != date_;
    SetDate(day);
    done = true;
    if (changed) Change();
    TWinControl::DoClick();
  });
  // A refusal inside the verb leaves done false, so both flags are needed.
  return reachable && done;
}

}  // namespace tk
