// Bulk access to a record set's storage for the codecs inside data/. Not for other layers:
// it skips the conversions that keep values matching their field types.
#pragma once

#include <string>
#include <vector>

#include "data/recordset.h"

namespace kx::data {

// "an integer", "a date"... for messages.
std::string TypeWithArticle(FieldType type);

struct RecordSetAccess {
  // Appends `count` rows of nulls and returns the first of their cells, row after row.
  static Variant* AppendRows(RecordSet& rs, int count);
  static void Reserve(RecordSet& rs, std::size_t rows);
  // Drops the last `count` rows (to undo AppendRows).
  static void DropLastRows(RecordSet& rs, int count);
  // Makes `rs` a new, empty record set that keeps the memory of its cells when no copy
  // shares them, so that reading a list again of about the same size maps no new pages.
  static void Recycle(RecordSet& rs);
  // Gives back the memory kept by Recycle that the rows read into it left unused (more than
  // half of it), so that a short list does not hold the room of a long one.
  static void TrimRecycled(RecordSet& rs);
};

}  // namespace kx::data
