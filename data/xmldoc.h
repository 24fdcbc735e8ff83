// pugixml loading shared by the readers in data/: one set of options, errors as text and
// byte offset, and the duplicate-attribute check pugixml itself does not make.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace kx::data::detail {

struct LoadResult {
  bool ok = false;
  std::string error;
  std::size_t offset = 0;
};

// The bytes are read as UTF-8 whatever the declaration says, so text keeps its bytes.
LoadResult LoadXml(pugi::xml_document& doc, std::string_view xml);

// LoadXml into any result with error and offset members; false when it failed.
template <typename Result>
bool LoadInto(pugi::xml_document& doc, std::string_view xml, Result& result) {
  LoadResult load = LoadXml(doc, xml);
  if (load.ok) return true;
  result.error = std::move(load.error);
  result.offset = load.offset;
  return false;
}

// The offset of the first entity reference other than the five XML defines and character
// references (&amXp;, &nbsp;, a bare &), or npos. pugixml keeps such a reference as literal
// text; a reader that must not take it so refuses the document. Comments, CDATA sections and
// processing instructions hold no references and are skipped.
std::size_t FindUndefinedEntity(std::string_view xml);

// The name of an attribute that appears twice on the element, or nullptr.
const char* DuplicateAttribute(const pugi::xml_node& element);

}  // namespace kx::data::detail
