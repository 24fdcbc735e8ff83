/*
 * Pins down how a Variant picks its kind, turns into text and other types, compares, and shares
 * array storage. Two notions of equality are kept apart: operator== (behind EXPECT_EQ) tells text
 * from numbers, while Compare and Equals read text as a number or date when the other side is one.
 * Conversions return an optional, so a failed reading is distinct from zero or false.
 */
#include "data/variant.h"

#include <gtest/gtest.h>

namespace kx::data {
namespace {

TEST(VariantTest, TextAUserSees) {
  struct Case {
    const char* name;
    Variant value;
    const char* text;
  } cases[] = {
      {"null", Variant(), ""},
      {"integer", Variant(-42), "-42"},
      {"float", Variant(0.1), "0.1"},
      {"whole float", Variant(3.0), "3"},
      {"decimal", Variant(*Decimal::Parse("1234.500")), "1234.5"},
      {"text", Variant("合同编号"), "合同编号"},
      {"day", Variant(DateTime::FromYmd(2024, 1, 2)), "2024-01-02"},
      {"day and time", Variant(DateTime::FromYmdHms(2024, 1, 2, 3, 4, 5)), "2024-01-02 03:04:05"},
      {"true", Variant(true), "True"},
      {"array", Variant::Array({1, "a", Variant()}), "1,a,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The array row shows that a null element still takes its place: 1, "a" and null give "1,a,"
    // with nothing after the last comma.
    EXPECT_EQ(c.value.AsText(), c.text);
  }
}

// The kind follows the C++ type, not the value: 7.0f is whole but stays a Float.
TEST(VariantTest, EveryIntegerWidthIsAnInteger) {
  EXPECT_EQ(Variant(7LL).Kind(), VariantKind::Int);
  EXPECT_EQ(Variant(7u).Kind(), VariantKind::Int);
  EXPECT_EQ(Variant(std::int64_t{7}).Kind(), VariantKind::Int);
  EXPECT_EQ(Variant(7.0f).Kind(), VariantKind::Float);
  EXPECT_EQ(Variant(true).Kind(), VariantKind::Bool);
}

TEST(VariantTest, ConversionsSayWhenTheyFail) {
  EXPECT_EQ(Variant("12").ToInt(), 12);
  EXPECT_EQ(Variant(" 12 ").ToInt(), 12);
  // Not an integer literal, so this succeeds only through the decimal reading, where 12.0 loses
  // its zero fraction. "12.5" keeps a fraction digit and fails.
  EXPECT_EQ(Variant("12.0").ToInt(), 12);
  EXPECT_FALSE(Variant("12.5").ToInt().has_value());
  EXPECT_FALSE(Variant("12abc").ToInt().has_value());
  EXPECT_FALSE(Variant(2.5).ToInt().has_value());
  EXPECT_EQ(Variant(*Decimal::Parse("7.00")).ToInt(), 7);
  EXPECT_FALSE(Variant().ToInt().has_value());
  EXPECT_EQ(Variant("abc").AsInt(-1), -1);

  EXPECT_EQ(Variant("1.25").ToDecimal()->ToString(), "1.25");
  EXPECT_EQ(Variant(0.1).ToDecimal()->ToString(), "0.1");
  EXPECT_FALSE(Variant("nan").ToDouble().has_value());
  EXPECT_EQ(Variant("2024-01-02").ToDate(), DateTime::FromYmd(2024, 1, 2));
  // The value counts days, with the time as a fraction: 45293 is 2024-01-02 and noon adds 0.5.
  EXPECT_EQ(Variant("2024-01-02T12:00:00").ToDate()->value, 45293.5);
  EXPECT_FALSE(Variant("02/01/2024").ToDate().has_value());

  EXPECT_EQ(Variant("TRUE").ToBool(), true);
  EXPECT_EQ(Variant("-1").ToBool(), true);
  EXPECT_EQ(Variant("0").ToBool(), false);
  EXPECT_FALSE(Variant("yes").ToBool().has_value());
  EXPECT_EQ(Variant(3).ToBool(), true);
}

TEST(VariantTest, NumbersAreEqualAcrossKinds) {
  EXPECT_EQ(Variant(1), Variant(1.0));
  EXPECT_EQ(Variant(1), Variant(*Decimal::Parse("1.00")));
  EXPECT_EQ(Variant(0.1), Variant(*Decimal::Parse("0.1")));
  EXPECT_NE(Variant(1), Variant("1"));  // kinds differ
  EXPECT_NE(Variant(), Variant(0));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant::Array({1, "x"}), Variant::Array({1.0, "x"}));
  // int64 beyond double's exact range is still told apart.
  EXPECT_NE(Variant(std::int64_t{9007199254740993}), Variant(9007199254740992.0));
}

TEST(VariantTest, CompareOrdersAndFoldsCaseOnRequest) {
  EXPECT_LT(Compare(Variant(), Variant(-5)), 0);
  // As texts "10" would sort before "2", so this holds only if numbers are compared by value.
  EXPECT_LT(Compare(Variant(2), Variant(10)), 0);
  EXPECT_LT(Compare(Variant("abc"), Variant("abd")), 0);
  EXPECT_NE(Compare(Variant("ABC"), Variant("abc")), 0);
  EXPECT_EQ(Compare(Variant("ABC"), Variant("abc"), {.caseInsensitive = true}), 0);
  // A key read as text still finds the number it names.
  EXPECT_TRUE(Equals(Variant(12), Variant("12")));
  EXPECT_TRUE(Equals(Variant("2024-01-02"), Variant(DateTime::FromYmd(2024, 1, 2))));
  // The options must reach the elements, or "R1" and "r1" would differ inside the arrays.
  EXPECT_TRUE(
      Equals(Variant::Array({1, "R1"}), Variant::Array({1, "r1"}), {.caseInsensitive = true}));
}

TEST(VariantTest, ArraysAreValuesThatShareUntilChanged) {
  Variant a = Variant::Array({1, 2});
  Variant b = a;
  // Here a and b still share one vector. The call has to give b its own copy before the append,
  // which is why a keeps 2 elements.
  b.MutableElements().emplace_back(std::int64_t{3});
  EXPECT_EQ(a.Size(), 2u);
  EXPECT_EQ(b.Size(), 3u);
  EXPECT_EQ(b[2], Variant(3));
  EXPECT_TRUE(a[5].IsNull());
  // Indexing a value that is not an array gives null, just like an index past the end.
  EXPECT_TRUE(Variant(7)[0].IsNull());
}

}  // namespace
}  // namespace kx::data
