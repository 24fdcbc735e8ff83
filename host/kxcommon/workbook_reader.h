#pragma once
// Reads the cells of an Excel 97-2003 workbook (.xls) through FreeXL, as the text each cell
// shows. Part of libkxCommon; the exported ReadExcelFile wraps it in a record set.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::host::workbook {

// "select * from [Sheet$A1:C10]": the sheet by name (empty: the first worksheet) and an
// optional range of rows (1-based, inclusive) and columns (0-based, inclusive).
struct Query {
  std::string sheet;
  unsigned first_row = 1;
  unsigned last_row = 65536;
  unsigned first_column = 0;
  unsigned last_column = 255;
};

// Understands only the one statement above (letter case and blanks free, a ';' allowed at
// the end); anything else gives nothing and the reason in `why`.
std::optional<Query> ParseQuery(std::string_view text, std::string* why = nullptr);

// Each row of the range, each cell as its text or nothing for an empty cell. Rows past the
// last one that holds a value are left out.
using Rows = std::vector<std::vector<std::optional<std::string>>>;

// False with the reason in `why` when the file cannot be opened or read as a workbook, or
// the sheet is not there. Never throws on a malformed file.
bool Read(const std::string& path, const Query& query, Rows& rows, int& columns,
          std::string* why = nullptr);

// A number as a cell in the general format shows it: whole numbers without a decimal part
// ("20140829"), others with up to 15 significant digits.
std::string NumberText(double value);

}  // namespace kx::host::workbook
