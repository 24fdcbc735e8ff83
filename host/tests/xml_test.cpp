/*
 * Tests the two ways the host handles XML: whole record sets turned into text and back, and single
 * attributes set or read by TXMLOperator. The operator parses a text once, takes an element path
 * and attribute names for each change, and gives the document back through Xml(). An empty path
 * means the root element. Refused changes are checked through the return value and by comparing
 * the document's text afterwards.
 */
#include "host/xml.h"

#include <gtest/gtest.h>

#include "data/rowset.h"

namespace kx::host {
namespace {

using kx::data::DateTime;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Two rows chosen for what XML can lose: the first text holds a quote, an ampersand and angle
// brackets, which need escaping, and the second is null, which must not come back as an empty
// text.
RecordSet Contracts() {
  RecordSet rs;
  rs.AddField({.name = "L_BH", .type = FieldType::Integer});
  rs.AddField({.name = "VC_XMBH", .type = FieldType::Text});
  rs.AddRow({Variant(7), Variant("R\"1&<2>")});
  rs.AddRow({Variant(8), Variant()});
  return rs;
}

TEST(XmlToRecordSet, NoTextOrBrokenTextGivesNoRecordSet) {
  for (const char* text : {"", "  \r\n", "<xml><rs:data>", "not xml"}) {
    SCOPED_TRACE(text);
    // Starts as a real record set so that the check for null proves a failed parse clears the
    // caller's pointer.
    auto rs = std::make_shared<RecordSet>();
    EXPECT_FALSE(XmlToRecordSet(text, rs));
    EXPECT_EQ(rs, nullptr);
  }
}

TEST(XmlToRecordSet, RoundTripKeepsValuesAndNulls) {
  std::string xml;
  ASSERT_TRUE(RecordSetToXml(Contracts(), xml));
  std::shared_ptr<RecordSet> rs;
  ASSERT_TRUE(XmlToRecordSet(xml, rs));
  ASSERT_EQ(rs->RowCount(), 2);
  // The field was added as L_BH, so this also shows that names are matched without regard to
  // letter case.
  EXPECT_EQ(rs->Value(0, "l_bh").AsInt(), 7);
  EXPECT_EQ(rs->Value(0, "vc_xmbh").AsText(), "R\"1&<2>");
  EXPECT_TRUE(rs->Value(1, "VC_XMBH").IsNull());
}

TEST(TXMLOperator, ParamsWithItemIdIsOneElementWithOneAttribute) {
  TXMLOperator doc("<Params/>");
  ASSERT_TRUE(doc.SetElement("", "ItemID", 12));
  EXPECT_EQ(doc.Xml(), "<Params ItemID=\"12\"/>");
}

TEST(TXMLOperator, RootAttributesKeepOrderAndReplaceInPlace) {
  TXMLOperator doc("<Param/>");
  ASSERT_TRUE(
      doc.SetElement("", {"jyrlx", "ywrq"}, {Variant(1), Variant(DateTime::FromYmd(2014, 8, 29))}));
  // The new value takes the old one's place: jyrlx goes from 1 to 2 and still stands before ywrq.
  ASSERT_TRUE(doc.SetElement("", "jyrlx", "2"));
  EXPECT_EQ(doc.Xml(), "<Param jyrlx=\"2\" ywrq=\"2014-08-29\"/>");
  EXPECT_EQ(doc.GetElementAttr("", "ywrq"), "2014-08-29");
  EXPECT_EQ(doc.GetElementAttr("", "missing"), "");
}

TEST(TXMLOperator, ValueTextsOfVariants) {
  const struct {
    const char* name;
    Variant value;
    const char* text;
  } cases[] = {
      {"null", Variant(), ""},
      {"day", Variant(DateTime::FromYmd(2014, 1, 2)), "2014-01-02"},
      {"time", Variant(DateTime::FromYmdHms(2014, 1, 2, 9, 30, 0)), "2014-01-02T09:30:00"},
      {"negative", Variant(-5), "-5"},
      {"float", Variant(1000.5), "1000.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlValueText(c.value), c.text);
  }
}

// A record set with a key on its root stays the same record set.
TEST(TXMLOperator, KeyOnRecordSetKeepsTheRest) {
  const std::string rowset = kx::data::WriteRowset(Contracts());
  TXMLOperator doc(rowset);
  ASSERT_TRUE(doc.SetElement("", "l_bh", 7));
  // The new attribute changes the root's start tag, so only the text from the schema onward can be
  // compared unchanged.
  const auto at = rowset.find("<s:Schema");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(doc.Xml().find(rowset.substr(at)), std::string::npos);
  EXPECT_EQ(doc.GetElementAttr("", "l_bh"), "7");
  std::shared_ptr<RecordSet> rs;
  ASSERT_TRUE(XmlToRecordSet(doc.Xml(), rs));
  EXPECT_EQ(rs->RowCount(), 2);
}

TEST(TXMLOperator, NestedPathsAreMadeWhenSet) {
  TXMLOperator doc("<root><a x=\"1\"/></root>");
  // Element a exists and b does not, so b is made inside a, whose own attribute x must survive.
  ASSERT_TRUE(doc.SetElement("a/b", "y", "2"));
  EXPECT_EQ(doc.GetElementAttr("a", "x"), "1");
  EXPECT_EQ(doc.GetElementAttr("a/b", "y"), "2");
  EXPECT_FALSE(doc.HasElementAttr("a/c", "y"));
}

TEST(TXMLOperator, RefusesWhatWouldBreakTheDocument) {
  TXMLOperator broken("<param");
  EXPECT_FALSE(broken.Ok());
  EXPECT_FALSE(broken.SetElement("", "a", 1));
  EXPECT_EQ(broken.Xml(), "<param");

  TXMLOperator doc("<param/>");
  EXPECT_FALSE(doc.SetElement("", "bad name", 1));
  // Names and values are paired by position, so two names with one value are refused as a whole.
  EXPECT_FALSE(doc.SetElement("", std::vector<std::string>{"a", "b"}, std::vector<Variant>{1}));
  EXPECT_FALSE(doc.SetElement("a//b", "x", 1));
  // The length 3 is needed to keep the zero character and the B; without it the string would end
  // after A.
  const Variant nul(std::string("A\0B", 3));
  EXPECT_FALSE(doc.SetElement("", "xmbh", nul));
  // The path a/b does not exist yet, so the unchanged text below also proves that a refused value
  // leaves no newly made elements behind.
  EXPECT_FALSE(doc.SetElement("a/b", "xmbh", nul));
  EXPECT_EQ(doc.Xml(), "<param/>");
}

}  // namespace
}  // namespace kx::host
