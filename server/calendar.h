// The business-day calendar: which days of a calendar type are business days, and the range of
// days the calendar holds at all. A day outside that range is unknown, never taken for a
// business day or a holiday: bookings, the accrual and imports refuse it with a text that names
// the last day known.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kx::server {

class Db;

// The exchange's calendar type (l_jyrlx): closed on every Saturday and Sunday.
inline constexpr long long kExchangeCalendar = 1;

// The first and last day (yyyy-mm-dd, inclusive) a calendar type holds.
struct CalendarRange {
  std::string first;
  std::string last;
};
std::optional<CalendarRange> KnownRange(Db& db, long long kind);

// What the calendar says of one day, asked ahead (Db::QueryAhead): filled once the next
// statement has run, or after Db::Flush.
struct DayStatus {
  bool business_day = false;
  // Empty when the calendar holds the day; otherwise why it cannot say (names the last day
  // known).
  std::string unknown;
};
void DayStatusAhead(Db& db, const std::string& iso_date, DayStatus& out,
                    long long kind = kExchangeCalendar);
// The same from what a caller read in a statement of its own: whether the day is listed among
// the business days, and the range the calendar type holds (none when it holds nothing).
DayStatus DayStatusFrom(const std::string& iso_date, bool listed,
                        const std::optional<CalendarRange>& range);
DayStatus DayStatusOf(Db& db, const std::string& iso_date, long long kind = kExchangeCalendar);

// The refusal for a day the calendar does not hold.
std::string UnknownDayText(const std::string& iso_date, const std::optional<CalendarRange>& range);

// One year built from a published holiday list: Monday to Friday less the holidays; the listed
// working weekends become business days only when `weekend_work` (an exchange never opens on a
// weekend, whatever the working-day arrangement says). The business days, oldest first.
std::vector<std::string> BuildYear(int year, const std::vector<std::string>& holidays,
                                   const std::vector<std::string>& working_weekends,
                                   bool weekend_work);

// Replaces the business days of [first, last] of a calendar type with `business_days` (all
// inside the range) and widens the range the calendar holds to include it. The caller checks
// that the range touches the one already held, so that no gap of unknown days opens.
void WriteCalendar(Db& db, long long kind, const std::string& first, const std::string& last,
                   const std::vector<std::string>& business_days);

}  // namespace kx::server
