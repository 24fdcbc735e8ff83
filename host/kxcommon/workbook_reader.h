#pragma once
// Reads the cells of an Excel 97-2003 workbook (.xls) through FreeXL, or of a .xlsx workbook
// (xlsx_reader.h), as the text each cell shows. Part of libkxCommon; the exported
// ReadExcelFile wraps it in a record set.
#include <cstddef>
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

// One cell that holds a value; row and column count from the range's first (0-based).
struct Cell {
  unsigned row = 0;
  unsigned column = 0;
  std::string text;
};

// The cells of the range that hold a value, row by row and left to right, and the size of
// the area they span from the range's first cell: `rows` up to the last row holding a value,
// `columns` up to the last column holding one. Empty cells are not kept, so a sparse sheet
// costs what its values cost, wherever they sit.
struct Cells {
  unsigned rows = 0;
  unsigned columns = 0;
  std::vector<Cell> cells;
};

// The most cells (rows times columns of the area) a read hands on: every cell of the area
// becomes a value of the caller's record set, so a few values far apart must not make the
// caller hold millions of empty ones. 65535 rows of 64 columns fit.
inline constexpr std::size_t kMaxAreaCells = std::size_t{65535} * 64;

// Why a read gave no cells, for a caller that goes on without a sheet the workbook does not
// have (a workbook of several kinds may leave out those it has none of).
enum class ReadFailure { kNone, kNoSuchSheet, kOther };

// False with the reason (a text for a person) in `why` when the file cannot be opened or
// read as a workbook, the sheet is not there (`failure` kNoSuchSheet), or the area is larger
// than kMaxAreaCells. Never throws on a malformed file.
bool Read(const std::string& path, const Query& query, Cells& out, std::string* why = nullptr,
          ReadFailure* failure = nullptr);

// The reason when the area of `rows` by `columns` is too large for a read, else empty.
std::string AreaTooLarge(std::size_t rows, std::size_t columns);

// A number as a cell in the general format shows it: whole numbers without a decimal part
// ("20140829"), others with up to 15 significant digits.
std::string NumberText(double value);

}  // namespace kx::host::workbook
