/*
 * Checks the in-memory table: field lookup, conversion of values to the field type, sorting,
 * cloning and deleting. Nearly all of it starts from Contracts(), whose first column is a key that
 * Keys() reads back in current row order, so one list shows both which rows remain and how they
 * are ordered. Changes report through a status or a -1, and the tests check that a refused change
 * leaves rows and sort text as they were.
 */
#include "data/recordset.h"

#include <gtest/gtest.h>

namespace kx::data {
namespace {

// The repeats are there for the sort tests. Keys 1 and 3 share the amount 300, keys 2 and 5 share
// a day and differ in VC_XMBH only by letter case, and key 4 is null apart from its key.
RecordSet Contracts() {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer, 0, 0, false});
  rs.AddField({"VC_XMBH", FieldType::Text, 0, 0, true, 30});
  rs.AddField({"EN_JE", FieldType::Decimal, 18, 2});
  rs.AddField({"D_DATE", FieldType::Date});
  const auto day = [](int d) { return DateTime::FromYmd(2024, 1, d); };
  rs.AddRow({1, "R003", *Decimal::Parse("300"), day(3)});
  rs.AddRow({2, "r001", *Decimal::Parse("100"), day(1)});
  rs.AddRow({3, "R002", *Decimal::Parse("300"), day(2)});
  rs.AddRow({4, nullptr, nullptr, nullptr});
  rs.AddRow({5, "R001", *Decimal::Parse("200"), day(1)});
  return rs;
}

std::vector<std::int64_t> Keys(const RecordSet& rs) {
  std::vector<std::int64_t> keys;
  for (int r = 0; r < rs.RowCount(); ++r) keys.push_back(rs.Value(r, 0).AsInt());
  return keys;
}

TEST(RecordSetTest, FieldNamesIgnoreLetterCase) {
  RecordSet rs = Contracts();
  EXPECT_EQ(rs.FieldIndex("vc_xmbh"), 1);
  EXPECT_EQ(rs.FieldIndex("EN_je"), 2);
  EXPECT_EQ(rs.FieldIndex("missing"), -1);
  EXPECT_EQ(rs.Value(0, "vc_XMBH"), Variant("R003"));
  // Reading with an unknown field name or a row out of range gives null and no error.
  EXPECT_TRUE(rs.Value(0, "missing").IsNull());
  EXPECT_TRUE(rs.Value(99, 0).IsNull());
  // The duplicate check ignores letter case, and the message shows the new spelling.
  EXPECT_EQ(rs.AddField({"l_bh", FieldType::Text}).error, "there is already a field l_bh");
}

TEST(RecordSetTest, ValuesTakeTheirFieldsType) {
  RecordSet rs = Contracts();
  // The text is stored as an integer, not as the text it came in.
  ASSERT_TRUE(rs.SetValue(0, "L_BH", "17").ok);
  EXPECT_EQ(rs.Value(0, 0).Kind(), VariantKind::Int);
  ASSERT_TRUE(rs.SetValue(0, "EN_JE", 12.345).ok);
  EXPECT_EQ(rs.Value(0, 2).AsText(), "12.35");  // rounded to the field's two places
  ASSERT_TRUE(rs.SetValue(0, "D_DATE", "2024-02-03").ok);
  EXPECT_EQ(rs.Value(0, 3).Kind(), VariantKind::Date);
  ASSERT_TRUE(rs.SetValue(0, "VC_XMBH", 12).ok);
  EXPECT_EQ(rs.Value(0, 1), Variant("12"));

  EXPECT_EQ(rs.SetValue(0, "L_BH", "abc").error, "field L_BH: text 'abc' is not an integer");
  // A fraction is refused for an integer field and not rounded, unlike extra decimal places in a
  // decimal field.
  EXPECT_EQ(rs.SetValue(0, "L_BH", 1.5).error, "field L_BH: float '1.5' is not an integer");
  EXPECT_FALSE(rs.SetValue(0, "D_DATE", "03/02/2024").ok);
  // Writing to a missing row fails, although reading one just gives null.
  EXPECT_FALSE(rs.SetValue(9, 0, 1).ok);
  EXPECT_EQ(rs.Value(0, 0), Variant(17));  // refused values change nothing

  const Status refused = rs.AddRow({1, "x"});
  EXPECT_EQ(refused.error, "a row needs 4 values, not 2");
  // A row with too few values is not added in part.
  EXPECT_EQ(rs.RowCount(), 5);
}

// Sorting by amount downwards and then by date puts key 3 (day 2) before key 1 (day 3), since both
// amounts are 300; 200, 100 and null follow.
TEST(RecordSetTest, SortIsStableAndMultiKey) {
  struct Case {
    const char* sort;
    std::vector<std::int64_t> keys;
  } cases[] = {
      // Equal amounts keep their order (1 before 3); null first when ascending.
      {"EN_JE ASC", {4, 2, 5, 1, 3}},
      {"EN_JE DESC", {1, 3, 5, 2, 4}},
      {"en_je desc, D_DATE", {3, 1, 5, 2, 4}},
      // Texts ignore letter case first; byte order breaks the tie (R001 before r001).
      {"VC_XMBH", {4, 5, 2, 3, 1}},
      {"D_DATE, L_BH DESC", {4, 5, 2, 3, 1}},
      {"  [VC_XMBH]   DESC  ", {1, 3, 2, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    // Sort reorders the set in place, so each case needs a fresh one to start from the same order.
    RecordSet rs = Contracts();
    ASSERT_TRUE(rs.Sort(c.sort).ok);
    EXPECT_EQ(Keys(rs), c.keys);
  }
}

TEST(RecordSetTest, SortKeepsEqualRowsInTheirOrderAcrossManyRows) {
  RecordSet rs;
  rs.AddField({"N", FieldType::Integer});
  rs.AddField({"G", FieldType::Text});
  // N rises with insertion while G cycles through a, b and c, so within a letter N must still rise
  // after the sort: 2, 5, 8 and so on for c. With only a few rows, an unstable sort could keep
  // that order by luck.
  for (int i = 0; i < 2000; ++i) rs.AddRow({i, std::string(1, static_cast<char>('a' + i % 3))});
  ASSERT_TRUE(rs.Sort("G DESC").ok);
  for (int r = 1; r < rs.RowCount(); ++r) {
    if (rs.Value(r, 1) == rs.Value(r - 1, 1)) {
      ASSERT_LT(rs.Value(r - 1, 0).AsInt(), rs.Value(r, 0).AsInt()) << "row " << r;
    }
  }
  // The loop would pass on an unsorted set as well; this shows that the sort took place.
  EXPECT_EQ(rs.Value(0, 1), Variant("c"));
}

TEST(RecordSetTest, SortRemembersItsTextAndRefusesBadOnes) {
  RecordSet rs = Contracts();
  ASSERT_TRUE(rs.Sort("VC_XMBH DESC").ok);
  EXPECT_EQ(rs.SortText(), "VC_XMBH DESC");
  struct Case {
    const char* sort;
    const char* error;
  } cases[] = {
      {"NOPE", "sort text: there is no field NOPE"},
      {"L_BH UP", "sort text: expected ASC or DESC after L_BH, found UP"},
      {"L_BH,", "sort text: a field name is missing"},
      {"L_BH ASC DESC", "sort text: expected a comma at DESC"},
      {"[L_BH", "sort text: missing ] after a field name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    EXPECT_EQ(rs.Sort(c.sort).error, c.error);
  }
  // The five refused texts changed neither the remembered sort text nor the row order.
  EXPECT_EQ(rs.SortText(), "VC_XMBH DESC");
  EXPECT_EQ(Keys(rs), (std::vector<std::int64_t>{1, 3, 2, 5, 4}));
}

TEST(RecordSetTest, ReadOnlyCloneRefusesChangesAndSharesNothingItChanges) {
  RecordSet rs = Contracts();
  // Clone() without an argument gives a read-only copy; Clone(false) further down gives a writable
  // one.
  RecordSet view = rs.Clone();
  EXPECT_TRUE(view.ReadOnly());
  EXPECT_EQ(view.SetValue(0, 0, 9).error, "the record set is read-only");
  EXPECT_FALSE(view.DeleteRow(0).ok);
  EXPECT_FALSE(view.Sort("L_BH DESC").ok);
  // This form of AddRow returns a row index, so refusal shows as -1 and not as a status.
  EXPECT_EQ(view.AddRow(), -1);
  EXPECT_EQ(view.RowCount(), 5);

  // The original changes on its own; the clone keeps what it saw.
  ASSERT_TRUE(rs.SetValue(0, 0, 99).ok);
  ASSERT_TRUE(rs.DeleteRow(1).ok);
  EXPECT_EQ(view.Value(0, 0), Variant(1));
  EXPECT_EQ(view.RowCount(), 5);

  RecordSet writable = rs.Clone(false);
  ASSERT_TRUE(writable.SetValue(0, 0, 7).ok);
  // The original keeps its 99: a writable clone does not write through to its source.
  EXPECT_EQ(rs.Value(0, 0), Variant(99));
}

TEST(RecordSetTest, DeletesManyRowsInOnePassAndKeepsRowIds) {
  RecordSet rs = Contracts();
  const std::uint32_t idOfFive = rs.RowId(4);
  // Row indexes, neither sorted nor unique. Index 3 is key 4 and index 0 is key 1, and both mean
  // positions before the deletion; the repeated 3 must not remove a second row.
  const std::vector<int> rows = {3, 0, 3};
  ASSERT_TRUE(rs.DeleteRows(rows).ok);
  EXPECT_EQ(Keys(rs), (std::vector<std::int64_t>{2, 3, 5}));
  // The index of key 5 moved from 4 to 2, but its row id still finds it.
  EXPECT_EQ(rs.FindRowId(idOfFive), 2);
  int removed = 0;
  // The predicate reads the set by index during the deletion, so each index passed to it must
  // still lead to the row being judged.
  ASSERT_TRUE(rs.DeleteRowsIf([&](int r) { return rs.Value(r, 0).AsInt() != 3; }, &removed).ok);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(Keys(rs), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(rs.FindRowId(idOfFive), -1);
  // One row is left, so index 5 is out of range and the call is refused.
  EXPECT_FALSE(rs.DeleteRows(std::vector<int>{5}).ok);
}

TEST(RecordSetTest, DeletingMostOf100000RowsIsLinear) {
  RecordSet rs;
  rs.AddField({"N", FieldType::Integer});
  rs.AddField({"T", FieldType::Text});
  for (int i = 0; i < 100000; ++i) rs.AddRow({i, "row"});
  int removed = 0;
  // A quadratic erase would take minutes here; the test's time limit catches it.
  ASSERT_TRUE(rs.ApplyFilter("N >= 99990", &removed).ok);
  // ApplyFilter keeps the rows that meet the text and removes the others. Here 99990 go and ten
  // stay, starting with 99990.
  EXPECT_EQ(removed, 99990);
  EXPECT_EQ(rs.Value(0, 0), Variant(99990));
}

TEST(RecordSetTest, AddingAFieldKeepsTheRows) {
  RecordSet rs = Contracts();
  ASSERT_TRUE(rs.AddField({"VC_BZ", FieldType::Text}).ok);
  EXPECT_EQ(rs.FieldCount(), 5);
  EXPECT_EQ(rs.Value(4, "VC_XMBH"), Variant("R001"));
  // Rows that existed before the field was added hold null in it.
  EXPECT_TRUE(rs.Value(4, "VC_BZ").IsNull());
  ASSERT_TRUE(rs.SetValue(4, "VC_BZ", "note").ok);
  EXPECT_EQ(rs.Row(4).size(), 5u);
}

}  // namespace
}  // namespace kx::data
