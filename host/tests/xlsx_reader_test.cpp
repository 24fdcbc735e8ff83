// The .xlsx half of the workbook reader: workbooks written by libxlsxwriter (as a spreadsheet
// program saves them) read back as the cells show, and damaged files refused with a reason.
#include "host/kxcommon/xlsx_reader.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>
#include <sstream>

#include "host/testing/temp_folder.h"

namespace kx::host::workbook {
namespace {

std::string Shown(const Cells& cells) {
  std::string out;
  for (const Cell& c : cells.cells) {
    out += std::to_string(c.row) + "," + std::to_string(c.column) + "=" + c.text + ";";
  }
  return out + "(" + std::to_string(cells.rows) + "x" + std::to_string(cells.columns) + ")";
}

// Two sheets: texts, numbers, a date, a truth value and a blank cell; `inline_strings`
// writes the texts inside the cells instead of in the shared table.
std::string WriteBook(const std::string& path, bool inline_strings) {
  lxw_workbook_options options = {};
  options.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* first = workbook_add_worksheet(book, "说明");
  worksheet_write_string(first, 0, 0, "不是这张", nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(book, "证券");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy-mm-dd");
  worksheet_write_string(ws, 0, 0, "证券代码", nullptr);
  worksheet_write_string(ws, 0, 1, "数量", nullptr);
  worksheet_write_string(ws, 0, 3, "日期", nullptr);
  worksheet_write_string(ws, 1, 0, "019723", nullptr);
  worksheet_write_number(ws, 1, 1, 1000, nullptr);
  worksheet_write_number(ws, 1, 2, 12.5, nullptr);
  lxw_datetime day = {2026, 3, 2, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 3, &day, date);
  worksheet_write_boolean(ws, 2, 0, 1, nullptr);
  workbook_close(book);
  return path;
}

TEST(XlsxReader, ReadsTheCellsAsTheyShow) {
  kx::host::testing::TempFolder folder;
  for (bool inline_strings : {false, true}) {
    SCOPED_TRACE(inline_strings ? "inline strings" : "shared strings");
    const std::string path = WriteBook(folder.File("book.xlsx"), inline_strings);
    ASSERT_TRUE(IsZipFile(path));
    Cells cells;
    std::string why;
    Query query;
    query.sheet = "证券";
    ASSERT_TRUE(ReadXlsx(path, query, cells, &why)) << why;
    EXPECT_EQ(Shown(cells),
              "0,0=证券代码;0,1=数量;0,3=日期;1,0=019723;1,1=1000;1,2=12.5;1,3=2026-03-02;"
              "2,0=TRUE;(3x4)");
    // A range: rows 2 to 3, columns B to D; the first sheet when none is named.
    query.first_row = 2;
    query.first_column = 1;
    query.last_column = 3;
    ASSERT_TRUE(ReadXlsx(path, query, cells, &why)) << why;
    EXPECT_EQ(Shown(cells), "0,0=1000;0,1=12.5;0,2=2026-03-02;(1x3)");
    ASSERT_TRUE(ReadXlsx(path, Query{}, cells, &why)) << why;
    EXPECT_EQ(Shown(cells), "0,0=不是这张;(1x1)");
    query.sheet = "流水";
    EXPECT_FALSE(ReadXlsx(path, query, cells, &why));
    EXPECT_EQ(why, "工作簿中没有名为“流水”的工作表");
  }
}

TEST(XlsxReader, RefusesDamagedFilesWithAReason) {
  kx::host::testing::TempFolder folder;
  const std::string good = WriteBook(folder.File("good.xlsx"), false);
  std::ifstream in(good, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string whole = bytes.str();
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::string flipped = whole;
  // Damage the compressed data of the sheet read, just behind its name in its local header.
  const std::string part = "xl/worksheets/sheet2.xml";
  const std::size_t at = flipped.find(part) + part.size();
  for (std::size_t i = at; i < at + 40 && i < flipped.size(); ++i) flipped[i] = '\x55';
  const Case cases[] = {
      {"only the zip magic", "PK\x03\x04 and nothing else",
       "文件不是可读的 Excel 工作簿（不是 zip 文件）"},
      {"cut in half", whole.substr(0, whole.size() / 2),
       "文件不是可读的 Excel 工作簿（不是 zip 文件）"},
      {"damaged data", flipped, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("bad.xlsx", c.bytes);
    Cells cells;
    std::string why;
    Query query;
    query.sheet = "证券";
    EXPECT_FALSE(ReadXlsx(path, query, cells, &why));
    if (c.reason) {
      EXPECT_EQ(why, c.reason);
    } else {
      EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(cells.cells.empty());
  }
}

}  // namespace
}  // namespace kx::host::workbook
