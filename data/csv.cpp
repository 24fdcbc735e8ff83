/*
 * Turns the bytes of a CSV file into rows of UTF-8 fields, and fields back into a line. ParseCsv
 * settles the encoding first, then makes one pass over the text, tracking whether it is inside
 * quotes or just after a closing quote. After an error ok stays false while rows read before it
 * remain in the result, so check ok first.
 */
#include "data/csv.h"

#include <iconv.h>

#include <cerrno>

#include "data/utf8.h"

namespace kx::data {

namespace {

// GB18030 to UTF-8 through the C library's converter; false when a byte sequence is not
// GB18030.
bool Gb18030ToUtf8(std::string_view in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A two-byte GB18030 character takes up to three bytes in UTF-8, so twice the input usually
  // suffices at the first try.
  out.assign(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  bool ok = true;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      // E2BIG means the output is full, not that the input is bad. iconv has already moved src
      // past what it converted, and resize may move the buffer, so dst is recomputed from the used
      // count.
      if (errno == E2BIG) {
        const std::size_t used = out.size() - dst_left;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dst_left = out.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  out.resize(out.size() - dst_left);
  iconv_close(cd);
  return ok;
}

}  // namespace

CsvResult ParseCsv(std::string_view bytes) {
  CsvResult result;
  std::string text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // UTF-8 is tried first because much UTF-8 text also reads as GB18030, with the wrong characters.
  if (IsValidUtf8(bytes)) {
    text.assign(bytes);
    result.encoding = "UTF-8";
  } else if (Gb18030ToUtf8(bytes, text)) {
    result.encoding = "GB18030";
  } else {
    result.error = "文件既不是UTF-8也不是GB18030编码的文本";
    return result;
  }
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, in_quotes = false, row_started = false;
  std::size_t line = 1, quote_line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only at the field's start; in ab"c it is an ordinary character.
    if (c == '"' && field.empty() && !quoted) {
      in_quotes = quoted = row_started = true;
      quote_line = line;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      quoted = false;
      // Makes "a," at the end of the file give two fields, the second empty.
      row_started = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      quoted = false;
      result.rows.push_back(std::move(row));
      row.clear();
      row_started = false;
      ++line;
    } else if (quoted) {
      result.error = "第" + std::to_string(line) + "行：引号后不能再有其他字符";
      return result;
    } else {
      field += c;
      row_started = true;
    }
  }
  if (in_quotes) {
    result.error = "第" + std::to_string(quote_line) + "行：引号没有结束";
    return result;
  }
  // Takes in a last line that has no line break; after a final line break nothing is pending and
  // no extra row appears.
  if (row_started || !field.empty()) {
    row.push_back(std::move(field));
    result.rows.push_back(std::move(row));
  }
  result.ok = true;
  return result;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\r\n";
}

}  // namespace kx::data
