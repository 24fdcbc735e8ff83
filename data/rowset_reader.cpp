#include "data/rowset_reader.h"

#include <string>

#include "data/recordset_access.h"
#include "data/rowset_quick_reader.h"
#include "data/rowset_tree_reader.h"
#include "data/utf8.h"

namespace kx::data {

namespace {

// The quick reader first, the tree reader when it gives up: the two agree on every document the
// quick one accepts (rowset_quick_reader.h says what checks that and how to run it). The rows
// are read into `reuse`'s memory when it is given.
RowsetResult Parse(std::string_view xml, RecordSet* reuse) {
  // Every text inside the system is UTF-8; refused here, a bad byte reaches neither a cell
  // nor an error message.
  if (const std::size_t bad = InvalidUtf8At(xml); bad != std::string_view::npos) {
    RowsetResult r;
    r.error = "malformed XML: byte " + std::to_string(bad + 1) + " is not UTF-8 text";
    r.offset = bad;
    return r;
  }
  {
    RowsetResult r;
    if (reuse) {
      r.rs = std::move(*reuse);
      RecordSetAccess::Recycle(r.rs);
    }
    if (rowset_detail::ParseQuick(xml, r.rs)) {
      if (reuse) RecordSetAccess::TrimRecycled(r.rs);
      r.ok = true;
      return r;
    }
  }
  return rowset_detail::ParseWithTree(xml);
}

}  // namespace

RowsetResult ParseRowset(std::string_view xml) {
  return Parse(xml, nullptr);
}

RowsetResult ParseRowset(std::string_view xml, RecordSet reuse) {
  return Parse(xml, &reuse);
}

}  // namespace kx::data
