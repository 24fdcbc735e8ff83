/*
 * Turns a query text into a sheet name and a range, then walks that range through FreeXL and keeps
 * the cells that hold a value. Read hands zip files to ReadXlsx before it touches FreeXL;
 * otherwise it opens the file, finds and selects the sheet, cuts the range to the sheet's size and
 * collects texts through CellText. Rows count from 1 and columns from 0 in a Query, while both
 * count from 0, relative to the range, in the result.
 */
#include "host/kxcommon/workbook_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/kxcommon/xlsx_reader.h"

namespace kx::host::workbook {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
}

// Only `s` is folded to upper case, so `word` must be given in capitals. No blank is needed after
// a word, so "select*from[a$]" passes too.
bool Keyword(std::string_view& s, std::string_view word) {
  SkipBlanks(s);
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Upper(s[i]) != word[i]) return false;
  s.remove_prefix(word.size());
  return true;
}

// "A1" → column 0, row 1.
bool CellRef(std::string_view ref, unsigned& column, unsigned& row) {
  std::size_t i = 0;
  unsigned col = 0;
  while (i < ref.size() && Upper(ref[i]) >= 'A' && Upper(ref[i]) <= 'Z') {
    // Letters act as digits from 1 to 26: "IU" is 9 * 26 + 21 = 255, so column 254. Testing the
    // limit at each letter also keeps long input from overflowing.
    col = col * 26 + static_cast<unsigned>(Upper(ref[i]) - 'A' + 1);
    if (col > 256) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  unsigned r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + static_cast<unsigned>(ref[i] - '0');
    if (r > 65536) return false;
  }
  if (r == 0) return false;
  column = col - 1;
  row = r;
  return true;
}

// Closes the handle on every path: FreeXL wants its close even after a failed open.
struct Handle {
  const void* h = nullptr;
  ~Handle() {
    if (h) freexl_close(h);
  }
};

std::string CellText(const FreeXL_CellValue& v, bool& empty) {
  empty = false;
  switch (v.type) {
    case FREEXL_CELL_INT:
      return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return NumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      // The return copies the text, which belongs to FreeXL and is gone once the handle is closed.
      if (v.value.text_value) return v.value.text_value;
      break;
    default:
      break;
  }
  empty = true;
  return {};
}

}  // namespace

std::optional<Query> ParseQuery(std::string_view text, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<Query> {
    if (why) *why = reason;
    return std::nullopt;
  };
  std::string_view s = text;
  if (!Keyword(s, "SELECT") || !Keyword(s, "*") || !Keyword(s, "FROM"))
    return fail("只支持“select * from [工作表$区域]”形式的查询");
  SkipBlanks(s);
  if (s.empty() || s.front() != '[') return fail("工作表须写在方括号中");
  const auto close = s.find(']');
  if (close == std::string_view::npos) return fail("缺少右方括号");
  // `s` starts with '[', so `close` is at least 1 and the length cannot wrap.
  const std::string_view inner = s.substr(1, close - 1);
  s.remove_prefix(close + 1);
  SkipBlanks(s);
  if (!s.empty() && s.front() == ';') s.remove_prefix(1);
  SkipBlanks(s);
  if (!s.empty()) return fail("工作表之后有多余的文字");
  // The last '$' parts name and range, so a name may hold one itself: "a$b$A1:C3" is sheet "a$b".
  // For "$A1:IU65535" the name is empty and the range is columns 0 to 254, rows 1 to 65535.
  const auto dollar = inner.rfind('$');
  if (dollar == std::string_view::npos) return fail("工作表名须以“$”结尾");
  Query q;
  q.sheet = std::string(inner.substr(0, dollar));
  const std::string_view range = inner.substr(dollar + 1);
  // With nothing after the '$' the defaults of Query stand: rows 1 to 65536, columns 0 to 255.
  if (!range.empty()) {
    const auto colon = range.find(':');
    unsigned c1, r1, c2, r2;
    if (colon == std::string_view::npos) {
      if (!CellRef(range, c1, r1)) return fail("单元格引用不正确");
      c2 = c1, r2 = r1;
    } else if (!CellRef(range.substr(0, colon), c1, r1) ||
               !CellRef(range.substr(colon + 1), c2, r2)) {
      return fail("单元格区域不正确");
    }
    if (c2 < c1 || r2 < r1) return fail("单元格区域的终点在起点之前");
    q.first_column = c1, q.first_row = r1, q.last_column = c2, q.last_row = r2;
  }
  return q;
}

std::string NumberText(double value) {
  char buf[64];
  // 20140829.0 gives "20140829", while 1e15 fails the size test and gives "1e+15". The test for 0
  // turns -0.0 into "0" instead of "-0".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", value);
  }
  return buf;
}

std::string AreaTooLarge(std::size_t rows, std::size_t columns) {
  // Dividing avoids an overflowing product, and 0 columns is caught first. With 64 columns the
  // quotient is 65535, so 65535 rows pass and 65536 fail.
  if (columns == 0 || rows <= kMaxAreaCells / columns) return {};
  return "工作表的数据区域过大（" + std::to_string(rows) + " 行 × " + std::to_string(columns) +
         " 列），最多可读 " + std::to_string(kMaxAreaCells) + " 个单元格";
}

bool Read(const std::string& path, const Query& query, Cells& out, std::string* why,
          ReadFailure* failure) {
  // A .xlsx is a zip archive; everything else goes to FreeXL.
  if (IsZipFile(path)) return ReadXlsx(path, query, out, why, failure);
  out = Cells();
  if (failure) *failure = ReadFailure::kNone;
  auto fail = [&](std::string reason, ReadFailure kind = ReadFailure::kOther) {
    if (why) *why = std::move(reason);
    if (failure) *failure = kind;
    out = Cells();
    return false;
  };
  Handle handle;
  const int opened = freexl_open(path.c_str(), &handle.h);
  if (opened == FREEXL_FILE_NOT_FOUND) return fail("文件不存在或无法打开");
  if (opened != FREEXL_OK)
    return fail("文件不是可读的 Excel 97-2003 工作簿（FreeXL 错误 " + std::to_string(opened) +
                "）");

  unsigned sheets = 0;
  if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return fail("工作簿中没有工作表");
  unsigned short index = 0;
  if (!query.sheet.empty()) {
    bool found = false;
    for (unsigned i = 0; i < sheets && !found; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(handle.h, static_cast<unsigned short>(i), &name) == FREEXL_OK &&
          name && query.sheet == name) {
        index = static_cast<unsigned short>(i);
        found = true;
      }
    }
    if (!found) {
      return fail("工作簿中没有名为“" + query.sheet + "”的工作表", ReadFailure::kNoSuchSheet);
    }
  }
  if (freexl_select_active_worksheet(handle.h, index) != FREEXL_OK) return fail("无法选择工作表");
  unsigned sheet_rows = 0;
  unsigned short sheet_columns = 0;
  if (freexl_worksheet_dimensions(handle.h, &sheet_rows, &sheet_columns) != FREEXL_OK)
    return fail("无法读取工作表的大小");
  if (sheet_rows > 65536 || sheet_columns > 256) return fail("工作表的大小不正确");

  const unsigned last_row = std::min(query.last_row, sheet_rows);  // 1-based
  // `end_column` is one past the last column, while `last_row` is itself read, hence the different
  // comparisons below. A range wholly outside the sheet is a success with no cells.
  const unsigned end_column = std::min(query.last_column + 1, unsigned{sheet_columns});
  if (query.first_column >= end_column || query.first_row > last_row) return true;

  for (unsigned r = query.first_row; r <= last_row; ++r) {
    for (unsigned c = query.first_column; c < end_column; ++c) {
      FreeXL_CellValue v{};
      const int got = freexl_get_cell_value(handle.h, r - 1, static_cast<unsigned short>(c), &v);
      if (got != FREEXL_OK)
        return fail("无法读取单元格（FreeXL 错误 " + std::to_string(got) + "）");
      bool empty = false;
      std::string text = CellText(v, empty);
      if (empty) continue;
      const unsigned row = r - query.first_row, column = c - query.first_column;
      // Rows are visited in rising order, so the latest is the largest; columns start over in each
      // row and need the maximum. In the range B2:D9 a value in C5 has row 3 and column 1, which
      // makes the area 4 rows by at least 2 columns.
      out.rows = row + 1;
      out.columns = std::max(out.columns, column + 1);
      out.cells.push_back(Cell{row, column, std::move(text)});
    }
  }
  if (std::string e = AreaTooLarge(out.rows, out.columns); !e.empty()) return fail(std::move(e));
  return true;
}

}  // namespace kx::host::workbook
