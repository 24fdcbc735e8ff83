// Reference data kept by an administrator: loads checked whole before anything is written
// (every problem named by sheet, row and column), a dry run that only counts, a removal only
// when asked and never of a row business records use; exports in the layout the loads read.
#include <map>
#include <set>

#include "data/rowset.h"
#include "data/utf8.h"
#include "server/handler_util.h"
#include "server/reference_load.h"
#include "server/reference_tables.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// Longest text cell, in characters as Utf8Length counts them and not in bytes.
constexpr std::size_t kNameWidth = 200;

// A value as the text a sheet shows for it.
std::string ValueText(const SqlValue& v) {
  // The duplicate check, the comparison with stored rows and the removal all rely on this one text
  // form, so an integer 2 and a stored 2 both become "2".
  return v.IsInt() ? std::to_string(v.Int()) : v.Text();
}

// Whether a column is stored as a number (and read back as one).
bool IsNumberColumn(const RefColumn& c) {
  long long n = 0;
  // A choice column is judged by the stored part of its first choice: a list starting with "1=" is
  // numeric, one starting with "ZJ=" is not. ReadCell decides value by value, so a list must not
  // mix numbers and texts.
  return c.kind == CellKind::kInt || c.kind == CellKind::kMarket || c.kind == CellKind::kYesNo ||
         (c.kind == CellKind::kChoice &&
          ParseInt(std::string(c.choices).substr(0, std::string(c.choices).find('=')), n));
}

// The reverse of ReadCell for the coded kinds, so an exported sheet can be loaded again. A market
// code other than 1 or 2 is shown as stored.
std::string Shown(const RefColumn& column, const SqlValue& value) {
  if (value.IsNull()) return {};
  const std::string text = ValueText(value);
  switch (column.kind) {
    case CellKind::kMarket:
      return text == "1" ? "上海" : text == "2" ? "深圳" : text;
    case CellKind::kYesNo:
      return text == "1" ? "是" : "否";
    case CellKind::kChoice:
      return ShownChoice(column.choices, text);
    default:
      return text;
  }
}

// One cell read as its column says, or the reason it cannot be.
std::optional<SqlValue> ReadCell(const RefColumn& column, const std::string& cell,
                                 std::string& why) {
  // An empty optional cell gives a present result holding a null value; an absent result means the
  // cell was refused and the reason is set.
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
    // Both code kinds share these checks; only the upper-case kind is converted afterwards.
    case CellKind::kCode:
    case CellKind::kUpperCode:
      if (cell.find_first_of(" \t") != std::string::npos) {
        why = "代码中不能有空格：" + cell;
        return std::nullopt;
      }
      if (kx::data::Utf8Length(cell) > kCodeWidth) {
        why = "不能超过" + std::to_string(kCodeWidth) + "个字符";
        return std::nullopt;
      }
      if (column.kind == CellKind::kUpperCode) {
        std::string upper = cell;
        // Only ASCII letters are changed, so the bytes of multi-byte UTF-8 characters stay intact.
        for (char& ch : upper) {
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        return SqlValue(upper);
      }
      return SqlValue(cell);
    case CellKind::kText:
      if (kx::data::Utf8Length(cell) > kNameWidth) {
        why = "不能超过" + std::to_string(kNameWidth) + "个字符";
        return std::nullopt;
      }
      return SqlValue(cell);
    case CellKind::kMarket:
      // Both the stored code and the shown name are accepted, here and for yes or no.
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
      // Also collects the permitted choices, so the refusal can list them.
      const auto stored = StoredChoice(column.choices, cell, &list);
      if (!stored) {
        why = "应为" + list + "之一：" + cell;
        return std::nullopt;
      }
      long long n = 0;
      // A numeric code becomes an integer, to match the way IsNumberColumn has the stored value
      // read.
      if (ParseInt(*stored, n)) return SqlValue(n);
      return SqlValue(*stored);
    }
  }
  return std::nullopt;
}

// Values the screens rely on: a system parameter they read must hold one of its values.
std::string CheckParameter(const std::string& name, const std::string& value) {
  // Only these two parameters are restricted; other names may hold any value that passed the
  // column's own check.
  if (name == kParamInterestMethod && value != "1" && value != "2" && value != "3") {
    return "应为1（利率表）、2（总利息）或3（不计息）：" + value;
  }
  if (name == kParamFeeRule && value != "0" && value != "1") return "应为0或1：" + value;
  return {};
}

// Builds SQL lists: columns a and b give "a, b" with a comma as glue, and "a = ? AND b = ?" with "
// AND " and the suffix " = ?". Values must be bound in the same column order.
std::string Join(const std::vector<const RefColumn*>& columns, const char* glue,
                 const char* suffix = "") {
  std::string out;
  for (const RefColumn* c : columns)
    out += (out.empty() ? "" : glue) + std::string(c->column) + suffix;
  return out;
}

// First reads and checks the whole sheet, then compares each row with the table to insert, update
// or leave it, and last removes rows the file lacks, if asked. A dry run takes the same path and
// skips only the writing statements.
Answer LoadReference(Context& ctx) {
  Params p(ctx.params);
  const std::string kind = p.Text("kind");
  // The sheet name serves messages and the answer; the kind stands in when none is given.
  const std::string sheet = p.Text("sheet").empty() ? kind : p.Text("sheet");
  const bool dry_run = p.Text("dryrun") == "1";
  const bool remove = p.Text("remove") == "1";
  if (std::string refusal = CheckReferenceAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  Grid grid;
  LoadProblems problems(sheet);
  std::string refusal;
  if (!ReadLoadSheet(ctx, grid, problems, refusal)) return Fail(refusal);
  if (kind == "calendar") {
    // A day leaves the calendar only by being loaded again as closed: a removed day would be
    // unknown inside the range the calendar holds.
    if (remove) return Fail("交易日历只能新增和修改日期，不能删除");
    return LoadCalendarDays(ctx, grid, problems, sheet, dry_run);
  }
  const RefTable* table = FindReferenceTable(kind);
  if (!table) return Fail("不认识的基础数据种类：" + kind);

  std::vector<const char*> headings;
  std::vector<const RefColumn*> keys, values;
  // Splits the columns into those that identify a row and those that may change, each in table
  // order. Every statement below binds its values in this order.
  for (const RefColumn& c : table->columns) {
    headings.push_back(c.heading);
    (c.key ? keys : values).push_back(&c);
  }
  CheckHeadings(headings, grid, problems);
  // Wrong headings end the load here, because the rows are read by column position.
  if (!problems.empty()) return Fail(problems.Text());

  // Every row read and checked before anything is written.
  struct Row {
    long long number;
    SqlParams keys, values;
  };
  std::vector<Row> rows;
  // Holds the key of each row whose cells were all accepted. The removal uses it again to tell
  // which stored rows the file still names.
  std::map<std::string, long long> seen;  // key text -> first row
  std::set<long long> account_sets;
  for (std::size_t r = 1; r < grid.cells.size(); ++r) {
    const long long number = grid.numbers[r];
    Row row{number, {}, {}};
    bool good = true;
    std::string key_text;
    for (std::size_t c = 0; c < table->columns.size(); ++c) {
      const RefColumn& column = table->columns[c];
      // A row shorter than the heading reads as empty cells, which a required column then refuses.
      const std::string cell = c < grid.cells[r].size() ? grid.cells[r][c] : "";
      std::string why;
      auto value = ReadCell(column, cell, why);
      // The column's own query counts matches for the value in the table it refers to; zero means
      // unknown. A null in an optional column refers to nothing and is not looked up.
      if (value && column.refers && !value->IsNull()) {
        if (ctx.db.QueryInt(column.refers, {*value}).value_or(0) == 0) {
          why = std::string(column.unknown) + "：" + cell;
          value.reset();
        }
      }
      if (!value) {
        problems.Add(number, static_cast<int>(c + 1), column.heading, why);
        good = false;
        // The row's remaining cells are still read, so one load names each bad cell in it.
        continue;
      }
      (column.key ? row.keys : row.values).push_back(*value);
      // The separator keeps neighbouring keys apart: 1 and 23 would otherwise give the same text
      // as 12 and 3.
      if (column.key) key_text += ValueText(*value) + "\x1f";
      if (std::string(column.column) == "l_ztbh") account_sets.insert(value->Int());
    }
    if (!good) continue;
    // Depends on the table's column order: the second key is the parameter's name and the first
    // value column is its setting, shown to the user as column 3.
    if (kind == "account_params") {
      const std::string why = CheckParameter(row.keys[1].Text(), ValueText(row.values[0]));
      if (!why.empty()) problems.Add(number, 3, "参数值", why);
    }
    // The first row with a key stays in the map, so every repeat is reported against that row.
    const auto [it, fresh] = seen.emplace(key_text, number);
    if (!fresh) {
      problems.Add(number, 0, "", "与第" + std::to_string(it->second) + "行重复");
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (!problems.empty()) return Fail(problems.Text());

  const std::string where = Join(keys, " AND ", " = ?");
  // A table with key columns only selects the constant 1, so the query still tells whether the row
  // exists.
  const std::string select = "SELECT " + (values.empty() ? std::string("1") : Join(values, ", ")) +
                             " FROM " + table->table + " WHERE " + where;
  std::vector<ColumnKind> kinds;
  for (const RefColumn* c : values) {
    kinds.push_back(IsNumberColumn(*c) ? ColumnKind::kInt : ColumnKind::kText);
  }
  if (values.empty()) kinds.push_back(ColumnKind::kInt);
  LoadCounts n;
  for (const Row& row : rows) {
    auto found = ctx.db.Query(select, row.keys, kinds);
    if (found.empty()) {
      // Counted before the dry run leaves the loop, so both kinds of run report the same figure.
      ++n.inserted;
      if (dry_run) continue;
      SqlParams all = row.keys;
      all.insert(all.end(), row.values.begin(), row.values.end());
      std::string columns = Join(keys, ", ") + (values.empty() ? "" : ", " + Join(values, ", "));
      std::string marks;
      for (std::size_t i = 0; i < all.size(); ++i) marks += i ? ", ?" : "?";
      // The generated number is the highest one plus one, or 1 in an empty table. Its subquery
      // stands first in both lists and binds nothing, so the marks still match the keys and
      // values.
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
      // The null flags are compared as well, so null and an empty text count as different. With no
      // value columns the row is always the same, and an UPDATE without assignments is never
      // built.
      same = same && found[0].Value(i).IsNull() == row.values[i].IsNull() &&
             found[0].Text(i) == ValueText(row.values[i]);
    }
    if (same) {
      ++n.unchanged;
      continue;
    }
    ++n.updated;
    if (dry_run) continue;
    // Values come before keys here, the reverse of the insert, because SET precedes WHERE.
    SqlParams all = row.values;
    all.insert(all.end(), row.keys.begin(), row.keys.end());
    ctx.db.Exec(std::string("UPDATE ") + table->table + " SET " + Join(values, ", ", " = ?") +
                    " WHERE " + where,
                all);
  }

  if (remove) {
    // Rows that belong to an account set go only within the account sets the file names, so
    // a file of one account set never empties the others.
    const bool by_set = std::string(table->columns.front().column) == "l_ztbh" &&
                        table->columns.front().refers != nullptr;
    std::vector<ColumnKind> key_kinds;
    for (const RefColumn* c : keys) {
      key_kinds.push_back(IsNumberColumn(*c) ? ColumnKind::kInt : ColumnKind::kText);
    }
    // Keys are gathered first and deleted after the read has ended, so the table does not change
    // under the query walking it.
    std::vector<SqlParams> gone;
    ctx.db.ForEach(std::string("SELECT ") + Join(keys, ", ") + " FROM " + table->table +
                       " ORDER BY " + table->order_by,
                   {}, key_kinds, [&](const DbRow& r) {
                     std::string key_text;
                     SqlParams key;
                     for (std::size_t i = 0; i < keys.size(); ++i) {
                       key.push_back(r.Value(i));
                       // Must be built exactly as the key text of the loaded rows, or rows present
                       // in the file would be taken for missing ones.
                       key_text += r.Text(i) + "\x1f";
                     }
                     // Reads the account set from the first key, so in such a table the l_ztbh
                     // column has to be a key.
                     if (by_set && !account_sets.count(r.Int(0))) return;
                     if (!seen.count(key_text)) gone.push_back(std::move(key));
                   });
    for (const SqlParams& key : gone) {
      if (table->in_use) {
        SqlParams bound;
        // Picks the key parts that the in-use query expects, in its order.
        for (int i : table->in_use_keys) bound.push_back(key[i]);
        if (ctx.db.QueryInt(table->in_use, bound).value_or(0) > 0) {
          std::string shown;
          for (std::size_t i = 0; i < keys.size(); ++i) {
            shown += (shown.empty() ? "" : " ") + Shown(*keys[i], key[i]);
          }
          problems.AddSheet("要删除的" + shown + "仍被业务记录或其他基础数据使用，不能删除");
          // Goes on to the next row, so every row still in use is named. A dry run makes this
          // check too.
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

// The first row returned holds the headings and the data follows under fields c1, c2 and so on. A
// number the table generates is not among its columns and so is not exported.
Answer ExportReference(Context& ctx) {
  Params p(ctx.params);
  const std::string kind = p.Text("kind");
  if (std::string refusal = CheckReferenceAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
  std::vector<std::vector<SqlValue>> rows;
  std::vector<OutColumn> out;
  if (kind == "calendar") return ExportCalendar(ctx);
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
          // Turns stored codes into the names a user reads, such as 1 into 上海 in a market column;
          // a null becomes an empty cell.
          row.push_back(SqlValue(Shown(table->columns[c], r.Value(c))));
        }
        rows.push_back(std::move(row));
      });
  return Ok(ValuesRowset(out, rows));
}

}  // namespace

void RegisterReferenceHandlers(Registry& registry) {
  registry.Add("Admin_LoadReference", Access::kWrite, LoadReference);
  registry.Add("Admin_ExportReference", Access::kRead, ExportReference);
}

}  // namespace kx::server
