#pragma once
// Reads a workbook in a separate process (the kxxlsread program next to the host
// libraries), so that a malformed file can never bring down the host.
#include <string>

#include "host/kxcommon/workbook_reader.h"

namespace kx::host::workbook {

// False with the reason in `why` when the reader is missing, the file cannot be read, or
// the reader stopped abnormally or took longer than `timeout_ms`.
bool ReadInSeparateProcess(const std::string& query, const std::string& path, Rows& rows,
                           int& columns, std::string* why = nullptr, int timeout_ms = 120000);

}  // namespace kx::host::workbook
