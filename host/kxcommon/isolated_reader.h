#pragma once
// Reads a workbook in a separate process (the kxxlsread program next to the host
// libraries), so that a malformed file can never bring down the host.
#include <string>

#include "host/kxcommon/workbook_reader.h"

namespace kx::host::workbook {

// False with the reason (a text for a person) in `why` when the path is not a regular file,
// the reader is missing, the file cannot be read (`failure` kNoSuchSheet when the sheet named
// is not in it), or the reader stopped abnormally or took longer than `timeout_ms`. A path
// that is not a regular file (a FIFO, a device, a folder) is refused before the reader
// starts: opening it could block the reader for the whole timeout or read without end.
bool ReadInSeparateProcess(const std::string& query, const std::string& path, Cells& cells,
                           std::string* why = nullptr, ReadFailure* failure = nullptr,
                           int timeout_ms = 120000);

}  // namespace kx::host::workbook
