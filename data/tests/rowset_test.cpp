/*
 * Checks the XML form of record sets in both directions: ParseRowset reads a schema and its rows
 * into a RecordSet, and WriteRowset or the streaming RowsetWriter produce such a document. Input
 * is either written by hand, as one full document and as small ones put together by WithRows, or
 * comes from the writer, so that each side also checks the other. ParseRowset has a quick reader
 * and a tree reader behind it, which must agree wherever the quick one accepts a document.
 * Comparison of whole sets goes through ExpectSameRecordSet.
 */
#include "data/rowset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/rowset_quick_reader.h"
#include "data/rowset_tree_reader.h"

namespace kx::data {
namespace {

// A document as another writer makes it: other prefixes, single quotes, properties on the
// attribute types themselves, the datatypes namespace under its urn, a declaration.
constexpr const char* kOtherPrefixes = R"(<?xml version="1.0" encoding="utf-8"?>
<root xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
      xmlns:t='urn:schemas-microsoft-com:datatypes'
      xmlns:r='urn:schemas-microsoft-com:rowset' xmlns:q='#RowsetSchema'>
  <a:Schema id='RowsetSchema'>
    <a:ElementType name='rec' content='eltOnly'>
      <a:AttributeType name='L_BH' r:number='1'>
        <a:datatype t:type='i4' r:maybenull='false'/>
      </a:AttributeType>
      <a:AttributeType name='VC_XMBH' r:number='2' r:nullable='true'>
        <a:datatype t:type='string' t:maxLength='30'/>
      </a:AttributeType>
      <a:AttributeType name='EN_JE' r:number='3' t:type='number' r:precision='18' r:scale='6'/>
      <a:AttributeType name='D_DATE' r:number='4'>
        <a:datatype t:type='dateTime'/>
      </a:AttributeType>
      <a:AttributeType name='L_SFJRJG' r:number='5'><a:datatype t:type='boolean'/></a:AttributeType>
      <a:AttributeType name='EN_LL' r:number='6'><a:datatype t:type='r8'/></a:AttributeType>
      <a:AttributeType name='c6' r:name='备 注' r:number='7'><a:datatype t:type='string'/></a:AttributeType>
      <a:extends type='r:rowbase'/>
    </a:ElementType>
  </a:Schema>
  <r:data>
    <q:rec L_BH='1' VC_XMBH='R&amp;001' EN_JE='1234.567891' D_DATE='2024-01-02T00:00:00'
           L_SFJRJG='True' EN_LL='2.15' c6='第一行&#10;第二行'/>
    <q:rec L_BH='2' EN_JE='-0.000001' D_DATE='2024-01-02T13:14:15' L_SFJRJG='0'/>
    <r:insert><q:rec L_BH='3' VC_XMBH=''/></r:insert>
    <r:update><r:original><q:rec L_BH='40'/></r:original><q:rec L_BH='4'/></r:update>
    <r:delete><q:rec L_BH='50'/></r:delete>
  </r:data>
</root>)";

// Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves this
// helper only, and the calling test goes on.
void ExpectSameRecordSet(const RecordSet& a, const RecordSet& b) {
  // Fields and row count have to agree before the loops start, since both sets are indexed with
  // the bounds of the first.
  ASSERT_EQ(a.Fields(), b.Fields());
  ASSERT_EQ(a.RowCount(), b.RowCount());
  for (int r = 0; r < a.RowCount(); ++r) {
    for (int c = 0; c < a.FieldCount(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " field " + a.Field(c).name);
      // The kind is compared beside the value, so that a number read back as text, for example,
      // shows up as a difference of type.
      EXPECT_EQ(a.Value(r, c).Kind(), b.Value(r, c).Kind());
      EXPECT_EQ(a.Value(r, c), b.Value(r, c));
    }
  }
}

// Elements are recognised by the namespace their prefix is bound to, so a, t, r and q work like
// the prefixes the writer uses. The attribute c6 belongs to the field whose r:name gives its real
// name, and values are found under that name.
TEST(RowsetTest, ReadsADocumentWithOtherPrefixes) {
  const RowsetResult r = ParseRowset(kOtherPrefixes);
  ASSERT_TRUE(r.ok) << r.error << " at " << r.offset;
  const RecordSet& rs = r.rs;
  // After the type come precision, scale, whether null is allowed, and the maximum length: 18 and
  // 6 are the r:precision and r:scale of EN_JE, 30 is the t:maxLength of VC_XMBH. L_BH alone has
  // r:maybenull='false' and is the only field that refuses null.
  const std::vector<FieldDef> fields = {
      {"L_BH", FieldType::Integer, 0, 0, false, 0},    {"VC_XMBH", FieldType::Text, 0, 0, true, 30},
      {"EN_JE", FieldType::Decimal, 18, 6, true, 0},   {"D_DATE", FieldType::Date, 0, 0, true, 0},
      {"L_SFJRJG", FieldType::Boolean, 0, 0, true, 0}, {"EN_LL", FieldType::Float, 0, 0, true, 0},
      {"备 注", FieldType::Text, 0, 0, true, 0},
  };
  EXPECT_EQ(rs.Fields(), fields);
  ASSERT_EQ(rs.RowCount(), 4);  // inserted and updated rows count, deleted and original ones not
  EXPECT_EQ(rs.Value(0, "VC_XMBH"), Variant("R&001"));
  EXPECT_EQ(rs.Value(0, "EN_JE").AsText(), "1234.567891");
  EXPECT_EQ(rs.Value(0, "D_DATE"), Variant(DateTime::FromYmd(2024, 1, 2)));
  EXPECT_EQ(rs.Value(0, "L_SFJRJG"), Variant(true));
  EXPECT_EQ(rs.Value(0, "EN_LL"), Variant(2.15));
  // The reference &#10; in the value keeps its line break, where a raw one would have become a
  // space.
  EXPECT_EQ(rs.Value(0, "备 注"), Variant("第一行\n第二行"));
  EXPECT_EQ(rs.Value(1, "EN_JE").AsText(), "-0.000001");
  EXPECT_EQ(rs.Value(1, "D_DATE").AsDate().ToIsoDateTime(), "2024-01-02T13:14:15");
  // Truth values come in two spellings, True in the first row and 0 in this one.
  EXPECT_EQ(rs.Value(1, "L_SFJRJG"), Variant(false));
  EXPECT_TRUE(rs.Value(1, "VC_XMBH").IsNull());    // absent attribute
  EXPECT_EQ(rs.Value(2, "VC_XMBH"), Variant(""));  // empty, not null
  EXPECT_EQ(rs.Value(3, "L_BH"), Variant(4));
}

TEST(RowsetTest, RoundTripKeepsTypesNullsDecimalsAndDates) {
  const RowsetResult first = ParseRowset(kOtherPrefixes);
  ASSERT_TRUE(first.ok) << first.error;
  // The last field's name holds a blank and cannot be an attribute name. The writer calls it c7,
  // it being the seventh field, and puts the real name into rs:name, although the document read
  // first had used c6.
  const std::string xml = WriteRowset(first.rs);
  const RowsetResult second = ParseRowset(xml);
  ASSERT_TRUE(second.ok) << second.error << " at " << second.offset << "\n" << xml;
  ExpectSameRecordSet(first.rs, second.rs);
  // Writing again gives the same bytes: nothing drifts from one trip to the next.
  EXPECT_EQ(WriteRowset(second.rs), xml);
  EXPECT_NE(xml.find("<z:row L_BH=\"1\" VC_XMBH=\"R&amp;001\" EN_JE=\"1234.567891\" "
                     "D_DATE=\"2024-01-02T00:00:00\" L_SFJRJG=\"True\" EN_LL=\"2.15\" "
                     "c7=\"第一行&#xA;第二行\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<s:AttributeType name=\"c7\" rs:name=\"备 注\""), std::string::npos);
  // The row has no VC_XMBH, EN_LL or c7: null values are left out, which is how the reader tells
  // them from empty texts. The 0 that was read is written in the writer's own spelling, False.
  EXPECT_NE(xml.find("<z:row L_BH=\"2\" EN_JE=\"-0.000001\" D_DATE=\"2024-01-02T13:14:15\" "
                     "L_SFJRJG=\"False\"/>"),
            std::string::npos);
}

// Declared ahead because tests above its definition call it.
std::string WithRows(const std::string& schemaFields, const std::string& rows);

// Changes the first occurrence only. The check that the text was found matters, because an edit
// that changed nothing would leave the plain document, and the comparison with it would then pass
// without testing anything. It is an EXPECT because a function that returns a value cannot use
// ASSERT.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Comments, stray text, declarations on rows, a schema after the rows, rows written with end
// tags, spacing inside tags: all of them read as the plain document does.
TEST(RowsetTest, LessCommonFormsReadAsThePlainDocument) {
  const RowsetResult plain = ParseRowset(kOtherPrefixes);
  ASSERT_TRUE(plain.ok) << plain.error;
  // Cuts out everything from the schema's start tag up to the start of the data, so that one case
  // can take it away there and put it back behind the rows.
  const std::string schema = std::string(kOtherPrefixes)
                                 .substr(std::string(kOtherPrefixes).find("<a:Schema"),
                                         std::string(kOtherPrefixes).find("<r:data>") -
                                             std::string(kOtherPrefixes).find("<a:Schema"));
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"comment among the rows", Replaced(kOtherPrefixes, "<r:insert>", "<!-- x --><r:insert>")},
      {"text among the rows", Replaced(kOtherPrefixes, "<r:data>", "<r:data> some text ")},
      {"declaration on a row",
       Replaced(kOtherPrefixes, "<q:rec L_BH='2'", "<q:rec xmlns:q='#RowsetSchema' L_BH='2'")},
      {"instruction after the root", std::string(kOtherPrefixes) + "<?pi x?>\n"},
      {"schema after the rows",
       Replaced(Replaced(kOtherPrefixes, schema, ""), "</r:data>", "</r:data>" + schema)},
      {"rows with end tags", Replaced(kOtherPrefixes, "L_SFJRJG='0'/>", "L_SFJRJG='0'></q:rec>")},
      {"spaces in tags",
       Replaced(Replaced(kOtherPrefixes, "L_BH='2'", "L_BH = \"2\""), "</r:data>", "</r:data \n>")},
      {"byte order mark", "\xEF\xBB\xBF" + std::string(kOtherPrefixes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowsetResult r = ParseRowset(c.xml);
    ASSERT_TRUE(r.ok) << r.error << " at " << r.offset;
    // Equality with the plain document is the whole test: none of these forms may add, drop or
    // change a row.
    ExpectSameRecordSet(plain.rs, r.rs);
  }
}

// Values keep what an XML reader makes of them: references replaced, unknown entities left as
// they stand, whitespace characters read as spaces.
TEST(RowsetTest, AttributeValuesAsXmlReadsThem) {
  struct Case {
    // Placed between single quotes as it stands, so an apostrophe can appear here only as a
    // reference.
    const char* raw;
    // A tab given as &#9; stays a tab while a raw one reads as a space. Unknown names such as
    // &nbsp; are kept here, whereas a parameter document with an undefined reference is refused.
    const char* text;
  } cases[] = {
      {"a&lt;b&gt;c&quot;&apos;&amp;", "a<b>c\"'&"},
      {"&#65;&#x4e2d;&#x1F600;&#9;", "A中\xF0\x9F\x98\x80\t"},
      {"&nbsp;&#xZZ;&", "&nbsp;&#xZZ;&"},
      {"a\tb\nc", "a b c"},
      {"a>b", "a>b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const RowsetResult r = ParseRowset(
        WithRows("<s:AttributeType name='T'/>", std::string("<z:row T='") + c.raw + "'/>"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rs.Value(0, 0).AsText(), c.text);
  }
}

TEST(RowsetTest, RoundTripOfValuesMadeInCode) {
  RecordSet rs;
  // The smallest 64-bit integer has 19 digits, hence the precision. In the row below it is written
  // as the largest negative literal minus 1, because 9223372036854775808 does not fit the type
  // before the sign is applied.
  rs.AddField({"L_BH", FieldType::Integer, 19, 0, false});
  rs.AddField({"EN_JE", FieldType::Decimal, 28, 6});
  rs.AddField({"VC_XMBH", FieldType::Text, 0, 0, true, 20});
  rs.AddField({"D_DATE", FieldType::Date});
  rs.AddField({"EN_F", FieldType::Float});
  rs.AddField({"xmlns", FieldType::Text});  // would be read as a declaration if written as is
  rs.AddRow({std::int64_t{-9223372036854775807 - 1},
             *Decimal::Parse("9999999999999999999999.999999"), "\t<tab> & \"quotes\" 'single'\r\n",
             DateTime::FromYmdHms(1899, 12, 29, 6, 0, 0), 0.1 + 0.2, "x"});
  // An empty text and a null stand in the same row here, and must come back as different things.
  rs.AddRow({0, *Decimal::Parse("0.000001"), "", DateTime::FromYmd(9999, 12, 31), 1e300, nullptr});
  const RowsetResult back = ParseRowset(WriteRowset(rs));
  ASSERT_TRUE(back.ok) << back.error;
  ExpectSameRecordSet(rs, back.rs);
  // 0.1 + 0.2 is 0.30000000000000004 as a double; written with 15 digits it would read back as
  // 0.3, so the writer has to give enough digits for the exact value.
  EXPECT_EQ(back.rs.Value(0, "EN_F").AsDouble(), 0.1 + 0.2);
}

TEST(RowsetTest, StreamingWriterMatchesTheWholeDocumentWriter) {
  RecordSet rs;
  rs.AddField({"N", FieldType::Integer});
  rs.AddField({"T", FieldType::Text});
  for (int i = 0; i < 5000; ++i) rs.AddRow({i, "text " + std::to_string(i)});
  std::string streamed;
  std::size_t chunks = 0;
  {
    // No call to Finish here: the end of the document is written when the writer goes out of
    // scope, so the comparison has to stand after the block.
    RowsetWriter writer(
        [&](std::string_view chunk) {
          // The chunk is a view that does not own its text, so it is copied at once.
          streamed.append(chunk);
          ++chunks;
        },
        rs.Fields());
    for (int r = 0; r < rs.RowCount(); ++r) ASSERT_TRUE(writer.WriteRow(rs.Row(r)).ok);
    EXPECT_EQ(writer.RowsWritten(), 5000u);
  }
  EXPECT_EQ(streamed, WriteRowset(rs));
  EXPECT_GT(chunks, 1u);  // it went out in pieces, not as one block at the end
}

TEST(RowsetTest, StreamingWriterConvertsAndRefusesValues) {
  std::string out;
  RowsetWriter writer(out, {{"N", FieldType::Integer}, {"D", FieldType::Date}});
  // Texts are accepted where they convert: "12" becomes an integer and the other a date.
  EXPECT_TRUE(writer.WriteRow({"12", "2024-01-02"}).ok);
  EXPECT_EQ(writer.WriteRow({"x", nullptr}).error, "field N: text 'x' is not an integer");
  // A refusal after a value already written leaves no part of the row behind.
  EXPECT_FALSE(writer.WriteRow({7, "not a date"}).ok);
  // The number of values is checked against the fields, so a short row is refused and not filled
  // up with nulls.
  EXPECT_EQ(writer.WriteRow({1}).error, "a row needs 2 values, not 1");
  writer.Finish();
  EXPECT_EQ(writer.WriteRow({1, nullptr}).error, "the rowset is already finished");
  const RowsetResult r = ParseRowset(out);
  ASSERT_TRUE(r.ok) << r.error;
  // Five rows were offered and one is left: three were refused for their contents and one came
  // after Finish. None of the refusals stopped the document from being completed.
  ASSERT_EQ(r.rs.RowCount(), 1);
  EXPECT_EQ(r.rs.Value(0, "D").AsDate(), DateTime::FromYmd(2024, 1, 2));

  // Values already of the field's type go out as they are; a decimal with more places than
  // the field keeps is rounded.
  std::string typed;
  RowsetWriter exact(typed, {{"E", FieldType::Decimal, 18, 2}, {"T", FieldType::Text}});
  // 12345 with three places is 12.345, and the field keeps two, so it goes out as 12.35. The half
  // is rounded up here; rounding halves to the even digit would give 12.34.
  EXPECT_TRUE(exact.WriteRow({Decimal::FromMantissa(12345, 3), "a&b"}).ok);
  // 0.5 has fewer places than the field and is not padded to 0.50.
  EXPECT_TRUE(exact.WriteRow({Decimal::FromMantissa(5, 1), Variant()}).ok);
  exact.Finish();
  const RowsetResult t = ParseRowset(typed);
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.rs.RowCount(), 2);
  EXPECT_EQ(t.rs.Value(0, "E").AsDecimal().ToString(), "12.35");
  EXPECT_EQ(t.rs.Value(0, "T").AsText(), "a&b");
  EXPECT_EQ(t.rs.Value(1, "E").AsDecimal().ToString(), "0.5");
  EXPECT_TRUE(t.rs.Value(1, "T").IsNull());
}

TEST(RowsetTest, CellByCellWritesWhatWholeRowsWrite) {
  const std::vector<FieldDef> fields = {{"N", FieldType::Integer},
                                        {"E", FieldType::Decimal, 18, 2},
                                        {"R", FieldType::Decimal, 18, 6},
                                        {"T", FieldType::Text},
                                        {"D", FieldType::Date}};
  struct Row {
    // The integers are mantissas: cents go into E with two places, millionths into R with six.
    // 1000000050 cents are 10000000.5 and -123456 millionths are -0.123456.
    std::int64_t n, cents, millionths;
    const char* text;
    int year, month, day;
  } rows[] = {
      {0, 0, 0, "", 2024, 1, 2},
      {-9223372036854775807LL - 1, -1, 2500000, "a&b<\"'>\x01", 1899, 12, 30},
      {42, 1000000050, -123456, "稳健增利", 2030, 12, 31},
      {1, 10, 1, "x", 2024, 2, 29},  // trailing zeros dropped; the smallest rate
      {2, -9223372036854775807LL - 1, 9223372036854775807LL, "y", 2024, 3, 1},
  };
  std::string whole, cells;
  {
    // Both writers get the same fields and the same rows, one as whole rows and one cell by cell,
    // so their texts can be compared byte for byte.
    RowsetWriter a(whole, fields), b(cells, fields);
    for (const Row& r : rows) {
      // The same day feeds both writers. Only the row with n = 1 is odd and uses DayCell with its
      // leap day; the other rows use DateCell.
      const DateTime day = DateTime::FromYmd(r.year, r.month, r.day);
      ASSERT_TRUE(a.WriteRow({r.n, Decimal::FromMantissa(r.cents, 2),
                              Decimal::FromMantissa(r.millionths, 6), std::string(r.text), day})
                      .ok);
      // A row is built between BeginRow and EndRow, with its cells given in field order.
      b.BeginRow();
      ASSERT_TRUE(b.IntCell(0, r.n).ok);
      ASSERT_TRUE(b.ScaledCell(1, r.cents, 2).ok);
      ASSERT_TRUE(b.ScaledCell(2, r.millionths, 6).ok);
      ASSERT_TRUE(b.TextCell(3, r.text).ok);
      // A day at midnight reads the same given as a DateTime or as its calendar parts.
      ASSERT_TRUE((r.n % 2 ? b.DayCell(4, {r.year, r.month, r.day}) : b.DateCell(4, day)).ok);
      ASSERT_TRUE(b.EndRow().ok);
    }
    // Null cells are left out, as WriteRow leaves out null values.
    ASSERT_TRUE(a.WriteRow({Variant(), Variant(), Variant(), std::string("only"), Variant()}).ok);
    // Cells 0 to 2 and 4 are simply never given; there is no call for a null cell here.
    b.BeginRow();
    ASSERT_TRUE(b.TextCell(3, "only").ok);
    ASSERT_TRUE(b.EndRow().ok);
  }
  // Compared after the block, once both writers have gone out of scope and completed their
  // documents.
  EXPECT_EQ(cells, whole);
  // The texts themselves, against the digits written out here; beyond 64 bits too.
  for (const char* text :
       {"E=\"0\"", "E=\"-0.01\"", "R=\"2.5\"", "E=\"10000000.5\"", "R=\"-0.123456\"", "E=\"0.1\"",
        "R=\"0.000001\"", "E=\"-92233720368547758.08\"", "R=\"9223372036854.775807\"",
        "D=\"1899-12-30T00:00:00\""}) {
    // Two equal outputs could share one mistake, so the digits are also compared with fixed texts.
    // The smallest 64-bit mantissa with two places is the hard one: its absolute value does not
    // fit the signed type, so the digits cannot come from simply negating it.
    EXPECT_NE(cells.find(text), std::string::npos) << text;
  }
  std::string wide;
  {
    RowsetWriter w(wide, {{"E", FieldType::Decimal, 38, 2}});
    // The mantissa is minus 2 to the power of 100, which has 31 digits; two of them go behind the
    // point.
    ASSERT_TRUE(w.WriteRow({Decimal::FromMantissa(-(static_cast<__int128>(1) << 100), 2)}).ok);
  }
  EXPECT_NE(wide.find("E=\"-12676506002282294014967032053.76\""), std::string::npos);
}

// Cell calls are stricter than WriteRow, which converts and rounds: 12345 with three places is
// refused by a field of two places, while WriteRow turns the same value into 12.35.
TEST(RowsetTest, CellByCellRefusesACellThatIsNotOfItsField) {
  struct Case {
    const char* what;
    // Returns the status of the call that has to be refused; an earlier call in the same case may
    // succeed.
    std::function<Status(RowsetWriter&)> cell;
  } cases[] = {
      {"text into an integer", [](RowsetWriter& w) { return w.TextCell(0, "1"); }},
      {"integer into a decimal", [](RowsetWriter& w) { return w.IntCell(1, 1); }},
      {"more places than kept", [](RowsetWriter& w) { return w.ScaledCell(1, 12345, 3); }},
      {"a field after a later one",
       [](RowsetWriter& w) {
         (void)w.TextCell(2, "late");
         // The text cell of field 2 came first, so field 0 can no longer be given: within a row
         // the field index must go up.
         return w.IntCell(0, 1);
       }},
      {"no such field", [](RowsetWriter& w) { return w.IntCell(4, 1); }},
      {"not a calendar day",
       [](RowsetWriter& w) {
         // 2025 is no leap year, so the day is checked against the calendar and not just against a
         // range of 1 to 31.
         return w.DayCell(3, {2025, 2, 29});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    RowsetWriter writer(out, {{"N", FieldType::Integer},
                              {"E", FieldType::Decimal, 18, 2},
                              {"T", FieldType::Text},
                              {"D", FieldType::Date}});
    writer.BeginRow();
    // Gives the row some content before the refusal, so that there is something to take back out.
    ASSERT_TRUE(writer.IntCell(0, 7).ok);
    EXPECT_FALSE(c.cell(writer).ok);
    // The refused row is taken back out, also what was written of it before the refusal.
    EXPECT_FALSE(writer.EndRow().ok);
    // A refusal ends with its row: after EndRow the same writer accepts the next one.
    writer.BeginRow();
    ASSERT_TRUE(writer.TextCell(2, "kept").ok);
    ASSERT_TRUE(writer.EndRow().ok);
    // A row begun and not ended when the document closes is left out.
    writer.BeginRow();
    ASSERT_TRUE(writer.TextCell(2, "open").ok);
    writer.Finish();
    const RowsetResult r = ParseRowset(out);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rs.RowCount(), 1);
    EXPECT_EQ(r.rs.Value(0, "T").AsText(), "kept");
    // Neither the refused row nor the open one is counted.
    EXPECT_EQ(writer.RowsWritten(), 1u);
    writer.BeginRow();
    // BeginRow reports nothing about the closed document, so the refusal shows in the cell and
    // again in EndRow, which names the reason.
    EXPECT_FALSE(writer.TextCell(2, "after").ok);
    EXPECT_EQ(writer.EndRow().error, "the rowset is already finished");
  }
}

// With no rows to go by, the field survives only through the schema.
TEST(RowsetTest, EmptyRecordSetRoundTrips) {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer});
  const RowsetResult r = ParseRowset(WriteRowset(rs));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.rs.RowCount(), 0);
  EXPECT_EQ(r.rs.FieldCount(), 1);
}

// Builds a whole document around two pieces of XML that are put in as they are, with no escaping,
// so that a test can place broken text in the schema or among the rows. The pieces have to use the
// prefixes declared here: s and dt for the schema, rs for the data and z for the rows.
std::string WithRows(const std::string& schemaFields, const std::string& rows) {
  return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
         "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
         "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
         "<s:Schema id='RowsetSchema'><s:ElementType name='row'>" +
         schemaFields + "</s:ElementType></s:Schema><rs:data>" + rows + "</rs:data></xml>";
}

// One integer field N and one date field D, the schema used where a case is about the rows and not
// the fields.
const std::string kTwoFields =
    "<s:AttributeType name='N'><s:datatype dt:type='int'/></s:AttributeType>"
    "<s:AttributeType name='D'><s:datatype dt:type='dateTime'/></s:AttributeType>";

// Every broken document gives an error and an offset, never a crash; the sanitizer build runs
// these too.
TEST(RowsetTest, BrokenAndHostileDocumentsGiveErrors) {
  // In the message for this value the x takes one byte and 19 characters of three bytes take 57,
  // together 58. A twentieth character would reach 61 and pass the limit of 60, so the cut falls
  // before it.
  std::string han;  // 合 thirty times: 90 bytes, no cut at 60 falls on a character boundary
  for (int i = 0; i < 30; ++i) han += "\xe5\x90\x88";
  // Kept in a variable because the expected message is worked out from it: find counts from 0 and
  // the message from 1.
  const std::string badByte = WithRows(kTwoFields, "<z:row N='1\xff'/>");
  struct Case {
    const char* name;
    // A std::string and not a pointer, so that a case can hold a NUL byte; those cases give their
    // length along with the text.
    std::string xml;
    // Rows are numbered from 1 in the messages. An entity declared in the document type is not
    // expanded: &b; is taken as it stands and fails as an integer, so nested entities cannot make
    // the text grow.
    std::string error;
  } cases[] = {
      {"empty", "", "malformed XML: No document element found"},
      {"not XML", "hello", "malformed XML: No document element found"},
      {"truncated", std::string(kOtherPrefixes).substr(0, 900),
       "malformed XML: Start-end tags mismatch"},
      {"no schema", "<xml><rs:data xmlns:rs='urn:schemas-microsoft-com:rowset'/></xml>",
       "the document is not a rowset: it has no schema"},
      {"schema in an unknown namespace",
       "<xml xmlns:s='urn:other'><s:Schema><s:ElementType/></s:Schema></xml>",
       "the document is not a rowset: it has no schema"},
      {"schema without a row type",
       "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'><s:Schema/></xml>",
       "the rowset schema describes no row"},
      {"field without a name", WithRows("<s:AttributeType/>", ""),
       "a field of the schema has no name"},
      {"field twice", WithRows(kTwoFields + "<s:AttributeType name='N'/>", ""),
       "there is already a field N"},
      {"field twice in another case", WithRows(kTwoFields + "<s:AttributeType name='n'/>", ""),
       "there is already a field n"},
      {"huge scale",
       WithRows("<s:AttributeType name='E'><s:datatype dt:type='number' rs:scale='40'/>"
                "</s:AttributeType>",
                ""),
       "field E: a scale of 40 is more than 18"},
      {"not a number", WithRows(kTwoFields, "<z:row N='1'/><z:row N='x1'/>"),
       "row 2, field N: 'x1' is not an integer"},
      {"not a date", WithRows(kTwoFields, "<z:row D='2024-02-30T00:00:00'/>"),
       "row 1, field D: '2024-02-30T00:00:00' is not a date"},
      {"unknown field", WithRows(kTwoFields, "<z:row N='1' X='2'/>"),
       "row 1 has a value for X, which is not a field of the rowset"},
      {"value twice", WithRows(kTwoFields, "<z:row N='1' N='2'/>"), "row 1 gives N twice"},
      {"byte that is not UTF-8", badByte,
       "malformed XML: byte " + std::to_string(badByte.find('\xff') + 1) + " is not UTF-8 text"},
      {"long value cut before a character", WithRows(kTwoFields, "<z:row N='x" + han + "'/>"),
       "row 1, field N: 'x" + han.substr(0, 57) + "...' is not an integer"},
      {"a reference behind a comment's start inside a value",
       WithRows("<s:AttributeType name='T' rs:x='<!--'/>", "<z:row T='&#xDADA;' U='-->'/>"),
       "malformed XML: the character reference &#xDADA; names no character XML can carry"},
      {"long unknown name", WithRows(kTwoFields, "<z:row " + std::string(100, 'X') + "='2'/>"),
       "row 1 has a value for " + std::string(60, 'X') + "..., which is not a field of the rowset"},
      {"stray element", WithRows(kTwoFields, "<z:row N='1'/><script/>"),
       "unexpected element <script> among the rows"},
      {"row of another element type", WithRows(kTwoFields, "<z:other N='1'/>"),
       "unexpected element <z:other> among the rows"},
      {"row prefix bound elsewhere", WithRows(kTwoFields, "<z:row xmlns:z='urn:x' N='1'/>"),
       "unexpected element <z:row> among the rows"},
      {"entity expansion",
       "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>" +
           WithRows(kTwoFields, "<z:row N='&b;'/>"),
       "row 1, field N: '&b;' is not an integer"},
      {"nul byte", std::string("<xml>\0</xml>", 12), "malformed XML: Start-end tags mismatch"},
      {"nul byte in a row that does not count",
       WithRows(kTwoFields, std::string("<rs:delete><z:row N='5\0'/></rs:delete>", 38)),
       "malformed XML: Error parsing element attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowsetResult r = ParseRowset(c.xml);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // The offset may equal the length, for a document that ends too early, but must not point past
    // it.
    EXPECT_LE(r.offset, c.xml.size());
    // Nothing read before the error is handed out: in the case "not a number" the first row is
    // good and still the result has no rows.
    EXPECT_EQ(r.rs.RowCount(), 0);
  }
}

// ParseRowset answers from the quick reader when it reads a document, so the quick reader
// must read what the tree reader reads, value for value; and it must read the plain documents
// the writer makes, or every answer pays for a tree. The fuzz target checks the agreement on
// whatever it generates; these are the forms that matter.
TEST(RowsetTest, TheQuickReaderReadsPlainDocumentsAsTheTreeReaderDoes) {
  RecordSet written;
  written.AddField({"L_BH", FieldType::Integer, 19, 0, false});
  written.AddField({"EN_JE", FieldType::Decimal, 28, 6});
  written.AddField({"VC_BZ", FieldType::Text});
  written.AddField({"D_DATE", FieldType::Date});
  // The text holds the characters that need escaping, a tab and a character beyond ASCII; the row
  // below is null in all but its key. Between them they cover what the quick reader must manage in
  // the writer's documents.
  written.AddRow({7, *Decimal::Parse("-12.5"), "a<b & \"c\"\t中", DateTime::FromYmd(2024, 2, 29)});
  written.AddRow({8, nullptr, nullptr, nullptr});
  struct Case {
    const char* name;
    std::string xml;
    // False means the quick reader gives up and the tree reader decides. The two last cases are
    // errors, and the quick reader declines them without a message of its own.
    bool quickReads;
  } cases[] = {
      {"what the writer writes", WriteRowset(written), true},
      {"no rows", WriteRowset(RecordSet()), true},
      {"other prefixes, entities, insert, update and delete", kOtherPrefixes, true},
      {"a comment", Replaced(kOtherPrefixes, "<r:insert>", "<!-- x --><r:insert>"), false},
      {"a declaration on a row",
       Replaced(kOtherPrefixes, "<q:rec L_BH='2'", "<q:rec xmlns:q='#RowsetSchema' L_BH='2'"),
       false},
      {"a value that is no number", WithRows(kTwoFields, "<z:row N='x'/>"), false},
      {"a field the schema lacks", WithRows(kTwoFields, "<z:row Q='1'/>"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordSet quick;
    const bool read = rowset_detail::ParseQuick(c.xml, quick);
    EXPECT_EQ(read, c.quickReads);
    const RowsetResult tree = rowset_detail::ParseWithTree(c.xml);
    if (read) {
      // Wherever the quick reader accepts a document the tree reader must accept it too, otherwise
      // ParseRowset would let through what it ought to refuse. After a decline the contents of the
      // quick set are not looked at.
      ASSERT_TRUE(tree.ok) << tree.error;
      ExpectSameRecordSet(tree.rs, quick);
    }
  }
}

// A list read again into the record set it replaces: what is read is what a fresh read gives
// (fields, values, row ids, no sort, writable), the cells stay where they were when the rows
// fit, and a copy that shares the old rows keeps them.
TEST(RowsetTest, ReadingIntoTheReplacedRowsGivesWhatAFreshReadGives) {
  RecordSet list;
  list.AddField({"L_BH", FieldType::Integer, 19, 0, false});
  list.AddField({"EN_YE", FieldType::Decimal, 18, 2});
  list.AddField({"VC_XMBH", FieldType::Text});
  // 300 rows of three fields make 900 cells, as many as the 450 rows of two fields filled in
  // below.
  for (int i = 1; i <= 300; ++i) {
    list.AddRow({i, *Decimal::Parse(std::to_string(i) + ".25"), "HT" + std::to_string(i)});
  }
  const std::string again = WriteRowset(list);
  // The reference for everything that follows: a read that had no earlier rows to reuse.
  const RowsetResult fresh = ParseRowset(again);
  ASSERT_TRUE(fresh.ok) << fresh.error;

  // The rows shown before: other fields, about as many cells, sorted, read-only, one deleted.
  auto shown = [] {
    RecordSet rs;
    rs.AddField({"X", FieldType::Text});
    rs.AddField({"Y", FieldType::Date});
    for (int i = 0; i < 450; ++i) rs.AddRow({"x" + std::to_string(i), nullptr});
    // Deleting, sorting and locking each leave a state in the set that must not show in what is
    // read into it.
    rs.DeleteRow(3);
    rs.Sort("X DESC");
    rs.SetReadOnly(true);
    return rs;
  };
  struct Case {
    const char* name;
    bool shared;  // a copy shares the rows shown
  } cases[] = {{"held alone", false}, {"shared with a copy", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordSet before = shown();
    // The copy is made before the set is moved away. In the other case it is an empty set that
    // shares nothing.
    const RecordSet copy = c.shared ? before.Clone() : RecordSet();
    // The address is kept for comparison only and is not read through after the move.
    const Variant* cells = &before.Value(0, 0);
    RowsetResult read = ParseRowset(again, std::move(before));
    ASSERT_TRUE(read.ok) << read.error;
    ExpectSameRecordSet(fresh.rs, read.rs);
    EXPECT_EQ(read.rs.SortText(), "");
    EXPECT_FALSE(read.rs.ReadOnly());
    for (int r = 0; r < read.rs.RowCount(); ++r) {
      // Row ids must be those of a fresh read, although the old set had a deleted row and another
      // order.
      ASSERT_EQ(read.rs.RowId(r), fresh.rs.RowId(r));
    }
    // Adding a row of three values works only if the set is writable and has the new fields; the
    // rows shown had two.
    EXPECT_TRUE(read.rs.AddRow({301, nullptr, nullptr}));
    if (c.shared) {
      // 450 rows less the deleted one. Sorted downwards as text, "x99" comes first, ahead of
      // "x449", so the copy still has its old order as well.
      EXPECT_EQ(copy.RowCount(), 449);
      EXPECT_EQ(copy.Value(0, "X"), Variant("x99"));
    } else {
      // The first cell has the address it had before the read, so the memory was used again. This
      // is checked after the extra row went in, which therefore must not have moved the cells
      // either.
      EXPECT_EQ(&read.rs.Value(0, 0), cells);
    }
  }
  // No rows after many, and a document the quick reader leaves to the tree reader.
  const std::string commented = Replaced(kOtherPrefixes, "<r:insert>", "<!-- x --><r:insert>");
  // An old set must also leave nothing behind when the new one is empty, or when the quick reader
  // gives up on the document and the tree reader has to start over.
  for (const std::string& xml : {WriteRowset(RecordSet()), commented}) {
    const RowsetResult read = ParseRowset(xml, shown());
    ASSERT_TRUE(read.ok) << read.error;
    ExpectSameRecordSet(ParseRowset(xml).rs, read.rs);
  }
}

TEST(RowsetTest, DeepNestingAndManyFieldsAreHandled) {
  // Deep element nesting inside rs:data is just a stray element: an error, no recursion.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  // The elements are never closed either, so just the refusal is checked and not which of the two
  // errors is reported.
  const RowsetResult nested = ParseRowset(WithRows(kTwoFields, deep));
  EXPECT_FALSE(nested.ok);

  std::string many;
  // 5000 fields are more than the limit of 4096, so the schema alone is refused.
  for (int i = 0; i < 5000; ++i) {
    many += "<s:AttributeType name='F" + std::to_string(i) + "'/>";
  }
  const RowsetResult wide = ParseRowset(WithRows(many, ""));
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.error, "the rowset has more than 4096 fields");

  // Thousands of empty rows over a wide schema would make a small text hold a huge table.
  std::string fields;
  // 4000 fields stay below the limit on fields, so it is the size of the table that refuses this
  // document.
  for (int i = 0; i < 4000; ++i) fields += "<s:AttributeType name='F" + std::to_string(i) + "'/>";
  std::string rows;
  // At eight bytes a row the text for these is 160000 bytes, but 20000 rows of 4000 fields would
  // need 80 million cells.
  for (int i = 0; i < 20000; ++i) rows += "<z:row/>";
  const RowsetResult blown = ParseRowset(WithRows(fields, rows));
  EXPECT_FALSE(blown.ok);
  EXPECT_EQ(blown.error, "the rowset is too large (20000 rows of 4000 fields)");
}

TEST(RowsetTest, TypeNamesOfTheDialect) {
  struct Case {
    // Type names are matched without regard to letter case, as DATETIME shows. Integers of
    // different widths share one field type, and types with no counterpart of their own, such as
    // uuid and bin.hex, are read as text.
    const char* type;
    FieldType expected;
  } cases[] = {
      {"int", FieldType::Integer},      {"i8", FieldType::Integer},
      {"ui1", FieldType::Integer},      {"r4", FieldType::Float},
      {"float", FieldType::Float},      {"number", FieldType::Decimal},
      {"decimal", FieldType::Decimal},  {"fixed.14.4", FieldType::Decimal},
      {"string", FieldType::Text},      {"bin.hex", FieldType::Text},
      {"uuid", FieldType::Text},        {"date", FieldType::Date},
      {"dateTime.tz", FieldType::Date}, {"boolean", FieldType::Boolean},
      {"DATETIME", FieldType::Date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The document has no rows, since the type is settled by the schema alone.
    const RowsetResult r =
        ParseRowset(WithRows(std::string("<s:AttributeType name='F'><s:datatype dt:type='") +
                                 c.type + "'/></s:AttributeType>",
                             ""));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rs.Field(0).type, c.expected);
  }
  // The schema gives no scale here; the four places come from the dbtype currency, and without
  // them 12.3456 would have no stated number of places to be kept with.
  const RowsetResult money = ParseRowset(
      WithRows("<s:AttributeType name='M'><s:datatype dt:type='number' rs:dbtype='currency'/>"
               "</s:AttributeType>",
               "<z:row M='12.3456'/>"));
  ASSERT_TRUE(money.ok) << money.error;
  EXPECT_EQ(money.rs.Field(0).scale, 4);
  EXPECT_EQ(money.rs.Value(0, 0).AsText(), "12.3456");
}

}  // namespace
}  // namespace kx::data
