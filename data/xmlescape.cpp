/*
 * Turns raw bytes into XML-safe text in one pass, appending to the caller's string, and tests
 * whether a name can stand unescaped.
 */
#include "data/xmlescape.h"

namespace kx::data {

void AppendEscaped(std::string& out, std::string_view value) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    const char* entity = nullptr;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      default:
        // This continue goes on with the loop, leaving the byte in the pending run; since c is
        // unsigned, UTF-8 bytes from 0x80 up stay too.
        if (c >= 0x20) continue;
    }
    // For "a<b" this copies "a" at i = 1 and moves run to 2; the append after the loop copies "b".
    out.append(value.data() + run, i - run);
    run = i + 1;
    if (entity) {
      out += entity;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "&#x";
      // The high digit is left out when zero: a tab gives &#x9;, 0x1F gives &#x1F;.
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += ';';
    }
  }
  out.append(value.data() + run, value.size() - run);
}

std::string EscapeXml(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  AppendEscaped(out, value);
  return out;
}

bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (i == 0 ? !letter : !(letter || other)) return false;
  }
  return true;
}

}  // namespace kx::data
