// The rowset reader: a document of the dialect described in rowset.h into a record set.
//
// The parser never throws and never trusts the input: a malformed or hostile document gives
// ok = false, a text for a person and the byte offset where the trouble was found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/recordset.h"

namespace kx::data {

struct RowsetResult {
  bool ok = false;
  std::string error;
  std::size_t offset = 0;
  RecordSet rs;
};

RowsetResult ParseRowset(std::string_view xml);
// The same, read into the memory of `reuse`, whose fields and rows are dropped: a list read
// again of about the same size then maps no new pages for its cells. A record set whose rows
// a copy still shares keeps them and gives up nothing. The result is the same as the other
// form's in every respect.
RowsetResult ParseRowset(std::string_view xml, RecordSet reuse);

}  // namespace kx::data
