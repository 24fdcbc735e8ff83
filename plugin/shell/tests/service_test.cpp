/*
 * Checks the path of a call from parameter text to answer: FillTemplate or BuildParams writes the
 * document, CallService sends it and turns the reply into a status, an error text and a record
 * set, and a FailureBox decides whether a failure is shown. The scripted server keeps the
 * documents it received, so tests parse what was really sent and not what was meant to be sent.
 * Expectations, for message boxes too, are queued before the call that meets them.
 */
#include "plugin/shell/service.h"

#include <gtest/gtest.h>

#include <string>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "host/testing/scripted_server.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::host::testing::ScriptedSession;
using tk::testing::ScriptedPlatformScope;

// The second contract number contains a quote, so a rowset written or read without escaping would
// break on it.
RecordSet TwoContracts() {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer});
  rs.AddField({"VC_XMBH", FieldType::Text});
  rs.AddRow({7, "HT-7"});
  rs.AddRow({9, "HT\"9"});
  return rs;
}

// The typed text holds a double quote, angle brackets, an ampersand and apostrophes, the
// characters that could end the attribute or start markup. The template must escape the value
// while leaving its own quotes alone.
TEST(ServiceTest, TemplateValueWithQuotesReachesTheServerExactly) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  const std::string typed = "HT\"01 <&> 'x'";
  session.server->Expect(std::string(method::View_ZQZYHG_Hgxx))
      .Root("Param")
      .AttrOrder({"l_bh", "vc_xmbh"})
      .Attr("l_bh", "12")
      .Attr("vc_xmbh", typed);
  const ServiceAnswer answer = CallService(
      method::View_ZQZYHG_Hgxx, FillTemplate("<Param l_bh=\"%d\" vc_xmbh=\"%s\"/>", 12, typed));
  EXPECT_EQ(answer.status, 0);
  // Parsing the raw document once more checks the bytes sent, independently of the script's own
  // attribute matching.
  const auto parsed = kx::data::ParseParamDoc(session.server->Documents("View_ZQZYHG_Hgxx")[0]);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.doc.Get("vc_xmbh"), typed);
}

TEST(ServiceTest, TemplateValuesReadBackExactly) {
  // Each value has its own trap. An already escaped &amp; must not collapse to a plain ampersand,
  // and %d%s must not be treated as placeholders after insertion. Tab and line breaks need
  // character references, since an XML parser turns literal ones inside an attribute into spaces.
  const std::string values[] = {"a'b", "&amp;", "a\tb\nc\rd", "%d%s", "质押式回购（上海）", ""};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const auto parsed =
        kx::data::ParseParamDoc(FillTemplate("<Param vc_xmbh=\"%s\" n=\"%d\"/>", value, -5));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.doc.Get("vc_xmbh"), value);
    EXPECT_EQ(parsed.doc.Get("n"), "-5");
  }
}

// WithText shows a box only when the server sent a text, Always shows one even if it is empty, and
// Silent shows none. The status and error reach the caller in every case, so hiding the box does
// not hide the failure.
TEST(ServiceTest, FailureIsShownAsTheCallSiteAsks) {
  struct Case {
    const char* name;
    FailureBox box;
    std::string error;
    bool shown;
  };
  const Case cases[] = {
      {"with text, text given", FailureBox::WithText("获取数据错误", kMbWarning), "无此合同", true},
      {"with text, no text", FailureBox::WithText("获取数据错误", kMbWarning), "", false},
      {"always, no text", FailureBox::Always("删除合同", kMbError), "", true},
      {"always, text given", FailureBox::Always("删除合同", kMbError), "已复核", true},
      {"silent", FailureBox::Silent(), "无此合同", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session;
    ScriptedPlatformScope platform;
    session.server->Expect("Del_ZQZYHG_Hgxx").Fail(-1, c.error);
    // The box carries the server's text as its body, with title and flags taken from the call
    // site.
    if (c.shown) platform->ExpectMessage(c.error, c.box.title, c.box.flags);
    const ServiceAnswer answer =
        CallService(method::Del_ZQZYHG_Hgxx, BuildParams("<param/>", {{"L_BH", 3}}), c.box);
    EXPECT_EQ(answer.status, -1);
    EXPECT_EQ(answer.error, c.error);
    // A failed call has no record set, yet RowCount still answers 0, so a caller may loop over the
    // rows without testing the pointer first.
    EXPECT_EQ(answer.rows, nullptr);
    EXPECT_EQ(answer.RowCount(), 0);
    EXPECT_EQ(platform->MessageCount(), c.shown ? 1 : 0);
  }
}

TEST(ServiceTest, AnswerBecomesARecordSet) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("GetTrade_ZQZYHgxx_List_PT").Rows(TwoContracts());
  const ServiceAnswer answer = CallService(method::GetTrade_ZQZYHgxx_List_PT, "<Param/>");
  ASSERT_NE(answer.rows, nullptr);
  EXPECT_EQ(answer.RowCount(), 2);
  // Field names match regardless of case: the column was sent as L_BH. First reads row 0 by name
  // or by zero-based position, so First(1) is VC_XMBH of the first contract.
  EXPECT_EQ(answer.First("l_bh").AsInt(), 7);
  EXPECT_EQ(answer.First(1).AsText(), "HT-7");
  EXPECT_EQ(answer.rows->Value(1, "VC_XMBH").AsText(), "HT\"9");
  // The text is freed once its rows are read, unless the caller keeps it to send it back.
  EXPECT_EQ(answer.xml, "");
  session.server->Expect("Vivivod_GetZyqList").Rows(TwoContracts());
  // Keeping the text is an explicit choice. It then equals the server's document exactly, and the
  // rows are parsed as usual.
  const ServiceAnswer kept =
      CallService(method::Vivivod_GetZyqList, "<Param/>", FailureBox::Silent(), AnswerText::kKeep);
  EXPECT_EQ(kept.RowCount(), 2);
  EXPECT_EQ(kept.xml, kx::data::WriteRowset(TwoContracts()));
}

// An empty reply, plain text and well-formed XML of another kind are treated alike: no rows and no
// error. Status 1 is not negative, so even an Always box stays closed.
TEST(ServiceTest, AnswerWithoutARecordSetIsNoRowsAndKeepsTheStatus) {
  const std::string results[] = {"", "not a rowset", "<Param/>"};
  for (const std::string& result : results) {
    SCOPED_TRACE(result);
    ScriptedSession session;
    ScriptedPlatformScope platform;
    // A business-day check answers by its status alone.
    session.server->Expect("TradeMngPlus_Check_JYR").Answer(1, result);
    const ServiceAnswer answer = CallService(method::TradeMngPlus_Check_JYR, "<Param/>",
                                             FailureBox::Always("检查交易日", kMbError));
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.rows, nullptr);
    // Reading a field without a record set yields a null value, so callers need no check of their
    // own.
    EXPECT_TRUE(answer.First("x").IsNull());
    EXPECT_EQ(platform->MessageCount(), 0);
  }
}

TEST(ServiceTest, BuilderFromParamsWithItemIdIsThatOneElement) {
  const std::string doc = BuildParams("<Params/>", {{"ItemID", 12}});
  const auto parsed = kx::data::ParseParamDoc(doc);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.doc.RootName(), "Params");
  ASSERT_EQ(parsed.doc.Attributes().size(), 1u);
  EXPECT_EQ(parsed.doc.Attributes()[0].first, "ItemID");
  EXPECT_EQ(parsed.doc.Attributes()[0].second, "12");
  // The search starts at 1 to skip the element's own opening bracket at position 0; a second one
  // could only belong to another tag.
  EXPECT_EQ(doc.find('<', 1), std::string::npos) << doc;  // no child element, no declaration
}

// Attributes keep the order of the list, and numbers and dates are converted to text that reads
// back equal. A zero is written as "0" and not left out.
TEST(ServiceTest, BuilderWritesValuesInOrderAndRefusesABadName) {
  const std::string doc =
      BuildParams("<param/>", {{"FundID", "1,3"},
                               {"rqflag", 0},
                               {"d_date", kx::data::DateTime::FromYmd(2024, 3, 1)},
                               {"vc_xmbh", "a\"b"}});
  const auto parsed = kx::data::ParseParamDoc(doc);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.doc.Attributes().size(), 4u);
  EXPECT_EQ(parsed.doc.Attributes()[0].second, "1,3");
  EXPECT_EQ(parsed.doc.Attributes()[1].second, "0");
  EXPECT_EQ(parsed.doc.GetDate("d_date"), kx::data::DateTime::FromYmd(2024, 3, 1));
  EXPECT_EQ(parsed.doc.Get("vc_xmbh"), "a\"b");

  // A space cannot occur in an XML name. The whole document becomes empty, so nothing half-built
  // can be sent.
  EXPECT_EQ(BuildParams("<param/>", {{"a b", 1}}), "");
}

// One document serves two readings: the server finds L_BH="42" as a parameter, while the rowset
// parser still finds both rows in it.
TEST(ServiceTest, RecordSetWithKeyKeepsTheRowsAndCarriesTheKey) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  const std::string rowset = kx::data::WriteRowset(TwoContracts());
  const auto doc = RecordSetWithKey(rowset, "L_BH", 42);
  // Must stop the test here, because the optional is dereferenced in the call below.
  ASSERT_TRUE(doc.has_value());
  session.server->Expect("Update_Zyq_Vivivod").Attr("L_BH", "42");
  EXPECT_EQ(CallService(method::Update_Zyq_Vivivod, *doc).status, 0);

  const auto sent = kx::data::ParseRowset(session.server->Documents("Update_Zyq_Vivivod")[0]);
  ASSERT_TRUE(sent.ok) << sent.error;
  ASSERT_EQ(sent.rs.RowCount(), 2);
  EXPECT_EQ(sent.rs.Value(1, "VC_XMBH").AsText(), "HT\"9");

  // Text that does not parse gives no document at all, so a caller has to check before sending.
  EXPECT_EQ(RecordSetWithKey("<xml><unclosed>", "L_BH", 42), std::nullopt);
}

// The script compares the complete text, including the space before the closing slash, so parsing
// and rewriting on the way would be noticed. ParamValue only reads from it, and an absent name
// gives an empty string.
TEST(ServiceTest, PassThroughDocumentIsSentUnchanged) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  const std::string doc = "<param QueryFlag=\"1\" FundID=\"1,3\" sdate=\"2024-01-01\" />";
  session.server->Expect("GetZqzyhglx_List").Document(doc);
  EXPECT_EQ(CallService(method::GetZqzyhglx_List, doc).status, 0);
  EXPECT_EQ(ParamValue(doc, "FundID"), "1,3");
  EXPECT_EQ(ParamValue(doc, "edate"), "");
}

}  // namespace
}  // namespace kx::plugin
