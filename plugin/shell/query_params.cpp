/*
 * Runs the creator's callback with a local string as its sink and returns what was written there.
 */
#include "plugin/shell/query_params.h"

namespace kx::plugin {

namespace {

void StoreText(void* sink, const char* text, std::size_t length) {
  auto* out = static_cast<std::string*>(sink);
  // std::string::assign must not be given a null pointer, so a null text becomes the empty text
  // whatever its length says.
  if (text == nullptr) {
    out->clear();
  } else {
    out->assign(text, length);
  }
}

}  // namespace

std::optional<std::string> QueryParams::Fetch() const {
  if (callback_ == nullptr) return std::nullopt;
  std::string text;
  try {
    if (!callback_(user_data_, &StoreText, &text)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return text;
}

}  // namespace kx::plugin
