/*
 * Checks how a dataset over a shared record set finds rows by key and reads and writes fields of
 * the current row. Tests start from the same three rows, built afresh, so moves and edits in one
 * do not reach another. SetIndexFields comes before Locate, since it names the columns the key is
 * compared with; RecNo then tells where the search ended, counted from 0.
 */
#include "host/adodata.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

std::shared_ptr<RecordSet> Flows() {
  auto rs = std::make_shared<RecordSet>();
  rs->AddField({.name = "L_BH", .type = FieldType::Integer});
  rs->AddField({.name = "L_LSBH", .type = FieldType::Integer});
  rs->AddField({.name = "VC_XMBH", .type = FieldType::Text});
  rs->AddRow({Variant(1), Variant(10), Variant("Abc-1")});
  rs->AddRow({Variant(1), Variant(11), Variant("abd-2")});
  rs->AddRow({Variant(2), Variant(10), Variant("X")});
  return rs;
}

TEST(TpsADOData, LocatesBySeveralKeyFields) {
  TpsADOData data(Flows());
  ASSERT_TRUE(data.SetIndexFields("L_BH,L_LSBH"));
  // L_LSBH 10 stands in row 0 too, so only a match on both fields together ends at row 2.
  EXPECT_TRUE(data.Locate(Variant::Array({2, 10})));
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_EQ(data.GetFieldValue("vc_xmbh").AsText(), "X");
  // Not found: the row stays; a key of the wrong length finds nothing.
  EXPECT_FALSE(data.Locate(Variant::Array({2, 11})));
  EXPECT_FALSE(data.Locate(Variant(1)));
  EXPECT_EQ(data.RecNo(), 2);
}

TEST(TpsADOData, LocateOptionsForTexts) {
  TpsADOData data(Flows());
  ASSERT_TRUE(data.SetIndexFields("VC_XMBH"));
  EXPECT_FALSE(data.Locate(Variant("abc-1")));
  EXPECT_TRUE(data.Locate(Variant("abc-1"), loCaseInsensitive));
  EXPECT_EQ(data.RecNo(), 0);
  EXPECT_TRUE(data.Locate(Variant("abd"), loPartialKey));
  EXPECT_EQ(data.RecNo(), 1);
  EXPECT_TRUE(data.Locate(Variant::Array({"X"})));
  EXPECT_EQ(data.RecNo(), 2);
}

TEST(TpsADOData, MissingFieldsAndRowsGiveNull) {
  TpsADOData data(Flows());
  EXPECT_TRUE(data.GetFieldValue("NO_SUCH").IsNull());
  // An empty name between commas is refused at once, while an unknown name is accepted and only
  // shows when Locate finds nothing.
  EXPECT_FALSE(data.SetIndexFields("L_BH,,L_LSBH"));
  ASSERT_TRUE(data.SetIndexFields("NO_SUCH"));
  EXPECT_FALSE(data.Locate(Variant(1)));

  TpsADOData empty(std::make_shared<RecordSet>());
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.GetFieldValue("L_BH").IsNull());
  EXPECT_FALSE(empty.SetFieldValue("L_BH", 1));
}

TEST(TpsADOData, SetsFieldsOfTheSharedRecordSet) {
  auto rs = Flows();
  TpsADOData data(rs);
  data.MoveTo(1);
  EXPECT_TRUE(data.SetFieldValue("vc_xmbh", "new"));
  EXPECT_EQ(rs->Value(1, "VC_XMBH").AsText(), "new");
  // L_BH is an Integer field, so a text that does not convert is refused.
  EXPECT_FALSE(data.SetFieldValue("l_bh", "not a number"));

  auto frozen = std::make_shared<RecordSet>(rs->Clone(true));
  TpsADOData read_only(frozen);
  EXPECT_FALSE(read_only.SetFieldValue("vc_xmbh", "x"));
}

}  // namespace
}  // namespace kx::host
