// Parameter documents: one XML element whose attributes are the parameters of a business
// method call, such as <Param l_bh="12" vc_xmbh="R&amp;1"/>.
//
// Attributes keep their order; names are exact (the server tells ITEMID from ItemID), with
// GetCI for readers that ignore letter case. ToXml escapes every value, line breaks and other
// control characters included, so each value reads back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/datetime.h"
#include "data/decimal.h"
#include "data/variant.h"

namespace kx::data {

// A written or rewritten XML text, or why it could not be.
struct XmlTextResult {
  bool ok = false;
  std::string error;
  std::size_t offset = 0;
  std::string xml;
};

struct ParamDocResult;
ParamDocResult ParseParamDoc(std::string_view xml);
class ParamDoc;
namespace detail {
// The two readers behind ParseParamDoc, for tests that compare them. The simple one reads only
// what a call site writes, <Name a="1" b='x'/> with names of ASCII letters, digits, '_', '.'
// and '-', single blanks, values holding no '&', '<', tab, line break or NUL, and at most 32
// attributes, and reads it as the XML reader does; it returns false, with `out` unspecified, for
// anything else. The tree reader is the XML reader itself.
bool ParseSimpleParamDoc(std::string_view xml, ParamDoc& out);
ParamDocResult ParseParamDocTree(std::string_view xml);
}  // namespace detail

class ParamDoc {
 public:
  using Attribute = std::pair<std::string, std::string>;

  ParamDoc() : ParamDoc("Param") {}
  explicit ParamDoc(std::string rootName);

  const std::string& RootName() const { return rootName_; }
  void SetRootName(std::string name) { rootName_ = std::move(name); }

  bool Has(std::string_view name) const;
  bool HasCI(std::string_view name) const;
  // The value, or `fallback` when the attribute is missing.
  std::string Get(std::string_view name, std::string_view fallback = {}) const;
  std::string GetCI(std::string_view name, std::string_view fallback = {}) const;
  // nullopt when missing; Find* tell a missing attribute from an empty one.
  std::optional<std::string> Find(std::string_view name) const;
  std::optional<std::string> FindCI(std::string_view name) const;
  // Typed readers (exact name): nullopt when missing or when the text does not convert.
  std::optional<std::int64_t> GetInt(std::string_view name) const;
  std::optional<Decimal> GetDecimal(std::string_view name) const;
  // "yyyy-mm-dd" or "yyyy-mm-ddThh:mm:ss".
  std::optional<DateTime> GetDate(std::string_view name) const;

  // Sets or replaces (in place, keeping the order) one attribute.
  void Set(std::string_view name, std::string_view value);
  void Set(std::string_view name, const char* value) { Set(name, std::string_view(value)); }
  void Set(std::string_view name, const std::string& value) { Set(name, std::string_view(value)); }
  void Set(std::string_view name, int value) { Set(name, std::int64_t{value}); }
  void Set(std::string_view name, std::int64_t value);
  void Set(std::string_view name, long long value) { Set(name, static_cast<std::int64_t>(value)); }
  void Set(std::string_view name, const Decimal& value);
  // "yyyy-mm-dd" for a whole day, "yyyy-mm-ddThh:mm:ss" otherwise.
  void Set(std::string_view name, DateTime value);
  // Null as "", dates as above, anything else as Variant::AsText.
  void Set(std::string_view name, const Variant& value);
  void Remove(std::string_view name);

  const std::vector<Attribute>& Attributes() const { return attributes_; }

  // <Root a="1" b="x"/> on one line, no declaration. Refused (ok false, xml empty) when a
  // value holds a NUL, which XML cannot carry.
  XmlTextResult ToXml() const;

 private:
  // The reader appends without Set's search for an existing name: it has already refused
  // duplicates, and the search would make reading quadratic in the number of attributes.
  friend ParamDocResult detail::ParseParamDocTree(std::string_view xml);
  friend bool detail::ParseSimpleParamDoc(std::string_view xml, ParamDoc& out);

  std::string rootName_;
  std::vector<Attribute> attributes_;
};

struct ParamDocResult {
  bool ok = false;
  std::string error;
  std::size_t offset = 0;
  ParamDoc doc;
};

// Reads the root element's name and attributes in time linear in the text. Child content is
// ignored, so the root of a larger document (a rowset with a key on its root) reads too.
// Duplicate attribute names, malformed XML, bytes that are not UTF-8, a reference to an entity
// XML does not define (&amXp;) and a reference to a NUL (&#0;) are errors.
ParamDocResult ParseParamDoc(std::string_view xml);

// Sets one attribute on the root element of any well-formed XML text, replacing it when
// present; the rest of the text is kept byte for byte. A value holding a NUL is refused.
XmlTextResult SetRootAttribute(std::string_view xml, std::string_view name, std::string_view value);

// Reads one attribute of the root element; nullopt when the text is not well-formed or the
// attribute is missing.
std::optional<std::string> GetRootAttribute(std::string_view xml, std::string_view name);

}  // namespace kx::data
