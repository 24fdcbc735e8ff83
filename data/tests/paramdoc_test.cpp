/*
 * Checks parameter documents, in which the attributes of one XML root element carry named values.
 * Values set on a ParamDoc are written by ToXml and read back by ParseParamDoc, and the tests
 * compare names, order and text after the trip. Reading has two paths, a simple reader for a
 * narrow form and a tree reader for the rest, and one test holds both to the same answer.
 * SetRootAttribute and GetRootAttribute work on XML text directly, so they are also tried on
 * rowsets made by WriteRowset.
 */
#include "data/paramdoc.h"

#include <gtest/gtest.h>

#include "data/rowset.h"

namespace kx::data {
namespace {

// The root name comes from the constructor, and the number 12 comes back as the text "12", because
// attributes are pairs of texts.
TEST(ParamDocTest, BuilderDocumentFromAnEmptyRoot) {
  ParamDoc doc("Params");
  doc.Set("ItemID", 12);
  EXPECT_EQ(doc.ToXml().xml, "<Params ItemID=\"12\"/>");
  const ParamDocResult back = ParseParamDoc(doc.ToXml().xml);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.doc.RootName(), "Params");
  EXPECT_EQ(back.doc.Attributes(), (std::vector<ParamDoc::Attribute>{{"ItemID", "12"}}));
}

// A raw tab or line break in an attribute reads as a blank, so these values survive only if the
// writer turns such characters into references. The value "&amp;" must come back as the same five
// characters and not as a single ampersand, so its own ampersand has to be escaped.
TEST(ParamDocTest, EveryValueReadsBackExactly) {
  const std::string values[] = {
      "R\"001",  // a double quote typed into a contract number
      "a'b",    "<&>",        "&amp;", "line one\nline two", "cr\r\nlf",
      "\ttab",  "  blanks  ", "",      "合同编号『R001』",   "\x01\x1f control",
      "]]>",
  };
  ParamDoc doc;
  // The names v0, v1 and so on are built from the index, and the loop that reads them back must
  // build them the same way.
  for (std::size_t i = 0; i < std::size(values); ++i) doc.Set("v" + std::to_string(i), values[i]);
  const std::string xml = doc.ToXml().xml;
  const ParamDocResult back = ParseParamDoc(xml);
  ASSERT_TRUE(back.ok) << back.error << "\n" << xml;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.doc.Get("v" + std::to_string(i)), values[i]);
  }
  // Without a name given, the root is called Param.
  EXPECT_EQ(ParamDoc().RootName(), "Param");
  ParamDoc one;
  one.Set("vc_xmbh", "R\"1<");
  EXPECT_EQ(one.ToXml().xml, "<Param vc_xmbh=\"R&quot;1&lt;\"/>");
}

TEST(ParamDocTest, TypedValuesAndNames) {
  ParamDoc doc;
  doc.Set("l_bh", std::int64_t{-5});
  // Trailing zeros are dropped on writing: 1234.500 goes out as 1234.5.
  doc.Set("en_je", *Decimal::Parse("1234.500"));
  // A date at midnight is written as the day alone; the next value has a time and is written with
  // it after a T.
  doc.Set("d_date", DateTime::FromYmd(2024, 1, 2));
  doc.Set("d_time", DateTime::FromYmdHms(2024, 1, 2, 3, 4, 5));
  // A null is written as an empty attribute and not left out, so Has still finds it afterwards.
  doc.Set("v_null", Variant());
  doc.Set("v_date", Variant(DateTime::FromYmd(2024, 3, 4)));
  doc.Set("ITEMID", "1");
  // Set tells names apart by letter case, so this adds a second attribute beside ITEMID. GetCI
  // ignores case and gives the earlier of the two, "1".
  doc.Set("ItemID", "2");
  doc.Set("l_bh", 7);  // replaces in place
  EXPECT_EQ(doc.ToXml().xml,
            "<Param l_bh=\"7\" en_je=\"1234.5\" d_date=\"2024-01-02\" "
            "d_time=\"2024-01-02T03:04:05\" v_null=\"\" v_date=\"2024-03-04\" ITEMID=\"1\" "
            "ItemID=\"2\"/>");
  EXPECT_EQ(doc.Get("ItemID"), "2");
  EXPECT_EQ(doc.Get("itemid", "none"), "none");
  EXPECT_EQ(doc.GetCI("itemid"), "1");  // the first one in order
  EXPECT_TRUE(doc.Has("v_null"));
  EXPECT_FALSE(doc.Has("V_NULL"));
  EXPECT_TRUE(doc.HasCI("V_NULL"));
  EXPECT_EQ(doc.GetInt("l_bh"), 7);
  // 1234.5 is not cut down to 1234: a text that is no whole number gives no value.
  EXPECT_FALSE(doc.GetInt("en_je").has_value());
  EXPECT_EQ(doc.GetDecimal("en_je")->ToString(), "1234.5");
  EXPECT_EQ(doc.GetDate("d_time")->ToIsoDateTime(), "2024-01-02T03:04:05");
  EXPECT_FALSE(doc.GetDate("l_bh").has_value());
  // Remove goes by the exact name too, so ITEMID stays.
  doc.Remove("ItemID");
  EXPECT_FALSE(doc.Has("ItemID"));
  EXPECT_TRUE(doc.Has("ITEMID"));
}

TEST(ParamDocTest, TemplateTextsAreRead) {
  const ParamDocResult r =
      ParseParamDoc("<Param FundID=\"3\" Param=\"VIVIVODLXJSFS\" Default=\"1\" Desc=\"\"/>");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.doc.GetInt("FundID"), 3);
  EXPECT_EQ(r.doc.Get("Param"), "VIVIVODLXJSFS");
  // Find keeps an attribute that is present but empty apart from one that is absent, which Get
  // with its plain text result does not show.
  EXPECT_EQ(r.doc.Find("Desc"), std::optional<std::string>(""));
  EXPECT_EQ(r.doc.Find("Missing"), std::nullopt);
}

TEST(ParamDocTest, BrokenDocumentsGiveErrors) {
  // Byte numbers in the messages count from 1: in <Param a="&amXp;"/> the ampersand is the
  // eleventh byte. A character cut short, such as the two bytes e4 b8 without their third, is
  // reported at its first byte.
  struct Case {
    const char* xml;
    const char* error;
  } cases[] = {
      {"", "malformed XML: No document element found"},
      {"<Param a=\"1\"", "malformed XML: Error parsing start element tag"},
      {"<Param a=\"1\" a=\"2\"/>", "the parameter a is given twice"},
      {"<Param a=1/>", "malformed XML: Error parsing element attribute"},
      {"<Param a=\"1\"/><Other/>", "the XML text has more than one root element"},
      {"<Param a=\"&amXp;\"/>",
       "malformed XML: the reference at byte 11 names no entity XML defines"},
      {"<Param a=\"R&1\"/>", "malformed XML: the reference at byte 12 names no entity XML defines"},
      {"<Param a=\"&#x;\"/>",
       "malformed XML: the reference at byte 11 names no entity XML defines"},
      {"<Param a=\"\xff\"/>", "malformed XML: byte 11 is not UTF-8 text"},
      {"<Param \xc3=\"1\"/>", "malformed XML: byte 8 is not UTF-8 text"},
      {"<Param a=\"\xe4\xb8\"/>", "malformed XML: byte 11 is not UTF-8 text"},
      // A "<!--" inside a value starts no comment: what follows it is still read as references.
      {"<Param a=\"<!--\" b=\"&#xD800;\" c=\"-->\"/>",
       "malformed XML: the character reference &#xD800; names no character XML can carry"},
      {"<Param a=\"<!--\" b=\"x&#0;y\" c=\"-->\"/>",
       "malformed XML: the character reference &#0; names no character XML can carry"},
      {"<Param a='<?' b='&amXp;' c='?>'/>",
       "malformed XML: the reference at byte 18 names no entity XML defines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const ParamDocResult r = ParseParamDoc(c.xml);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// The simple reader takes what the call sites write and reads it exactly as the XML reader does;
// anything it declines goes to the XML reader, refusals and their messages included.
TEST(ParamDocTest, TheSimpleReaderReadsAsTheXmlReaderOrDeclines) {
  struct Case {
    std::string xml;
    // False means only that the simple reader leaves the text alone, not that the text is broken:
    // a second blank after the root name is valid XML and still declined.
    bool simple;
  } cases[] = {
      {"<param sHTBH=\"HT1\" sZTBH=\"1001\" sclb=\"1\" ywlb=\"1351\" sHTRQ=\"\"/>", true},
      {"<Param/>", true},
      {"<Params ItemID='12' />", true},
      {"<Param a=\"it's\" b='say \"x\"' c=\"a>b\" d=\"\xe5\x90\x88\" e.f-g_1=\"\x01\"/>", true},
      {"<Param a=\"&amp;\"/>", false},   // a reference
      {"<Param a=\"x\ty\"/>", false},    // a tab, read as a blank
      {"<Param a=\"x\r\ny\"/>", false},  // a line break
      {"<Param a=\"1\" a=\"2\"/>", false},
      {"<Param  a=\"1\"/>", false},
      {"<Param a = \"1\"/>", false},
      {"<Param a=\"1\"/> ", false},
      {" <Param a=\"1\"/>", false},
      {"<?xml version=\"1.0\"?><Param a=\"1\"/>", false},
      {"<Param a=\"1\"></Param>", false},
      {"<Param a=\"1\"/><Other/>", false},
      {"<Param a=\"1\"", false},
      {"<Param a=1/>", false},
      {"<x:Param a=\"1\"/>", false},
      {"<Param \xe5\x90\x88=\"1\"/>", false},
      {std::string("<Param a=\"x\0y\"/>", 15), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    ParamDoc simple;
    ASSERT_EQ(detail::ParseSimpleParamDoc(c.xml, simple), c.simple);
    // The tree reader is the reference. ParseParamDoc must agree with it on success, message, root
    // name and attributes, whichever reader gave its answer.
    const ParamDocResult tree = detail::ParseParamDocTree(c.xml);
    const ParamDocResult read = ParseParamDoc(c.xml);
    EXPECT_EQ(read.ok, tree.ok);
    EXPECT_EQ(read.error, tree.error);
    EXPECT_EQ(read.doc.RootName(), tree.doc.RootName());
    EXPECT_EQ(read.doc.Attributes(), tree.doc.Attributes());
    // After a decline nothing is checked about what the simple reader left in its output, so a
    // caller cannot rely on it.
    if (!c.simple) continue;
    ASSERT_TRUE(tree.ok) << tree.error;
    EXPECT_EQ(simple.RootName(), tree.doc.RootName());
    EXPECT_EQ(simple.Attributes(), tree.doc.Attributes());
  }
}

TEST(ParamDocTest, DefinedReferencesReadAndOpaqueSectionsAreNotChecked) {
  // The five names XML defines are replaced, as are decimal and hexadecimal references: &#65;
  // gives A and &#x42; gives B. The unknown names stand inside a comment, a CDATA section and a
  // processing instruction, where an ampersand starts no reference.
  const ParamDocResult r = ParseParamDoc(
      "<Param a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\" b=\"\xe5\x90\x88\">"
      "<!-- &nbsp; --><![CDATA[ &amXp; ]]><?pi &x; ?></Param>");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.doc.Get("a"), "&<>\"'AB");
  EXPECT_EQ(r.doc.Get("b"), "\xe5\x90\x88");
}

TEST(ParamDocTest, ManyAttributesKeepTheirOrderAndADuplicateFarApartIsFound) {
  // The tag is left open so that the good document and the one with a duplicate grow from the same
  // text.
  std::string xml = "<Param";
  for (int i = 0; i < 20000; ++i)
    xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  const ParamDocResult many = ParseParamDoc(xml + "/>");
  ASSERT_TRUE(many.ok) << many.error;
  ASSERT_EQ(many.doc.Attributes().size(), 20000u);
  EXPECT_EQ(many.doc.Attributes()[12345], ParamDoc::Attribute("a12345", "12345"));
  // The two a0 stand 20000 attributes apart, so a check of neighbours alone would miss them.
  // Comparing each name with all the others would take about 200 million comparisons at this size.
  const ParamDocResult twice = ParseParamDoc(xml + " a0=\"x\"/>");
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.error, "the parameter a0 is given twice");
}

TEST(ParamDocTest, ANulIsRefusedAndNeverCutsAValue) {
  // Written: refused, whether in a document or set on the root of another.
  ParamDoc doc;
  doc.Set("vc_cjbh", "C1");
  // The length is given because a plain literal would end at the NUL and set just "A".
  doc.Set("vc_xmbh", std::string("A\0B", 3));
  const XmlTextResult written = doc.ToXml();
  EXPECT_FALSE(written.ok);
  // One bad value refuses the whole document: no text comes out, although vc_cjbh could have been
  // written.
  EXPECT_EQ(written.xml, "");
  EXPECT_EQ(written.error, "the value of vc_xmbh holds a NUL character, which XML cannot carry");
  EXPECT_EQ(SetRootAttribute("<Param/>", "k", std::string("\0", 1)).error,
            "the value of k holds a NUL character, which XML cannot carry");

  // Read: a reference to no character XML can carry is an error, wherever it stands; the same
  // text in a comment or CDATA section is no reference.
  struct Case {
    const char* xml;
    // The cases mark the limits: D800 is a surrogate and no character, 10FFFF is the highest code
    // point and reads, 110000 is one past it. A very long reference is shortened in the message
    // and ends in three dots.
    const char* error;  // "" when the text reads
  } cases[] = {
      {"<Param xmbh=\"A&#x0;B\"/>",
       "malformed XML: the character reference &#x0; names no character XML can carry"},
      {"<Param xmbh=\"A&#0;B\"/>",
       "malformed XML: the character reference &#0; names no character XML can carry"},
      {"<Param xmbh=\"&#x00000000000000000;\"/>",
       "malformed XML: the character reference &#x0000000000000... names no character XML can "
       "carry"},
      {"<Param a=\"1\">&#0;</Param>",
       "malformed XML: the character reference &#0; names no character XML can carry"},
      {"<Param a=\"&#xD800;\"/>",
       "malformed XML: the character reference &#xD800; names no character XML can carry"},
      {"<Param a=\"&#x110000;\"/>",
       "malformed XML: the character reference &#x110000; names no character XML can carry"},
      {"<Param a=\"&#99999999999;\"/>",
       "malformed XML: the character reference &#99999999999; names no character XML can carry"},
      {"<!-- &#0; --><Param a=\"&#x1;&#x10FFFF;\"><![CDATA[&#0;]]><?pi &#0;?></Param>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const ParamDocResult r = ParseParamDoc(c.xml);
    // The outcome follows from the expected message: an empty one means the text must read.
    EXPECT_EQ(r.ok, *c.error == '\0');
    EXPECT_EQ(r.error, c.error);
  }
  // The result is no value at all, not the "x" in front of the reference.
  EXPECT_EQ(GetRootAttribute("<Param a=\"x&#0;\"/>", "a"), std::nullopt);
  RecordSet rs;
  rs.AddField({"VC_XMBH", FieldType::Text});
  rs.AddRow({"A"});
  std::string rowset = WriteRowset(rs);
  // VC_XMBH=" is nine characters long, so adding 9 lands on the letter A, which alone is replaced.
  // The rowset reader must refuse the reference just as the parameter reader does.
  rowset.replace(rowset.find("VC_XMBH=\"A\"") + 9, 1, "A&#x0;B");
  EXPECT_FALSE(ParseRowset(rowset).ok);
}

TEST(ParamDocTest, SetsOneAttributeOnTheRootOfARowset) {
  RecordSet rs;
  rs.AddField({"VC_ZQDM", FieldType::Text});
  rs.AddRow({"010107"});
  const std::string rowset = WriteRowset(rs);
  const XmlTextResult keyed = SetRootAttribute(rowset, "l_bh", "12\"<");
  ASSERT_TRUE(keyed.ok) << keyed.error;
  EXPECT_EQ(GetRootAttribute(keyed.xml, "l_bh"), "12\"<");
  const RowsetResult back = ParseRowset(keyed.xml);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.rs.Value(0, 0), Variant("010107"));
  // Apart from the new attribute the text is the same, byte for byte.
  std::string withoutKey = keyed.xml;
  // The length is that of the attribute as written, with the quote and the < escaped. The search
  // finds the new attribute because the rowset itself has no field of that name.
  withoutKey.erase(withoutKey.find(" l_bh="), std::string(" l_bh=\"12&quot;&lt;\"").size());
  EXPECT_EQ(withoutKey, rowset);

  // Setting it again replaces the value, whatever quotes the document used.
  const XmlTextResult again = SetRootAttribute("<x a='1' l_bh='old' b=\"2\"><y/></x>", "l_bh", "9");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.xml, "<x a='1' l_bh='9' b=\"2\"><y/></x>");
  EXPECT_EQ(SetRootAttribute("<?xml version=\"1.0\"?>\n<!-- c --><Param/>", "k", "v").xml,
            "<?xml version=\"1.0\"?>\n<!-- c --><Param k=\"v\"/>");
  // A new attribute goes directly behind the root name or the last attribute, ahead of any blank
  // before the closing bracket.
  EXPECT_EQ(SetRootAttribute("<Param >text</Param>", "k", "v").xml, "<Param k=\"v\" >text</Param>");
  // The > inside the quoted value does not end the tag; a plain search for the first > would
  // insert the attribute in the middle of that value.
  EXPECT_EQ(SetRootAttribute("<a b='>'/>", "k", "v").xml, "<a b='>' k=\"v\"/>");

  EXPECT_FALSE(SetRootAttribute("<broken", "k", "v").ok);
  // A blank would split the name in two and make the tag unreadable, so the name is checked and
  // refused with its own message.
  EXPECT_EQ(SetRootAttribute("<a/>", "bad name", "v").error,
            "'bad name' cannot be an XML attribute name");
}

}  // namespace
}  // namespace kx::data
