/*
 * Turns a Cells value into one string and back, so it can cross a process boundary. Each text is
 * preceded by its byte length, so it may contain commas, colons or line breaks without escaping.
 * Decoding treats the string as untrusted and fills its result only after the whole of it has been
 * checked.
 */
#include "host/kxcommon/cell_stream.h"

#include <charconv>

namespace kx::host::workbook {
namespace {

// from_chars into an unsigned type refuses signs, blanks and overflow; s moves past the number and
// its delimiter only on success.
bool ReadNumber(std::string_view& s, std::size_t& value, char end) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || p == s.data() + s.size() || *p != end) return false;
  s.remove_prefix(static_cast<std::size_t>(p - s.data()) + 1);
  return true;
}

}  // namespace

std::string EncodeCells(const Cells& cells) {
  std::string out = std::to_string(cells.columns) + " " + std::to_string(cells.rows) + " " +
                    std::to_string(cells.cells.size()) + "\n";
  for (const Cell& cell : cells.cells) {
    out += std::to_string(cell.row);
    out += ',';
    out += std::to_string(cell.column);
    out += ',';
    out += std::to_string(cell.text.size());
    out += ':';
    out += cell.text;
  }
  return out;
}

bool DecodeCells(std::string_view s, Cells& out) {
  out = Cells();
  std::size_t columns = 0, rows = 0, count = 0;
  // The area limit comes before the reserve below, so a huge count cannot ask for more than
  // kMaxAreaCells entries.
  if (!ReadNumber(s, columns, ' ') || !ReadNumber(s, rows, ' ') || !ReadNumber(s, count, '\n') ||
      columns > 256 || rows > 65536 || !AreaTooLarge(rows, columns).empty() ||
      count > rows * columns)
    return false;
  Cells cells;
  cells.rows = static_cast<unsigned>(rows);
  cells.columns = static_cast<unsigned>(columns);
  cells.cells.reserve(count);
  std::size_t next = 0;  // the lowest row-major position the next cell may take
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t row = 0, column = 0, length = 0;
    if (!ReadNumber(s, row, ',') || !ReadNumber(s, column, ',') || !ReadNumber(s, length, ':') ||
        row >= rows || column >= columns || row * columns + column < next || length > s.size())
      return false;
    // With 3 columns, a cell at row 1, column 2 sits at position 5 and sets next to 6, so a
    // repeated or earlier cell fails the check above.
    next = row * columns + column + 1;
    cells.cells.push_back(Cell{static_cast<unsigned>(row), static_cast<unsigned>(column),
                               std::string(s.substr(0, length))});
    s.remove_prefix(length);
  }
  if (!s.empty()) return false;
  out = std::move(cells);
  return true;
}

}  // namespace kx::host::workbook
