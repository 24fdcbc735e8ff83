#pragma once
// The text form in which the workbook reader process hands its rows to libkxCommon:
// "<columns> <rows>\n", then per cell "-" (empty) or "<length>:<bytes>".
#include <string>
#include <string_view>

#include "host/kxcommon/workbook_reader.h"

namespace kx::host::workbook {

std::string EncodeRows(const Rows& rows, int columns);
// False for any text that is not exactly such a stream.
bool DecodeRows(std::string_view text, Rows& rows, int& columns);

}  // namespace kx::host::workbook
