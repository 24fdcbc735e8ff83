// libFuzzer entry for filter texts: parse, then bind and run against a small record set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/filter.h"
#include "data/recordset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kx::data::RecordSet rs = [] {
    using kx::data::FieldType;
    kx::data::RecordSet r;
    r.AddField({"VC_XMBH", FieldType::Text});
    r.AddField({"L_BH", FieldType::Integer});
    r.AddField({"EN_JE", FieldType::Decimal, 18, 6});
    r.AddField({"D_DATE", FieldType::Date});
    r.AddRow({"R'001", 1, kx::data::Decimal(5), kx::data::DateTime::FromYmd(2024, 1, 2)});
    r.AddRow({nullptr, nullptr, nullptr, nullptr});
    return r;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rs.Filter(text);
  return 0;
}
