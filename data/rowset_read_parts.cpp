/*
 * Turns a schema element into record set fields and attribute text into typed cells. ReadSchema
 * finds the row description, passes each attribute type to ReadField and fills SchemaInfo, with
 * which a CellReader later matches attribute names to columns before ReadCell converts their text.
 * Names are told apart by namespace URI, not by prefix: Is and NsAttr split a name, look its
 * prefix up through the ancestors and classify the URI found. Failures come back as values with a
 * text and an offset, and the record set may by then hold some of the fields.
 */
#include "data/rowset_read_parts.h"

#include <cstdint>
#include <cstring>

#include "data/recordset_access.h"
#include "data/rowset_uris.h"
#include "data/textnum.h"
#include "data/utf8.h"

namespace kx::data::rowset_detail {

// An unbound prefix gives None and a URI outside the dialect gives Other, so neither equals one of
// the dialect's namespaces. Case is ignored, and two different URIs both count as Dt.
Ns Classify(const char* uri) {
  if (!uri) return Ns::None;
  if (EqualsIgnoreCase(uri, kUriSchema)) return Ns::Schema;
  if (EqualsIgnoreCase(uri, kUriDt) || EqualsIgnoreCase(uri, kUriDtOther)) return Ns::Dt;
  if (EqualsIgnoreCase(uri, kUriRs)) return Ns::Rs;
  if (EqualsIgnoreCase(uri, kUriZ)) return Ns::Z;
  return Ns::Other;
}

// The URI bound to a prefix (empty: the default namespace) where `node` stands, or nullptr.
const char* LookupUri(pugi::xml_node node, std::string_view prefix) {
  // The walk goes outwards from the node, so the nearest declaration wins over one on an ancestor.
  // It ends at the document node, which is not an element.
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (std::strncmp(n, "xmlns", 5) != 0) continue;
      // Five characters have matched, so n[5] is at worst the terminator. For "xmlns:rs" it is the
      // colon, and n + 6 is "rs".
      if (prefix.empty() ? n[5] == '\0' : (n[5] == ':' && prefix == n + 6)) {
        // An empty value cancels an outer declaration, so the search stops here with nullptr
        // instead of going on to the ancestors.
        return a.value()[0] ? a.value() : nullptr;
      }
    }
  }
  return nullptr;
}

bool Is(pugi::xml_node node, Ns ns, std::string_view local) {
  if (node.type() != pugi::node_element) return false;
  const QName q = Split(node.name());
  // The local name is compared first, so the walk through the ancestors is made only for elements
  // whose name already fits.
  return q.local == local && ElementNs(node, q.prefix) == ns;
}

namespace {

// More fields than this is no business answer; the cap keeps schema checks linear in effect.
constexpr std::size_t kMaxFields = 4096;

// A namespaced attribute of an element ("rs:precision"), whatever its prefix; nullptr if absent.
const char* NsAttr(pugi::xml_node node, Ns ns, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const QName q = Split(a.name());
    // In XML an unprefixed attribute is in no namespace, even below a default one. Declarations
    // are skipped because "xmlns:name" would otherwise look like an attribute called "name".
    if (q.prefix.empty() || q.prefix == "xmlns" || q.local != local) continue;
    if (ElementNs(node, q.prefix) == ns) return a.value();
  }
  return nullptr;
}

// Unprefixed attribute.
const char* PlainAttr(pugi::xml_node node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  return a ? a.value() : nullptr;
}

// Absent, unreadable, negative or above a billion all give nullopt, and the caller falls back to
// its default. The upper bound also keeps the cast within int.
std::optional<int> SmallInt(const char* text) {
  if (!text) return std::nullopt;
  std::optional<std::int64_t> v = detail::ParseInt64(text);
  if (!v || *v < 0 || *v > 1'000'000'000) return std::nullopt;
  return static_cast<int>(*v);
}

// One AttributeType into a field definition.
std::optional<Failure> ReadField(pugi::xml_node attrType, FieldDef& field, std::string& xmlName) {
  const char* name = PlainAttr(attrType, "name");
  if (!name || !*name) return Failure{"a field of the schema has no name", Offset(attrType)};
  xmlName = name;
  const char* shown = NsAttr(attrType, Ns::Rs, "name");
  // Only the displayed name changes here; xmlName stays the name by which the attributes of a row
  // are matched.
  field.name = shown && *shown ? shown : name;

  pugi::xml_node datatype;
  for (pugi::xml_node c = attrType.first_child(); c; c = c.next_sibling()) {
    if (Is(c, Ns::Schema, "datatype")) {
      datatype = c;
      break;
    }
  }
  // Properties may stand on the datatype element or on the attribute type itself.
  auto prop = [&](Ns ns, std::string_view local) -> const char* {
    // The datatype element wins when both carry the property, even if its value is an empty
    // string.
    if (datatype) {
      if (const char* v = NsAttr(datatype, ns, local)) return v;
    }
    return NsAttr(attrType, ns, local);
  };
  const char* typeName = prop(Ns::Dt, "type");
  const std::string type = typeName ? ToUpperAscii(typeName) : std::string("STRING");
  const char* dbtype = prop(Ns::Rs, "dbtype");
  const std::optional<int> precision = SmallInt(prop(Ns::Rs, "precision"));
  const std::optional<int> scale = SmallInt(prop(Ns::Rs, "scale"));
  const std::optional<int> maxLength = SmallInt(prop(Ns::Dt, "maxLength"));

  field.precision = precision.value_or(0);
  field.scale = 0;
  field.maxLength = 0;
  if (type == "INT" || type == "I4" || type == "I2" || type == "I1" || type == "UI1" ||
      type == "UI2" || type == "UI4" || type == "UI8" || type == "I8") {
    field.type = FieldType::Integer;
    // Without a stated precision these types get 19, the digits of the largest signed 64-bit
    // value. RowsetTypeName needs more than 10 to write such a field as "i8" again.
    if (!precision && (type == "I8" || type == "UI8" || type == "UI4")) field.precision = 19;
  } else if (type == "R4" || type == "R8" || type == "FLOAT") {
    field.type = FieldType::Float;
  } else if (type == "NUMBER" || type == "DECIMAL" || type == "FIXED.14.4" || type == "CURRENCY") {
    field.type = FieldType::Decimal;
    const bool currency = type == "FIXED.14.4" || type == "CURRENCY" ||
                          (dbtype && EqualsIgnoreCase(dbtype, "currency"));
    // A type of "number" with a dbtype of "currency" and no scale gets 4 places and, below, a
    // precision of 19; a plain "number" gets 0 and 0.
    field.scale = scale.value_or(currency ? 4 : 0);
    if (!precision && currency) field.precision = 19;
    if (field.scale > Decimal::kMaxScale) {
      return Failure{"field " + field.name + ": a scale of " + std::to_string(field.scale) +
                         " is more than " + std::to_string(Decimal::kMaxScale),
                     Offset(attrType)};
    }
  } else if (type == "DATE" || type == "DATETIME" || type == "DATETIME.TZ" || type == "TIME" ||
             type == "TIME.TZ") {
    field.type = FieldType::Date;
  } else if (type == "BOOLEAN") {
    field.type = FieldType::Boolean;
  } else {
    // Type names not listed above land here too, so their values are kept as text and the document
    // is not refused for them.
    field.type = FieldType::Text;
    field.maxLength = maxLength.value_or(0);
  }
  if (field.type == FieldType::Date || field.type == FieldType::Boolean) field.precision = 0;

  const char* maybenull = prop(Ns::Rs, "maybenull");
  const char* nullable = prop(Ns::Rs, "nullable");
  // A field is nullable unless one of the two properties says "false"; absent or other values
  // leave it nullable.
  field.nullable = !(maybenull && EqualsIgnoreCase(maybenull, "false")) &&
                   !(nullable && EqualsIgnoreCase(nullable, "false"));
  return std::nullopt;
}

// The cell is assigned only on success, so a value that does not parse leaves it as it was.
template <typename T>
bool Store(const std::optional<T>& value, Variant& cell) {
  if (!value) return false;
  cell = Variant(*value);
  return true;
}

}  // namespace

bool ReadCell(std::string_view text, FieldType type, Variant& cell) {
  switch (type) {
    case FieldType::Text:
      // Text is taken as it stands, so an empty attribute becomes an empty string, not a null.
      cell = Variant(std::string(text));
      return true;
    case FieldType::Integer:
      if (Store(detail::ParseInt64(text), cell)) return true;
      // Text that is no plain integer gets a second chance as a decimal, and ToInt decides whether
      // that decimal yields an integer.
      if (auto d = Decimal::Parse(text)) return Store(Variant(*d).ToInt(), cell);
      return false;
    case FieldType::Float:
      return Store(detail::ParseDouble(text), cell);
    case FieldType::Decimal:
      return Store(Decimal::Parse(text), cell);
    case FieldType::Date:
      return Store(DateTime::ParseIsoDateTime(detail::TrimBlanks(text)), cell);
    case FieldType::Boolean:
      return Store(detail::ParseBool(text), cell);
  }
  return false;
}

// A value or name from the text as an error message quotes it: at most 60 bytes, cut before a
// character rather than inside one, so the message a screen shows stays UTF-8.
std::string Shown(std::string_view text) {
  if (text.size() <= 60) return std::string(text);
  return std::string(Utf8Prefix(text, 60)) + "...";
}

std::string RowError(std::size_t row, const std::string& field, std::string_view text,
                     FieldType type) {
  return "row " + std::to_string(row + 1) + ", field " + Shown(field) + ": '" + Shown(text) +
         "' is not " + TypeWithArticle(type);
}

// The fields of a Schema element into `rs`.
std::optional<Failure> ReadSchema(pugi::xml_node schema, RecordSet& rs, SchemaInfo& info) {
  pugi::xml_node elementType;
  for (pugi::xml_node c = schema.first_child(); c; c = c.next_sibling()) {
    if (Is(c, Ns::Schema, "ElementType")) {
      elementType = c;
      break;
    }
  }
  if (!elementType) return Failure{"the rowset schema describes no row", Offset(schema)};
  const char* rowNameAttr = PlainAttr(elementType, "name");
  info.rowName = rowNameAttr && *rowNameAttr ? rowNameAttr : "row";

  for (pugi::xml_node c = elementType.first_child(); c; c = c.next_sibling()) {
    if (!Is(c, Ns::Schema, "AttributeType")) continue;
    // Checked before the next field is read: the 4096th is taken and the 4097th refused.
    if (info.xmlNames.size() >= kMaxFields) {
      return Failure{"the rowset has more than " + std::to_string(kMaxFields) + " fields",
                     Offset(c)};
    }
    FieldDef field;
    std::string xmlName;
    if (std::optional<Failure> f = ReadField(c, field, xmlName)) return f;
    if (Status s = rs.AddField(std::move(field)); !s) return Failure{s.error, Offset(c)};
    info.xmlNames.push_back(std::move(xmlName));
  }
  // The map is filled only once xmlNames is complete. Its keys are views into those strings, and a
  // later push_back could move them and leave the keys dangling.
  for (std::size_t i = 0; i < info.xmlNames.size(); ++i) {
    if (!info.byXmlName.emplace(info.xmlNames[i], static_cast<int>(i)).second) {
      return Failure{"the field " + Shown(info.xmlNames[i]) + " is described twice",
                     Offset(schema)};
    }
  }
  return std::nullopt;
}

}  // namespace kx::data::rowset_detail
