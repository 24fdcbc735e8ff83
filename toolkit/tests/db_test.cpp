/*
 * Puts a data set over one small in-memory record set and checks what callers can rely on: cursor
 * moves, field text, filter, sort, bookmarks, deletes, and the events passed through a data source
 * to its links. The fixture and the data set share one record set, so a sort or delete made
 * through ds also shows in rs. Positions come in two kinds: RecNo counts visible rows from 1, with
 * 0 for no row, while display text and DeleteWhere positions count from 0. Expected values follow
 * from the five rows built by Contracts, so a change to a row there ripples through many tests.
 */
#include "toolkit/db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Dereferences the parse result unchecked, so the text must be a valid decimal.
Decimal Dec(const char* text) {
  return *Decimal::Parse(text);
}

// Five contracts; two share L_BH 2 and two share the text "b" in different letter case, so
// sorting and locating have ties to keep apart.
std::shared_ptr<RecordSet> Contracts() {
  auto rs = std::make_shared<RecordSet>();
  rs->AddField({"L_BH", FieldType::Integer});
  rs->AddField({"VC_XMBH", FieldType::Text});
  // The scale of 6 lets two amounts differ in the sixth place alone, which the fixed-point and
  // Locate checks depend on.
  rs->AddField({"EN_JE", FieldType::Decimal, 18, 6});
  rs->AddField({"D_DATE", FieldType::Date});
  rs->AddField({"EN_LL", FieldType::Float});
  rs->AddField({"L_OK", FieldType::Boolean});
  auto day = [](int d) { return DateTime::FromYmd(2024, 1, d); };
  EXPECT_TRUE(rs->AddRow({3, "R-003", Dec("1.000001"), day(3), 2.5, true}).ok);
  EXPECT_TRUE(rs->AddRow({2, "b", Dec("1234.5"), day(1), 0.125, false}).ok);
  // The empty variants store nulls. This row lacks the float and the flag, the last row lacks the
  // amount and the date, so four of the field kinds have a null to display.
  EXPECT_TRUE(rs->AddRow({1, "R-001", Dec("1.000002"), day(2), Variant(), Variant()}).ok);
  EXPECT_TRUE(rs->AddRow({2, "B", Dec("-7"), day(5), 1e20, true}).ok);
  EXPECT_TRUE(rs->AddRow({5, "R-005", Variant(), Variant(), 3.0, false}).ok);
  return rs;
}

// Reads by position without moving the cursor, so a test can list a column and then still check
// which row is current. The list follows the visible rows in their shown order.
std::vector<std::string> Column(tk::TDataSet& ds, const char* field) {
  std::vector<std::string> out;
  for (int i = 0; i < ds.RecordCount(); ++i) out.push_back(ds.FieldByName(field)->DisplayTextAt(i));
  return out;
}

// Counts what a linked control hears.
struct ProbeLink : tk::TDataLink {
  std::vector<tk::TDataEvent> events;
  void DataEvent(tk::TDataEvent event) override { events.push_back(event); }
};

class DataSetTest : public ::testing::Test {
 protected:
  // Runs once the members are built, so rs is already filled. The data set receives the same
  // shared object rather than a copy, which lets tests count the remaining rows through rs.
  void SetUp() override { ds.SetRecordset(rs); }
  std::shared_ptr<RecordSet> rs = Contracts();
  tk::TADODataSet ds{nullptr};
};

TEST_F(DataSetTest, NavigationAndEnds) {
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 5);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());

  // Moving back from the first row is a quiet no-op: the cursor stays on row 1 and Bof stays true.
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_TRUE(ds.Bof());
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Bof());
  ds.Last();
  // Last raises Eof at once although the cursor stands on a real row, and a further Next leaves it
  // on row 5.
  EXPECT_TRUE(ds.Eof());
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 5);
  EXPECT_TRUE(ds.Eof());
  // MoveBy returns the steps really taken: from row 5 it can go back four rows to row 1, so a
  // request for -10 yields -4.
  EXPECT_EQ(ds.MoveBy(-10), -4);
  EXPECT_TRUE(ds.Bof());

  ds.SetRecNo(3);
  EXPECT_EQ(ds.FieldByName("l_bh")->AsInteger(), 1);
  // Valid numbers here run from 1 to 5. Both 0 and 6 are ignored rather than clamped, so the
  // cursor stays on row 3.
  ds.SetRecNo(0);
  ds.SetRecNo(6);
  EXPECT_EQ(ds.RecNo(), 3);

  // A First, Eof, Next walk visits every row once.
  std::vector<std::int64_t> seen;
  // Stepping onto the last row with Next must not raise Eof yet, or the loop would end before
  // reading the final 5. Eof comes with the Next that has nowhere left to go.
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("L_BH")->AsInteger());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 2, 1, 2, 5}));
}

TEST_F(DataSetTest, EmptyAndClosed) {
  // Works on a copy, so closing and filtering here do not involve rs.
  ds.SetRecordset(std::make_shared<RecordSet>(rs->Clone(false)));
  ds.SetFilter("L_BH = 99");
  ds.SetFiltered(true);
  // No row passes the filter, so Bof and Eof hold together and RecNo is 0. The fields still exist
  // and read as null, but Delete raises because there is no current row.
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_TRUE(ds.FieldByName("VC_XMBH")->IsNull());
  EXPECT_THROW(ds.Delete(), tk::EDatabaseError);

  // Closing drops the fields too. Navigation then does nothing and Locate reports false, while
  // Delete still raises.
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.RecNo(), 0);
  ds.Next();
  EXPECT_FALSE(ds.Locate("L_BH", 1));
  EXPECT_THROW(ds.Delete(), tk::EDatabaseError);

  // Open has no record set to work on here, so it raises instead of giving an empty data set.
  tk::TADODataSet none(nullptr);
  EXPECT_THROW(none.Open(), tk::EDatabaseError);
}

TEST_F(DataSetTest, FieldKindsAndLookup) {
  EXPECT_EQ(ds.FieldByName("L_BH")->ClassName(), "TIntegerField");
  EXPECT_EQ(ds.FieldByName("vc_xmbh")->ClassName(), "TStringField");
  EXPECT_EQ(ds.FieldByName("EN_JE")->ClassName(), "TBCDField");
  EXPECT_EQ(ds.FieldByName("D_DATE")->ClassName(), "TDateTimeField");
  EXPECT_EQ(ds.FieldByName("EN_LL")->ClassName(), "TFloatField");
  EXPECT_EQ(ds.FieldByName("L_OK")->ClassName(), "TBooleanField");
  // The two lookups differ on an unknown name: FindField returns null for callers that test for
  // it, FieldByName raises. Both spellings of a known name work because letter case is ignored.
  EXPECT_EQ(ds.FindField("nope"), nullptr);
  EXPECT_THROW(ds.FieldByName("nope"), tk::EDatabaseError);

  // Screens that read amounts as floating-point numbers switch BCD off before loading.
  tk::TADODataSet floats(nullptr);
  floats.SetEnableBCD(false);
  floats.SetRecordset(rs);
  // As a float the amount keeps its sixth decimal and reads 1.000001. The BCD field over the same
  // cell gives exactly 1.
  tk::TField* je = floats.FieldByName("EN_JE");
  EXPECT_EQ(je->ClassName(), "TFloatField");
  EXPECT_EQ(je->DataType(), tk::ftFloat);
  EXPECT_EQ(je->AsString(), "1.000001");
}

TEST_F(DataSetTest, DisplayTextOfEachKind) {
  // The format allows up to eight decimals, yet 1.000001 shows as 1.00 because the BCD field has
  // already cut the value to four places. Two decimals are required, the rest appear when they are
  // not zero.
  ds.FieldByName("EN_JE")->SetDisplayFormat(",##0.00######");
  ds.FieldByName("EN_LL")->SetDisplayFormat(",0.00;-,0.00");
  ds.FieldByName("L_BH")->SetDisplayFormat("000");
  EXPECT_EQ(Column(ds, "EN_JE"),
            (std::vector<std::string>{"1.00", "1,234.50", "1.00", "-7.00", ""}));
  // Without a format the value prints with no padding, and with six forced decimals it prints
  // 1.000000. Both confirm that the sixth-place digit was gone before formatting.
  ds.FieldByName("EN_JE")->SetDisplayFormat("");
  EXPECT_EQ(ds.FieldByName("EN_JE")->DisplayText(), "1");
  ds.FieldByName("EN_JE")->SetDisplayFormat("0.000000");
  EXPECT_EQ(ds.FieldByName("EN_JE")->DisplayText(), "1.000000");
  // 0.125 rounds up to 0.13, and 1e20 is written out with grouping instead of an exponent. The
  // null stays blank and does not become 0.00.
  EXPECT_EQ(
      Column(ds, "EN_LL"),
      (std::vector<std::string>{"2.50", "0.13", "", "100,000,000,000,000,000,000.00", "3.00"}));
  EXPECT_EQ(Column(ds, "L_BH"), (std::vector<std::string>{"003", "002", "001", "002", "005"}));
  EXPECT_EQ(Column(ds, "D_DATE"),
            (std::vector<std::string>{"2024-01-03", "2024-01-01", "2024-01-02", "2024-01-05", ""}));
  EXPECT_EQ(Column(ds, "L_OK"), (std::vector<std::string>{"True", "False", "", "True", "False"}));

  ds.FieldByName("D_DATE")->SetDisplayFormat("yyyy年m月d日");
  EXPECT_EQ(ds.FieldByName("D_DATE")->DisplayText(), "2024年1月3日");
  EXPECT_EQ(ds.FieldByName("EN_LL")->AsString(), "2.5");
  // A position past the last row gives empty text, not an error.
  EXPECT_EQ(ds.FieldByName("EN_LL")->DisplayTextAt(99), "");
}

TEST_F(DataSetTest, FixedPointFieldKeepsFourPlacesButRecordsetKeepsAll) {
  tk::TField* je = ds.FieldByName("EN_JE");
  EXPECT_EQ(je->Value(), Variant(Dec("1")));
  // The scale comes from the record set's own field definition, so it is 6 here although the field
  // works with four places. A field without decimals gives 0 and an unknown name gives -1.
  EXPECT_EQ(ds.RecordsetFieldScale("en_je"), 6);
  EXPECT_EQ(ds.RecordsetFieldScale("L_BH"), 0);
  EXPECT_EQ(ds.RecordsetFieldScale("nope"), -1);
  ds.SetRecNo(3);
  // Asserted because the next line uses the index to read the record set directly: RecNo 3 is
  // index 2 while no filter is on.
  ASSERT_EQ(ds.RecordIndex(), 2);
  EXPECT_EQ(ds.Recordset()->Value(ds.RecordIndex(), "EN_JE"), Variant(Dec("1.000002")));

  // Locate compares the exact stored values, so two keys that look alike stay apart.
  ds.First();
  // With values cut to four places both amounts would equal 1 and the search would stop at row 1.
  // Finding row 3 shows that the stored values are compared.
  EXPECT_TRUE(ds.Locate("EN_JE", Dec("1.000002")));
  EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(DataSetTest, LocateOnSeveralFields) {
  // Without options, texts must match exactly: {2, "B"} skips row 2, which holds "b", and finds
  // row 4. Keys are converted to the field's type, so the text "1" finds the number 1, and a null
  // key finds the row with no date. One value for two fields finds nothing instead of matching on
  // the first field alone.
  struct Case {
    const char* name;
    const char* fields;
    Variant values;
    tk::TLocateOptions options;
    int recNo;  // 0: not found, position stays
  } cases[] = {
      {"two fields", "L_BH;VC_XMBH", Variant::Array({2, "B"}), 0, 4},
      {"comma list", "L_BH,VC_XMBH", Variant::Array({2, "b"}), 0, 2},
      {"case differs", "L_BH;VC_XMBH", Variant::Array({5, "r-005"}), 0, 0},
      {"case ignored", "L_BH;VC_XMBH", Variant::Array({5, "r-005"}), tk::loCaseInsensitive, 5},
      {"text key for number", "L_BH", Variant("1"), 0, 3},
      {"date from text", "D_DATE", Variant("2024-01-05"), 0, 4},
      {"null key", "D_DATE", Variant(), 0, 5},
      {"partial", "VC_XMBH", Variant("R-00"), tk::loPartialKey, 1},
      {"partial and case", "VC_XMBH", Variant("r-001"), tk::loPartialKey | tk::loCaseInsensitive,
       3},
      {"no such row", "L_BH;VC_XMBH", Variant::Array({3, "B"}), tk::loCaseInsensitive, 0},
      {"values short", "L_BH;VC_XMBH", Variant(2), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from row 2 makes a miss recognisable, since the cursor must still be there. It also
    // shows that the search begins at the top: the partial key "R-00" finds row 1, above the
    // start.
    ds.SetRecNo(2);
    bool found = ds.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.recNo != 0);
    EXPECT_EQ(ds.RecNo(), c.recNo != 0 ? c.recNo : 2);
  }
  // An unknown field raises, so a misspelt name cannot pass for a row that was not found.
  EXPECT_THROW(ds.Locate("L_BH;NOPE", Variant::Array({1, 2})), tk::EDatabaseError);
}

TEST_F(DataSetTest, FilterNarrowsAndRestores) {
  // Row 4 holds "B", which the filter below hides, so the cursor has to move to the first visible
  // row.
  ds.SetRecNo(4);
  ds.SetFilter("vc_xmbh like '%r-%'");
  EXPECT_EQ(ds.RecordCount(), 5);  // not in force until Filtered
  ds.SetFiltered(true);
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"R-003", "R-001", "R-005"}));
  EXPECT_EQ(ds.RecNo(), 1);
  ds.SetFilter("");
  EXPECT_EQ(ds.RecordCount(), 5);
  // Filtered is still on, so new filter text takes effect at once, just as the empty text above
  // brought back five rows.
  ds.SetFilter("L_BH = 2");
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 5);

  // A filter that cannot be applied raises and is not in force.
  ds.SetFiltered(true);
  // Filtered is on again with "L_BH = 2" in force, which shows two rows. After the failed change
  // the count is 5, so the earlier filter is dropped as well and not kept as a fallback.
  EXPECT_THROW(ds.SetFilter("NOPE = 1"), tk::EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 5);
  EXPECT_THROW(ds.SetFilter("L_BH = = 1"), tk::EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(DataSetTest, SortIsStableAndKeepsTheCurrentRow) {
  ds.SetRecNo(4);  // L_BH 2, "B"
  ds.SetSort("L_BH ASC");
  EXPECT_EQ(ds.Sort(), "L_BH ASC");
  // The two rows with L_BH 2 keep their earlier order ("b" before "B").
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"R-001", "b", "B", "R-003", "R-005"}));
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");
  // Descending order is not the ascending list reversed: the tied rows stay "b" before "B". The
  // cursor follows its row, not its position.
  ds.SetSort("L_BH DESC");
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"R-005", "R-003", "b", "B", "R-001"}));
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");
  // The record set itself is re-ordered, so a copy taken now sees the same order.
  EXPECT_EQ(ds.Recordset()->Clone().Value(0, "VC_XMBH"), Variant("R-005"));

  // A refused sort leaves the previous sort text and the current row as they were.
  EXPECT_THROW(ds.SetSort("NOPE ASC"), tk::EDatabaseError);
  EXPECT_EQ(ds.Sort(), "L_BH DESC");
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");
}

TEST_F(DataSetTest, SortWithFilterKeepsFilterAndBookmarks) {
  ds.SetFilter("L_BH <= 2");
  ds.SetFiltered(true);
  ASSERT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"b", "R-001", "B"}));
  // Row 3 of the filtered view is "B". The sort moves it to row 1, and both the cursor and the
  // bookmark must follow it there.
  ds.SetRecNo(3);
  tk::TBookmark mark = ds.GetBookmark();
  // Texts sort without regard to letter case first, then by byte order.
  ds.SetSort("VC_XMBH ASC");
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"B", "b", "R-001"}));
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Last();
  EXPECT_TRUE(ds.BookmarkValid(mark));
  EXPECT_TRUE(ds.GotoBookmark(mark));
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");

  // A row hidden by the filter cannot be gone to.
  ds.SetFiltered(false);
  // The row with L_BH 5 fails the filter, so its bookmark has to be taken while the filter is off.
  ds.Locate("L_BH", 5);
  tk::TBookmark hidden = ds.GetBookmark();
  ds.SetFiltered(true);
  EXPECT_FALSE(ds.BookmarkValid(hidden));
  EXPECT_FALSE(ds.GotoBookmark(hidden));
  // A default-made bookmark refers to no row and is refused like a hidden one.
  EXPECT_FALSE(ds.GotoBookmark(tk::TBookmark{}));
}

TEST_F(DataSetTest, DeleteStaysOnTheRowThatTookItsPlace) {
  int afterDelete = 0;
  ds.AfterDelete = [&](tk::TDataSet*) { ++afterDelete; };
  ds.SetRecNo(2);
  // The comma expression first moves to row 4 and then takes its bookmark.
  tk::TBookmark fourth = (ds.SetRecNo(4), ds.GetBookmark());
  ds.SetRecNo(2);
  tk::TBookmark deleted = ds.GetBookmark();
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(rs->RowCount(), 4);
  // Row 3 has moved up into the gap, so RecNo stays 2 while the text changes to R-001. The
  // bookmark for the old fourth row still finds "B", now at position 3.
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "R-001");
  EXPECT_FALSE(ds.BookmarkValid(deleted));
  ASSERT_TRUE(ds.GotoBookmark(fourth));
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");

  // Nothing follows the last row, so after this delete the cursor falls back to the new last row,
  // number 3.
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "B");
  EXPECT_EQ(afterDelete, 2);
}

TEST_F(DataSetTest, DeleteUnderFilterKeepsOtherRowsInPlace) {
  ds.SetFilter("L_BH = 2 OR L_BH = 5");
  ds.SetFiltered(true);
  // The filter dialog's walk: from the last row back, delete what fails the test.
  ds.Last();
  // The rows are b, B and R-005. After B is deleted the cursor stands on R-005 again, which is
  // tested a second time before Prior reaches b. Arriving on the first row must not raise Bof, or
  // b would be left over.
  while (!ds.Bof()) {
    if (ds.FieldByName("L_BH")->AsInteger() == 2)
      ds.Delete();
    else
      ds.Prior();
  }
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"R-005"}));
  ds.SetFiltered(false);
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"R-003", "R-001", "R-005"}));
  // Three deletes from the first row empty the set without any move in between, because the next
  // row takes the deleted one's place.
  ds.Delete();
  ds.Delete();
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 0);
}

TEST_F(DataSetTest, DeleteWhereRemovesInOnePassUnderSortAndFilter) {
  ds.SetSort("VC_XMBH ASC");
  ds.SetFilter("L_BH <> 5");
  ds.SetFiltered(true);
  ASSERT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"B", "b", "R-001", "R-003"}));
  // Makes a row current that survives the removal, so the cursor can be checked afterwards.
  ASSERT_TRUE(ds.Locate("VC_XMBH", Variant("R-001"), {}));
  // Positions are those of the visible rows, in the order shown.
  const int removed = ds.DeleteWhere([&](int position) { return position == 0 || position == 3; });
  // Positions 0 and 3 are "B" and R-003 as numbered before the call. If rows were renumbered
  // during the pass, position 3 would no longer exist once "B" had gone.
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(Column(ds, "VC_XMBH"), (std::vector<std::string>{"b", "R-001"}));
  EXPECT_EQ(ds.FieldByName("VC_XMBH")->AsString(), "R-001");
  EXPECT_EQ(rs->RowCount(), 3);  // the filtered-out row stays
  EXPECT_EQ(ds.DeleteWhere([](int) { return false; }), 0);
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(DataSetTest, DeleteRefusedByReadOnlyRecordsetChangesNothing) {
  // The true argument gives a read-only copy, on which Delete must raise before the count or the
  // cursor changes.
  auto copy = std::make_shared<RecordSet>(rs->Clone(true));
  ds.SetRecordset(copy);
  EXPECT_THROW(ds.Delete(), tk::EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 5);
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(DataSetTest, DisabledControlsHearOneRefreshAtTheLastEnable) {
  tk::TDataSource source(nullptr);
  source.SetDataSet(&ds);
  ProbeLink link;
  link.SetDataSource(&source);
  // Drops whatever the wiring itself raised, so the checks below see the later events alone.
  link.events.clear();
  int scrolls = 0;
  ds.AfterScroll = [&](tk::TDataSet*) { ++scrolls; };

  // Disabling nests: two calls need two matching enables, and the first enable releases nothing.
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.SetSort("VC_XMBH");
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  EXPECT_TRUE(link.events.empty());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  // The move and the sort are merged into one DataSetChanged event.
  EXPECT_EQ(link.events, std::vector<tk::TDataEvent>{tk::TDataEvent::DataSetChanged});
  EXPECT_EQ(scrolls, 1);  // data-set events go on while controls are disabled

  // A re-open while disabled is reported as such.
  link.events.clear();
  ds.DisableControls();
  // Replacing the record set outranks a plain refresh, so the link hears ActiveChanged instead.
  ds.SetRecordset(Contracts());
  ds.EnableControls();
  EXPECT_EQ(link.events, std::vector<tk::TDataEvent>{tk::TDataEvent::ActiveChanged});
  // The surplus call must not upset the nesting count: the Next below is still reported straight
  // away.
  ds.EnableControls();  // one too many does nothing
  EXPECT_EQ(link.events.size(), 1u);

  link.events.clear();
  ds.Next();
  EXPECT_EQ(link.events, std::vector<tk::TDataEvent>{tk::TDataEvent::Scrolled});
}

TEST_F(DataSetTest, DataSourceEventsAndLifetimes) {
  auto source = std::make_unique<tk::TDataSource>(nullptr);
  int changes = 0, states = 0;
  source->OnDataChange = [&](tk::TObject*, tk::TField*) { ++changes; };
  source->OnStateChange = [&](tk::TObject*) { ++states; };
  ProbeLink link;
  link.SetDataSource(source.get());
  EXPECT_EQ(link.DataSet(), nullptr);

  auto owned = std::make_unique<tk::TADODataSet>(nullptr);
  owned->SetRecordset(rs);
  source->SetDataSet(owned.get());
  EXPECT_EQ(link.DataSet(), owned.get());
  // Attaching an open data set raises one state change and one data change. The Next after it
  // brings the data changes to two.
  EXPECT_EQ(states, 1);
  owned->Next();
  EXPECT_EQ(changes, 2);

  source->SetEnabled(false);
  // A disabled source hides its data set from links, reports itself inactive and passes on no
  // moves, so the count stays at two.
  EXPECT_EQ(link.DataSet(), nullptr);
  EXPECT_EQ(source->State(), tk::dsInactive);
  owned->Next();
  EXPECT_EQ(changes, 2);
  // Enabled again before the data set is freed, so the null pointers below come from the freeing
  // and not from the disabled state.
  source->SetEnabled(true);

  // A data set freed first leaves no dangling pointer behind.
  owned.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_EQ(link.DataSet(), nullptr);
  // A source freed first detaches its links.
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
}

TEST(MemDataSet, HoldsItsOwnCopyOfTheRows) {
  auto rs = Contracts();
  tk::TMemDataSet ds(nullptr);
  // LoadFrom copies the rows, so the delete that follows leaves rs with all five.
  ds.LoadFrom(*rs);
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(rs->RowCount(), 5);
  EXPECT_EQ(dynamic_cast<tk::TADODataSet*>(static_cast<tk::TDataSet*>(&ds)), nullptr);
}

}  // namespace
