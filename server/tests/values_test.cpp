/*
 * Checks the amount parser and formatter, the date reader, the day-number arithmetic, and the
 * trade amount and daily interest rules as plain functions on literal input. Money is given in
 * hundredths and rates in millionths, so every expected number is an exact integer. The
 * table-driven tests put each text in SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "server/values.h"

#include <gtest/gtest.h>

#include "server/repo_rules.h"

namespace kx::server {
namespace {

TEST(ParseScaled, ReadsDecimalTextExactlyAndRoundsHalfAwayFromZero) {
  struct Case {
    const char* text;
    int scale;
    long long expected;
  } cases[] = {
      {"1234.5", 2, 123450},
      {"0.1", 2, 10},
      {"-0.005", 2, -1},
      {"0.004999", 2, 0},
      {"97.00000000000001", 2, 9700},  // a floating-point trade amount
      {"575.3424657534247", 2, 57534},
      {"999999999999.99", 2, 99999999999999},
      {" 12 ", 2, 1200},
      {"+3", 6, 3000000},
      {"1e-05", 6, 10},
      {"2.5E3", 2, 250000},
      {"3.14159265", 6, 3141593},
      {".5", 2, 50},
      {"0.0000001", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at a value no case expects, so a call that returned true without writing v would fail
    // even where 0 is expected.
    long long v = -999;
    ASSERT_TRUE(ParseScaled(c.text, c.scale, v));
    EXPECT_EQ(v, c.expected);
  }
}

// The refusals come from different steps: "1e" leaves an empty exponent, 1e400 exceeds the
// exponent range, and 10000000000000 at scale 2 is exactly kMaxAmountUnits, the first magnitude
// refused.
TEST(ParseScaled, RefusesWhatIsNotANumberOrTooLarge) {
  for (const char* text : {"", "abc", "1,000.00", "12a", "1.2.3", "--1", "1e", "1e400",
                           "10000000000000", "NaN", "inf"}) {
    SCOPED_TRACE(text);
    long long v = 0;
    EXPECT_FALSE(ParseScaled(text, 2, v));
  }
}

TEST(FormatScaled, WritesTheShortestExactText) {
  EXPECT_EQ(FormatScaled(123450, 2), "1234.5");
  EXPECT_EQ(FormatScaled(-5, 2), "-0.05");
  EXPECT_EQ(FormatScaled(0, 6), "0");
  // This value is 2^53 + 1, which a double cannot hold, so going through floating point would
  // change the last digit.
  EXPECT_EQ(FormatScaled(9007199254740993LL, 2), "90071992547409.93");
  EXPECT_EQ(FormatScaled(2150000, 6), "2.15");
}

TEST(ParseDate, AcceptsTheClientsFormsAndOnlyRealDays) {
  struct Case {
    const char* text;
    const char* expected;  // null: refused
  } cases[] = {
      {"2026-12-22", "2026-12-22"},
      {"2026-12-22T00:00:00", "2026-12-22"},
      {"2026-12-22 15:30:00", "2026-12-22"},
      {"20140829", "2014-08-29"},
      {"2014/8/2", "2014-08-02"},
      {"2024-2-29", "2024-02-29"},
      {"2025-02-29", nullptr},
      {"2014-8-29x", nullptr},
      {"2014/08-02", nullptr},
      {"201408", nullptr},
      {"", nullptr},
      {"2026-13-01", nullptr},
      {"2026-12-24T09:30", "2026-12-24"},
      {"2026-12-24T09:30:15.250", "2026-12-24"},
      {"2026-12-24T09:30:15Z", "2026-12-24"},
      {"2026-12-24T09:30:15+08:00", "2026-12-24"},
      {"20261224T093015", nullptr},
      {"2026-12-24 ' OR 1=1 --", nullptr},
      {"2026-12-24Tgarbage", nullptr},
      {"2026-12-24T", nullptr},
      {"2026-12-24 ", "2026-12-24"},  // blanks around the text are not part of it
      {"2026-12-24T24:00:00", nullptr},
      {"2026-12-24T09:30:15 trailing", nullptr},
      {"2026-12-24T09:30:15+08:00x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto date = ParseDate(c.text);
    if (c.expected) {
      // Must stop the test here, since the next line dereferences the optional.
      ASSERT_TRUE(date.has_value());
      EXPECT_EQ(*date, c.expected);
    } else {
      EXPECT_FALSE(date.has_value());
    }
  }
}

TEST(DayNumber, CountsCalendarDaysAndWeekdays) {
  EXPECT_EQ(DayNumber("2026-03-01") - DayNumber("2026-02-28"), 1);
  // 2024 is a leap year, so 29 February lies between the two dates.
  EXPECT_EQ(DayNumber("2024-03-01") - DayNumber("2024-02-28"), 2);
  EXPECT_EQ(DateOfDayNumber(DayNumber("2026-12-31") + 1), "2027-01-01");
  EXPECT_EQ(Weekday("2026-12-22"), 1);  // a Tuesday
  EXPECT_EQ(Weekday("2027-01-03"), 6);
}

// Codes 1351 and 1361 take both fees off, 10000 - 200 - 100 = 9700, while 1353 and 1363 add them,
// giving 10300. With the first argument false the fees are left out, and an unknown code gives 0.
TEST(TradeAmount, NetsOrAddsFeesByDirectionUnderTheFeeRule) {
  const long long csje = 10000, fy = 200, yj = 100;  // 100.00, 2.00, 1.00
  EXPECT_EQ(TradeAmount(true, 1351, csje, fy, yj), 9700);
  EXPECT_EQ(TradeAmount(true, 1361, csje, fy, yj), 9700);
  EXPECT_EQ(TradeAmount(true, 1353, csje, fy, yj), 10300);
  EXPECT_EQ(TradeAmount(true, 1363, csje, fy, yj), 10300);
  EXPECT_EQ(TradeAmount(false, 1351, csje, fy, yj), 10000);
  EXPECT_EQ(TradeAmount(false, 1353, csje, fy, yj), 10000);
  EXPECT_EQ(TradeAmount(true, 9999, csje, fy, yj), 0);
}

TEST(DailyInterest, RoundsToTheCent) {
  // 50,000,000.00 at 2.15 % over 365 days: 2945.205... a day.
  EXPECT_EQ(DailyInterest(5'000'000'000LL, 2'150'000, 365), 294521);
  EXPECT_EQ(DailyInterest(10000, 5'000'000, 365), 1);  // 100.00 at 5 %: 0.0137 -> 0.01
  // A day basis of zero gives no interest instead of a division by zero.
  EXPECT_EQ(DailyInterest(10000, 5'000'000, 0), 0);
}

}  // namespace
}  // namespace kx::server
