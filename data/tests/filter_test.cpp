/*
 * Runs filter texts against a small table and checks which rows they select or why they are
 * refused. Rows builds the table afresh for each test that needs one, RecordSet::Filter returns
 * row indexes or an error, and Keys turns the indexes into the values of the first field so that
 * expectations name rows and not positions. ParseFilter and LikeMatch are also called directly,
 * for parse failures and wildcard rules that need no rows. The expected keys depend on the exact
 * cells in Rows, so a change there touches several tests.
 */
#include "data/filter.h"

#include <gtest/gtest.h>

#include "data/recordset.h"

namespace kx::data {
namespace {

// L_BH has to stay the first field, because Keys reads column 0. Row 4 is null in everything but
// its key, which makes it the row that shows how each kind of comparison treats null.
RecordSet Rows() {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer});
  rs.AddField({"VC_XMBH", FieldType::Text});
  rs.AddField({"EN_JE", FieldType::Decimal, 18, 6});
  rs.AddField({"D_DATE", FieldType::Date});
  rs.AddField({"L_SFJRJG", FieldType::Boolean});
  rs.AddField({"EN_LL", FieldType::Float});
  rs.AddField({"VC BZ", FieldType::Text});
  const auto day = [](int d) { return DateTime::FromYmd(2024, 1, d); };
  rs.AddRow({1, "a'b001", *Decimal::Parse("100"), day(1), true, 2.5, "x"});
  // This amount is one unit of the sixth place above 100, the smallest step a scale of 6 can hold.
  // EN_JE = 100 must leave the row out and EN_JE > 100 must take it.
  rs.AddRow({2, "R002", *Decimal::Parse("100.000001"), day(2), false, 3.0, nullptr});
  rs.AddRow({3, "r%003", *Decimal::Parse("99.5"), day(3), nullptr, nullptr, "y"});
  rs.AddRow({4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // The time of day matters: D_DATE = #2024-01-02# means midnight and misses this row, while
  // D_DATE > '2024-01-02' takes it.
  rs.AddRow({5, "X' OR '1'='1", *Decimal::Parse("-5"), DateTime::FromYmdHms(2024, 1, 2, 9, 0, 0),
             true, 0.0, "z"});
  return rs;
}

// Order counts as well as content, since the resulting vectors are compared element by element.
std::vector<int> Keys(const RecordSet& rs, const FilterRows& rows) {
  std::vector<int> keys;
  for (int r : rows.rows) keys.push_back(static_cast<int>(rs.Value(r, 0).AsInt()));
  return keys;
}

// Precedence in numbers: in "L_BH = 1 OR L_BH = 2 AND EN_JE > 100" the AND is joined first and
// keeps row 2, then OR adds row 1. With parentheses around the OR, row 1 has to pass 100 > 100 as
// well and drops out, leaving row 2.
TEST(FilterTest, SelectsTheRowsThatMeetTheText) {
  struct Case {
    const char* filter;
    // A null cell is not false: L_SFJRJG = 0 gives row 2 alone, although rows 3 and 4 hold null
    // there. Comparing with = NULL or <> NULL works as IS NULL and IS NOT NULL.
    std::vector<int> keys;
  } cases[] = {
      {"", {1, 2, 3, 4, 5}},
      {"L_BH = 2", {2}},
      {"l_bh <> 2", {1, 3, 4, 5}},
      {"L_BH != 2 AND L_BH < 4", {1, 3}},
      {"L_BH >= '3'", {3, 4, 5}},  // a quoted number still compares as a number
      {"VC_XMBH = 'r002'", {2}},   // texts ignore letter case
      {"VC_XMBH = 'a''b001'", {1}},
      {"VC_XMBH LIKE '%''%'", {1, 5}},
      {"VC_XMBH LIKE 'r*'", {2, 3}},
      {"VC_XMBH LIKE '%00_'", {}},  // "_" is no wildcard
      {"VC_XMBH LIKE '%[%]%'", {3}},
      {"VC_XMBH NOT LIKE 'R%'", {1, 5}},  // null meets nothing but IS NULL
      {"EN_JE = 100", {1}},
      {"EN_JE > 100", {2}},
      {"EN_JE >= 99.5 AND EN_JE < 100.000001", {1, 3}},
      {"EN_JE < -4.9999999", {5}},
      {"EN_LL > 2.75", {2}},
      {"D_DATE = #2024-01-02#", {2}},
      {"D_DATE > '2024-01-02'", {3, 5}},
      {"D_DATE <= #2024-01-02 09:00:00#", {1, 2, 5}},
      {"L_SFJRJG = TRUE", {1, 5}},
      {"L_SFJRJG = 0", {2}},
      {"L_SFJRJG IS NULL", {3, 4}},
      {"VC_XMBH IS NOT NULL AND EN_JE <> NULL", {1, 2, 3, 5}},
      {"VC_XMBH = NULL", {4}},
      {"[VC BZ] = 'y' OR [vc bz] = 'z'", {3, 5}},
      {"L_BH = 1 OR L_BH = 2 AND EN_JE > 100", {1, 2}},  // AND binds tighter
      {"(L_BH = 1 OR L_BH = 2) AND EN_JE > 100", {2}},
      {"NOT (L_BH = 1 OR L_BH = 2)", {3, 4, 5}},
      {"NOT L_BH = 1 AND NOT L_BH = 5", {2, 3, 4}},
      {"((((L_BH = 3))))", {3}},
      {"vc_xmbh like '%A''B%' and l_bh = 1", {1}},
  };
  const RecordSet rs = Rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const FilterRows rows = rs.Filter(c.filter);
    ASSERT_TRUE(rows.ok) << rows.error;
    EXPECT_EQ(Keys(rs, rows), c.keys);
  }
}

TEST(FilterTest, HostileTextStaysALiteral) {
  const RecordSet rs = Rows();
  // Everything between the quotes is one value: it matches the row that holds exactly that
  // text and nothing else, whatever it looks like.
  const FilterRows literal = rs.Filter("VC_XMBH = 'X'' OR ''1''=''1'");
  ASSERT_TRUE(literal.ok) << literal.error;
  EXPECT_EQ(Keys(rs, literal), std::vector<int>{5});
  // The doubled quote belongs to the text, so the literal is a quote followed by the rest up to
  // the last quote. No row holds it and no key is -1, hence a valid filter with no rows.
  const FilterRows none = rs.Filter("VC_XMBH = '''; DROP TABLE t; --' OR L_BH = -1");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(Keys(rs, none), std::vector<int>{});
  // The whole pattern between the outer quotes is one text with a wildcard at each end. Row 5
  // holds a similar text but not this one, so nothing matches.
  const FilterRows like = rs.Filter("VC_XMBH LIKE '%'' OR 1=1 OR VC_XMBH LIKE ''%'");
  ASSERT_TRUE(like.ok) << like.error;
  EXPECT_EQ(Keys(rs, like), std::vector<int>{});

  // An unescaped quote ends the literal: what follows must parse, or the filter is refused.
  struct Case {
    // The last entry shows that the right side of a comparison must be a value; a second field
    // name is refused there.
    const char* filter;
  } refused[] = {
      {"VC_XMBH = 'X' OR '1'='1'"},
      {"VC_XMBH = system('rm -rf /')"},
      {"VC_XMBH = 'a'; DELETE"},
      {"VC_XMBH = L_BH"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.filter);
    const FilterRows rows = rs.Filter(c.filter);
    EXPECT_FALSE(rows.ok);
    EXPECT_TRUE(rows.rows.empty());
  }
}

// Parse errors and binding errors (fields, literal types) alike: a text and where it is.
TEST(FilterTest, ErrorsSayWhatAndWhere) {
  struct Case {
    const char* filter;
    const char* error;
    // Counted from 0 in the filter text: NOPE in "L_BH = 1 AND NOPE = 2" stands at 13. Where the
    // text ends too early the position is its length, and a literal of the wrong type is reported
    // at 0.
    std::size_t position;
  } cases[] = {
      {"VC_XMBH = 'abc", "filter: the quoted text is not closed", 10},
      {"VC_XMBH = \"abc\"", "filter: texts are written in single quotes", 10},
      {"L_BH = ", "filter: expected a value, found end of the filter", 7},
      {"L_BH 5", "filter: expected an operator after L_BH, found 5", 5},
      {"(L_BH = 1", "filter: expected ) for the ( at 0, found end of the filter", 9},
      {"L_BH = 1)", "filter: unexpected )", 8},
      {"L_BH = 1 AND", "filter: expected a field name, found end of the filter", 12},
      {"L_BH = abc", "filter: expected a value, found abc (texts are written in single quotes)", 7},
      {"D_DATE = #2024-13-01#", "filter: #2024-13-01# is not a date (yyyy-mm-dd)", 9},
      {"L_BH > NULL", "filter: NULL can only be compared with = or <>", 7},
      {"L_BH IS 5", "filter: expected NULL after IS", 8},
      {"L_BH = 1 ; x", "filter: unexpected character ;", 9},
      {"L_BH ! 1", "filter: unknown operator !", 5},
      {"L_BH = 1 AND NOPE = 2", "filter: there is no field NOPE", 13},
      {"L_BH = 'abc'", "filter: text 'abc' is not a number for field L_BH", 0},
      {"EN_JE > #2024-01-01#", "filter: date '2024-01-01' is not a number for field EN_JE", 0},
      {"D_DATE = 5", "filter: decimal '5' is not a date for field D_DATE", 0},
      {"D_DATE = 'soon'", "filter: text 'soon' is not a date for field D_DATE", 0},
      {"L_SFJRJG = 'maybe'", "filter: text 'maybe' is not a truth value for field L_SFJRJG", 0},
  };
  const RecordSet rs = Rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const FilterRows rows = rs.Filter(c.filter);
    EXPECT_FALSE(rows.ok);
    EXPECT_EQ(rows.error, c.error);
    EXPECT_EQ(rows.position, c.position);
    EXPECT_TRUE(rows.rows.empty());
  }
  // The parser finds this error on its own, with no record set to bind fields to.
  EXPECT_EQ(ParseFilter("L_BH = ").error, "filter: expected a value, found end of the filter");
}

// A limit on depth has to stop the parser before its recursion uses up the stack. A run of NOT
// counts as nesting just as parentheses do.
TEST(FilterTest, NestingTooDeepIsRefusedNotOverflowed) {
  const std::string deep = std::string(100000, '(') + "L_BH = 1" + std::string(100000, ')');
  const FilterResult r = ParseFilter(deep);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "filter: the filter is nested too deeply");
  std::string nots;
  for (int i = 0; i < 10000; ++i) nots += "NOT ";
  EXPECT_FALSE(ParseFilter(nots + "L_BH = 1").ok);
  // Long flat chains are fine: they do not nest.
  std::string chain = "L_BH = 0";
  // The chain asks for the keys 0 to 4999, so the five rows with keys 1 to 5 all match.
  for (int i = 1; i < 5000; ++i) chain += " OR L_BH = " + std::to_string(i);
  const RecordSet rs = Rows();
  const FilterRows rows = rs.Filter(chain);
  ASSERT_TRUE(rows.ok) << rows.error;
  EXPECT_EQ(rows.rows.size(), 5u);
}

// A pattern must cover the whole text, which is why "R2024" does not match "R2024001". For
// "abcabd" LIKE "%abd" the first "ab" is followed by "c", so the matcher has to move on and try
// again at the second one. "%a%a%a%a%" needs four letters a and "aaa" has three.
TEST(FilterTest, LikePatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"R2024001", "R%", true},
      {"R2024001", "%001", true},
      {"R2024001", "%024%", true},
      {"R2024001", "r2024001", true},
      {"R2024001", "R2024", false},
      {"R2024001", "*2*0*1", true},
      {"", "%", true},
      {"", "", true},
      {"a", "", false},
      {"质押式回购", "%回购", true},
      {"质押式回购", "质押%", true},
      {"质押式回购", "%式%", true},
      {"50%", "%[%]", true},
      {"500", "%[%]", false},
      {"a*b", "a[*]b", true},
      {"axb", "a[*]b", false},
      {"aaa", "%a%a%a%a%", false},
      {"abcabd", "%abd", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    EXPECT_EQ(LikeMatch(c.text, c.pattern), c.match);
  }
}

}  // namespace
}  // namespace kx::data
