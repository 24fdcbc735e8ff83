#include "data/xmldoc.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace kx::data::detail {

namespace {

// Where to go on from the '<' at `i`: past a comment, CDATA section or processing
// instruction, which hold no references, or just past the '<'.
std::size_t PastOpaque(std::string_view xml, std::size_t i) {
  static constexpr std::pair<std::string_view, std::string_view> kOpaque[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const auto& [open, close] : kOpaque) {
    if (xml.substr(i, open.size()) == open) {
      const std::size_t end = xml.find(close, i + open.size());
      return end == std::string_view::npos ? xml.size() : end + close.size();
    }
  }
  return i + 1;
}

// The first offset of a '&' that pugixml reads as the start of a reference (in text or in a
// quoted value, not in a comment, CDATA section or processing instruction) for which
// `check` is true, or npos. Inside a quoted value a '<' is plain text, so a "<!--" there
// hides nothing from the check.
template <typename Check>
std::size_t FindReference(std::string_view xml, Check check) {
  std::size_t i = 0;
  char quote = 0;      // inside a value quoted so
  bool inTag = false;  // between a tag's '<' and its '>'
  for (;;) {
    const char* stops = quote == '"' ? "\"&" : quote == '\'' ? "'&" : inTag ? "\"'<>" : "&<";
    i = xml.find_first_of(stops, i);
    if (i == std::string_view::npos) return i;
    const char c = xml[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else if (check(i))
        return i;
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
      ++i;
    } else if (c == '>') {
      inTag = false;
      ++i;
    } else if (c == '<') {
      // A tag, or (in a document type's internal subset) a declaration inside one.
      const std::size_t past = PastOpaque(xml, i);
      if (past == i + 1) inTag = true;
      i = past;
    } else {
      if (check(i)) return i;
      ++i;
    }
  }
}

// The offset of the first character reference that names no character XML can carry (a NUL,
// a surrogate, or a number beyond U+10FFFF), or npos; `length` is the reference's. pugixml
// would cut a value at such a NUL, or write the others as bytes that are not UTF-8, so the
// document is refused instead.
std::size_t FindBadCharRef(std::string_view xml, std::size_t& length) {
  return FindReference(xml, [&](std::size_t start) {
    std::size_t i = start + 1;
    if (i >= xml.size() || xml[i] != '#') return false;
    const bool hex = i + 1 < xml.size() && xml[i + 1] == 'x';
    i += hex ? 2 : 1;
    std::uint32_t code = 0;
    bool any = false;
    for (; i < xml.size(); ++i) {
      const char c = xml[i];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      any = true;
      code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (!any || i >= xml.size() || xml[i] != ';') return false;  // pugixml leaves it as text
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      length = i + 1 - start;
      return true;
    }
    return false;
  });
}

}  // namespace

std::size_t FindUndefinedEntity(std::string_view xml) {
  static constexpr std::string_view kDefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
  return FindReference(xml, [&](std::size_t i) {
    const std::string_view rest = xml.substr(i + 1);
    for (std::string_view name : kDefined) {
      if (rest.starts_with(name)) return false;
    }
    if (!rest.starts_with('#')) return true;
    // A character reference: digits, or x and hex digits, then ';' (LoadXml checks the
    // number itself).
    const bool hex = rest.size() > 1 && rest[1] == 'x';
    std::size_t j = hex ? 2 : 1;
    const std::size_t digits = j;
    while (j < rest.size() && (hex ? std::isxdigit(static_cast<unsigned char>(rest[j]))
                                   : std::isdigit(static_cast<unsigned char>(rest[j])))) {
      ++j;
    }
    return !(j > digits && j < rest.size() && rest[j] == ';');
  });
}

LoadResult LoadXml(pugi::xml_document& doc, std::string_view xml) {
  LoadResult r;
  std::size_t length = 0;
  if (const std::size_t bad = FindBadCharRef(xml, length); bad != std::string_view::npos) {
    // A reference can be long (many leading zeros); the message shows its start.
    r.error = "malformed XML: the character reference " +
              std::string(xml.substr(bad, std::min<std::size_t>(length, 16))) +
              (length > 16 ? "..." : "") + " names no character XML can carry";
    r.offset = bad;
    return r;
  }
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
  // A handful of attributes is checked pairwise; many go through a set sized for them all at
  // once, so a huge element costs one pass and no rehashing.
  std::size_t count = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) ++count;
  if (count <= 16) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
        if (std::strcmp(a.name(), b.name()) == 0) return a.name();
      }
    }
    return nullptr;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (!seen.insert(a.name()).second) return a.name();
  }
  return nullptr;
}

}  // namespace kx::data::detail
