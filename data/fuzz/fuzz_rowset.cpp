// libFuzzer entry: any bytes given to the rowset reader must end in a result, never a crash,
// and the two readers inside it must agree on whatever the quick one accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/rowset.h"
#include "data/rowset_quick_reader.h"
#include "data/rowset_tree_reader.h"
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
  // ParseRowset hands the quick reader valid UTF-8 only; what it reads, the tree reader must
  // read too, to the same fields and values (compared through the writer, which writes both).
  kx::data::RecordSet quick;
  if (kx::data::IsValidUtf8(text) && kx::data::rowset_detail::ParseQuick(text, quick)) {
    const kx::data::RowsetResult tree = kx::data::rowset_detail::ParseWithTree(text);
    if (!tree.ok || tree.rs.RowCount() != quick.RowCount() ||
        kx::data::WriteRowset(tree.rs) != kx::data::WriteRowset(quick)) {
      __builtin_trap();
    }
  }
  return 0;
}
