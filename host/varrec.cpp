/*
 * Visits the element and picks the conversion at compile time from the type it holds.
 */
#include "host/varrec.h"

namespace kx::host {

kx::data::Variant GetVarValue(const TVarRec& item) {
  return std::visit(
      [](const auto& v) -> kx::data::Variant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<T, const char*>) {
          // Constructing a std::string from a null pointer is undefined, hence the test.
          return kx::data::Variant(v ? std::string(v) : std::string());
        } else {
          return kx::data::Variant(v);
        }
      },
      item);
}

}  // namespace kx::host
