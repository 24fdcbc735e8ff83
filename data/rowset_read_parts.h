// What the two rowset readers (rowset_tree_reader.cpp, rowset_quick_reader.cpp) share, internal
// to data/: namespaces found from their URIs, the schema into fields, the attributes of a row
// into its cells, and the texts of their errors. Both read the schema and the cells through this
// one code, which is what keeps their answers the same.
#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/recordset.h"

namespace kx::data::rowset_detail {

enum class Ns { None, Schema, Dt, Rs, Z, Other };

Ns Classify(const char* uri);

struct QName {
  std::string_view prefix;
  std::string_view local;
};

inline QName Split(std::string_view n) {
  const std::size_t colon = n.find(':');
  if (colon == std::string_view::npos) return {{}, n};
  return {n.substr(0, colon), n.substr(colon + 1)};
}

// The URI bound to a prefix (empty: the default namespace) where `node` stands, or nullptr.
const char* LookupUri(pugi::xml_node node, std::string_view prefix);

inline Ns ElementNs(pugi::xml_node node, std::string_view prefix) {
  return Classify(LookupUri(node, prefix));
}

bool Is(pugi::xml_node node, Ns ns, std::string_view local);

struct Failure {
  std::string error;
  std::size_t offset = 0;
};

inline std::size_t Offset(pugi::xml_node node) {
  const std::ptrdiff_t o = node.offset_debug();
  return o < 0 ? 0 : static_cast<std::size_t>(o);
}

// The text of one cell into a value of the field's type; false when it is not one.
bool ReadCell(std::string_view text, FieldType type, Variant& cell);

// A value or name from the text as an error message quotes it: at most 60 bytes, cut before a
// character rather than inside one, so the message a screen shows stays UTF-8.
std::string Shown(std::string_view text);

std::string RowError(std::size_t row, const std::string& field, std::string_view text,
                     FieldType type);

// What the schema tells the row readers.
struct SchemaInfo {
  std::vector<std::string> xmlNames;
  std::unordered_map<std::string_view, int> byXmlName;  // views into xmlNames
  std::string rowName;
};

// The fields of a Schema element into `rs`.
std::optional<Failure> ReadSchema(pugi::xml_node schema, RecordSet& rs, SchemaInfo& info);

// Puts the attributes of one row into its cells.
class CellReader {
 public:
  CellReader(const SchemaInfo& info, const std::vector<FieldDef>& fields)
      : info_(info), fields_(fields), seenInRow_(fields.size(), 0) {}

  void StartRow(std::size_t row, Variant* cells) {
    row_ = row;
    cells_ = cells;
    guess_ = 0;
  }

  // nullopt when the value was taken (or is no value), else the reason.
  std::optional<std::string> Read(std::string_view name, std::string_view value) {
    const std::size_t width = fields_.size();
    std::size_t col;
    // Values come in schema order almost always: try the next field first.
    if (guess_ < width && info_.xmlNames[guess_] == name) {
      col = guess_;
    } else {
      // Namespace declarations and the dialect's own prefixed attributes are no values.
      if (name.find(':') != std::string_view::npos || name.starts_with("xmlns"))
        return std::nullopt;
      auto it = info_.byXmlName.find(name);
      if (it == info_.byXmlName.end()) {
        return "row " + std::to_string(row_ + 1) + " has a value for " + Shown(name) +
               ", which is not a field of the rowset";
      }
      col = static_cast<std::size_t>(it->second);
    }
    guess_ = col + 1;
    if (seenInRow_[col] == row_ + 1) {
      return "row " + std::to_string(row_ + 1) + " gives " + Shown(name) + " twice";
    }
    seenInRow_[col] = row_ + 1;
    if (!ReadCell(value, fields_[col].type, cells_[col])) {
      return RowError(row_, fields_[col].name, value, fields_[col].type);
    }
    return std::nullopt;
  }

 private:
  const SchemaInfo& info_;
  const std::vector<FieldDef>& fields_;
  std::vector<std::size_t> seenInRow_;
  std::size_t row_ = 0;
  Variant* cells_ = nullptr;
  std::size_t guess_ = 0;
};

// Null cells cost no bytes in the text; bound what a small hostile text can make us hold.
inline std::size_t CellLimit(std::string_view xml) {
  return 4'000'000 + 8 * xml.size();
}

}  // namespace kx::data::rowset_detail
