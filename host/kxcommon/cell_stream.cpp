#include "host/kxcommon/cell_stream.h"

#include <charconv>

namespace kx::host::workbook {
namespace {

bool ReadNumber(std::string_view& s, std::size_t& value, char end) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || p == s.data() + s.size() || *p != end) return false;
  s.remove_prefix(static_cast<std::size_t>(p - s.data()) + 1);
  return true;
}

}  // namespace

std::string EncodeRows(const Rows& rows, int columns) {
  std::string out = std::to_string(columns) + " " + std::to_string(rows.size()) + "\n";
  for (const auto& row : rows) {
    for (int c = 0; c < columns; ++c) {
      const auto& cell = static_cast<std::size_t>(c) < row.size() ? row[c] : std::nullopt;
      if (!cell) {
        out += '-';
        continue;
      }
      out += std::to_string(cell->size());
      out += ':';
      out += *cell;
    }
  }
  return out;
}

bool DecodeRows(std::string_view s, Rows& rows, int& columns) {
  rows.clear();
  std::size_t cols = 0, count = 0;
  if (!ReadNumber(s, cols, ' ') || !ReadNumber(s, count, '\n') || cols > 256 || count > 65536)
    return false;
  rows.reserve(count);
  for (std::size_t r = 0; r < count; ++r) {
    auto& row = rows.emplace_back(cols);
    for (std::size_t c = 0; c < cols; ++c) {
      if (s.empty()) return false;
      if (s.front() == '-') {
        s.remove_prefix(1);
        continue;
      }
      std::size_t length = 0;
      if (!ReadNumber(s, length, ':') || length > s.size()) return false;
      row[c] = std::string(s.substr(0, length));
      s.remove_prefix(length);
    }
  }
  columns = static_cast<int>(cols);
  return s.empty();
}

}  // namespace kx::host::workbook
