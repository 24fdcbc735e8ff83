/*
 * Decides whether a date is a business day from two tables: calendar_days lists the open days, and
 * calendar_range holds the span each calendar type covers. DayStatusOf flushes what DayStatusAhead
 * queued; its row goes to DayStatusFrom, which turns to UnknownDayText when the span does not
 * cover the date. BuildYear only computes a list, and WriteCalendar stores one and widens the
 * span. Dates are compared as text, which is chronological only in yyyy-mm-dd form.
 */
#include "server/calendar.h"

#include <set>

#include "server/db.h"
#include "server/values.h"

namespace kx::server {

std::optional<CalendarRange> KnownRange(Db& db, long long kind) {
  auto rows = db.Query("SELECT d_first, d_last FROM calendar_range WHERE l_jyrlx = ?", {kind},
                       {ColumnKind::kDate, ColumnKind::kDate});
  if (rows.empty()) return std::nullopt;
  return CalendarRange{rows[0].Text(0), rows[0].Text(1)};
}

// Expects a day outside `range`: one that is not before `first` is reported as lying after `last`.
std::string UnknownDayText(const std::string& iso_date, const std::optional<CalendarRange>& range) {
  if (!range) return "交易日历尚未维护，不能确定" + iso_date + "是否为交易日，请先维护交易日历";
  if (iso_date < range->first) {
    return "交易日历从" + range->first + "起维护，不能确定" + iso_date +
           "是否为交易日，请先维护以前的交易日";
  }
  return "交易日历只维护到" + range->last + "，不能确定" + iso_date +
         "是否为交易日，请先维护以后的交易日";
}

// `out` is captured by reference and on PostgreSQL filled only when the queued statements run, so
// it must outlive that; `iso_date` is copied.
void DayStatusAhead(Db& db, const std::string& iso_date, DayStatus& out, long long kind) {
  // One statement, so that on PostgreSQL the check shares the round trip of what follows.
  db.QueryAhead(
      "SELECT (SELECT COUNT(*) FROM calendar_days WHERE l_jyrlx = ? AND d_date = ?), "
      "r.d_first, r.d_last FROM (SELECT 1 AS one) o LEFT JOIN calendar_range r ON "
      "r.l_jyrlx = ?",
      {kind, iso_date, kind}, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate},
      [&out, iso_date](const std::vector<DbRow>& rows) {
        std::optional<CalendarRange> range;
        // The one-row subselect on the left of the join yields a row even for a type without a
        // range; d_first is then null and `range` stays empty.
        if (!rows.empty() && !rows[0].IsNull(1)) {
          range = CalendarRange{rows[0].Text(1), rows[0].Text(2)};
        }
        out = DayStatusFrom(iso_date, !rows.empty() && rows[0].Int(0) > 0, range);
      });
}

DayStatus DayStatusFrom(const std::string& iso_date, bool listed,
                        const std::optional<CalendarRange>& range) {
  DayStatus out;
  // The range is checked before `listed`, so a stray listed day outside it still counts as
  // unknown. Both ends are inclusive.
  if (!range || iso_date < range->first || iso_date > range->last) {
    out.unknown = UnknownDayText(iso_date, range);
    return out;
  }
  out.business_day = listed;
  return out;
}

DayStatus DayStatusOf(Db& db, const std::string& iso_date, long long kind) {
  DayStatus out;
  DayStatusAhead(db, iso_date, out, kind);
  db.Flush();
  return out;
}

std::vector<std::string> BuildYear(int year, const std::vector<std::string>& holidays,
                                   const std::vector<std::string>& working_weekends,
                                   bool weekend_work) {
  const std::set<std::string> closed(holidays.begin(), holidays.end());
  const std::set<std::string> working(working_weekends.begin(), working_weekends.end());
  const std::string y = std::to_string(year);
  std::vector<std::string> days;
  for (long long n = DayNumber(y + "-01-01"); n <= DayNumber(y + "-12-31"); ++n) {
    const std::string day = DateOfDayNumber(n);
    const bool weekday = Weekday(day) < 5;
    // A holiday wins over a working weekend when a day stands in both lists. With 2024-10-01 as a
    // holiday, that Tuesday is left out; Sunday 2024-09-29 enters only if listed as working and
    // `weekend_work` is set.
    if (closed.count(day)) continue;
    if (weekday || (weekend_work && working.count(day))) days.push_back(day);
  }
  return days;
}

void WriteCalendar(Db& db, long long kind, const std::string& first, const std::string& last,
                   const std::vector<std::string>& business_days) {
  // Clearing the span first also drops days that are no longer business days. No transaction is
  // opened here, so the caller needs one to keep days and range in step.
  db.Exec("DELETE FROM calendar_days WHERE l_jyrlx = ? AND d_date >= ? AND d_date <= ?",
          {kind, first, last});
  for (const std::string& day : business_days) {
    db.Exec("INSERT INTO calendar_days (l_jyrlx, d_date) VALUES (?, ?)", {kind, day});
  }
  const auto range = KnownRange(db, kind);
  if (!range) {
    db.Exec("INSERT INTO calendar_range (l_jyrlx, d_first, d_last) VALUES (?, ?, ?)",
            {kind, first, last});
    return;
  }
  // The range only grows: 2023-01-01 to 2024-12-31 joined with the year 2025 ends at 2025-12-31,
  // while rewriting 2023 leaves it unchanged.
  db.Exec("UPDATE calendar_range SET d_first = ?, d_last = ? WHERE l_jyrlx = ?",
          {std::min(first, range->first), std::max(last, range->last), kind});
}

}  // namespace kx::server
