#include "server/reference_load.h"

#include <algorithm>

#include "data/rowset.h"
#include "server/handler_util.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// The window-rights entry that makes a user an administrator of reference data; '*' (every
// window) counts too.
constexpr const char* kAdminForm = "ReferenceData";

}  // namespace

std::string CheckReferenceAdmin(Context& ctx, bool write) {
  // As for every window (Host_FormGrant): the row for the window itself wins over the row for
  // every window, so a right narrowed for reference data stays narrowed, and kxhost offers
  // exactly what the server allows.
  const auto grant = ctx.db.QueryInt(
      "SELECT l_grant FROM form_rights WHERE vc_user = ? AND vc_form IN (?, '*') "
      "ORDER BY CASE WHEN vc_form = '*' THEN 1 ELSE 0 END LIMIT 1",
      {ctx.user, std::string(kAdminForm)});
  if (!grant || (write && (*grant & kGrantEdit) == 0)) {
    return std::string("用户") + ctx.user + "没有维护基础数据的权限";
  }
  return {};
}

std::string TrimCell(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ReadGrid(const std::string& xml, Grid& grid, std::string& error) {
  const kx::data::RowsetResult parsed = kx::data::ParseRowset(xml);
  if (!parsed.ok) {
    error = "文件内容格式不正确：" + parsed.error;
    return false;
  }
  const kx::data::RecordSet& rs = parsed.rs;
  const int row_col = rs.FieldIndex("l_row");
  for (int r = 0; r < rs.RowCount(); ++r) {
    std::vector<std::string> cells;
    for (int c = 1; rs.FieldIndex("c" + std::to_string(c)) >= 0; ++c) {
      const auto& v = rs.Value(r, rs.FieldIndex("c" + std::to_string(c)));
      cells.push_back(v.IsNull() ? std::string() : TrimCell(v.AsText()));
    }
    // Blank lines (a CSV's last line, a sheet's formatted but empty rows) are not data.
    bool blank = true;
    for (const auto& cell : cells) blank = blank && cell.empty();
    if (blank) continue;
    grid.numbers.push_back(row_col >= 0 ? rs.Value(r, row_col).AsInt(r + 1) : r + 1);
    grid.cells.push_back(std::move(cells));
  }
  return true;
}

void LoadProblems::Add(long long row, int column, const std::string& heading,
                       const std::string& text) {
  ++count_;
  if (count_ > kMaxLoadProblems) return;
  text_ += (text_.empty() ? "" : "\n") + Place(row, column, heading) + text;
}

void LoadProblems::AddSheet(const std::string& text) {
  ++count_;
  if (count_ > kMaxLoadProblems) return;
  text_ += (text_.empty() ? "" : "\n") + ("工作表『" + sheet_ + "』：") + text;
}

std::string LoadProblems::Text() const {
  std::string t = "文件未导入，请改正以下问题后重新导入：\n" + text_;
  if (count_ > kMaxLoadProblems) t += "\n……共" + std::to_string(count_) + "处问题";
  return t;
}

std::string LoadProblems::Place(long long row, int column, const std::string& heading) const {
  std::string p = "工作表『" + sheet_ + "』第" + std::to_string(row) + "行";
  if (column > 0) p += "第" + std::to_string(column) + "列";
  if (column > 0 && !heading.empty()) p += "『" + heading + "』";
  return p + "：";
}

// The headings must be the layout's, in order; anything else would put values in the wrong
// columns.
void CheckHeadings(const std::vector<const char*>& headings, const Grid& grid,
                   LoadProblems& problems) {
  const auto& found = grid.cells.front();
  for (std::size_t c = 0; c < std::max(headings.size(), found.size()); ++c) {
    const std::string want = c < headings.size() ? headings[c] : "";
    const std::string have = c < found.size() ? found[c] : "";
    if (want == have) continue;
    problems.Add(grid.numbers.front(), static_cast<int>(c + 1), want.empty() ? have : want,
                 want.empty() ? "多余的列，应只有" + std::to_string(headings.size()) + "列"
                              : "标题应为『" + want + "』，文件中为『" + have + "』");
  }
  // A value beyond the last heading (an unquoted comma in a CSV cell) would otherwise be lost.
  for (std::size_t r = 1; r < grid.cells.size(); ++r) {
    for (std::size_t c = headings.size(); c < grid.cells[r].size(); ++c) {
      if (grid.cells[r][c].empty()) continue;
      problems.Add(grid.numbers[r], static_cast<int>(c + 1), "",
                   "多余的列，该列没有标题：" + grid.cells[r][c]);
      break;
    }
  }
}

bool ReadLoadSheet(Context& ctx, Grid& grid, LoadProblems& problems, std::string& refusal) {
  if (!ReadGrid(ctx.xml, grid, refusal)) return false;
  if (grid.cells.size() >= 2) return true;
  problems.AddSheet(grid.cells.empty() ? "是空的，没有标题行和数据" : "只有标题行，没有数据");
  refusal = problems.Text();
  return false;
}

// Choices as "stored=shown|...": the stored value of a cell that shows either.
std::optional<std::string> StoredChoice(const char* choices, const std::string& cell,
                                        std::string* shown_list) {
  std::string list = choices;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t bar = std::min(list.find('|', at), list.size());
    const std::string item = list.substr(at, bar - at);
    const std::size_t eq = item.find('=');
    const std::string stored = item.substr(0, eq), shown = item.substr(eq + 1);
    if (shown_list) *shown_list += (shown_list->empty() ? "" : "、") + shown;
    if (cell == stored || cell == shown) return stored;
    at = bar + 1;
  }
  return std::nullopt;
}

std::string ShownChoice(const char* choices, const std::string& stored) {
  const std::string list = choices;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t bar = std::min(list.find('|', at), list.size());
    const std::string item = list.substr(at, bar - at);
    const std::size_t eq = item.find('=');
    if (item.substr(0, eq) == stored) return item.substr(eq + 1);
    at = bar + 1;
  }
  return stored;
}

Answer CountsAnswer(const std::string& sheet, const LoadCounts& n, bool dry_run) {
  return Ok(
      ValuesRowset({{"vc_sheet", OutKind::kText},
                    {"l_inserted", OutKind::kInt},
                    {"l_updated", OutKind::kInt},
                    {"l_unchanged", OutKind::kInt},
                    {"l_removed", OutKind::kInt},
                    {"l_dryrun", OutKind::kInt}},
                   {{SqlValue(sheet), SqlValue(n.inserted), SqlValue(n.updated),
                     SqlValue(n.unchanged), SqlValue(n.removed), SqlValue(dry_run ? 1LL : 0LL)}}));
}

}  // namespace kx::server
