// libFuzzer entry for parameter documents and the root-attribute helper. A finding is a crash,
// a name or value read that is not UTF-8, or a value that does not come back byte for byte
// from the writer through the reader: either way round, a document read and written again,
// and the input's bytes written as a value (refused on reading when they are not UTF-8), or a
// document the simple reader reads otherwise than the XML reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/paramdoc.h"
#include "data/utf8.h"
#include "data/xmlescape.h"

namespace {

// The input itself as the value of a parameter: a NUL must be refused by the writers, anything
// else must read back exactly.
void CheckValueRoundTrip(std::string_view value) {
  kx::data::ParamDoc doc("Param");
  doc.Set("a", "1");
  doc.Set("v", value);
  const kx::data::XmlTextResult written = doc.ToXml();
  const kx::data::XmlTextResult keyed = kx::data::SetRootAttribute("<Param a=\"1\"/>", "v", value);
  if (kx::data::HoldsNul(value)) {
    if (written.ok || keyed.ok) __builtin_trap();
    return;
  }
  if (!written.ok || !keyed.ok) __builtin_trap();
  const bool text = kx::data::IsValidUtf8(value);
  for (const std::string* xml : {&written.xml, &keyed.xml}) {
    const kx::data::ParamDocResult back = kx::data::ParseParamDoc(*xml);
    // Bytes that are not UTF-8 are refused by the reader; anything else reads back exactly.
    if (back.ok != text) __builtin_trap();
    if (text && back.doc.Find("v") != std::optional<std::string>(value)) __builtin_trap();
    if (kx::data::GetRootAttribute(*xml, "v") != std::optional<std::string>(value)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kx::data::ParamDocResult result = kx::data::ParseParamDoc(text);
  // What the simple reader takes, the XML reader reads alike.
  kx::data::ParamDoc simple;
  if (kx::data::detail::ParseSimpleParamDoc(text, simple)) {
    const kx::data::ParamDocResult tree = kx::data::detail::ParseParamDocTree(text);
    if (kx::data::IsValidUtf8(text) && (!tree.ok || tree.doc.RootName() != simple.RootName() ||
                                        tree.doc.Attributes() != simple.Attributes())) {
      __builtin_trap();
    }
  }
  if (result.ok) {
    for (const auto& [name, value] : result.doc.Attributes()) {
      if (kx::data::HoldsNul(value)) __builtin_trap();  // the reader let a NUL through
      if (!kx::data::IsValidUtf8(name) || !kx::data::IsValidUtf8(value)) __builtin_trap();
    }
    const kx::data::XmlTextResult written = result.doc.ToXml();
    if (!written.ok) __builtin_trap();
    kx::data::ParamDocResult again = kx::data::ParseParamDoc(written.xml);
    if (!again.ok || again.doc.Attributes() != result.doc.Attributes()) __builtin_trap();
  }
  kx::data::SetRootAttribute(text, "key", "a\"<&>'\n");
  CheckValueRoundTrip(text);
  return 0;
}
