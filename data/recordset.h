// RecordSet: typed fields and rows of values, as a business method answers them.
//
// Values are stored already converted to their field's type (an integer field holds Int or
// null, a decimal field Decimal or null...), so readers can rely on the kind. Setters convert
// and refuse what does not convert, with a Status that says why; nothing throws. Nullability,
// precision and maximum length describe the field for writers and screens; a null is always
// stored, a decimal is rounded to its field's scale, and a longer text is kept whole.
//
// Copies share their rows until one of them changes (copy on write), so Clone() is cheap even
// for 100,000 rows. A read-only record set refuses every change.
//
// Field names are compared without regard to ASCII letter case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"
#include "data/variant.h"

namespace kx::data {

enum class FieldType { Integer, Float, Decimal, Text, Date, Boolean };

const char* FieldTypeName(FieldType type);

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int precision = 0;  // significant digits of a decimal (0: not given)
  int scale = 0;      // decimal places of a decimal
  bool nullable = true;
  int maxLength = 0;  // characters of a text (0: not given)

  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// Converts a value to what a field of this type stores: null stays null, text is read
// (numbers, ISO dates, "true"/"false"), numbers change kind when exact for integers and
// rounded to the field's scale for decimals with a scale. nullopt when it does not convert.
std::optional<Variant> ConvertForField(const Variant& value, const FieldDef& field);

// The matching rows of a filter, or why the filter text was refused.
struct FilterRows {
  bool ok = false;
  std::string error;
  std::size_t position = 0;  // byte offset in the filter text where the error was found
  std::vector<int> rows;     // ascending row indexes
};

class RecordSet {
 public:
  RecordSet();

  // Adds a field at the end; existing rows get null in it. Refuses an empty or duplicate
  // name (letter case ignored).
  Status AddField(FieldDef field);
  int FieldCount() const;
  // -1 when there is no such field.
  int FieldIndex(std::string_view name) const;
  const std::vector<FieldDef>& Fields() const;
  const FieldDef& Field(int col) const;

  int RowCount() const;
  bool Empty() const { return RowCount() == 0; }
  // Appends a row of nulls; returns its index, or -1 when read-only.
  int AddRow();
  // Appends a row from one value per field, converted to the field types. Nothing is added
  // when a value is refused.
  Status AddRow(std::vector<Variant> values);
  // Null for an index out of range.
  const Variant& Value(int row, int col) const;
  const Variant& Value(int row, std::string_view field) const;
  Status SetValue(int row, int col, Variant value);
  Status SetValue(int row, std::string_view field, Variant value);
  // The values of one row, in field order.
  std::span<const Variant> Row(int row) const;

  // A number that stays with a row through sorting and deleting (for bookmarks and
  // selections); unique among the rows of this record set.
  std::uint32_t RowId(int row) const;
  // The current index of the row with that id, or -1.
  int FindRowId(std::uint32_t id) const;

  Status DeleteRow(int row);
  // Deletes the rows at the given indexes (any order, duplicates ignored) in one pass.
  Status DeleteRows(std::span<const int> rows);
  // Deletes every row for which `remove` is true, in one pass; returns how many in count.
  Status DeleteRowsIf(const std::function<bool(int row)>& remove, int* count = nullptr);
  // Keeps only the given rows (ascending indexes, as Filter gives them).
  Status KeepRows(std::span<const int> rows);
  Status Clear();

  // A copy that shares the rows until either side changes; read-only unless told otherwise.
  RecordSet Clone(bool readOnly = true) const;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Stable sort by "FIELD [ASC|DESC][, FIELD [ASC|DESC]]..." (a name with blanks goes in
  // [brackets]); nulls first in ascending order; texts without regard to ASCII letter case,
  // then by byte order (UTF-8, so code point order). An empty text clears the remembered sort
  // without moving rows. A refused text leaves the rows as they were.
  Status Sort(std::string_view sortText);
  // The last sort text that was applied (empty when none).
  const std::string& SortText() const { return sortText_; }

  // The rows that meet a filter text (see data/filter.h for the syntax).
  FilterRows Filter(std::string_view filterText) const;
  // Deletes the rows that do not meet the filter text.
  Status ApplyFilter(std::string_view filterText, int* removed = nullptr);

 private:
  friend struct RecordSetAccess;
  struct Table;
  Table& Mutable();
  Status CheckWritable() const;

  std::shared_ptr<Table> table_;
  bool readOnly_ = false;
  std::string sortText_;
};

}  // namespace kx::data
