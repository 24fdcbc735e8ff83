#pragma once
// Writes Excel 97-2003 workbooks (.xls: BIFF8 inside a compound file) without Excel: the
// import template the users fill in, and workbooks for tests of the reader. What is written:
// sheets, their cells (text, numbers, whole numbers, dates, truth values), and per column a
// width and the text number format "@", with the records a spreadsheet program needs to open
// the file (window, styles, shared strings). The bytes are built in memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::host {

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

// How a whole column looks: its width in characters (0: the default width) and whether it
// carries the text number format "@", so that what a user types there (20140829) stays text.
struct XlsColumn {
  double width = 0;
  bool text = false;
};

struct XlsSheet {
  std::string name;
  std::vector<std::vector<XlsCell>> rows;  // rows[r][c]; short rows are blank at the end
  std::vector<XlsColumn> columns;          // columns[c]; columns past the end are default

  // Sets one cell, growing the grid as needed.
  void Set(std::size_t row, std::size_t column, XlsCell cell);
  // Sets how column `column` looks, growing the list as needed.
  void SetColumn(std::size_t column, XlsColumn look);
};

struct XlsBook {
  std::vector<XlsSheet> sheets;
  XlsSheet& AddSheet(std::string name);
};

// The width a column of `characters` characters is stored with: the characters of the
// default font's digit width plus the cell's margins, in 1/256 of a digit.
uint16_t XlsColumnWidthUnits(double characters);

// The whole file. Throws std::invalid_argument for what BIFF8 cannot hold (no sheet, more
// than 65536 rows or 256 columns, a sheet name empty, over 31 characters or repeated).
std::string BuildXls(const XlsBook& book);

// Writes BuildXls(book) to path; false with the reason (a text for a person) in `why` when
// the book cannot be built or the file cannot be written. See WriteFileReplacing.
bool WriteXls(const XlsBook& book, const std::string& path, std::string* why = nullptr);

// A book of one sheet "Sheet1" whose cells are all text, row by row.
XlsBook TextBook(const std::vector<std::vector<std::string>>& rows);

}  // namespace kx::host
