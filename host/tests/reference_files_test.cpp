// Files of reference data: workbooks of both formats and CSV in both encodings read into the
// server's load sheet with the file's own row numbers, exports written so that they read back
// as they were, and files that cannot be read refused with a reason naming the file.
#include "host/reference/reference_files.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>

#include "host/testing/temp_folder.h"
#include "host/xls_writer.h"

namespace kx::host {
namespace {

using kx::server::Sheet;
using testing::TempFolder;
using Rows = std::vector<std::vector<std::string>>;

Rows CellsOf(const Sheet& sheet) {
  Rows rows;
  for (const auto& row : sheet.rows) rows.push_back(row.cells);
  return rows;
}

std::vector<long long> NumbersOf(const Sheet& sheet) {
  std::vector<long long> numbers;
  for (const auto& row : sheet.rows) numbers.push_back(row.number);
  return numbers;
}

// A workbook as a spreadsheet program saves it: texts (shared, or inline when written row by
// row), whole and fractional numbers, dates and a date with a time of day, a boolean, a
// formula's value and a gap, on a second sheet after a first one.
void WriteMixedBook(const std::string& path, bool inline_strings) {
  lxw_workbook_options options{};
  options.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  worksheet_write_string(workbook_add_worksheet(book, "说明"), 0, 0, "第一张表", nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(book, "证券");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
  lxw_format* stamp = workbook_add_format(book);
  format_set_num_format_index(stamp, 22);
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0.00;[Red]-#,##0.00");
  const char* headings[] = {"交易市场", "证券代码", "证券名称", "日期", "金额"};
  for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 0, c, headings[c], nullptr);
  worksheet_write_number(ws, 1, 0, 1, nullptr);
  worksheet_write_string(ws, 1, 1, "019723", nullptr);
  worksheet_write_string(ws, 1, 2, "23国债20", nullptr);
  lxw_datetime day = {2026, 1, 5, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 3, &day, date);
  worksheet_write_number(ws, 1, 4, 1234.5, money);
  worksheet_write_number(ws, 2, 0, 2, nullptr);
  worksheet_write_boolean(ws, 2, 2, 1, nullptr);
  lxw_datetime moment = {2024, 2, 29, 9, 30, 0};
  worksheet_write_datetime(ws, 2, 3, &moment, stamp);
  worksheet_write_formula_num(ws, 2, 4, "=E2*2", nullptr, 2469);
  worksheet_write_string(ws, 4, 1, "末行", nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

TEST(ReadReferenceFile, ReadsAWorkbookAsItsCellsShowThem) {
  TempFolder folder;
  const Rows expected = {{"交易市场", "证券代码", "证券名称", "日期", "金额"},
                         {"1", "019723", "23国债20", "2026-01-05", "1234.5"},
                         {"2", "", "TRUE", "2024-02-29 09:30:00", "2469"},
                         {"", "", "", "", ""},
                         {"", "末行", "", "", ""}};
  for (bool inline_strings : {false, true}) {
    SCOPED_TRACE(inline_strings ? "inline strings" : "shared strings");
    const std::string path = folder.File(inline_strings ? "inline.xlsx" : "shared.xlsx");
    WriteMixedBook(path, inline_strings);
    Sheet sheet;
    std::string error;
    ASSERT_TRUE(ReadReferenceFile(path, "证券", sheet, error)) << error;
    EXPECT_EQ(sheet.name, "证券");
    EXPECT_EQ(CellsOf(sheet), expected);
    EXPECT_EQ(NumbersOf(sheet), (std::vector<long long>{1, 2, 3, 4, 5}));
    // Without a name the first sheet, named after the file.
    ASSERT_TRUE(ReadReferenceFile(path, "", sheet, error)) << error;
    EXPECT_EQ(sheet.name, std::filesystem::path(path).filename().string());
    EXPECT_EQ(CellsOf(sheet), (Rows{{"第一张表"}}));
  }
}

TEST(ReadReferenceFile, ReadsAnOlderWorkbook) {
  TempFolder folder;
  XlsBook book;
  XlsSheet& sheet = book.AddSheet("日历");
  sheet.Set(0, 0, XlsText{"日期"});
  sheet.Set(0, 1, XlsText{"类别"});
  sheet.Set(1, 0, XlsDate{46023});  // 2026-01-01
  sheet.Set(1, 1, XlsText{"休市"});
  const std::string path = folder.File("holidays.xls");
  std::string error;
  ASSERT_TRUE(WriteXls(book, path, &error)) << error;
  Sheet read;
  ASSERT_TRUE(ReadReferenceFile(path, "", read, error)) << error;
  EXPECT_EQ(CellsOf(read), (Rows{{"日期", "类别"}, {"2026-01-01", "休市"}}));
}

TEST(ReadReferenceFile, ReadsCsvInEitherEncodingWithTheFilesRowNumbers) {
  TempFolder folder;
  const Rows expected = {{"日期", "类别"}, {"2026-01-01", "休市"}};
  const std::pair<const char*, std::string> files[] = {
      {"utf8.csv", "\xEF\xBB\xBF日期,类别\r\n2026-01-01,休市\r\n"},
      {"gb.CSV", "\xC8\xD5\xC6\xDA,\xC0\xE0\xB1\xF0\r\n2026-01-01,\xD0\xDD\xCA\xD0\r\n"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    Sheet sheet;
    std::string error;
    ASSERT_TRUE(ReadReferenceFile(folder.Write(name, bytes), "", sheet, error)) << error;
    EXPECT_EQ(sheet.name, name);
    EXPECT_EQ(CellsOf(sheet), expected);
    EXPECT_EQ(NumbersOf(sheet), (std::vector<long long>{1, 2}));
  }
}

TEST(WriteReferenceFile, AnExportReadsBackAsItWasInEitherFormat) {
  TempFolder folder;
  Sheet sheet;
  sheet.name = "证券";
  sheet.rows = {{1, {"交易市场", "证券代码", "证券名称", "ISIN"}},
                {2, {"1", "019723", "国债,\"特别\"\n第二行", ""}},
                {3, {"2", "000001", "", "CNE000000040"}}};
  for (const char* name : {"out.xlsx", "out.csv"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(WriteReferenceFile(folder.File(name), "证券", sheet, error)) << error;
    Sheet read;
    ASSERT_TRUE(ReadReferenceFile(folder.File(name), "", read, error)) << error;
    EXPECT_EQ(CellsOf(read), CellsOf(sheet));
  }
  // The workbook's sheet carries the name, the CSV the mark that makes it UTF-8.
  Sheet named;
  std::string error;
  ASSERT_TRUE(ReadReferenceFile(folder.File("out.xlsx"), "证券", named, error)) << error;
  EXPECT_EQ(folder.Read("out.csv").rfind("\xEF\xBB\xBF交易市场,", 0), 0u);
}

TEST(ReferenceFiles, WhatCannotBeReadOrWrittenIsRefusedNamingTheFile) {
  TempFolder folder;
  WriteMixedBook(folder.File("good.xlsx"), false);
  const std::string good = folder.Read("good.xlsx");
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file is made
    const char* sheet;
    const char* reason;
    // Only a workbook without the sheet named says so, for a caller that passes over it.
    workbook::ReadFailure failure = workbook::ReadFailure::kOther;
  };
  const Case cases[] = {
      {"missing.csv", "", "", "无法打开文件"},
      {"notes.txt", "a,b\r\n", "", "只能导入 .xlsx、.xls 或 .csv 文件"},
      {"latin1.csv", "caf\xE9\xFF\xFE,x\r\n", "", "无法读取文件"},
      {"cut.xlsx", good.substr(0, good.size() / 2), "", "无法读取文件"},
      {"garbage.xlsx", std::string("PK\x03\x04", 4) + std::string(200, 'x'), "",
       "不是可读的 Excel 工作簿"},
      {"good.xlsx", "", "没有这张表", "工作簿中没有名为“没有这张表”的工作表",
       workbook::ReadFailure::kNoSuchSheet},
      {"good.xlsx", "", "a]b", "工作表名不能含有“]”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.empty() ? folder.File(c.name) : folder.Write(c.name, c.bytes);
    Sheet sheet;
    std::string error;
    workbook::ReadFailure failure = workbook::ReadFailure::kNone;
    EXPECT_FALSE(ReadReferenceFile(path, c.sheet, sheet, error, &failure));
    EXPECT_EQ(failure, c.failure);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(sheet.rows.empty());
  }
  Sheet sheet;
  sheet.rows = {{1, {"a"}}};
  std::string error;
  EXPECT_FALSE(WriteReferenceFile(folder.File("out.xls"), "x", sheet, error));
  EXPECT_NE(error.find("只能导出为 .xlsx 或 .csv 文件"), std::string::npos) << error;
  EXPECT_FALSE(WriteReferenceFile(folder.File("no/such/folder/out.csv"), "x", sheet, error));
  EXPECT_NE(error.find("无法写入文件"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out.xls")));
}

}  // namespace
}  // namespace kx::host
