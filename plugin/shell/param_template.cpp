/*
 * Escapes a text for XML in one pass over the input, so the ampersands it adds are not escaped
 * again.
 */
#include "plugin/shell/param_template.h"

namespace kx::plugin {

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Written as character references because an XML parser turns a literal tab or line break in
      // an attribute into a space.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kx::plugin
