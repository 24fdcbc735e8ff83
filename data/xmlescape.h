// Escaping of XML attribute values and text, shared by every writer in data/.
#pragma once

#include <string>
#include <string_view>

namespace kx::data {

// Appends `value` escaped for an attribute in double or single quotes: & < > " ' become
// entities and every control character below 0x20 (tab and line breaks included) a character
// reference, so a reader gets back exactly the same bytes. The one exception is a NUL, which
// XML cannot carry at all: it is written as &#x0;, which every reader in data/ refuses with its
// reason. ParamDoc::ToXml and SetRootAttribute refuse such a value before writing (HoldsNul);
// the rowset writer and the plug-in's template filler leave the refusal to the reader.
void AppendEscaped(std::string& out, std::string_view value);
std::string EscapeXml(std::string_view value);

inline bool HoldsNul(std::string_view value) {
  return value.find('\0') != std::string_view::npos;
}

// True when `name` can be written as an XML attribute or element name as it stands
// (letters, digits, "_", "-", ".", and any non-ASCII UTF-8; not starting with a digit, "-" or
// "."; no ":").
bool IsXmlName(std::string_view name);

}  // namespace kx::data
