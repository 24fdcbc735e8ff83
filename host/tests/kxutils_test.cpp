/*
 * Checks the free helper functions for dates, variant lists, text and message boxes, mostly with
 * tables of inputs and expected results. Formatting and parsing of dates are tested against each
 * other: text made by one is read back by the other and has to give the same day. Apart from the
 * message box, which needs a scripted platform to answer in place of a person, the helpers work on
 * their arguments alone.
 */
#include "host/kxutils.h"

#include <gtest/gtest.h>

#include "toolkit/testing/scripted_platform.h"

namespace kx::host {
namespace {

using kx::data::DateTime;
using kx::data::Variant;

TEST(kxDateToStr, RoundTripsEveryDayExactly) {
  const DateTime fallback(-1);
  // Chosen at the edges: day 0 and the day before it, the end of February 1900, which was no leap
  // year, the leap day of 2000, and the first and last day with a four-digit year.
  const DateTime days[] = {DateTime::FromYmd(1899, 12, 30), DateTime::FromYmd(1899, 12, 29),
                           DateTime::FromYmd(1900, 2, 28),  DateTime::FromYmd(1900, 3, 1),
                           DateTime::FromYmd(2000, 2, 29),  DateTime::FromYmd(2014, 8, 29),
                           DateTime::FromYmd(9999, 12, 31), DateTime::FromYmd(1, 1, 1)};
  for (const DateTime day : days) {
    const std::string text = kxDateToStr(day);
    SCOPED_TRACE(text);
    EXPECT_EQ(kxStrToDateTime(text, fallback), day);
  }
  EXPECT_EQ(kxDateToStr(DateTime::FromYmd(2014, 8, 29)), "2014-08-29");
}

TEST(kxDateToStr, TimeOfDayIsCutOff) {
  EXPECT_EQ(kxDateToStr(DateTime::FromYmdHms(2014, 8, 29, 23, 59, 59)), "2014-08-29");
  // Before day 0 the fraction is the time, the whole part still the day.
  EXPECT_EQ(kxDateToStr(DateTime(-1.25)), "1899-12-29");
  // Null becomes empty text, and a variant holding date text is accepted like a date.
  EXPECT_EQ(kxDateToStr(Variant()), "");
  EXPECT_EQ(kxDateToStr(Variant("2014-08-29")), "2014-08-29");
}

TEST(kxStrToDateTime, NotADateGivesTheFallback) {
  const DateTime fallback(0);
  // Month and day need two digits and the separators must be hyphens; days and months that do not
  // exist are refused rather than carried over into the next month or year.
  for (const char* text : {"", "2014-8-29", "20140829", "2014-02-30", "2014-13-01", "abc",
                           "2014-08-29x", "2014/08/29"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kxStrToDateTime(text, fallback), fallback);
  }
  // Blanks around the date are tolerated, while the trailing letter above is not.
  EXPECT_EQ(kxStrToDateTime(" 2014-08-29 ", fallback), DateTime::FromYmd(2014, 8, 29));
  EXPECT_EQ(kxStrToDateTime("2014-08-29T10:30:00", fallback),
            DateTime::FromYmdHms(2014, 8, 29, 10, 30, 0));
}

TEST(Trunc, KeepsTheDay) {
  EXPECT_EQ(Trunc(DateTime::FromYmdHms(2014, 8, 29, 18, 0, 0)), DateTime::FromYmd(2014, 8, 29));
  // The overload for plain numbers: 41880.75 is 18:00 on 2014-08-29, the same moment as in the
  // line above.
  EXPECT_EQ(Trunc(41880.75), 41880.0);
}

TEST(IIF, GivesTheValueOfTheCondition) {
  EXPECT_EQ(IIF(true, 1, 2), 1);
  EXPECT_EQ(IIF(false, "＊总利息", "总利息"), "总利息");
}

TEST(TVariantList, AddGetDeleteIndexOf) {
  TVariantList list;
  EXPECT_EQ(list.Add(Variant(5)), 0);
  list.Add(Variant("a"));
  list.Add(Variant::Array({1, DateTime::FromYmd(2014, 1, 1)}));
  // Numbers compare by value across types, so the integer 5 is found as 5.0; arrays compare by
  // content, and text with regard to case.
  EXPECT_EQ(list.IndexOf(Variant(5.0)), 0);
  EXPECT_EQ(list.IndexOf(Variant::Array({1, DateTime::FromYmd(2014, 1, 1)})), 2);
  EXPECT_EQ(list.IndexOf(Variant("A")), -1);
  EXPECT_TRUE(list.Delete(0));
  EXPECT_FALSE(list.Delete(5));
  // Deleting index 0 moved the later items down by one.
  EXPECT_EQ(list.Get(0).AsText(), "a");
  // An index outside the list gives null, just as Delete answers false for it.
  EXPECT_TRUE(list.Get(9).IsNull());
  EXPECT_EQ(list.Count(), 2);
}

TEST(doListSort, SortsStablyWithTheComparison) {
  TVariantList list;
  for (const char* s : {"b1", "a1", "b2", "a2"}) list.Add(Variant(s));
  // Compares the first letter only, so b1 and b2 are equal to the sort and must keep the order in
  // which they were added.
  doListSort(list, [](const Variant& x, const Variant& y) {
    return static_cast<int>(x.AsText()[0]) - static_cast<int>(y.AsText()[0]);
  });
  std::vector<std::string> order;
  for (const Variant& v : list.Items()) order.push_back(v.AsText());
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST(StrToArray, Splits) {
  // A separator at the end yields an empty last part, but empty text yields no part at all. An
  // empty separator leaves the text whole, and a longer one such as ";;" counts as one unit.
  const struct {
    const char* text;
    const char* sep;
    std::vector<std::string> parts;
  } cases[] = {
      {"1351,1353", ",", {"1351", "1353"}},
      {"上海,深圳", ",", {"上海", "深圳"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {"", ",", {}},
      {"L_BH;;L_LSBH", ";;", {"L_BH", "L_LSBH"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToArray(c.text, c.sep), c.parts);
  }
}

TEST(isNumeric, Table) {
  // Digits may be missing on one side of the point but not on both, and an exponent needs digits.
  // Blanks are allowed around the number, not inside it.
  const struct {
    const char* text;
    bool numeric;
  } cases[] = {{"12", true},  {"-0.5", true}, {" 3.14 ", true}, {"1e3", true},
               {"+7", true},  {".5", true},   {"5.", true},     {"", false},
               {".", false},  {"-", false},   {"1,000", false}, {"0x10", false},
               {"1e", false}, {"12a", false}, {"一", false},    {"1 2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isNumeric(c.text), c.numeric);
  }
}

TEST(kxStrReplace, FirstAllAndIgnoreCase) {
  // Flags of 0 replace the first match only. Inserted text is not searched again, or doubling the
  // quotes would never end; matches are taken from the left without overlap, so "aaa" gives "ba".
  // An empty search text changes nothing.
  const struct {
    const char* text;
    const char* old_text;
    const char* new_text;
    TReplaceFlags flags;
    const char* out;
  } cases[] = {
      {"a'b'c", "'", "''", rfReplaceAll, "a''b''c"},
      {"a'b'c", "'", "''", 0, "a''b'c"},
      {"Select SELECT", "select", "x", rfReplaceAll | rfIgnoreCase, "x x"},
      {"Select SELECT", "select", "x", rfReplaceAll, "Select SELECT"},
      {"账套账套", "账套", "ZT", rfReplaceAll, "ZTZT"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"abc", "", "x", rfReplaceAll, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kxStrReplace(c.text, c.old_text, c.new_text, c.flags), c.out);
  }
}

TEST(kxMsgBox, GoesThroughThePlatformAndGivesTheAnswer) {
  tk::testing::ScriptedPlatformScope platform;
  // The last argument is the answer the script gives, which kxMsgBox has to pass back unchanged.
  platform->ExpectMessage("确定删除吗？", "提示", 0x121, tk::IDCANCEL);
  EXPECT_EQ(kxMsgBox("确定删除吗？", "提示", 0x121), tk::IDCANCEL);
}

}  // namespace
}  // namespace kx::host
