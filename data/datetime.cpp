/*
 * Converts between calendar dates, ISO text and a day count held in one double. Dates, times and
 * weekdays are read through LinearMs, which rounds to whole milliseconds, and FloorDiv, which
 * splits off the day, so they agree on where a day begins. Values with a time of day are built
 * through Compose, which restores the sign convention for days before 0. Comparison and AddDays
 * work on Linear() without the rounding.
 */
#include "data/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kx::data {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March to February here, so January and February belong to the year before and a
  // leap day comes last. For 1970-01-01, y is 1969 and the day of the year 306, and the result is
  // 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Ymd CivilFromDays(std::int64_t z) {
  z += 719468;
  // Subtracting 146096 first makes the division round down for negative day numbers.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take the leap days out before dividing by 365. For the last day of an era,
  // 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochShift = -25569;

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table; IsValidYmd tests the month before calling this.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The value as milliseconds on one linear scale, day 0 at 1899-12-30 00:00.
std::int64_t LinearMs(const DateTime& dt) {
  const double linear = dt.Linear();
  // NaN and infinity count as day 0, because llround has no defined result for them.
  if (!std::isfinite(linear)) return 0;
  // Beyond year 9999 either way nothing is meaningful; keep the arithmetic defined.
  const double clamped = std::fmax(-1e7, std::fmin(1e7, linear));
  return std::llround(clamped * static_cast<double>(kMsPerDay));
}

// Division that rounds down, where C++ rounds toward zero: one millisecond before day 0 belongs to
// day -1, and month index -1 to the year before. All callers pass a positive b.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Day number and time of day into the stored value (sign of the day, fraction unsigned).
DateTime Compose(std::int64_t day, double fraction) {
  // The fraction must be at least 0 and below 1. Day -2 at noon becomes -2.5, not -1.5.
  return DateTime(day >= 0 ? static_cast<double>(day) + fraction
                           : static_cast<double>(day) - fraction);
}

// Reads up to maxCount digits and leaves pos after them, also when there were too few. Callers ask
// for at most 9 digits, which an int can hold.
bool ReadDigits(std::string_view text, std::size_t& pos, int minCount, int maxCount, int& out) {
  int count = 0;
  int value = 0;
  while (pos < text.size() && count < maxCount && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  out = value;
  return count >= minCount;
}

bool ReadChar(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool ParseDatePart(std::string_view text, std::size_t& pos, Ymd& ymd) {
  return ReadDigits(text, pos, 4, 4, ymd.year) && ReadChar(text, pos, '-') &&
         ReadDigits(text, pos, 1, 2, ymd.month) && ReadChar(text, pos, '-') &&
         ReadDigits(text, pos, 1, 2, ymd.day) && DateTime::IsValidYmd(ymd.year, ymd.month, ymd.day);
}

}  // namespace

bool DateTime::IsValidYmd(int year, int month, int day) {
  // The month is tested before DaysInMonth uses it as an index.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::optional<DateTime> DateTime::TryFromYmd(int year, int month, int day) {
  if (!IsValidYmd(year, month, day)) return std::nullopt;
  return FromYmd(year, month, day);
}

std::optional<DateTime> DateTime::TryFromYmdHms(int year, int month, int day, int hour, int minute,
                                                int second) {
  if (!IsValidYmd(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  return FromYmdHms(year, month, day, hour, minute, second);
}

DateTime DateTime::FromYmd(int year, int month, int day) {
  std::int64_t y = year;
  // A zero-based month lets FloorDiv carry whole years both ways: month 13 gives index 12, so one
  // year on and January; month 0 gives -1, so December of the year before.
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  y += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  // The day is added to the first of the month as a plain count, so 30 February becomes 1 or 2
  // March.
  const std::int64_t days =
      DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) + (static_cast<std::int64_t>(day) - 1);
  return DateTime(static_cast<double>(days - kEpochShift));
}

DateTime DateTime::FromYmdHms(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t dayNumber = static_cast<std::int64_t>(FromYmd(year, month, day).value);
  const std::int64_t seconds =
      static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
  // Hours, minutes and seconds outside their range carry into the day: hour 24 gives carry 1 and
  // rest 0, second -1 gives carry -1 and rest 86399.
  const std::int64_t carry = FloorDiv(seconds, 86400);
  const std::int64_t rest = seconds - carry * 86400;
  return Compose(dayNumber + carry, static_cast<double>(rest) / 86400.0);
}

// Turns the fraction's sign around before day 0, so -1.25 becomes -0.75. A stored -0.25 has day
// part 0 and reads the same as 0.25.
double DateTime::Linear() const {
  const double day = std::trunc(value);
  return day + std::fabs(value - day);
}

Ymd DateTime::ToYmd() const {
  return CivilFromDays(FloorDiv(LinearMs(*this), kMsPerDay) + kEpochShift);
}

Hms DateTime::ToHms() const {
  const std::int64_t ms = LinearMs(*this);
  // Taking off the floored day leaves 0 to 86399999 also before day 0: for -1.25 it is -64800000 +
  // 86400000 = 21600000.
  const std::int64_t inDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  const std::int64_t seconds = inDay / 1000;
  return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

DateTime DateTime::DayPart() const {
  return DateTime(static_cast<double>(FloorDiv(LinearMs(*this), kMsPerDay)));
}

bool DateTime::IsWholeDay() const {
  return LinearMs(*this) % kMsPerDay == 0;
}

DateTime DateTime::AddDays(int days) const {
  // The sum is made on the linear scale, as adding to the stored value goes wrong across day 0:
  // 0.25 less two days is -1.75 linear, which is day -2 with fraction 0.25, stored as -2.25.
  const double linear = Linear() + days;
  const double day = std::floor(linear);
  return Compose(static_cast<std::int64_t>(day), linear - day);
}

int DateTime::DaysUntil(DateTime other) const {
  return static_cast<int>(FloorDiv(LinearMs(other), kMsPerDay) -
                          FloorDiv(LinearMs(*this), kMsPerDay));
}

int DateTime::IsoWeekday() const {
  // Day 0 (1899-12-30) was a Saturday.
  const std::int64_t day = FloorDiv(LinearMs(*this), kMsPerDay);
  // Adding 7 and taking the remainder again keeps negative days in 0 to 6: day -6 gives -1, then
  // 6, a Sunday.
  const std::int64_t w = ((day + 5) % 7 + 7) % 7;  // 0 Monday
  return static_cast<int>(w) + 1;
}

std::string DateTime::ToIsoDate() const {
  const Ymd d = ToYmd();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string DateTime::ToIsoDateTime() const {
  const Ymd d = ToYmd();
  const Hms t = ToHms();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, t.hour,
                t.minute, t.second);
  return buf;
}

std::optional<DateTime> DateTime::ParseIsoDate(std::string_view text) {
  std::size_t pos = 0;
  Ymd d;
  if (!ParseDatePart(text, pos, d) || pos != text.size()) return std::nullopt;
  return FromYmd(d.year, d.month, d.day);
}

std::optional<DateTime> DateTime::ParseIsoDateTime(std::string_view text) {
  std::size_t pos = 0;
  Ymd d;
  if (!ParseDatePart(text, pos, d)) return std::nullopt;
  if (pos == text.size()) return FromYmd(d.year, d.month, d.day);
  if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
  ++pos;
  int h = 0, mi = 0, s = 0;
  if (!ReadDigits(text, pos, 1, 2, h) || !ReadChar(text, pos, ':') ||
      !ReadDigits(text, pos, 2, 2, mi)) {
    return std::nullopt;
  }
  if (ReadChar(text, pos, ':')) {
    if (!ReadDigits(text, pos, 2, 2, s)) return std::nullopt;
    if (ReadChar(text, pos, '.')) {
      int ignored = 0;
      // The fraction is checked for form and dropped. With ten or more digits the rest stays
      // unread and the text is refused.
      if (!ReadDigits(text, pos, 1, 9, ignored)) return std::nullopt;
    }
  }
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    ++pos;
    int zh = 0, zm = 0;
    if (!ReadDigits(text, pos, 2, 2, zh)) return std::nullopt;
    // The colon is optional, so +0800 and +08:00 both read; that is why the result is not tested.
    ReadChar(text, pos, ':');
    if (!ReadDigits(text, pos, 2, 2, zm) || zh > 23 || zm > 59) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // The ranges of the time are checked here: 24:00 or a second of 60 gives nullopt.
  return TryFromYmdHms(d.year, d.month, d.day, h, mi, s);
}

DateTime DateTime::Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The milliseconds come from the clock itself because time_t counts in whole seconds.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const DateTime day = FromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(ms < 0 ? 0 : ms) / 1000.0;
  return Compose(static_cast<std::int64_t>(day.value), seconds / 86400.0);
}

DateTime DateTime::Today() {
  return Now().DayPart();
}

const SystemClock& SystemClock::Instance() {
  // Made at the first call, once even with several threads, and kept until the program ends.
  static const SystemClock clock;
  return clock;
}

}  // namespace kx::data
