// libFuzzer entry: any bytes given to the rowset reader must end in a result, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/rowset.h"
#include "data/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kx::data::RowsetResult result = kx::data::ParseRowset(text);
  if (result.ok) {
    // What was read must write and read back.
    std::string again = kx::data::WriteRowset(result.rs);
    kx::data::RowsetResult second = kx::data::ParseRowset(again);
    if (!second.ok) __builtin_trap();
  } else if (!kx::data::IsValidUtf8(result.error)) {
    __builtin_trap();  // a screen shows the text: it must not carry the input's bad bytes
  }
  return 0;
}
