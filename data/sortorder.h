// The row order of a sort text, for RecordSet::Sort. Internal to data/.
#pragma once

#include <string_view>
#include <vector>

#include "data/recordset.h"

namespace kx::data::detail {

// The rows of `rs` in the order "A ASC, [B C] DESC" asks for, stable; or why the text was
// refused.
Status SortOrder(const RecordSet& rs, std::string_view sortText, std::vector<int>& order);

}  // namespace kx::data::detail
