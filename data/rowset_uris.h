// The namespace URIs of the rowset dialect, for the readers and the writer in data/.
#pragma once

namespace kx::data::rowset_detail {

inline constexpr const char* kUriSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
inline constexpr const char* kUriDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
inline constexpr const char* kUriDtOther = "urn:schemas-microsoft-com:datatypes";
inline constexpr const char* kUriRs = "urn:schemas-microsoft-com:rowset";
inline constexpr const char* kUriZ = "#RowsetSchema";

}  // namespace kx::data::rowset_detail
