// The BIFF8 writer, read back by FreeXL (through libkxCommon's reader) and by an independent
// reader, xlrd, so that a fault shared by our writer and our reader cannot hide.
#include "host/xls_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/kxcommon.h"
#include "host/libproc.h"
#include "host/replace_file.h"
#include "host/testing/command.h"
#include "host/testing/file_size_limit.h"
#include "host/testing/temp_folder.h"

namespace kx::host {
namespace {

using testing::TempFolder;

// Runs a Python script with xlrd on a file and gives what it prints.
std::string Xlrd(const std::string& file, const std::string& script) {
  TempFolder folder;
  const std::string program = folder.Write(
      "read.py",
      "import sys, xlrd\nbook = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n" + script);
  return testing::CommandOutput("/usr/bin/python3 '" + program + "' '" + file + "'");
}

std::vector<std::vector<std::string>> ReadBack(const std::string& file) {
  auto read = GetLibProc<ReadExcelFileFn>(kCommonLibrary, "ReadExcelFile");
  std::vector<std::vector<std::string>> out;
  kx::data::RecordSet rows;
  std::string why;
  if (!read || !read("select * from [$A1:IU65535]", file.c_str(), 0, &rows, &why)) {
    out.push_back({"failed: " + why});
    return out;
  }
  for (int r = 0; r < rows.RowCount(); ++r) {
    auto& row = out.emplace_back();
    for (int c = 0; c < rows.FieldCount(); ++c) row.push_back(rows.Value(r, c).AsText());
  }
  return out;
}

// A small book lives in the compound file's mini stream, a large one in ordinary sectors;
// both readers read both.
TEST(XlsWriter, SmallAndLargeBooksReadBack) {
  for (const int rows : {2, 3000}) {
    SCOPED_TRACE(rows);
    XlsBook book;
    XlsSheet& sheet = book.AddSheet("数据");
    for (int r = 0; r < rows; ++r) {
      sheet.Set(r, 0, XlsText{"行" + std::to_string(r)});
      sheet.Set(r, 1, XlsInteger{r});
      sheet.Set(r, 2, XlsNumber{r + 0.5});
    }
    book.AddSheet("第二").Set(0, 0, XlsBool{true});
    TempFolder folder;
    const std::string file = folder.File("book.xls");
    ASSERT_TRUE(WriteXls(book, file));
    const auto cells = ReadBack(file);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(cells.back(),
              (std::vector<std::string>{"行" + std::to_string(rows - 1), std::to_string(rows - 1),
                                        std::to_string(rows - 1) + ".5"}));
    EXPECT_EQ(Xlrd(file,
                   "s = book.sheet_by_index(0)\n"
                   "print(book.sheet_names(), s.nrows, s.cell_value(s.nrows - 1, 0))\n"),
              "['数据', '第二'] " + std::to_string(rows) + " 行" + std::to_string(rows - 1) + "\n");
  }
}

// A full sheet of an import (65535 rows of 9 cells) is larger than the 109 FAT sectors the
// compound file's header lists, so further ones are listed in DIFAT sectors.
TEST(XlsWriter, AFullSheetReadsBack) {
  XlsBook book;
  XlsSheet& sheet = book.AddSheet("Sheet1");
  for (int r = 0; r < 65535; ++r)
    for (int c = 0; c < 9; ++c) sheet.Set(r, c, XlsText{std::to_string(r * 9 + c)});
  TempFolder folder;
  const std::string file = folder.File("full.xls");
  ASSERT_TRUE(WriteXls(book, file));
  ASSERT_GT(std::filesystem::file_size(file), 109u * 128 * 512);
  const auto cells = ReadBack(file);
  ASSERT_EQ(cells.size(), 65535u);
  EXPECT_EQ(cells.back().back(), std::to_string(65535 * 9 - 1));
  EXPECT_EQ(Xlrd(file, "s = book.sheet_by_index(0)\nprint(s.nrows, s.cell_value(65534, 8))\n"),
            "65535 " + std::to_string(65535 * 9 - 1) + "\n");
}

// Column widths and the text format "@" as another reader sees them; cells in a text column
// carry the text format too.
TEST(XlsWriter, ColumnLooks) {
  XlsBook book;
  XlsSheet& sheet = book.AddSheet("S");
  sheet.Set(0, 0, XlsText{"a"});
  sheet.Set(0, 1, XlsText{"b"});
  sheet.SetColumn(1, {.text = true});
  sheet.SetColumn(2, {.width = 12});
  TempFolder folder;
  const std::string file = folder.File("looks.xls");
  ASSERT_TRUE(WriteXls(book, file));
  EXPECT_EQ(Xlrd(file,
                 "s = book.sheet_by_index(0)\n"
                 "fmt = lambda xf: book.format_map[book.xf_list[xf].format_key].format_str\n"
                 "for c in range(4):\n"
                 "  info = s.colinfo_map.get(c)\n"
                 "  print(c, fmt(info.xf_index) if info else '-', info.width if info else '-')\n"
                 "print(fmt(s.cell_xf_index(0, 0)), fmt(s.cell_xf_index(0, 1)))\n"),
            "0 - -\n1 @ 2340\n2 General 3254\n3 - -\nGeneral @\n");
  EXPECT_EQ(XlsColumnWidthUnits(12), 3254);
  EXPECT_EQ(XlsColumnWidthUnits(8.43), 2340);
}

TEST(XlsWriter, RefusesWhatBiff8CannotHold) {
  const struct {
    const char* name;
    XlsBook book;
  } cases[] = {
      {"no sheet", XlsBook{}},
      {"empty sheet name", XlsBook{{XlsSheet{"", {}, {}}}}},
      {"name over 31 characters", XlsBook{{XlsSheet{std::string(32, 'x'), {}, {}}}}},
      {"two sheets of one name", XlsBook{{XlsSheet{"a", {}, {}}, XlsSheet{"a", {}, {}}}}},
      {"257 columns", XlsBook{{XlsSheet{"a", {std::vector<XlsCell>(257)}, {}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(BuildXls(c.book), std::invalid_argument);
    TempFolder folder;
    std::string why;
    EXPECT_FALSE(WriteXls(c.book, folder.File("x.xls"), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.xls")));
  }
}

TEST(WriteFileReplacing, ReplacesOnlyOnceTheNewFileIsComplete) {
  TempFolder folder;
  const std::string file = folder.Write("t.xls", "old contents");
  ASSERT_TRUE(WriteFileReplacing(file, "new"));
  EXPECT_EQ(folder.Read("t.xls"), "new");

  std::string why;
  {
    testing::FileSizeLimit limit(100);
    EXPECT_FALSE(WriteFileReplacing(file, std::string(4096, 'x'), &why));
  }
  EXPECT_EQ(why.rfind("无法写入文件：", 0), 0u) << why;
  EXPECT_EQ(folder.Read("t.xls"), "new");
  // nothing half written is left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);

  EXPECT_FALSE(WriteFileReplacing(folder.File("no/such/folder.xls"), "x", &why));
  EXPECT_EQ(why.rfind("无法在文件夹中创建文件：", 0), 0u) << why;
}

}  // namespace
}  // namespace kx::host
