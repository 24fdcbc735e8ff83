#pragma once
// Files of reference data as an administrator keeps them, read into the sheet the server's
// load methods take and written from the rows its exports give (server/reference_sheet.h):
// one reader and one writer for every client (kxhost's menu, kxadmin), so a file loads the
// same way wherever it is loaded and an export loads back unchanged.
#include <string>

#include "host/kxcommon/workbook_reader.h"
#include "server/reference_sheet.h"

namespace kx::host {

// Reads `path` by its extension: a workbook (.xlsx or .xls, the sheet named `sheet_name` or
// the first one) through the workbook reader program, so a damaged file cannot bring the
// caller down; a .csv in UTF-8 or GB18030. Every row of the file becomes a row numbered as in
// the file (1 the headings), its cells as texts, so the server names each problem by the
// file's own row and column. `sheet.name` is `sheet_name`, or the file's name when empty.
// False with a text for a person in `error` (naming the file) when it cannot be read;
// `failure` then says whether a workbook lacks the sheet named (kNoSuchSheet), which a caller
// reading a workbook of several kinds may pass over.
bool ReadReferenceFile(const std::string& path, const std::string& sheet_name,
                       kx::server::Sheet& sheet, std::string& error,
                       workbook::ReadFailure* failure = nullptr);

// Writes the rows by the extension of `path`: an .xlsx with one sheet named `sheet_name`, every
// cell a text (a code such as "019723" keeps its leading zero), or a .csv in UTF-8 with a
// byte-order mark, which spreadsheet programs need to read it as UTF-8. The file appears only
// when complete; a failure leaves what was there. False with a text in `error`.
bool WriteReferenceFile(const std::string& path, const std::string& sheet_name,
                        const kx::server::Sheet& sheet, std::string& error);

}  // namespace kx::host
