// libFuzzer entry for parameter documents and the root-attribute helper.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/paramdoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kx::data::ParamDocResult result = kx::data::ParseParamDoc(text);
  if (result.ok) {
    kx::data::ParamDocResult again = kx::data::ParseParamDoc(result.doc.ToXml());
    if (!again.ok || again.doc.Attributes() != result.doc.Attributes()) __builtin_trap();
  }
  kx::data::SetRootAttribute(text, "key", "a\"<&>'\n");
  return 0;
}
