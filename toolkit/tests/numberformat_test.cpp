/*
 * Table-driven checks of number and date formatting, where each row pairs a pattern and a value
 * with the exact text expected. The rows pin down rounding, digit grouping, sections for negative
 * and zero values, quoted literals and the general form used without a pattern. FormatDecimalText
 * takes its number as text, so its rows can carry more digits than a double holds. The tests share
 * no state, and their loops name the current row in a trace.
 */
#include "toolkit/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormatCase {
  const char* format;
  double value;
  const char* expected;
};

// A double stores 2.675 as slightly less than that, yet the row wants 2.68, so rounding has to
// work on decimal digits. A value that rounds away loses its sign: -0.004 gives 0.00. Section
// choice also follows the rounded value: 0.001 under 0.00 counts as zero and picks the third
// section, nil. An empty negative section falls back to the first one with a minus.
TEST(FormatFloat, FormatsOfTheScreens) {
  const FormatCase cases[] = {
      // optional trailing digits
      {",##0.00######", 1234.5, "1,234.50"},
      {",##0.00######", 0.123456789, "0.12345679"},
      {",##0.00######", 3.25, "3.25"},
      {",##0.00######", 2.123456785, "2.12345679"},
      {",##0.00######", -0.5, "-0.50"},
      {",##0.00######", 1e-9, "0.00"},
      {",0.00######", 1234567.000001, "1,234,567.000001"},
      // fixed two decimals, grouping written in either place
      {"#,##0.00", 0, "0.00"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234567.891, "-1,234,567.89"},
      {"#,##0.00", 999.995, "1,000.00"},
      {"#,##0.00", 100, "100.00"},
      {",##0.00", 0.125, "0.13"},
      {",##0.00", 2.675, "2.68"},
      {",##0.00", -2.675, "-2.68"},
      {",##0.00", 1.005, "1.01"},
      {",##0.00", 123456789012.34, "123,456,789,012.34"},
      {",##0.00", -0.004, "0.00"},
      // whole numbers
      {",##0", 0, "0"},
      {",##0", 1234.5, "1,235"},
      {",##0", -1234.5, "-1,235"},
      {",##0", 999, "999"},
      {",0", 0, "0"},
      {",0", 1000, "1,000"},
      {",0", 1e20, "100,000,000,000,000,000,000"},
      {",0", 0.4, "0"},
      // negative sections carry their own sign
      {",0.00;-,0.00", -1234.5, "-1,234.50"},
      {",0.00;-,0.00", 1234.5, "1,234.50"},
      {",0.00;-,0.00", 0, "0.00"},
      {",0;-,0", -1234567, "-1,234,567"},
      {",0;-,0", 12, "12"},
      {"0.00;(0.00)", -3.5, "(3.50)"},
      {"0.00;;zero", -3.5, "-3.50"},
      {"0.00;-0.00;\"nil\"", 0.001, "nil"},
      {"0.00;-0.00;\"nil\"", -7, "-7.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " / " + std::to_string(c.value));
    EXPECT_EQ(tk::FormatFloat(c.format, c.value), c.expected);
  }
}

// Digits fill the placeholders from the right around literals, so 1234 in 00-00 becomes 12-34. A
// quoted semicolon does not split sections, and a second decimal point is ignored: 0.0.0 means two
// decimals, turning 1.256 into 1.26.
TEST(FormatFloat, PlaceholdersAndLiterals) {
  const FormatCase cases[] = {
      {"0000", 42, "0042"},     {"#", 0, ""},
      {"#.##", 0.5, ".5"},      {"0.##", 5, "5"},
      {".00", 12.5, "12.50"},   {"0,000,000", 5, "0,000,005"},
      {"00-00", 1234, "12-34"}, {"'$'#,##0.00", 1234.5, "$1,234.50"},
      {"\"a;b\"0", 7, "a;b7"},  {"0.0' %'", 12.34, "12.3 %"},
      {"0.00x", -1, "-1.00x"},  {"0.0.0", 1.256, "1.26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " / " + std::to_string(c.value));
    EXPECT_EQ(tk::FormatFloat(c.format, c.value), c.expected);
  }
}

TEST(FormatFloat, SpecialValues) {
  EXPECT_EQ(tk::FormatFloat(",0.00", std::nan("")), "NAN");
  EXPECT_EQ(tk::FormatFloat(",0.00", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(tk::FormatFloat(",0.00", -std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(tk::FormatFloat(",0.00", -0.0), "0.00");
  EXPECT_EQ(tk::FormatFloat("", 0.1 + 0.2), "0.3");
}

// Fifteen significant digits are kept, which hides the binary tail of 0.1 + 0.2. Exponent form
// begins at 1E15 and, for small values, between 0.0001 and 0.00001.
TEST(FloatToStr, GeneralForm) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-1234.5, "-1234.5"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-2.5e-7, "-2.5E-7"},
      {1.0 / 3.0, "0.333333333333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(tk::FloatToStr(c.value), c.expected);
  }
}

TEST(FormatDecimalText, ExactDigitsAndBadText) {
  EXPECT_EQ(tk::FormatDecimalText(",0.00", "12345678901234567.125"), "12,345,678,901,234,567.13");
  EXPECT_EQ(tk::FormatDecimalText(",0.00;-,0.00", "-0.005"), "-0.01");
  EXPECT_EQ(tk::FormatDecimalText(",0", "1.5E3"), "1,500");
  EXPECT_EQ(tk::FormatDecimalText("", "0012.5000"), "12.5");
  EXPECT_EQ(tk::FormatDecimalText("", "-0.000"), "0");
  // Bad text gives an empty result as a whole; 12x is not read as 12.
  EXPECT_EQ(tk::FormatDecimalText(",0", "abc"), "");
  EXPECT_EQ(tk::FormatDecimalText(",0", "12x"), "");
  EXPECT_EQ(tk::FormatDecimalText(",0", ""), "");
}

}  // namespace

namespace {

// With an empty pattern the time appears only for the value that has one. In one pattern mm is the
// month after yy and the minutes after hh, giving 03 and then 05.
TEST(FormatDateTime, Patterns) {
  const auto noon = kx::data::DateTime::FromYmdHms(2024, 3, 7, 14, 5, 9);
  const auto day = kx::data::DateTime::FromYmd(2024, 12, 25);
  const struct {
    const char* format;
    kx::data::DateTime value;
    const char* expected;
  } cases[] = {
      {"", day, "2024-12-25"},
      {"", noon, "2024-03-07 14:05:09"},
      {"yyyy-mm-dd", noon, "2024-03-07"},
      {"YYYY/M/D", noon, "2024/3/7"},
      {"yy.mm.dd hh:mm:ss", noon, "24.03.07 14:05:09"},
      {"h:n", noon, "14:5"},
      {"yyyy'年'mm'月'", day, "2024年12月"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(tk::FormatDateTime(c.format, c.value), c.expected);
  }
}

}  // namespace
