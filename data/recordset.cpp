/*
 * Stores rows of typed values in a table that record sets share until one of them writes; Mutable
 * then gives the writer its own copy. The public writers check the read-only flag and their
 * arguments, and convert incoming values to the field's type, before they touch the table, so a
 * refused call changes nothing. Deleting several rows, keeping rows and applying a filter all end
 * in DeleteRowsIf. Sort and Filter get row indexes from the sort and filter helpers and apply them
 * here. RecordSetAccess writes to the same storage without the read-only check or any conversion.
 */
#include "data/recordset.h"

#include <algorithm>
#include <numeric>

#include "data/filter.h"
#include "data/recordset_access.h"
#include "data/sortorder.h"
#include "data/textnum.h"

namespace kx::data {

// Two sizes must stay in step: ids has one entry per row, and cells has rows() times width()
// entries. Cell (row, col) is at row * width + col, so with 3 fields row 2, column 1 is cell 7.
// Counting rows by ids lets rows exist even without fields.
struct RecordSet::Table {
  std::vector<FieldDef> fields;
  std::vector<Variant> cells;  // row after row, FieldCount() values each
  std::vector<std::uint32_t> ids;
  // Starts at 1 so that RowId can return 0 for "no such row". Deleting rows never winds it back,
  // so a deleted row's id is not handed out again. Copies carry the counter along and then count
  // separately.
  std::uint32_t nextId = 1;

  int rows() const { return static_cast<int>(ids.size()); }
  std::size_t width() const { return fields.size(); }
};

namespace {

// Value returns a reference even when the cell does not exist, so it needs a null that outlives
// the call.
const Variant kNull;

Status ReadOnlyError() {
  return Status::Error("the record set is read-only");
}

Status RowError(int row, int count) {
  return Status::Error("row " + std::to_string(row) + " does not exist (the record set has " +
                       std::to_string(count) + " rows)");
}

// One flag per row, set for the rows listed; an index out of range refuses the whole list.
Status MarkRows(std::span<const int> rows, int count, std::vector<char>& marked) {
  // A row listed twice just sets its flag twice: {2, 2, 0} with 4 rows gives 1, 0, 1, 0.
  marked.assign(static_cast<std::size_t>(count), 0);
  for (int r : rows) {
    if (r < 0 || r >= count) return RowError(r, count);
    marked[static_cast<std::size_t>(r)] = 1;
  }
  return Status::Ok();
}

}  // namespace

const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Integer:
      return "integer";
    case FieldType::Float:
      return "float";
    case FieldType::Decimal:
      return "decimal";
    case FieldType::Text:
      return "text";
    case FieldType::Date:
      return "date";
    case FieldType::Boolean:
      return "truth value";
  }
  return "unknown";
}

std::string TypeWithArticle(FieldType type) {
  return std::string(type == FieldType::Integer ? "an " : "a ") + FieldTypeName(type);
}

// Two outcomes must be kept apart: an empty optional means the value does not fit the field, while
// an optional holding a null Variant is a success. Null fits every type and an array fits none.
std::optional<Variant> ConvertForField(const Variant& value, const FieldDef& field) {
  if (value.IsNull()) return Variant();
  if (value.IsArray()) return std::nullopt;
  switch (field.type) {
    case FieldType::Integer:
      if (auto i = value.ToInt()) return Variant(*i);
      return std::nullopt;
    case FieldType::Float:
      if (auto f = value.ToDouble()) return Variant(*f);
      return std::nullopt;
    case FieldType::Decimal: {
      if (value.Kind() == VariantKind::Date) return std::nullopt;
      auto d = value.ToDecimal();
      if (!d) return std::nullopt;
      // Rounds only what is longer than the field's scale: with scale 2, 1.5 stays as it is and a
      // value with three decimals is cut to two by Round. A scale of 0 means no rounding.
      if (field.scale > 0 && d->scale() > field.scale) d = d->Round(field.scale);
      return Variant(*d);
    }
    case FieldType::Text:
      if (value.IsText()) return value;
      return Variant(value.AsText());
    case FieldType::Date:
      if (value.Kind() == VariantKind::Bool) return std::nullopt;
      if (auto d = value.ToDate()) return Variant(*d);
      return std::nullopt;
    case FieldType::Boolean:
      if (value.Kind() == VariantKind::Date) return std::nullopt;
      if (auto b = value.ToBool()) return Variant(*b);
      return std::nullopt;
  }
  return std::nullopt;
}

RecordSet::RecordSet() : table_(std::make_shared<Table>()) {}

// Splits this record set from its clones before a write. Call it after the checks, so a refused
// write costs no copy, and take iterators and references from the table it returns: those taken
// earlier may belong to the table still held by the clones.
RecordSet::Table& RecordSet::Mutable() {
  if (table_.use_count() > 1) table_ = std::make_shared<Table>(*table_);
  return *table_;
}

Status RecordSet::CheckWritable() const {
  return readOnly_ ? ReadOnlyError() : Status::Ok();
}

Status RecordSet::AddField(FieldDef field) {
  if (Status s = CheckWritable(); !s) return s;
  if (field.name.empty()) return Status::Error("a field needs a name");
  // FieldIndex ignores letter case, so names must be unique without regard to case or the later
  // field could not be reached by name.
  if (FieldIndex(field.name) >= 0) {
    return Status::Error("there is already a field " + field.name);
  }
  Table& t = Mutable();
  // Taken before the field is added, because the cells are still laid out at the old width.
  const std::size_t oldWidth = t.width();
  t.fields.push_back(std::move(field));
  if (t.rows() > 0) {
    std::vector<Variant> cells;
    cells.reserve(t.cells.size() + static_cast<std::size_t>(t.rows()));
    // Re-lays the cells with a null at the end of each row: two rows a b, c d become a b null, c d
    // null.
    for (int r = 0; r < t.rows(); ++r) {
      auto begin = t.cells.begin() + static_cast<std::ptrdiff_t>(r * oldWidth);
      std::move(begin, begin + static_cast<std::ptrdiff_t>(oldWidth), std::back_inserter(cells));
      cells.emplace_back();
    }
    t.cells = std::move(cells);
  }
  return Status::Ok();
}

int RecordSet::FieldCount() const {
  return static_cast<int>(table_->fields.size());
}

int RecordSet::FieldIndex(std::string_view name) const {
  const auto& fields = table_->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const std::vector<FieldDef>& RecordSet::Fields() const {
  return table_->fields;
}

const FieldDef& RecordSet::Field(int col) const {
  // Static because the method returns a reference even for a column that does not exist.
  static const FieldDef kNone;
  return col >= 0 && col < FieldCount() ? table_->fields[static_cast<std::size_t>(col)] : kNone;
}

int RecordSet::RowCount() const {
  return table_->rows();
}

// Returns the new row's index, or -1 when read-only; its cells start out null.
int RecordSet::AddRow() {
  if (readOnly_) return -1;
  Table& t = Mutable();
  t.cells.resize(t.cells.size() + t.width());
  t.ids.push_back(t.nextId++);
  return t.rows() - 1;
}

Status RecordSet::AddRow(std::vector<Variant> values) {
  if (Status s = CheckWritable(); !s) return s;
  const auto& fields = table_->fields;
  if (values.size() != fields.size()) {
    return Status::Error("a row needs " + std::to_string(fields.size()) + " values, not " +
                         std::to_string(values.size()));
  }
  // Converts the whole row before the table is touched, so one bad value adds nothing.
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::optional<Variant> v = ConvertForField(values[i], fields[i]);
    if (!v) {
      return Status::Error("field " + fields[i].name + ": " + KindName(values[i].Kind()) + " '" +
                           values[i].AsText() + "' is not " + TypeWithArticle(fields[i].type));
    }
    values[i] = std::move(*v);
  }
  Table& t = Mutable();
  std::move(values.begin(), values.end(), std::back_inserter(t.cells));
  t.ids.push_back(t.nextId++);
  return Status::Ok();
}

// The reference points into the table and does not survive a later change to it; copy the value to
// keep it.
const Variant& RecordSet::Value(int row, int col) const {
  const Table& t = *table_;
  if (row < 0 || row >= t.rows() || col < 0 || col >= static_cast<int>(t.width())) return kNull;
  return t.cells[static_cast<std::size_t>(row) * t.width() + static_cast<std::size_t>(col)];
}

const Variant& RecordSet::Value(int row, std::string_view field) const {
  // An unknown field gives column -1, which the range check turns into the null value.
  return Value(row, FieldIndex(field));
}

Status RecordSet::SetValue(int row, int col, Variant value) {
  if (Status s = CheckWritable(); !s) return s;
  if (row < 0 || row >= RowCount()) return RowError(row, RowCount());
  if (col < 0 || col >= FieldCount()) {
    return Status::Error("field " + std::to_string(col) + " does not exist");
  }
  const FieldDef& field = table_->fields[static_cast<std::size_t>(col)];
  std::optional<Variant> v = ConvertForField(value, field);
  if (!v) {
    return Status::Error("field " + field.name + ": " + KindName(value.Kind()) + " '" +
                         value.AsText() + "' is not " + TypeWithArticle(field.type));
  }
  // `field` refers to the table as it was before this call, so it must not be used from here on.
  Table& t = Mutable();
  t.cells[static_cast<std::size_t>(row) * t.width() + static_cast<std::size_t>(col)] =
      std::move(*v);
  return Status::Ok();
}

Status RecordSet::SetValue(int row, std::string_view field, Variant value) {
  const int col = FieldIndex(field);
  if (col < 0) return Status::Error("there is no field " + std::string(field));
  return SetValue(row, col, std::move(value));
}

// The span points into the table, so a later write can leave it stale. It is empty for a missing
// row, but also for any row of a set without fields.
std::span<const Variant> RecordSet::Row(int row) const {
  const Table& t = *table_;
  if (row < 0 || row >= t.rows()) return {};
  return std::span<const Variant>(t.cells.data() + static_cast<std::size_t>(row) * t.width(),
                                  t.width());
}

std::uint32_t RecordSet::RowId(int row) const {
  return row >= 0 && row < RowCount() ? table_->ids[static_cast<std::size_t>(row)] : 0;
}

int RecordSet::FindRowId(std::uint32_t id) const {
  const auto& ids = table_->ids;
  // A plain search, because Sort moves ids along with their rows and so they need not be in
  // ascending order.
  auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// Shifts every later row down, so indexes above `row` change; DeleteRows removes many in one pass.
Status RecordSet::DeleteRow(int row) {
  if (Status s = CheckWritable(); !s) return s;
  if (row < 0 || row >= RowCount()) return RowError(row, RowCount());
  Table& t = Mutable();
  auto begin =
      t.cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * t.width());
  t.cells.erase(begin, begin + static_cast<std::ptrdiff_t>(t.width()));
  t.ids.erase(t.ids.begin() + row);
  return Status::Ok();
}

// The indexes all mean rows as they stand before the call, so {1, 2} removes the original rows 1
// and 2 in whatever order they are listed.
Status RecordSet::DeleteRows(std::span<const int> rows) {
  if (Status s = CheckWritable(); !s) return s;
  std::vector<char> marked;
  if (Status s = MarkRows(rows, RowCount(), marked); !s) return s;
  return DeleteRowsIf([&](int r) { return marked[static_cast<std::size_t>(r)] != 0; });
}

Status RecordSet::DeleteRowsIf(const std::function<bool(int row)>& remove, int* count) {
  if (count) *count = 0;
  if (Status s = CheckWritable(); !s) return s;
  // Decide for every row first: the predicate reads this record set as it stands.
  std::vector<char> drop(static_cast<std::size_t>(RowCount()));
  int dropped = 0;
  for (int r = 0; r < RowCount(); ++r) {
    drop[static_cast<std::size_t>(r)] = remove(r) ? 1 : 0;
    dropped += drop[static_cast<std::size_t>(r)];
  }
  // Leaves before Mutable, so a call that removes nothing does not copy a shared table.
  if (dropped == 0) return Status::Ok();
  Table& t = Mutable();
  const std::size_t w = t.width();
  std::size_t out = 0;
  // Closes the gaps in one pass, keeping the order. With the flags 0, 1, 0, row 0 stays, row 1 is
  // skipped and row 2 moves to slot 1; the resize then cuts off the leftover tail.
  for (std::size_t r = 0; r < drop.size(); ++r) {
    if (drop[r]) continue;
    // Until the first dropped row both indexes are equal, and moving a Variant onto itself could
    // lose its value.
    if (out != r) {
      std::move(t.cells.begin() + static_cast<std::ptrdiff_t>(r * w),
                t.cells.begin() + static_cast<std::ptrdiff_t>((r + 1) * w),
                t.cells.begin() + static_cast<std::ptrdiff_t>(out * w));
      t.ids[out] = t.ids[r];
    }
    ++out;
  }
  t.cells.resize(out * w);
  t.ids.resize(out);
  if (count) *count = dropped;
  return Status::Ok();
}

// The list is a set, not an order: the kept rows stay in their present sequence. An empty list
// removes every row.
Status RecordSet::KeepRows(std::span<const int> rows) {
  if (Status s = CheckWritable(); !s) return s;
  std::vector<char> marked;
  if (Status s = MarkRows(rows, RowCount(), marked); !s) return s;
  return DeleteRowsIf([&](int r) { return marked[static_cast<std::size_t>(r)] == 0; });
}

Status RecordSet::Clear() {
  if (Status s = CheckWritable(); !s) return s;
  // Fields and the id counter stay, so rows added later do not repeat the ids of the cleared ones.
  Table& t = Mutable();
  t.cells.clear();
  t.ids.clear();
  return Status::Ok();
}

// Cheap at any size, since the copy shares the table until either side writes. The flag belongs to
// the copy alone, so a read-only set can give a writable clone.
RecordSet RecordSet::Clone(bool readOnly) const {
  RecordSet copy = *this;
  copy.readOnly_ = readOnly;
  return copy;
}

Status RecordSet::Sort(std::string_view sortText) {
  if (Status s = CheckWritable(); !s) return s;
  // Blank text forgets the remembered sort but leaves the rows where they are.
  if (detail::TrimBlanks(sortText).empty()) {
    sortText_.clear();
    return Status::Ok();
  }
  // order[i] is the present index of the row that belongs at position i.
  std::vector<int> order;
  if (Status s = detail::SortOrder(*this, sortText, order); !s) return s;
  if (table_.use_count() > 1) {
    // Shared with a clone: build our own table in the new order.
    const Table& src = *table_;
    const std::size_t w = src.width();
    Table sorted;
    sorted.fields = src.fields;
    // Carried over so that rows added after the sort do not get an id already in use.
    sorted.nextId = src.nextId;
    sorted.cells.reserve(src.cells.size());
    sorted.ids.reserve(src.ids.size());
    for (int r : order) {
      auto begin = src.cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * w);
      sorted.cells.insert(sorted.cells.end(), begin, begin + static_cast<std::ptrdiff_t>(w));
      sorted.ids.push_back(src.ids[static_cast<std::size_t>(r)]);
    }
    table_ = std::make_shared<Table>(std::move(sorted));
  } else {
    // Our own table: move the rows into place along the cycles of the permutation, so no
    // second copy of 100,000 rows is ever allocated.
    Table& t = *table_;
    const std::size_t w = t.width();
    std::vector<Variant> held(w);
    std::vector<char> done(order.size(), 0);
    auto cell = [&](std::size_t row) {
      return t.cells.begin() + static_cast<std::ptrdiff_t>(row * w);
    };
    // Each cycle frees one slot by holding its row, then fills every slot from the one its row
    // comes from. With order {2, 0, 1}: row 0 is held, row 2 moves to slot 0, row 1 to slot 2, and
    // the held row goes to slot 1. `done` keeps a finished cycle from being started again at its
    // other slots.
    for (std::size_t start = 0; start < order.size(); ++start) {
      if (done[start] || static_cast<std::size_t>(order[start]) == start) continue;
      std::move(cell(start), cell(start) + static_cast<std::ptrdiff_t>(w), held.begin());
      const std::uint32_t heldId = t.ids[start];
      std::size_t at = start;
      while (true) {
        done[at] = 1;
        const std::size_t from = static_cast<std::size_t>(order[at]);
        if (from == start) {
          std::move(held.begin(), held.end(), cell(at));
          t.ids[at] = heldId;
          break;
        }
        std::move(cell(from), cell(from) + static_cast<std::ptrdiff_t>(w), cell(at));
        t.ids[at] = t.ids[from];
        at = from;
      }
    }
  }
  // Remembered only once the sort has succeeded. Rows added afterwards go to the end, not into
  // sorted place.
  sortText_ = std::string(detail::TrimBlanks(sortText));
  return Status::Ok();
}

FilterRows RecordSet::Filter(std::string_view filterText) const {
  FilterRows out;
  FilterResult parsed = ParseFilter(filterText);
  if (!parsed.ok) {
    out.error = std::move(parsed.error);
    out.position = parsed.position;
    return out;
  }
  Status status;
  // Binding is done once, before any row is looked at, so its errors are reported even when there
  // are no rows.
  BoundFilter bound = BoundFilter::Bind(parsed.expr, *this, &status, &out.position);
  if (!status) {
    out.error = std::move(status.error);
    return out;
  }
  for (int r = 0; r < RowCount(); ++r) {
    if (bound.Matches(*this, r)) out.rows.push_back(r);
  }
  out.ok = true;
  return out;
}

// A filter that fails to parse or bind removes nothing, and only its message is passed on, not the
// position. One that matches no row empties the set.
Status RecordSet::ApplyFilter(std::string_view filterText, int* removed) {
  if (removed) *removed = 0;
  if (Status s = CheckWritable(); !s) return s;
  FilterRows rows = Filter(filterText);
  if (!rows.ok) return Status::Error(rows.error);
  const int before = RowCount();
  if (Status s = KeepRows(rows.rows); !s) return s;
  if (removed) *removed = before - RowCount();
  return Status::Ok();
}

// Returns the first of count * width null cells, row after row, for the caller to fill with values
// that already have their fields' types. The pointer is taken after the resize, which may move the
// cells, and holds only until the next change.
Variant* RecordSetAccess::AppendRows(RecordSet& rs, int count) {
  RecordSet::Table& t = rs.Mutable();
  const std::size_t start = t.cells.size();
  t.cells.resize(start + static_cast<std::size_t>(count) * t.width());
  for (int i = 0; i < count; ++i) t.ids.push_back(t.nextId++);
  return t.cells.data() + start;
}

// Add the fields first: with no fields the width is 0 and no room for cells is set aside.
void RecordSetAccess::Reserve(RecordSet& rs, std::size_t rows) {
  RecordSet::Table& t = rs.Mutable();
  t.cells.reserve(rows * t.width());
  t.ids.reserve(rows);
}

// Empties the set for reuse; clearing the vectors keeps their memory. A table shared with a clone
// must not be emptied, so that case starts on a new one. Ids begin again at 1, so ids remembered
// from before no longer identify anything.
void RecordSetAccess::Recycle(RecordSet& rs) {
  if (!rs.table_ || rs.table_.use_count() > 1) {
    rs = RecordSet();
    return;
  }
  RecordSet::Table& t = *rs.table_;
  t.fields.clear();
  t.cells.clear();
  t.ids.clear();
  t.nextId = 1;
  rs.readOnly_ = false;
  rs.sortText_.clear();
}

void RecordSetAccess::TrimRecycled(RecordSet& rs) {
  RecordSet::Table& t = rs.Mutable();
  // Gives memory back when less than half is in use: a capacity of 1000 shrinks at 400 cells and
  // stays at 600.
  if (t.cells.capacity() / 2 > t.cells.size()) t.cells.shrink_to_fit();
  if (t.ids.capacity() / 2 > t.ids.size()) t.ids.shrink_to_fit();
}

void RecordSetAccess::DropLastRows(RecordSet& rs, int count) {
  RecordSet::Table& t = rs.Mutable();
  // Asking for more rows than there are drops them all. `count` must not be negative, as the cast
  // would make it huge. The id counter is not wound back.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), t.ids.size());
  t.ids.resize(t.ids.size() - n);
  t.cells.resize(t.ids.size() * t.width());
}

}  // namespace kx::data
