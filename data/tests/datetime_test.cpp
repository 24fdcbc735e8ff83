/*
 * Checks DateTime, which holds a day count in a double with the time of day as the fraction. The
 * tests cover conversion to and from calendar days, times before day zero, ISO texts, calendar
 * checks and day arithmetic, and end with the fixed clock.
 */
#include "data/datetime.h"

#include <gtest/gtest.h>

namespace kx::data {
namespace {

// Each case is checked in both directions. 1 March 1900 is day 61 because 1 January is day 2 and
// 31 + 28 days follow: 1900 had no 29 February.
TEST(DateTimeTest, DayCountsFromThe30thOfDecember1899) {
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},   {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2024, 1, 2, 45293}, {1899, 12, 29, -1}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    const DateTime dt = DateTime::FromYmd(c.y, c.m, c.d);
    EXPECT_EQ(dt.value, c.days);
    EXPECT_EQ(dt.ToYmd(), (Ymd{c.y, c.m, c.d}));
  }
}

TEST(DateTimeTest, TimeOfDayIsTheFraction) {
  const DateTime noon = DateTime::FromYmdHms(2024, 1, 2, 12, 0, 0);
  EXPECT_EQ(noon.value, 45293.5);
  EXPECT_EQ(noon.ToIsoDateTime(), "2024-01-02T12:00:00");
  EXPECT_EQ(noon.DayPart(), DateTime::FromYmd(2024, 1, 2));
  EXPECT_FALSE(noon.IsWholeDay());
  EXPECT_TRUE(noon.DayPart().IsWholeDay());
}

TEST(DateTimeTest, BeforeDayZeroTheFractionIsUnsigned) {
  // 1899-12-29 06:00 is -1.25, not -0.75.
  const DateTime dt = DateTime::FromYmdHms(1899, 12, 29, 6, 0, 0);
  EXPECT_EQ(dt.value, -1.25);
  EXPECT_EQ(dt.ToIsoDateTime(), "1899-12-29T06:00:00");
  // The day is cut towards zero; rounding down would give -2, the day before.
  EXPECT_EQ(dt.DayPart().value, -1.0);
  EXPECT_GT(DateTime(-1.75), DateTime(-1.25));  // 18:00 is later than 06:00 of the same day
  // The day still decides first: -2.0 is midnight on 28 December.
  EXPECT_LT(DateTime(-2.0), DateTime(-1.25));
}

TEST(DateTimeTest, AValueAHairBelowMidnightIsTheNextDay) {
  // 1e-10 of a day is about 9 microseconds. The date, the time and the whole-day test must all
  // round it the same way, or the text could show one day with the time of another.
  const DateTime almost(45293.0 - 1e-10);
  EXPECT_EQ(almost.ToIsoDateTime(), "2024-01-02T00:00:00");
  EXPECT_EQ(almost.ToIsoDate(), "2024-01-02");
  EXPECT_TRUE(almost.IsWholeDay());
}

// ParseIsoDate takes a day alone and refuses a text with a time, even a valid one. In
// ParseIsoDateTime a zone suffix is accepted but does not shift the time: 03:04:05+08:00 stays
// 03:04:05.
TEST(DateTimeTest, ParsesIsoTexts) {
  struct Case {
    const char* text;
    bool dateOnlyOk;
    const char* dateTime;  // nullptr: refused by ParseIsoDateTime
  } cases[] = {
      {"2024-01-02", true, "2024-01-02T00:00:00"},
      {"2024-1-2", true, "2024-01-02T00:00:00"},
      {"2024-01-02T03:04:05", false, "2024-01-02T03:04:05"},
      {"2024-01-02 03:04:05", false, "2024-01-02T03:04:05"},
      {"2024-01-02T03:04:05.123", false, "2024-01-02T03:04:05"},
      {"2024-01-02T03:04", false, "2024-01-02T03:04:00"},
      {"2024-01-02T03:04:05Z", false, "2024-01-02T03:04:05"},
      {"2024-01-02T03:04:05+08:00", false, "2024-01-02T03:04:05"},
      {"2023-02-29", false, nullptr},
      {"2024-13-01", false, nullptr},
      {"2024-01-02T24:00:00", false, nullptr},
      {"2024-01-02T23:60:00", false, nullptr},
      {"24-01-02", false, nullptr},
      {"2024/01/02", false, nullptr},
      {" 2024-01-02", false, nullptr},
      {"2024-01-02x", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTime::ParseIsoDate(c.text).has_value(), c.dateOnlyOk);
    std::optional<DateTime> dt = DateTime::ParseIsoDateTime(c.text);
    if (c.dateTime) {
      ASSERT_TRUE(dt.has_value());
      EXPECT_EQ(dt->ToIsoDateTime(), c.dateTime);
    } else {
      EXPECT_FALSE(dt.has_value());
    }
  }
}

TEST(DateTimeTest, ChecksCalendarDays) {
  EXPECT_TRUE(DateTime::IsValidYmd(2024, 2, 29));
  // Years divisible by 100 are leap years only when 400 divides them too, hence 2000 but not 2100.
  EXPECT_FALSE(DateTime::IsValidYmd(2100, 2, 29));
  EXPECT_TRUE(DateTime::IsValidYmd(2000, 2, 29));
  EXPECT_FALSE(DateTime::IsValidYmd(2024, 4, 31));
  EXPECT_FALSE(DateTime::TryFromYmdHms(2024, 1, 1, 0, 0, 60).has_value());
  // FromYmd rolls over like a day count.
  EXPECT_EQ(DateTime::FromYmd(2024, 13, 1), DateTime::FromYmd(2025, 1, 1));
  // Day 0 of a month is the last day of the month before.
  EXPECT_EQ(DateTime::FromYmd(2024, 3, 0), DateTime::FromYmd(2024, 2, 29));
}

TEST(DateTimeTest, DayArithmetic) {
  const DateTime d = DateTime::FromYmd(2024, 2, 28);
  EXPECT_EQ(d.AddDays(2).ToIsoDate(), "2024-03-01");
  // 366 because 29 February 2024 lies between the two dates.
  EXPECT_EQ(d.DaysUntil(DateTime::FromYmd(2025, 2, 28)), 366);
  // Calendar days are counted, not elapsed time: one hour across midnight is already one day.
  EXPECT_EQ(DateTime::FromYmdHms(2024, 1, 1, 23, 0, 0).DaysUntil(DateTime::FromYmd(2024, 1, 2)), 1);
  EXPECT_EQ(DateTime::FromYmd(2024, 1, 1).IsoWeekday(), 1);  // a Monday
  // Day zero was a Saturday; weekdays run from Monday as 1.
  EXPECT_EQ(DateTime::FromYmd(1899, 12, 30).IsoWeekday(), 6);
}

TEST(DateTimeTest, FixedClockGivesItsDay) {
  FixedClock clock(DateTime::FromYmdHms(2024, 5, 6, 7, 8, 9));
  // Today is the clock's time cut to midnight, while Now keeps what was set.
  EXPECT_EQ(clock.Today().ToIsoDateTime(), "2024-05-06T00:00:00");
  clock.Set(DateTime::FromYmd(2025, 1, 1));
  EXPECT_EQ(clock.Now().ToIsoDate(), "2025-01-01");
}

}  // namespace
}  // namespace kx::data
