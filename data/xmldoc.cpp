#include "data/xmldoc.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace kx::data::detail {

LoadResult LoadXml(pugi::xml_document& doc, std::string_view xml) {
  LoadResult r;
  const pugi::xml_parse_result p =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!p) {
    r.error = std::string("malformed XML: ") + p.description();
    r.offset = static_cast<std::size_t>(p.offset);
    return r;
  }
  if (!doc.document_element()) {
    r.error = "the XML text has no element";
    return r;
  }
  // pugixml takes several top-level elements; XML does not.
  int roots = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && ++roots > 1) {
      r.error = "the XML text has more than one root element";
      r.offset = static_cast<std::size_t>(n.offset_debug());
      return r;
    }
  }
  r.ok = true;
  return r;
}

const char* DuplicateAttribute(const pugi::xml_node& element) {
  // A handful of attributes is checked pairwise; many go through a set.
  std::size_t count = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a && count <= 16; a = a.next_attribute()) {
    ++count;
  }
  if (count <= 16) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
        if (std::strcmp(a.name(), b.name()) == 0) return a.name();
      }
    }
    return nullptr;
  }
  std::unordered_set<std::string_view> seen;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (!seen.insert(a.name()).second) return a.name();
  }
  return nullptr;
}

}  // namespace kx::data::detail
