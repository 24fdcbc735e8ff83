#pragma once
// UTF-8 <-> UTF-16 conversion for the places where wide text crosses a boundary (the wide
// business call, workbook strings). Malformed input never fails: each bad byte or lone
// surrogate becomes U+FFFD, so a text can always be shown.
#include <string>
#include <string_view>

namespace kx::host {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace kx::host
