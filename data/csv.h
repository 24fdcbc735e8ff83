// Reading a CSV file as a spreadsheet program writes it: fields separated by commas, quoted
// with '"' when they hold a comma, a quote or a line break, lines ended by CRLF or LF. The
// bytes may be UTF-8 (with or without a byte-order mark) or GB18030, as spreadsheet programs
// on Chinese systems save; anything that is neither is refused, so no text reaches the system
// garbled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::data {

struct CsvResult {
  bool ok = false;
  std::string error;                           // a text for a person, naming the line
  std::string encoding;                        // "UTF-8" or "GB18030"
  std::vector<std::vector<std::string>> rows;  // UTF-8, one entry per line of the file
};

CsvResult ParseCsv(std::string_view bytes);

// A field quoted when it must be, and a line of them ended by CRLF, as ParseCsv reads back.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kx::data
