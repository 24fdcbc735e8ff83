#pragma once
// Writes small Excel 97-2003 workbooks (.xls: BIFF8 inside a compound file) for tests, so
// the workbook reader is tested on files the project makes itself. Only what the reader
// needs is written: sheets, their dimensions, text, numbers, whole numbers, dates, truth
// values. The bytes are built in memory; nothing here reads a file.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kx::host::testing {

struct XlsNumber {  // a NUMBER record: an 8-byte floating-point value
  double value;
};
struct XlsInteger {  // an RK record holding a whole number (|value| < 2^29)
  int32_t value;
};
struct XlsDate {  // a day count from 1899-12-30 shown with a date format
  double serial;
};
struct XlsBool {
  bool value;
};
struct XlsText {
  std::string utf8;
};
using XlsCell = std::variant<std::monostate, XlsText, XlsNumber, XlsInteger, XlsDate, XlsBool>;

struct XlsSheet {
  std::string name;
  std::vector<std::vector<XlsCell>> rows;  // rows[r][c]; short rows are blank at the end

  // Sets one cell, growing the grid as needed.
  void Set(std::size_t row, std::size_t column, XlsCell cell);
};

struct XlsBook {
  std::vector<XlsSheet> sheets;
  XlsSheet& AddSheet(std::string name);
};

// The whole file. Throws std::invalid_argument for what BIFF8 cannot hold (more than
// 65536 rows or 256 columns, sheet names over 31 characters, a file needing more than
// 109 FAT sectors).
std::string BuildXls(const XlsBook& book);

// Writes BuildXls(book) to path; false when the file cannot be written.
bool WriteXls(const XlsBook& book, const std::string& path);

// A book of one sheet "Sheet1" whose cells are all text, row by row.
XlsBook TextBook(const std::vector<std::vector<std::string>>& rows);

}  // namespace kx::host::testing
