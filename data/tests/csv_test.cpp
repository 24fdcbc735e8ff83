/*
 * Checks reading CSV bytes in UTF-8 and GB18030, the error texts for input that is refused, and
 * that a line written by CsvLine is read back unchanged.
 */
#include "data/csv.h"

#include <gtest/gtest.h>

namespace kx::data {
namespace {

// Flattens the rows so a case can state its result as one text: "a||b;" is one row whose middle
// field is empty.
std::string Joined(const CsvResult& r) {
  std::string out;
  for (const auto& row : r.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i];
    out += ";";
  }
  return out;
}

TEST(CsvTest, ReadsWhatSpreadsheetProgramsWrite) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
    const char* rows;
  };
  const Case cases[] = {
      {"UTF-8 with a mark and CRLF", "\xEF\xBB\xBF代码,名称\r\n1,甲\r\n", "UTF-8",
       "代码|名称;1|甲;"},
      {"no last line break, empty fields", "a,,b\n,", "UTF-8", "a||b;|;"},
      {"quotes, commas and line breaks", "\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\n", "UTF-8",
       "a,b|say \"hi\"|x\ny;"},
      {"GB18030", "\xD5\xCB\xCC\xD7,\xC9\xCF\xBA\xA3\r\n", "GB18030", "账套|上海;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvResult r = ParseCsv(c.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(Joined(r), c.rows);
  }
}

TEST(CsvTest, RefusesWhatItCannotReadWithTheLine) {
  EXPECT_EQ(ParseCsv("a\n\"open\nstill").error, "第2行：引号没有结束");
  EXPECT_EQ(ParseCsv("a\n\"x\"y\n").error, "第2行：引号后不能再有其他字符");
  EXPECT_EQ(ParseCsv("\x81\x30\xFF\xFF").error, "文件既不是UTF-8也不是GB18030编码的文本");
}

TEST(CsvTest, WrittenLinesReadBack) {
  // Holds the characters that need quoting, plus an empty field; the line break inside a field
  // must not start a second row.
  const std::vector<std::string> fields = {"a,b", "say \"hi\"", "x\r\ny", "", "上海"};
  const CsvResult r = ParseCsv(CsvLine(fields));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0], fields);
}

}  // namespace
}  // namespace kx::data
