// Reference data and the calendar, kept by an administrator: loads checked whole before
// anything is written (every problem named by sheet, row and column), a dry run that only
// counts, a removal only when asked and never of a row business records use; exports in the
// layout the loads read.
#include <map>
#include <set>

#include "data/rowset.h"
#include "data/utf8.h"
#include "server/calendar.h"
#include "server/handler_util.h"
#include "server/reference_tables.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// The window-rights entry that makes a user an administrator of reference data; '*' (every
// window) counts too. Bit 1 loads, any row reads.
constexpr const char* kAdminForm = "ReferenceData";
constexpr std::size_t kNameWidth = 200;
constexpr std::size_t kMaxErrors = 50;

std::string CheckAdmin(Context& ctx, bool write) {
  const auto grant = ctx.db.QueryInt(
      "SELECT MAX(l_grant) FROM form_rights WHERE vc_user = ? AND vc_form IN (?, '*')",
      {ctx.user, std::string(kAdminForm)});
  if (!grant || (write && (*grant & kGrantEdit) == 0)) {
    return std::string("用户") + ctx.user + "没有维护基础数据的权限";
  }
  return {};
}

// A value as the text a sheet shows for it.
std::string ValueText(const SqlValue& v) {
  return v.IsInt() ? std::to_string(v.Int()) : v.Text();
}

// Whether a column is stored as a number (and read back as one).
bool IsNumberColumn(const RefColumn& c) {
  long long n = 0;
  return c.kind == CellKind::kInt || c.kind == CellKind::kMarket || c.kind == CellKind::kYesNo ||
         (c.kind == CellKind::kChoice &&
          ParseInt(std::string(c.choices).substr(0, std::string(c.choices).find('=')), n));
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The sheet as it came: the row numbers and cells of the document.
struct Grid {
  std::vector<long long> numbers;
  std::vector<std::vector<std::string>> cells;
};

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
      cells.push_back(v.IsNull() ? std::string() : Trim(v.AsText()));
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

// Collects the problems of a sheet, each with its place.
class Problems {
 public:
  explicit Problems(std::string sheet) : sheet_(std::move(sheet)) {}
  void Add(long long row, int column, const std::string& heading, const std::string& text) {
    ++count_;
    if (count_ > kMaxErrors) return;
    text_ += (text_.empty() ? "" : "\n") + Place(row, column, heading) + text;
  }
  void AddSheet(const std::string& text) {
    ++count_;
    text_ += (text_.empty() ? "" : "\n") + ("工作表『" + sheet_ + "』：") + text;
  }
  bool empty() const { return count_ == 0; }
  std::string Text() const {
    std::string t = "文件未导入，请改正以下问题后重新导入：\n" + text_;
    if (count_ > kMaxErrors) t += "\n……共" + std::to_string(count_) + "处问题";
    return t;
  }

 private:
  std::string Place(long long row, int column, const std::string& heading) const {
    std::string p = "工作表『" + sheet_ + "』第" + std::to_string(row) + "行";
    if (column > 0) p += "第" + std::to_string(column) + "列";
    if (column > 0 && !heading.empty()) p += "『" + heading + "』";
    return p + "：";
  }
  std::string sheet_;
  std::string text_;
  std::size_t count_ = 0;
};

// The headings must be the layout's, in order; anything else would put values in the wrong
// columns.
void CheckHeadings(const std::vector<const char*>& headings, const Grid& grid, Problems& problems) {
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

// Choices as "stored=shown|...": the stored value of a cell that shows either.
std::optional<std::string> Choose(const char* choices, const std::string& cell,
                                  std::string* shown_list = nullptr) {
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

std::string Shown(const RefColumn& column, const SqlValue& value) {
  if (value.IsNull()) return {};
  const std::string text = ValueText(value);
  switch (column.kind) {
    case CellKind::kMarket:
      return text == "1" ? "上海" : text == "2" ? "深圳" : text;
    case CellKind::kYesNo:
      return text == "1" ? "是" : "否";
    case CellKind::kChoice: {
      std::string list = column.choices;
      for (std::size_t at = 0; at < list.size();) {
        const std::size_t bar = std::min(list.find('|', at), list.size());
        const std::string item = list.substr(at, bar - at);
        const std::size_t eq = item.find('=');
        if (item.substr(0, eq) == text) return item.substr(eq + 1);
        at = bar + 1;
      }
      return text;
    }
    default:
      return text;
  }
}

// One cell read as its column says, or the reason it cannot be.
std::optional<SqlValue> ReadCell(const RefColumn& column, const std::string& cell,
                                 std::string& why) {
  if (cell.empty()) {
    if (column.required) why = "不能为空";
    return column.required ? std::nullopt : std::optional<SqlValue>(SqlValue());
  }
  switch (column.kind) {
    case CellKind::kInt: {
      long long n = 0;
      if (!ParseInt(cell, n)) {
        why = "不是整数：" + cell;
        return std::nullopt;
      }
      return SqlValue(n);
    }
    case CellKind::kCode:
      if (cell.find_first_of(" \t") != std::string::npos) {
        why = "代码中不能有空格：" + cell;
        return std::nullopt;
      }
      if (kx::data::Utf8Length(cell) > kCodeWidth) {
        why = "不能超过" + std::to_string(kCodeWidth) + "个字符";
        return std::nullopt;
      }
      return SqlValue(cell);
    case CellKind::kText:
      if (kx::data::Utf8Length(cell) > kNameWidth) {
        why = "不能超过" + std::to_string(kNameWidth) + "个字符";
        return std::nullopt;
      }
      return SqlValue(cell);
    case CellKind::kMarket:
      if (cell == "1" || cell == "上海") return SqlValue(1LL);
      if (cell == "2" || cell == "深圳") return SqlValue(2LL);
      why = "应为上海或深圳：" + cell;
      return std::nullopt;
    case CellKind::kYesNo:
      if (cell == "是" || cell == "1") return SqlValue(1LL);
      if (cell == "否" || cell == "0") return SqlValue(0LL);
      why = "应为是或否：" + cell;
      return std::nullopt;
    case CellKind::kChoice: {
      std::string list;
      const auto stored = Choose(column.choices, cell, &list);
      if (!stored) {
        why = "应为" + list + "之一：" + cell;
        return std::nullopt;
      }
      long long n = 0;
      if (ParseInt(*stored, n)) return SqlValue(n);
      return SqlValue(*stored);
    }
  }
  return std::nullopt;
}

// Values the screens rely on: a system parameter they read must hold one of its values.
std::string CheckParameter(const std::string& name, const std::string& value) {
  if (name == kParamInterestMethod && value != "1" && value != "2" && value != "3") {
    return "应为1（利率表）、2（总利息）或3（不计息）：" + value;
  }
  if (name == kParamFeeRule && value != "0" && value != "1") return "应为0或1：" + value;
  return {};
}

struct Counts {
  long long inserted = 0, updated = 0, unchanged = 0, removed = 0;
};

std::string Join(const std::vector<const RefColumn*>& columns, const char* glue,
                 const char* suffix = "") {
  std::string out;
  for (const RefColumn* c : columns)
    out += (out.empty() ? "" : glue) + std::string(c->column) + suffix;
  return out;
}

Answer CountsAnswer(const std::string& sheet, const Counts& n, bool dry_run) {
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

Answer LoadCalendarDays(Context& ctx, const Grid& grid, Problems& problems,
                        const std::string& sheet, bool dry_run);

Answer LoadReference(Context& ctx) {
  Params p(ctx.params);
  const std::string kind = p.Text("kind");
  const std::string sheet = p.Text("sheet").empty() ? kind : p.Text("sheet");
  const bool dry_run = p.Text("dryrun") == "1";
  const bool remove = p.Text("remove") == "1";
  if (std::string refusal = CheckAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  Grid grid;
  std::string error;
  if (!ReadGrid(ctx.xml, grid, error)) return Fail(error);
  Problems problems(sheet);
  if (grid.cells.size() < 2) {
    problems.AddSheet(grid.cells.empty() ? "是空的，没有标题行和数据" : "只有标题行，没有数据");
    return Fail(problems.Text());
  }
  if (kind == "calendar") return LoadCalendarDays(ctx, grid, problems, sheet, dry_run);
  const RefTable* table = FindReferenceTable(kind);
  if (!table) return Fail("不认识的基础数据种类：" + kind);

  std::vector<const char*> headings;
  std::vector<const RefColumn*> keys, values;
  for (const RefColumn& c : table->columns) {
    headings.push_back(c.heading);
    (c.key ? keys : values).push_back(&c);
  }
  CheckHeadings(headings, grid, problems);
  if (!problems.empty()) return Fail(problems.Text());

  // Every row read and checked before anything is written.
  struct Row {
    long long number;
    SqlParams keys, values;
  };
  std::vector<Row> rows;
  std::map<std::string, long long> seen;  // key text -> first row
  std::set<long long> account_sets;
  for (std::size_t r = 1; r < grid.cells.size(); ++r) {
    const long long number = grid.numbers[r];
    Row row{number, {}, {}};
    bool good = true;
    std::string key_text;
    for (std::size_t c = 0; c < table->columns.size(); ++c) {
      const RefColumn& column = table->columns[c];
      const std::string cell = c < grid.cells[r].size() ? grid.cells[r][c] : "";
      std::string why;
      auto value = ReadCell(column, cell, why);
      if (value && column.refers && !value->IsNull()) {
        if (ctx.db.QueryInt(column.refers, {*value}).value_or(0) == 0) {
          why = std::string(column.unknown) + "：" + cell;
          value.reset();
        }
      }
      if (!value) {
        problems.Add(number, static_cast<int>(c + 1), column.heading, why);
        good = false;
        continue;
      }
      (column.key ? row.keys : row.values).push_back(*value);
      if (column.key) key_text += ValueText(*value) + "\x1f";
      if (std::string(column.column) == "l_ztbh") account_sets.insert(value->Int());
    }
    if (!good) continue;
    if (kind == "account_params") {
      const std::string why = CheckParameter(row.keys[1].Text(), ValueText(row.values[0]));
      if (!why.empty()) problems.Add(number, 3, "参数值", why);
    }
    const auto [it, fresh] = seen.emplace(key_text, number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (!problems.empty()) return Fail(problems.Text());

  const std::string where = Join(keys, " AND ", " = ?");
  const std::string select = "SELECT " + (values.empty() ? std::string("1") : Join(values, ", ")) +
                             " FROM " + table->table + " WHERE " + where;
  std::vector<ColumnKind> kinds;
  for (const RefColumn* c : values) {
    kinds.push_back(IsNumberColumn(*c) ? ColumnKind::kInt : ColumnKind::kText);
  }
  if (values.empty()) kinds.push_back(ColumnKind::kInt);
  Counts n;
  for (const Row& row : rows) {
    auto found = ctx.db.Query(select, row.keys, kinds);
    if (found.empty()) {
      ++n.inserted;
      if (dry_run) continue;
      SqlParams all = row.keys;
      all.insert(all.end(), row.values.begin(), row.values.end());
      std::string columns = Join(keys, ", ") + (values.empty() ? "" : ", " + Join(values, ", "));
      std::string marks;
      for (std::size_t i = 0; i < all.size(); ++i) marks += i ? ", ?" : "?";
      if (table->generated) {
        columns = std::string(table->generated) + ", " + columns;
        marks = std::string("(SELECT COALESCE(MAX(") + table->generated + "), 0) + 1 FROM " +
                table->table + "), " + marks;
      }
      ctx.db.Exec(
          std::string("INSERT INTO ") + table->table + " (" + columns + ") VALUES (" + marks + ")",
          all);
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
      same = same && found[0].Value(i).IsNull() == row.values[i].IsNull() &&
             found[0].Text(i) == ValueText(row.values[i]);
    }
    if (same) {
      ++n.unchanged;
      continue;
    }
    ++n.updated;
    if (dry_run) continue;
    SqlParams all = row.values;
    all.insert(all.end(), row.keys.begin(), row.keys.end());
    ctx.db.Exec(std::string("UPDATE ") + table->table + " SET " + Join(values, ", ", " = ?") +
                    " WHERE " + where,
                all);
  }

  if (remove) {
    // Only the rows of the account sets the file names, so a file of one account set never
    // empties the others.
    const bool by_set = std::string(table->columns.front().column) == "l_ztbh";
    std::vector<ColumnKind> key_kinds;
    for (const RefColumn* c : keys) {
      key_kinds.push_back(IsNumberColumn(*c) ? ColumnKind::kInt : ColumnKind::kText);
    }
    std::vector<SqlParams> gone;
    ctx.db.ForEach(std::string("SELECT ") + Join(keys, ", ") + " FROM " + table->table +
                       " ORDER BY " + table->order_by,
                   {}, key_kinds, [&](const DbRow& r) {
                     std::string key_text;
                     SqlParams key;
                     for (std::size_t i = 0; i < keys.size(); ++i) {
                       key.push_back(r.Value(i));
                       key_text += r.Text(i) + "\x1f";
                     }
                     if (by_set && !account_sets.count(r.Int(0))) return;
                     if (!seen.count(key_text)) gone.push_back(std::move(key));
                   });
    for (const SqlParams& key : gone) {
      if (table->in_use) {
        SqlParams bound;
        for (int i : table->in_use_keys) bound.push_back(key[i]);
        if (ctx.db.QueryInt(table->in_use, bound).value_or(0) > 0) {
          std::string shown;
          for (std::size_t i = 0; i < keys.size(); ++i) {
            shown += (shown.empty() ? "" : " ") + Shown(*keys[i], key[i]);
          }
          problems.AddSheet("要删除的" + shown + "仍被业务记录或其他基础数据使用，不能删除");
          continue;
        }
      }
      ++n.removed;
      if (!dry_run) {
        ctx.db.Exec(std::string("DELETE FROM ") + table->table + " WHERE " + where, key);
      }
    }
    if (!problems.empty()) return Fail(problems.Text());
  }
  return CountsAnswer(sheet, n, dry_run);
}

// Day by day: 日历类型, 日期, 是否交易日. The dates of each calendar type must run without a gap
// and join the days the calendar already holds, so that no unknown day hides inside it.
Answer LoadCalendarDays(Context& ctx, const Grid& grid, Problems& problems,
                        const std::string& sheet, bool dry_run) {
  const std::vector<const char*> headings = {"日历类型", "日期", "是否交易日"};
  CheckHeadings(headings, grid, problems);
  if (!problems.empty()) return Fail(problems.Text());
  std::map<long long, std::map<std::string, bool>> days;  // type -> day -> business
  std::map<std::pair<long long, std::string>, long long> seen;
  for (std::size_t r = 1; r < grid.cells.size(); ++r) {
    const long long number = grid.numbers[r];
    auto cell = [&](std::size_t c) { return c < grid.cells[r].size() ? grid.cells[r][c] : ""; };
    long long type = 0;
    const auto day = ParseDate(cell(1));
    bool good = true;
    if (!ParseInt(cell(0), type) || type <= 0) {
      problems.Add(number, 1, headings[0], "应为正整数：" + cell(0));
      good = false;
    }
    if (!day) {
      problems.Add(number, 2, headings[1], "不是有效的日期：" + cell(1));
      good = false;
    }
    const std::string flag = cell(2);
    if (flag != "是" && flag != "否" && flag != "1" && flag != "0") {
      problems.Add(number, 3, headings[2], "应为是或否：" + flag);
      good = false;
    }
    if (!good) continue;
    const auto [it, fresh] = seen.emplace(std::make_pair(type, *day), number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    days[type][*day] = flag == "是" || flag == "1";
  }
  Counts n;
  for (const auto& [type, list] : days) {
    const std::string first = list.begin()->first, last = list.rbegin()->first;
    if (DayNumber(last) - DayNumber(first) + 1 != static_cast<long long>(list.size())) {
      problems.AddSheet("日历类型" + std::to_string(type) + "的日期" + first + "至" + last +
                        "不连续，每一天都须列出");
      continue;
    }
    const auto range = KnownRange(ctx.db, type);
    if (range && (DayNumber(first) > DayNumber(range->last) + 1 ||
                  DayNumber(last) < DayNumber(range->first) - 1)) {
      problems.AddSheet("日历类型" + std::to_string(type) + "已维护" + range->first + "至" +
                        range->last + "，导入的" + first + "至" + last + "与之不相接");
      continue;
    }
    std::set<std::string> stored;
    ctx.db.ForEach(
        "SELECT d_date FROM calendar_days WHERE l_jyrlx = ? AND d_date >= ? AND d_date <= ?",
        {type, first, last}, {ColumnKind::kDate},
        [&](const DbRow& r) { stored.insert(r.Text(0)); });
    std::vector<std::string> business;
    for (const auto& [day, open] : list) {
      if (open) business.push_back(day);
      const bool known = range && day >= range->first && day <= range->last;
      if (!known) {
        ++n.inserted;
      } else if (open != (stored.count(day) > 0)) {
        ++n.updated;
      } else {
        ++n.unchanged;
      }
    }
    if (!dry_run && (n.inserted > 0 || n.updated > 0)) {
      WriteCalendar(ctx.db, type, first, last, business);
    }
  }
  if (!problems.empty()) return Fail(problems.Text());
  return CountsAnswer(sheet, n, dry_run);
}

// A year (or every year of the list) from a published holiday list: 日期, 类别 (休市 or
// 调休上班), 名称. Monday to Friday less the holidays; the working weekends open only a
// calendar that works on them (`weekend_work`), never the exchange's.
Answer LoadHolidays(Context& ctx) {
  Params p(ctx.params);
  const long long type = p.OptionalInt("jyrlx", "日历类型").value_or(kExchangeCalendar);
  const std::optional<long long> only_year = p.OptionalInt("year", "年份");
  const bool dry_run = p.Text("dryrun") == "1";
  const bool weekend_work =
      p.Has("weekend_work") ? p.Text("weekend_work") == "1" : type != kExchangeCalendar;
  const std::string sheet = p.Text("sheet").empty() ? "节假日" : p.Text("sheet");
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  Grid grid;
  std::string error;
  if (!ReadGrid(ctx.xml, grid, error)) return Fail(error);
  Problems problems(sheet);
  if (grid.cells.size() < 2) {
    problems.AddSheet(grid.cells.empty() ? "是空的，没有标题行和数据" : "只有标题行，没有数据");
    return Fail(problems.Text());
  }
  const std::vector<const char*> headings = {"日期", "类别", "名称"};
  CheckHeadings(headings, grid, problems);
  if (!problems.empty()) return Fail(problems.Text());
  std::map<int, std::pair<std::vector<std::string>, std::vector<std::string>>> years;
  std::map<std::string, long long> seen;
  for (std::size_t r = 1; r < grid.cells.size(); ++r) {
    const long long number = grid.numbers[r];
    auto cell = [&](std::size_t c) { return c < grid.cells[r].size() ? grid.cells[r][c] : ""; };
    const auto day = ParseDate(cell(0));
    if (!day) {
      problems.Add(number, 1, headings[0], "不是有效的日期：" + cell(0));
      continue;
    }
    const std::string what = cell(1);
    const bool weekend = Weekday(*day) >= 5;
    if (what != "休市" && what != "调休上班") {
      problems.Add(number, 2, headings[1], "应为休市或调休上班：" + what);
      continue;
    }
    if (what == "调休上班" && !weekend) {
      problems.Add(number, 2, headings[1], *day + "不是周末，无须调休上班");
      continue;
    }
    const auto [it, fresh] = seen.emplace(*day, number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    auto& year = years[std::stoi(day->substr(0, 4))];
    (what == "休市" ? year.first : year.second).push_back(*day);
  }
  if (only_year && !years.count(static_cast<int>(*only_year))) {
    problems.AddSheet("没有" + std::to_string(*only_year) + "年的节假日");
  }
  if (!problems.empty()) return Fail(problems.Text());

  // The years become one day-by-day sheet, checked and written as such.
  Grid days;
  days.numbers.push_back(1);
  days.cells.push_back({"日历类型", "日期", "是否交易日"});
  for (const auto& [year, lists] : years) {
    if (only_year && year != *only_year) continue;
    const auto open = BuildYear(year, lists.first, lists.second, weekend_work);
    const std::set<std::string> open_set(open.begin(), open.end());
    const std::string y = std::to_string(year);
    for (long long d = DayNumber(y + "-01-01"); d <= DayNumber(y + "-12-31"); ++d) {
      const std::string day = DateOfDayNumber(d);
      days.numbers.push_back(static_cast<long long>(days.numbers.size()) + 1);
      days.cells.push_back({std::to_string(type), day, open_set.count(day) ? "是" : "否"});
    }
  }
  return LoadCalendarDays(ctx, days, problems, sheet, dry_run);
}

Answer ExportReference(Context& ctx) {
  Params p(ctx.params);
  const std::string kind = p.Text("kind");
  if (std::string refusal = CheckAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
  std::vector<std::vector<SqlValue>> rows;
  std::vector<OutColumn> out;
  if (kind == "calendar") {
    for (int c = 1; c <= 3; ++c) out.push_back({"c" + std::to_string(c), OutKind::kText});
    rows.push_back({SqlValue("日历类型"), SqlValue("日期"), SqlValue("是否交易日")});
    std::vector<long long> types;
    ctx.db.ForEach("SELECT l_jyrlx FROM calendar_range ORDER BY l_jyrlx", {}, {ColumnKind::kInt},
                   [&](const DbRow& r) { types.push_back(r.Int(0)); });
    for (long long type : types) {
      const auto range = KnownRange(ctx.db, type);
      std::set<std::string> open;
      ctx.db.ForEach("SELECT d_date FROM calendar_days WHERE l_jyrlx = ?", {type},
                     {ColumnKind::kDate}, [&](const DbRow& r) { open.insert(r.Text(0)); });
      for (long long d = DayNumber(range->first); d <= DayNumber(range->last); ++d) {
        const std::string day = DateOfDayNumber(d);
        rows.push_back({SqlValue(std::to_string(type)), SqlValue(day),
                        SqlValue(open.count(day) ? "是" : "否")});
      }
    }
    return Ok(ValuesRowset(out, rows));
  }
  const RefTable* table = FindReferenceTable(kind);
  if (!table) return Fail("不认识的基础数据种类：" + kind);
  std::vector<SqlValue> heading_row;
  std::string columns;
  std::vector<ColumnKind> kinds;
  for (std::size_t c = 0; c < table->columns.size(); ++c) {
    const RefColumn& column = table->columns[c];
    out.push_back({"c" + std::to_string(c + 1), OutKind::kText});
    heading_row.push_back(SqlValue(column.heading));
    // Read as text on both back ends: the cell shows what was stored.
    columns += (c ? ", " : "") + std::string("CAST(") + column.column + " AS TEXT)";
    kinds.push_back(ColumnKind::kText);
  }
  rows.push_back(heading_row);
  ctx.db.ForEach(
      std::string("SELECT ") + columns + " FROM " + table->table + " ORDER BY " + table->order_by,
      {}, kinds, [&](const DbRow& r) {
        std::vector<SqlValue> row;
        for (std::size_t c = 0; c < table->columns.size(); ++c) {
          row.push_back(SqlValue(Shown(table->columns[c], r.Value(c))));
        }
        rows.push_back(std::move(row));
      });
  return Ok(ValuesRowset(out, rows));
}

// The days of a year of one calendar type for a calendar view: d_date, l_jyr (1 business day,
// 0 closed, -1 beyond what the calendar holds), and the range held.
Answer CalendarYear(Context& ctx) {
  Params p(ctx.params);
  const long long type = p.OptionalInt("jyrlx", "日历类型").value_or(kExchangeCalendar);
  const long long year = p.Int("year", "年份");
  if (p.ok() && (year < 1900 || year > 9999)) p.Refuse("年份不正确：" + p.Text("year"));
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
  const auto range = KnownRange(ctx.db, type);
  const std::string y = std::to_string(year);
  std::set<std::string> open;
  ctx.db.ForEach(
      "SELECT d_date FROM calendar_days WHERE l_jyrlx = ? AND d_date >= ? AND d_date <= ?",
      {type, y + "-01-01", y + "-12-31"}, {ColumnKind::kDate},
      [&](const DbRow& r) { open.insert(r.Text(0)); });
  std::vector<std::vector<SqlValue>> rows;
  const SqlValue first = range ? SqlValue(range->first) : SqlValue();
  const SqlValue last = range ? SqlValue(range->last) : SqlValue();
  for (long long d = DayNumber(y + "-01-01"); d <= DayNumber(y + "-12-31"); ++d) {
    const std::string day = DateOfDayNumber(d);
    const bool known = range && day >= range->first && day <= range->last;
    rows.push_back(
        {SqlValue(day), SqlValue(known ? (open.count(day) ? 1LL : 0LL) : -1LL), first, last});
  }
  return Ok(ValuesRowset({{"d_date", OutKind::kDate},
                          {"l_jyr", OutKind::kInt},
                          {"d_first", OutKind::kDate},
                          {"d_last", OutKind::kDate}},
                         rows));
}

}  // namespace

void RegisterReferenceHandlers(Registry& registry) {
  registry.Add("Admin_LoadReference", Access::kWrite, LoadReference);
  registry.Add("Admin_LoadHolidays", Access::kWrite, LoadHolidays);
  registry.Add("Admin_ExportReference", Access::kRead, ExportReference);
  registry.Add("Admin_CalendarYear", Access::kRead, CalendarYear);
}

}  // namespace kx::server
