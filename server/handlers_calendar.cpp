// The business-day calendar kept by an administrator: day-by-day loads, a year from a published
// holiday list, the export of every day held, and a year for the calendar view.
#include <map>
#include <set>

#include "server/calendar.h"
#include "server/handler_util.h"
#include "server/reference_load.h"

namespace kx::server {

// Day by day: 日历类型, 日期, 是否交易日. The dates of each calendar type must run without a gap
// and join the days the calendar already holds, so that no unknown day hides inside it.
Answer LoadCalendarDays(Context& ctx, const Grid& grid, LoadProblems& problems,
                        const std::string& sheet, bool dry_run) {
  // Two passes: the rows are checked one by one and gathered by type, then each type's days are
  // checked as a block, compared with what is stored, counted and written. LoadHolidays feeds its
  // generated sheet through here too.
  const std::vector<const char*> headings = {"日历类型", "日期", "是否交易日"};
  CheckHeadings(headings, grid, problems);
  if (!problems.empty()) return Fail(problems.Text());
  // Both levels are ordered, and dates as year-month-day text sort in calendar order, so begin and
  // rbegin of a day map give its first and last date.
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
    // The three checks above run without leaving early, so one row can report a bad type, date and
    // flag together.
    if (!good) continue;
    // The key is type and date, so one date may appear under two types. A repeat is refused even
    // when its flag agrees, and the message names the row that came first.
    const auto [it, fresh] = seen.emplace(std::make_pair(type, *day), number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    days[type][*day] = flag == "是" || flag == "1";
  }
  LoadCounts n;
  for (const auto& [type, list] : days) {
    const std::string first = list.begin()->first, last = list.rbegin()->first;
    // The list holds no duplicates, so its size must equal the span: 2024-01-01 to 2024-01-05
    // needs 5 - 1 + 1 = 5 entries, and four mean that a day is missing.
    if (DayNumber(last) - DayNumber(first) + 1 != static_cast<long long>(list.size())) {
      problems.AddSheet("日历类型" + std::to_string(type) + "的日期" + first + "至" + last +
                        "不连续，每一天都须列出");
      continue;
    }
    // Overlapping or adjoining spans pass. With days held up to 2024-12-31, a list starting on
    // 2025-01-01 joins, one starting on 2025-01-02 is refused. A type with no range yet may start
    // anywhere.
    const auto range = KnownRange(ctx.db, type);
    if (range && (DayNumber(first) > DayNumber(range->last) + 1 ||
                  DayNumber(last) < DayNumber(range->first) - 1)) {
      problems.AddSheet("日历类型" + std::to_string(type) + "已维护" + range->first + "至" +
                        range->last + "，导入的" + first + "至" + last + "与之不相接");
      continue;
    }
    // A stored row means a business day; a closed day has no row and is known only by lying inside
    // the range.
    std::set<std::string> stored;
    ctx.db.ForEach(
        "SELECT d_date FROM calendar_days WHERE l_jyrlx = ? AND d_date >= ? AND d_date <= ?",
        {type, first, last}, {ColumnKind::kDate},
        [&](const DbRow& r) { stored.insert(r.Text(0)); });
    std::vector<std::string> business;
    bool changed = false;
    for (const auto& [day, open] : list) {
      // Unchanged business days go in as well, since the list passed to WriteCalendar stands for
      // the whole span from first to last.
      if (open) business.push_back(day);
      // Without this test a day not yet held would look like a closed one, as neither has a row.
      const bool known = range && day >= range->first && day <= range->last;
      if (!known) {
        ++n.inserted;
        changed = true;
      } else if (open != (stored.count(day) > 0)) {
        ++n.updated;
        changed = true;
      } else {
        ++n.unchanged;
      }
    }
    if (!dry_run && changed) {
      WriteCalendar(ctx.db, type, first, last, business);
    }
  }
  if (!problems.empty()) return Fail(problems.Text());
  return CountsAnswer(sheet, n, dry_run);
}

namespace {

// A year (or every year of the list) from a published holiday list: 日期, 类别 (休市 or
// 调休上班), 名称. Monday to Friday less the holidays; the working weekends open only a
// calendar that works on them (`weekend_work`), never the exchange's.
Answer LoadHolidays(Context& ctx) {
  Params p(ctx.params);
  const long long type = p.OptionalInt("jyrlx", "日历类型").value_or(kExchangeCalendar);
  const std::optional<long long> only_year = p.OptionalInt("year", "年份");
  const bool dry_run = p.Text("dryrun") == "1";
  // An explicit weekend_work decides; without it, types other than the exchange calendar open on
  // working weekends.
  const bool weekend_work =
      p.Has("weekend_work") ? p.Text("weekend_work") == "1" : type != kExchangeCalendar;
  const std::string sheet = p.Text("sheet").empty() ? "节假日" : p.Text("sheet");
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckReferenceAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  Grid grid;
  LoadProblems problems(sheet);
  std::string refusal;
  if (!ReadLoadSheet(ctx, grid, problems, refusal)) return Fail(refusal);
  const std::vector<const char*> headings = {"日期", "类别", "名称"};
  CheckHeadings(headings, grid, problems);
  if (!problems.empty()) return Fail(problems.Text());
  // Year to its closed days (first) and its working weekends (second).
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
    // Weekdays count from Monday as 0, so 5 and 6 are Saturday and Sunday.
    const bool weekend = Weekday(*day) >= 5;
    if (what != "休市" && what != "调休上班") {
      problems.Add(number, 2, headings[1], "应为休市或调休上班：" + what);
      continue;
    }
    if (what == "调休上班" && !weekend) {
      problems.Add(number, 2, headings[1], *day + "不是周末，无须调休上班");
      continue;
    }
    // Keyed by date alone: a day listed once as closed and once as working is a duplicate too.
    const auto [it, fresh] = seen.emplace(*day, number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    auto& year = years[std::stoi(day->substr(0, 4))];
    (what == "休市" ? year.first : year.second).push_back(*day);
  }
  // A requested year with no rows is refused; built anyway, it would have no holidays.
  if (only_year && !years.count(static_cast<int>(*only_year))) {
    problems.AddSheet("没有" + std::to_string(*only_year) + "年的节假日");
  }
  if (!problems.empty()) return Fail(problems.Text());

  // The years become one day-by-day sheet, checked and written as such.
  Grid days;
  // Row 1 is the heading that LoadCalendarDays skips; numbers and cells must grow together because
  // it reads them by the same index.
  days.numbers.push_back(1);
  days.cells.push_back({"日历类型", "日期", "是否交易日"});
  for (const auto& [year, lists] : years) {
    if (only_year && year != *only_year) continue;
    const auto open = BuildYear(year, lists.first, lists.second, weekend_work);
    const std::set<std::string> open_set(open.begin(), open.end());
    const std::string y = std::to_string(year);
    // Closed days are listed as well, since LoadCalendarDays refuses gaps. A list with 2024 and
    // 2026 but not 2025 gives 366 + 365 = 731 days for a span of 1096 and is refused there.
    for (long long d = DayNumber(y + "-01-01"); d <= DayNumber(y + "-12-31"); ++d) {
      const std::string day = DateOfDayNumber(d);
      days.numbers.push_back(static_cast<long long>(days.numbers.size()) + 1);
      days.cells.push_back({std::to_string(type), day, open_set.count(day) ? "是" : "否"});
    }
  }
  return LoadCalendarDays(ctx, days, problems, sheet, dry_run);
}

}  // namespace

// The headings go out as the first data row under the plain columns c1 to c3, the layout that
// LoadCalendarDays reads. Closed days have no stored row, so they are found by walking the range.
Answer ExportCalendar(Context& ctx) {
  if (std::string refusal = CheckReferenceAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
  std::vector<std::vector<SqlValue>> rows;
  std::vector<OutColumn> out;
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
      rows.push_back(
          {SqlValue(std::to_string(type)), SqlValue(day), SqlValue(open.count(day) ? "是" : "否")});
    }
  }
  return Ok(ValuesRowset(out, rows));
}

namespace {

// The days of a year of one calendar type for a calendar view: d_date, l_jyr (1 business day,
// 0 closed, -1 beyond what the calendar holds), and the range held.
Answer CalendarYear(Context& ctx) {
  Params p(ctx.params);
  const long long type = p.OptionalInt("jyrlx", "日历类型").value_or(kExchangeCalendar);
  const long long year = p.Int("year", "年份");
  // Four-digit years keep the date texts built below in order when compared. p.ok() comes first so
  // that a year that failed to parse is not judged by its value.
  if (p.ok() && (year < 1900 || year > 9999)) p.Refuse("年份不正确：" + p.Text("year"));
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckReferenceAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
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
    // With days held up to 2024-12-31, asking for 2025 still returns 365 rows, each marked -1;
    // inside the range a missing row means closed.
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

void RegisterCalendarHandlers(Registry& registry) {
  // Access is set per name and not per call, so a dry run needs write access too.
  registry.Add("Admin_LoadHolidays", Access::kWrite, LoadHolidays);
  registry.Add("Admin_CalendarYear", Access::kRead, CalendarYear);
}

}  // namespace kx::server
