/*
 * Checks how CallLog::Field writes a value: up to 128 bytes stay whole, longer ones are cut and
 * end in dots.
 */
#include "kxserverd/call_log.h"

#include <gtest/gtest.h>

#include "data/utf8.h"

namespace kx::serverd {
namespace {

TEST(CallLogTest, ALongValueIsCutBeforeACharacterNeverInsideOne) {
  struct Case {
    const char* name;
    std::string value;
    std::string written;
  };
  const std::string han = "\xe5\x90\x88";  // 合, three bytes
  std::string many;
  for (int i = 0; i < 50; ++i) many += han;  // 150 bytes: byte 128 falls inside a character
  // In 128 bytes fit 42 whole characters, 126 bytes; with "ab" in front, 2 + 126 fills the limit
  // exactly. Dots and quotes come on top of it.
  const Case cases[] = {
      {"short and plain", "GetZqzyhg_ID", "GetZqzyhg_ID"},
      {"exactly the limit", std::string(128, 'a'), std::string(128, 'a')},
      {"plain and long", std::string(200, 'a'), std::string(128, 'a') + "..."},
      {"characters and long", many, "\"" + many.substr(0, 126) + "...\""},
      {"one byte before", "ab" + many, "\"ab" + many.substr(0, 126) + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = CallLog::Field(c.value);
    EXPECT_EQ(written, c.written);
    EXPECT_TRUE(kx::data::IsValidUtf8(written));
  }
}

}  // namespace
}  // namespace kx::serverd
