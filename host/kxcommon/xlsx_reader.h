#pragma once
// Reads the cells of an Office Open XML workbook (.xlsx: XML parts in a zip file) as the text
// each cell shows, for the same query and with the same result as the .xls reader: shared and
// inline strings, numbers in the general format, truth values as TRUE/FALSE, and numbers shown
// with a date format as yyyy-mm-dd (with the time of day when there is one). Part of the
// workbook helper that runs out of process; a malformed file gives a reason, never a crash,
// and the parts are inflated only up to fixed limits, so a small file cannot claim gigabytes.
#include <string>

#include "host/kxcommon/workbook_reader.h"

namespace kx::host::workbook {

// Whether the file starts as a zip archive does (what a .xlsx is).
bool IsZipFile(const std::string& path);

// False with the reason (a text for a person) in `why`; see Read.
bool ReadXlsx(const std::string& path, const Query& query, Cells& out, std::string* why,
              ReadFailure* failure = nullptr);

}  // namespace kx::host::workbook
