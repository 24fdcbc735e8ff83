/*
 * Checks Decimal, an exact number kept as a mantissa and a scale, with up to 38 digits and 18
 * places. The tests go from parsing and writing through rounding, arithmetic and comparison to
 * conversion from and to double. Results that do not fit must come back as an empty optional or an
 * exception, not as a wrong number.
 */
#include "data/decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kx::data {
namespace {

// A text that does not parse marks the test as failed and yields the default Decimal, so the
// remaining checks still run.
Decimal D(const char* text) {
  std::optional<Decimal> d = Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// The scale remembers the places given while the text drops trailing zeros: "1234.500000" keeps
// scale 6 but writes 1234.5. An exponent moves the scale, so 15E-4 has scale 4, but it does not go
// below 0: 1.5e3 becomes 1500 at scale 0.
TEST(DecimalTest, ParsesAndWritesTheShortestText) {
  struct Case {
    const char* text;
    const char* shortest;
    int scale;
  } cases[] = {
      {"1234.5", "1234.5", 1},
      {"1234.500000", "1234.5", 6},
      {"0.1", "0.1", 1},
      {"97", "97", 0},
      {"-0.000001", "-0.000001", 6},
      {"+12", "12", 0},
      {".5", "0.5", 1},
      {"  3.25 ", "3.25", 2},
      {"1.5e3", "1500", 0},
      {"15E-4", "0.0015", 4},
      {"-0", "0", 0},
      {"00012.3400", "12.34", 4},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0},
      {"0.1234567890123456789", "0.123456789012345679", 18},  // rounded to 18 places
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal d = D(c.text);
    EXPECT_EQ(d.ToString(), c.shortest);
    EXPECT_EQ(d.scale(), c.scale);
  }
}

TEST(DecimalTest, RefusesWhatIsNotANumber) {
  // At least one digit is needed before an exponent and one after it, so "e5" and "1e" both fail;
  // thousands commas are not skipped.
  for (const char* text :
       {"", " ", "-", ".", "1,000", "1.2.3", "12a", "0x10", "1e", "e5", "nan", "inf", "1e1001",
        "100000000000000000000000000000000000000"}) {  // 39 digits
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::Parse(text).has_value());
  }
}

// Rounding happens in one step: 0.004999 gives 0.00, where going through 0.005 would give 0.01.
TEST(DecimalTest, RoundsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int places;
    const char* fixed;
  } cases[] = {
      {"2.345", 2, "2.35"},     {"-2.345", 2, "-2.35"},  {"2.344", 2, "2.34"},
      {"0.5", 0, "1"},          {"-0.5", 0, "-1"},       {"1.5", 3, "1.500"},
      {"1234.5", 2, "1234.50"}, {"0.004999", 2, "0.00"}, {"9.995", 2, "10.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
    EXPECT_EQ(D(c.value).ToFixed(c.places), c.fixed);
    // Rounding first and then writing must give the same text as writing directly.
    EXPECT_EQ(D(c.value).Round(c.places).ToFixed(c.places), c.fixed);
  }
}

TEST(DecimalTest, MoneyArithmeticIsExact) {
  EXPECT_EQ((D("0.1") + D("0.2")).ToString(), "0.3");
  EXPECT_EQ((D("100") - D("0.01")).ToString(), "99.99");
  EXPECT_EQ((D("1000000.25") * D("0.035")).ToString(), "35000.00875");
  EXPECT_EQ((D("-1.5") * D("2")).ToString(), "-3");
  // Interest of 10,000,000.00 at 2.15% for 7 days of 365, rounded to cents.
  const Decimal interest =
      Decimal::Divide(D("10000000.00") * D("0.0215") * Decimal(7), Decimal(365), 2).value();
  // 10,000,000 x 0.0215 x 7 is 1,505,000, and divided by 365 that is 4123.2876...; only the
  // division rounds.
  EXPECT_EQ(interest.ToFixed(2), "4123.29");
  EXPECT_EQ(Decimal::Divide(D("1"), D("3"), 6)->ToString(), "0.333333");
  EXPECT_EQ(Decimal::Divide(D("2"), D("3"), 2)->ToString(), "0.67");
  EXPECT_EQ(Decimal::Divide(D("-2"), D("3"), 2)->ToString(), "-0.67");
  EXPECT_EQ(Decimal::Divide(D("10"), D("0.25"), 0)->ToString(), "40");
  // Division by zero gives an empty optional rather than an exception.
  EXPECT_FALSE(Decimal::Divide(D("1"), D("0"), 2).has_value());
}

TEST(DecimalTest, ComparesByValue) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_LT(D("-1.5"), D("-1.25"));
  EXPECT_LT(D("0.999999"), D("1"));
  // Brought to 18 places these are 38-digit numbers that differ only at the very end, far beyond
  // what a double could tell apart.
  EXPECT_GT(D("12345678901234567890.5"), D("12345678901234567890.499999999999999999"));
  EXPECT_EQ(Decimal::Compare(D("-0.5"), D("0.5")), -1);
}

TEST(DecimalTest, ConvertsToAndFromDouble) {
  EXPECT_EQ(Decimal::FromDouble(2.345, 2)->ToString(), "2.35");  // as typed, not as stored
  EXPECT_EQ(Decimal::FromDouble(0.1, 6)->ToString(), "0.1");
  EXPECT_FALSE(Decimal::FromDouble(1e300, 2).has_value());
  EXPECT_DOUBLE_EQ(D("1234.5678").ToDouble(), 1234.5678);
  // The fraction is cut off towards zero; rounding would give -8.
  EXPECT_EQ(D("-7.9").ToInt64(), -7);
}

TEST(DecimalTest, OverflowIsAFaultNotAWrongAnswer) {
  const Decimal big = D("99999999999999999999999999999999999999");
  // One more needs a 39th digit, which is over the limit although a 128-bit integer could still
  // hold it.
  EXPECT_THROW(big + Decimal(1), std::overflow_error);
  EXPECT_THROW(big * Decimal(2), std::overflow_error);
  // Many places multiply down to the maximum scale instead of overflowing.
  EXPECT_EQ((D("0.000000001") * D("0.000000001")).ToString(), "0.000000000000000001");
  // The exact product is 1e-19, one place more than the scale allows, so it rounds to zero.
  EXPECT_EQ((D("0.0000000001") * D("0.000000001")).ToString(), "0");
}

}  // namespace
}  // namespace kx::data
