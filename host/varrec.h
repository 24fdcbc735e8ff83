#pragma once
// One element of an argument list of mixed kinds, as the plug-in passes lists of values
// (names and values for the XML builder, keys), and its value as a variant.
#include <cstdint>
#include <string>
#include <variant>

#include "data/datetime.h"
#include "data/variant.h"

namespace kx::host {

using TVarRec = std::variant<std::monostate, bool, int, std::int64_t, double, std::string,
                             const char*, kx::data::DateTime, kx::data::Variant>;

// The element as a variant: nothing gives null, a null text pointer gives "".
kx::data::Variant GetVarValue(const TVarRec& item);

}  // namespace kx::host
