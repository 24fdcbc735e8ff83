/*
 * Keeps the attributes of one XML element as an ordered list of name and value strings, and reads
 * and writes that list as text. ParseParamDoc tries a character-by-character reader first and
 * hands whatever that declines to the pugixml reader, which also words the errors. Typed getters
 * and setters convert to and from the stored text, so Find and the text form of Set carry the
 * data. SetRootAttribute and GetRootAttribute work on XML text directly, without a ParamDoc in
 * between.
 */
#include "data/paramdoc.h"

#include "data/textnum.h"
#include "data/utf8.h"
#include "data/xmldoc.h"
#include "data/xmlescape.h"

namespace kx::data {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Shared by ToXml and SetRootAttribute, so both refuse a NUL in the same words.
std::string NulRefusal(std::string_view name) {
  return "the value of " + std::string(name) + " holds a NUL character, which XML cannot carry";
}

}  // namespace

ParamDoc::ParamDoc(std::string rootName) : rootName_(std::move(rootName)) {}

bool ParamDoc::Has(std::string_view name) const {
  return Find(name).has_value();
}
bool ParamDoc::HasCI(std::string_view name) const {
  return FindCI(name).has_value();
}

// The fallback covers a missing attribute only: one that is present but empty gives "".
std::string ParamDoc::Get(std::string_view name, std::string_view fallback) const {
  std::optional<std::string> v = Find(name);
  return v ? std::move(*v) : std::string(fallback);
}

std::string ParamDoc::GetCI(std::string_view name, std::string_view fallback) const {
  std::optional<std::string> v = FindCI(name);
  return v ? std::move(*v) : std::string(fallback);
}

std::optional<std::string> ParamDoc::Find(std::string_view name) const {
  for (const Attribute& a : attributes_) {
    if (a.first == name) return a.second;
  }
  return std::nullopt;
}

// Names that differ only in letter case can stand side by side; the first in document order wins.
std::optional<std::string> ParamDoc::FindCI(std::string_view name) const {
  for (const Attribute& a : attributes_) {
    if (EqualsIgnoreCase(a.first, name)) return a.second;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ParamDoc::GetInt(std::string_view name) const {
  std::optional<std::string> v = Find(name);
  if (!v) return std::nullopt;
  return detail::ParseInt64(*v);
}

std::optional<Decimal> ParamDoc::GetDecimal(std::string_view name) const {
  std::optional<std::string> v = Find(name);
  if (!v) return std::nullopt;
  return Decimal::Parse(*v);
}

std::optional<DateTime> ParamDoc::GetDate(std::string_view name) const {
  std::optional<std::string> v = Find(name);
  if (!v) return std::nullopt;
  return DateTime::ParseIsoDateTime(detail::TrimBlanks(*v));
}

// The search keeps names unique, which is what lets Find stop at its first match. The name is
// stored unchecked and ToXml writes it as it stands, so it has to be a valid XML name already.
void ParamDoc::Set(std::string_view name, std::string_view value) {
  for (Attribute& a : attributes_) {
    if (a.first == name) {
      a.second = std::string(value);
      return;
    }
  }
  attributes_.emplace_back(std::string(name), std::string(value));
}

void ParamDoc::Set(std::string_view name, std::int64_t value) {
  std::string text;
  detail::AppendInt64(text, value);
  Set(name, std::string_view(text));
}

void ParamDoc::Set(std::string_view name, const Decimal& value) {
  Set(name, std::string_view(value.ToString()));
}

void ParamDoc::Set(std::string_view name, DateTime value) {
  // The temporary string lives until the end of the full expression, so the view stays valid while
  // Set copies it.
  Set(name, std::string_view(value.IsWholeDay() ? value.ToIsoDate() : value.ToIsoDateTime()));
}

void ParamDoc::Set(std::string_view name, const Variant& value) {
  // Dates branch off before AsText so that they are stored in the ISO form GetDate parses.
  if (const DateTime* d = value.DatePtr()) {
    Set(name, *d);
  } else {
    Set(name, std::string_view(value.AsText()));
  }
}

void ParamDoc::Remove(std::string_view name) {
  std::erase_if(attributes_, [&](const Attribute& a) { return a.first == name; });
}

XmlTextResult ParamDoc::ToXml() const {
  XmlTextResult r;
  // An alias of r.xml: a NUL found at a later attribute must clear what the earlier ones have
  // already written.
  std::string& out = r.xml;
  out = "<" + rootName_;
  for (const Attribute& a : attributes_) {
    if (HoldsNul(a.second)) {
      r.xml.clear();
      r.error = NulRefusal(a.first);
      return r;
    }
    out += ' ';
    out += a.first;
    out += "=\"";
    AppendEscaped(out, a.second);
    out += '"';
  }
  out += "/>";
  r.ok = true;
  return r;
}

namespace detail {

namespace {

// Only ASCII counts. A name with a colon or an accented letter makes the simple reader give up,
// and the XML reader decides.
bool IsSimpleNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsSimpleNameChar(char c) {
  return IsSimpleNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A name at `pos`; empty when there is none.
std::string_view SimpleName(std::string_view xml, std::size_t& pos) {
  const std::size_t begin = pos;
  if (pos >= xml.size() || !IsSimpleNameStart(xml[pos])) return {};
  while (pos < xml.size() && IsSimpleNameChar(xml[pos])) ++pos;
  return xml.substr(begin, pos - begin);
}

// More than any call site writes.
constexpr std::size_t kSimpleAttributes = 32;

}  // namespace

// Walks the text once with `pos`. For <P a="1"/> the root ends at 2, the name is at 3, the value
// spans 6 to 7, and `pos` lands on the slash at 8; 8 + 2 equals the size of 10, so the text is
// accepted.
bool ParseSimpleParamDoc(std::string_view xml, ParamDoc& out) {
  // The XML reader turns references, tabs and line breaks in a value into other text; a value
  // without them reads as it stands.
  std::size_t pos = 1;
  if (xml.empty() || xml[0] != '<') return false;
  const std::string_view root = SimpleName(xml, pos);
  if (root.empty()) return false;
  // Written before the rest is known to be simple, so a later false leaves `out` half filled.
  out.rootName_.assign(root);
  out.attributes_.clear();
  for (;;) {
    if (pos >= xml.size()) return false;
    // The slash must be the last character but one. The size test also guards the read after it,
    // and it turns away a trailing line break or anything else after the element.
    if (xml[pos] == '/') return pos + 2 == xml.size() && xml[pos + 1] == '>';
    if (xml[pos] != ' ') return false;
    ++pos;
    // Lets one blank stand before "/>"; the next round checks the ending. Two blanks in a row fail
    // instead, as no name starts at the second.
    if (pos < xml.size() && xml[pos] == '/') continue;
    const std::string_view name = SimpleName(xml, pos);
    if (name.empty() || pos + 1 >= xml.size() || xml[pos] != '=') return false;
    const char quote = xml[pos + 1];
    if (quote != '"' && quote != '\'') return false;
    const std::size_t begin = pos + 2;
    std::size_t end = begin;
    while (end < xml.size() && xml[end] != quote) {
      const char c = xml[end];
      if (c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
      ++end;
    }
    if (end >= xml.size()) return false;
    // A parameter given twice is the XML reader's to refuse, with its message; so is a long
    // list, where looking for one pairwise would take quadratic time.
    if (out.attributes_.size() >= kSimpleAttributes) return false;
    for (const ParamDoc::Attribute& a : out.attributes_) {
      if (a.first == name) return false;
    }
    out.attributes_.emplace_back(std::string(name), std::string(xml.substr(begin, end - begin)));
    pos = end + 1;
  }
}

ParamDocResult ParseParamDocTree(std::string_view xml) {
  ParamDocResult r;
  // Offsets count from 0 and messages from 1: a bad byte at offset 4 is reported as byte 5.
  if (const std::size_t bad = InvalidUtf8At(xml); bad != std::string_view::npos) {
    r.error = "malformed XML: byte " + std::to_string(bad + 1) + " is not UTF-8 text";
    r.offset = bad;
    return r;
  }
  // pugixml keeps an unknown reference as literal text instead of failing, so it has to be looked
  // for in the raw text before loading.
  if (const std::size_t bad = detail::FindUndefinedEntity(xml); bad != std::string_view::npos) {
    r.error = "malformed XML: the reference at byte " + std::to_string(bad + 1) +
              " names no entity XML defines";
    r.offset = bad;
    return r;
  }
  pugi::xml_document doc;
  if (!detail::LoadInto(doc, xml, r)) return r;
  const pugi::xml_node root = doc.document_element();
  // pugixml accepts repeated attributes, so they are refused here; the direct appends below rely
  // on that. The offset reported is the root element's, not the repeated attribute's.
  if (const char* dup = detail::DuplicateAttribute(root)) {
    r.error = std::string("the parameter ") + dup + " is given twice";
    r.offset = static_cast<std::size_t>(root.offset_debug());
    return r;
  }
  r.doc.SetRootName(root.name());
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    r.doc.attributes_.emplace_back(a.name(), a.value());
  }
  r.ok = true;
  return r;
}

}  // namespace detail

ParamDocResult ParseParamDoc(std::string_view xml) {
  // Every call of the server reads one; nearly all are the simple form its callers write.
  ParamDocResult r;
  // The simple reader copies value bytes without judging them, so UTF-8 is checked first. When it
  // declines, its half-filled r.doc is dropped and the XML reader starts with a fresh result.
  if (InvalidUtf8At(xml) == std::string_view::npos && detail::ParseSimpleParamDoc(xml, r.doc)) {
    r.ok = true;
    return r;
  }
  return detail::ParseParamDocTree(xml);
}

namespace {

// The byte range of one attribute value (between its quotes) in a start tag.
struct AttrSpan {
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

}  // namespace

// Parses the text only to prove it well-formed and to find the root, then splices the original
// bytes. Setting v to 2 turns <P v="1"/> into <P v="2"/> by replacing bytes 6 to 7; in <P a="1"/>
// it inserts v="2" after a blank at byte 8.
XmlTextResult SetRootAttribute(std::string_view xml, std::string_view name,
                               std::string_view value) {
  XmlTextResult r;
  // A prefixed name is split at its first colon and both halves must be names: x:key checks x and
  // key.
  const std::size_t colon = name.find(':');
  const bool validName = colon == std::string_view::npos ? IsXmlName(name)
                                                         : IsXmlName(name.substr(0, colon)) &&
                                                               IsXmlName(name.substr(colon + 1));
  if (!validName) {
    r.error = "'" + std::string(name) + "' cannot be an XML attribute name";
    return r;
  }
  if (HoldsNul(value)) {
    r.error = NulRefusal(name);
    return r;
  }
  pugi::xml_document doc;
  if (!detail::LoadInto(doc, xml, r)) return r;
  // The document is well-formed, so the root's start tag reads simply: the name, then
  // name="value" pairs with either quote, then ">" or "/>".
  std::size_t pos = static_cast<std::size_t>(doc.document_element().offset_debug());
  while (pos < xml.size() && !IsBlank(xml[pos]) && xml[pos] != '>' && xml[pos] != '/') ++pos;
  std::size_t tagEnd = std::string_view::npos;
  std::size_t lastEnd = pos;  // after the name or the last attribute: where a new one goes
  std::optional<AttrSpan> existing;
  while (pos < xml.size()) {
    while (pos < xml.size() && IsBlank(xml[pos])) ++pos;
    if (pos >= xml.size()) break;
    // Tested only between attributes. Values are skipped from quote to matching quote below, so a
    // '>' or '/' inside one does not end the tag.
    if (xml[pos] == '>' || xml[pos] == '/') {
      tagEnd = pos;
      break;
    }
    const std::size_t nameBegin = pos;
    while (pos < xml.size() && xml[pos] != '=' && !IsBlank(xml[pos])) ++pos;
    const std::string_view attrName = xml.substr(nameBegin, pos - nameBegin);
    while (pos < xml.size() && xml[pos] != '"' && xml[pos] != '\'') ++pos;
    if (pos >= xml.size()) break;
    const char quote = xml[pos++];
    const std::size_t valueBegin = pos;
    const std::size_t close = xml.find(quote, pos);
    if (close == std::string_view::npos) break;
    if (attrName == name) existing = AttrSpan{valueBegin, close};
    pos = close + 1;
    // Excludes any blank before the tag's end, so <P a="1" /> keeps that blank after the new
    // attribute.
    lastEnd = pos;
  }
  if (tagEnd == std::string_view::npos) {
    r.error = "the root element's start tag could not be read";
    return r;
  }
  const std::string escaped = EscapeXml(value);
  // The 4 covers the blank, the equals sign and the two quotes of a new attribute.
  r.xml.reserve(xml.size() + name.size() + escaped.size() + 4);
  if (existing) {
    // The old quotes stay, and they may be single ones, so the escaped value has to fit inside
    // either kind.
    r.xml.append(xml.substr(0, existing->valueBegin));
    r.xml += escaped;
    r.xml.append(xml.substr(existing->valueEnd));
  } else {
    r.xml.append(xml.substr(0, lastEnd));
    r.xml += ' ';
    r.xml.append(name);
    r.xml += "=\"";
    r.xml += escaped;
    r.xml += '"';
    r.xml.append(xml.substr(lastEnd));
  }
  r.ok = true;
  return r;
}

std::optional<std::string> GetRootAttribute(std::string_view xml, std::string_view name) {
  pugi::xml_document doc;
  if (!detail::LoadXml(doc, xml).ok) return std::nullopt;
  // pugixml wants a NUL-terminated name, which a string_view does not promise.
  const std::string key(name);
  const pugi::xml_attribute a = doc.document_element().attribute(key.c_str());
  if (!a) return std::nullopt;
  // Copied because the text belongs to `doc`, which is destroyed on return.
  return std::string(a.value());
}

}  // namespace kx::data
