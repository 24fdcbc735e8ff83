#pragma once
// The text form in which the workbook reader process hands its cells to libkxCommon:
// "<columns> <rows> <cells>\n", then per cell that holds a value "<row>,<column>,<length>:<bytes>",
// in row order. Only cells with a value travel, so the stream is as small as the values.
#include <string>
#include <string_view>

#include "host/kxcommon/workbook_reader.h"

namespace kx::host::workbook {

// The reader's exit code when the sheet named is not in the workbook (its reason follows
// "ERR " on standard output, as for any other failure, which exits with 2).
inline constexpr int kExitNoSuchSheet = 4;

std::string EncodeCells(const Cells& cells);
// False for any text that is not exactly such a stream, whose cells are out of order or
// outside the area, or whose area is larger than a read may hand on.
bool DecodeCells(std::string_view text, Cells& cells);

}  // namespace kx::host::workbook
