// The rowset writer: record sets, or rows as they come, into a document of the dialect
// described in rowset.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "data/status.h"

namespace kx::data {

// The whole document as one text.
std::string WriteRowset(const RecordSet& rs);

// Writes a rowset document row by row without building it in memory first: the schema goes
// out at construction, each row as it is given, the closing tags at Finish (also called by
// the destructor when forgotten). Output goes to a sink in chunks of about 64 KiB.
class RowsetWriter {
 public:
  using Sink = std::function<void(std::string_view chunk)>;

  RowsetWriter(Sink sink, std::vector<FieldDef> fields);
  // Appends to `out`, which must outlive the writer.
  RowsetWriter(std::string& out, std::vector<FieldDef> fields);
  ~RowsetWriter();
  RowsetWriter(const RowsetWriter&) = delete;
  RowsetWriter& operator=(const RowsetWriter&) = delete;

  // One value per field, converted to the field type as RecordSet does. A row with the wrong
  // number of values or a value that does not convert is refused and nothing of it is written.
  Status WriteRow(std::span<const Variant> values);
  Status WriteRow(std::initializer_list<Variant> values) {
    return WriteRow(std::span<const Variant>(values.begin(), values.size()));
  }
  // Every row of a record set with the same fields (compared by name and type).
  Status WriteRows(const RecordSet& rs);

  // A row cell by cell, for callers that hold plain values (a database row) and need no
  // Variant per cell: BeginRow, each non-null cell in the order of the fields, EndRow. A cell of
  // another type than its field (a decimal at more places than the field keeps) or out of field
  // order is refused: the row is taken back out and EndRow writes nothing of it.
  void BeginRow();
  Status IntCell(std::size_t field, std::int64_t value);
  // mantissa / 10^scale, written with its trailing zeros dropped.
  Status ScaledCell(std::size_t field, std::int64_t mantissa, int scale);
  Status TextCell(std::size_t field, std::string_view text);
  Status DateCell(std::size_t field, DateTime value);
  // A calendar day at midnight; a day that is not one (30 February) is refused.
  Status DayCell(std::size_t field, const Ymd& day);
  Status EndRow();
  void Finish();
  std::size_t RowsWritten() const { return rows_; }

 private:
  void Flush();
  // Attribute names and the schema, at construction.
  void Begin();
  // The cell writers' common start: field order and type, the attribute name.
  Status OpenCell(std::size_t field, FieldType type);

  Sink sink_;
  std::vector<FieldDef> fields_;
  std::vector<std::string> attrNames_;
  // ' name="' of each field, written before each of its values.
  std::vector<std::string> attrOpen_;
  std::string buffer_;
  std::string* target_ = &buffer_;  // where rows go: the buffer, or the caller's text
  std::size_t rows_ = 0;
  bool finished_ = false;
  // The row being written cell by cell: where it starts, the next field a cell may take, and
  // whether a cell was refused.
  std::size_t row_start_ = 0;
  std::size_t next_field_ = 0;
  bool in_row_ = false;
  bool row_refused_ = false;
};

// The dialect's type name for a field ("int", "i8", "float", "number", "string", "dateTime",
// "boolean").
std::string RowsetTypeName(const FieldDef& field);

}  // namespace kx::data
