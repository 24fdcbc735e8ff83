/*
 * Runs the UTF-8 checker, repairer, prefix cutter and character counter over tables of texts. The
 * first table gives for each text both the offset of the first bad byte and the repaired form, so
 * finding and repairing are held to the same view of what is broken. The second pairs a byte limit
 * with the prefix that may be kept.
 */
#include "data/utf8.h"

#include <gtest/gtest.h>

namespace kx::data {
namespace {

// Repair is expected to write one U+FFFD per rejected byte, not one per broken character: the
// three surrogate bytes after "a" become three marks.
TEST(Utf8Test, FindsEveryIllFormedSequenceAndRepairsItForMessages) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t invalid_at;  // npos when valid
    std::string repaired;
  } cases[] = {
      {"ascii and CJK", "R001合同『甲』", std::string::npos, "R001合同『甲』"},
      {"four bytes", "\xF0\x9F\x98\x80", std::string::npos, "\xF0\x9F\x98\x80"},
      {"empty", "", std::string::npos, ""},
      {"lone high byte", "ab\xFF", 2, "ab\xEF\xBF\xBD"},
      {"stray continuation", "\x80x", 0, "\xEF\xBF\xBDx"},
      {"overlong slash", "\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong three", "\xE0\x80\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "a\xED\xA0\x80", 1, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short", "合\xE5\x90", 3, "合\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"latin-1 text", "caf\xE9!", 3, "caf\xEF\xBF\xBD!"},
      {"a bad byte after a long ASCII run", "0123456789abcdefg\xFFxyz0123456789", 17,
       "0123456789abcdefg\xEF\xBF\xBDxyz0123456789"},
      {"a sequence cut by the end of a long text", "0123456789abcde\xE5\x90", 15,
       "0123456789abcde\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"CJK between long ASCII runs", "<z:row VC_XMBH=\"合同\" L_BH=\"12345678\"/>",
       std::string::npos, "<z:row VC_XMBH=\"合同\" L_BH=\"12345678\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InvalidUtf8At(c.text), c.invalid_at);
    EXPECT_EQ(ValidUtf8(c.text), c.repaired);
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.text)));
  }
  // Code points are counted, not bytes: 1 + 2 + 1 = 4, though the text takes 1 + 6 + 4 = 11 bytes.
  EXPECT_EQ(Utf8Length("A合同\xF0\x9F\x98\x80"), 4u);
}

TEST(Utf8Test, APrefixEndsBeforeACharacterItWouldCut) {
  struct Case {
    std::string_view text;
    std::size_t max;
    std::string_view prefix;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"A合同", 1, "A"},
      {"A合同", 3, "A"},
      {"A合同", 4, "A合"},
      {"A合同", 6, "A合"},
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.max);
    // In "A合同" the CJK characters start at bytes 1 and 4, so a limit of 3 falls inside the first
    // and leaves "A", while 4 ends right after it.
    EXPECT_EQ(Utf8Prefix(c.text, c.max), c.prefix);
  }
}

}  // namespace
}  // namespace kx::data
