// A point in time counted in days from 30 December 1899, the day count the screens use:
// the whole part is the day, the fraction the time of day (0.5 is noon).
//
// Before day 0 the whole part is still the day and the fraction is read without its sign,
// so -1.25 is 29 December 1899, 06:00. All helpers follow it.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kx::data {

struct Ymd {
  int year = 1899;
  int month = 12;
  int day = 30;
  friend bool operator==(const Ymd&, const Ymd&) = default;
};

struct Hms {
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const Hms&, const Hms&) = default;
};

class DateTime {
 public:
  constexpr DateTime() = default;
  constexpr explicit DateTime(double days) : value(days) {}

  // Years 1 to 9999; month and day must name a real calendar day.
  static bool IsValidYmd(int year, int month, int day);
  // Invalid parts give nullopt (30 February, hour 24, minute 60...).
  static std::optional<DateTime> TryFromYmd(int year, int month, int day);
  static std::optional<DateTime> TryFromYmdHms(int year, int month, int day, int hour, int minute,
                                               int second);
  // For values known to be valid (constants, parts read back from another DateTime).
  // An out-of-range day or month rolls over as a day count would (month 13 is next January).
  static DateTime FromYmd(int year, int month, int day);
  static DateTime FromYmdHms(int year, int month, int day, int hour, int minute, int second);

  Ymd ToYmd() const;
  // Day and time are read from the value rounded to the millisecond, so a value a hair below
  // midnight (float error) is the next day at 00:00:00 for ToYmd, ToHms and DayPart alike.
  // Seconds are whole: milliseconds are dropped.
  Hms ToHms() const;
  int Year() const { return ToYmd().year; }
  int Month() const { return ToYmd().month; }
  int Day() const { return ToYmd().day; }

  // The whole day, time of day removed.
  DateTime DayPart() const;
  bool IsWholeDay() const;
  DateTime AddDays(int days) const;
  // Whole days from this to other (other's day minus this day), time of day ignored.
  int DaysUntil(DateTime other) const;
  // 1 Monday ... 7 Sunday.
  int IsoWeekday() const;

  std::string ToIsoDate() const;      // "yyyy-mm-dd"
  std::string ToIsoDateTime() const;  // "yyyy-mm-ddThh:mm:ss"

  // "yyyy-mm-dd" (a one-digit month or day also reads); nothing before or after it.
  static std::optional<DateTime> ParseIsoDate(std::string_view text);
  // "yyyy-mm-ddThh:mm:ss" (also with a blank in place of the T, with fractional seconds, and
  // the date alone); a trailing "Z" or zone offset is accepted and ignored.
  static std::optional<DateTime> ParseIsoDateTime(std::string_view text);

  // From the local clock of this machine.
  static DateTime Now();
  static DateTime Today();

  // Days as one linear number, so that ordering holds also before day 0.
  double Linear() const;

  friend bool operator==(DateTime a, DateTime b) { return a.Linear() == b.Linear(); }
  friend std::partial_ordering operator<=>(DateTime a, DateTime b) {
    return a.Linear() <=> b.Linear();
  }

  double value = 0;
};

// The clock behind "today" and "now", replaced by a fixed one in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() const = 0;
  DateTime Today() const { return Now().DayPart(); }
};

class SystemClock final : public Clock {
 public:
  DateTime Now() const override { return DateTime::Now(); }
  static const SystemClock& Instance();
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime now) : now_(now) {}
  DateTime Now() const override { return now_; }
  void Set(DateTime now) { now_ = now; }

 private:
  DateTime now_;
};

}  // namespace kx::data
