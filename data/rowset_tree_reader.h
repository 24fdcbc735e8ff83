// The full rowset reader over pugixml's tree, internal to data/ (ParseRowset is the entry).
#pragma once

#include <string_view>

#include "data/rowset_reader.h"

namespace kx::data::rowset_detail {

// Any document pugixml takes, with the exact error and offset when it is refused.
RowsetResult ParseWithTree(std::string_view xml);

}  // namespace kx::data::rowset_detail
