/*
 * Pins down how FillTemplate turns a parameter template and its values into request text: values
 * replace %d and %s from left to right, the fixed text stays as written, and text values are
 * escaped for a double-quoted attribute.
 */
#include "plugin/shell/param_template.h"

#include <string>

#include <gtest/gtest.h>

namespace kx::plugin {
namespace {

TEST(ParamTemplateTest, FillsPlaceholdersInOrderKeepingTheFixedText) {
  EXPECT_EQ(FillTemplate("<Param l_bh=\"%d\" d_date=\"%s\"/>", 17, "2024-03-01"),
            "<Param l_bh=\"17\" d_date=\"2024-03-01\"/>");
  EXPECT_EQ(FillTemplate("<Param FundID=\"%d\" Param=\"%s\" Default=\"%s\" Desc=\"\"/>", -3,
                         std::string("VIVIVODLXJSFS"), "1"),
            "<Param FundID=\"-3\" Param=\"VIVIVODLXJSFS\" Default=\"1\" Desc=\"\"/>");
  EXPECT_EQ(FillTemplate("<Param />"), "<Param />");
}

TEST(ParamTemplateTest, EscapesEveryValueSoTheAttributeCarriesItExactly) {
  struct Case {
    const char* name;
    std::string value;
    std::string expected;
  };
  // An ampersand is escaped even where it already begins an entity, since parsing undoes just one
  // level. A raw tab or line break would be read back as a space, so it needs a character
  // reference.
  const Case cases[] = {
      {"double quote", "HT\"01", "<Param vc_xmbh=\"HT&quot;01\"/>"},
      {"single quote", "a'b", "<Param vc_xmbh=\"a&apos;b\"/>"},
      {"markup", "<x>&y", "<Param vc_xmbh=\"&lt;x&gt;&amp;y\"/>"},
      {"an entity typed as text", "&amp;", "<Param vc_xmbh=\"&amp;amp;\"/>"},
      {"blanks an attribute would fold", "a\tb\nc\rd", "<Param vc_xmbh=\"a&#9;b&#10;c&#13;d\"/>"},
      {"placeholder text in a value", "%d%s", "<Param vc_xmbh=\"%d%s\"/>"},
      {"full-width text", "质押式回购（上海）", "<Param vc_xmbh=\"质押式回购（上海）\"/>"},
      {"empty", "", "<Param vc_xmbh=\"\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillTemplate("<Param vc_xmbh=\"%s\"/>", c.value), c.expected);
  }
}

}  // namespace
}  // namespace kx::plugin
