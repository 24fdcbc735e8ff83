/*
 * Turns the text of an XML rowset into a record set and a record set back into such text. Reading
 * first checks that the bytes are UTF-8, then tries a one-pass reader for the usual form, and on
 * its first doubt starts over with a reader over a full XML tree, whose answer is final. Both
 * readers share the schema code and the cell reader, so types, duplicates and limits are judged
 * alike. Writing emits the schema on construction, then rows either whole or cell by cell, and the
 * closing tags on finishing. Output goes straight into a caller's string or through a buffer that
 * is handed to a sink between rows.
 */
#include "data/rowset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "data/recordset_access.h"
#include "data/textnum.h"
#include "data/utf8.h"
#include "data/xmldoc.h"
#include "data/xmlescape.h"

namespace kx::data {
namespace {

// These are matched without regard to letter case when reading. The writer declares four of them;
// kUriDtOther is accepted on input only, as a second URI for the same datatype attributes.
constexpr const char* kUriSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char* kUriDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char* kUriDtOther = "urn:schemas-microsoft-com:datatypes";
constexpr const char* kUriRs = "urn:schemas-microsoft-com:rowset";
constexpr const char* kUriZ = "#RowsetSchema";

// More fields than this is no business answer; the cap keeps schema checks linear in effect.
constexpr std::size_t kMaxFields = 4096;

// None means that no declaration in scope binds the prefix; Other means it is bound, but to a URI
// this reader does not know.
enum class Ns { None, Schema, Dt, Rs, Z, Other };

Ns Classify(const char* uri) {
  if (!uri) return Ns::None;
  if (EqualsIgnoreCase(uri, kUriSchema)) return Ns::Schema;
  if (EqualsIgnoreCase(uri, kUriDt) || EqualsIgnoreCase(uri, kUriDtOther)) return Ns::Dt;
  if (EqualsIgnoreCase(uri, kUriRs)) return Ns::Rs;
  if (EqualsIgnoreCase(uri, kUriZ)) return Ns::Z;
  return Ns::Other;
}

// Both parts are views into the name given to Split, so that name must outlive them.
struct QName {
  std::string_view prefix;
  std::string_view local;
};

// "rs:data" gives "rs" and "data"; "row" gives an empty prefix and "row". Only the first colon
// splits, so "a:b:c" gives "a" and "b:c".
QName Split(std::string_view n) {
  const std::size_t colon = n.find(':');
  if (colon == std::string_view::npos) return {{}, n};
  return {n.substr(0, colon), n.substr(colon + 1)};
}

// The URI bound to a prefix (empty: the default namespace) where `node` stands, or nullptr.
const char* LookupUri(pugi::xml_node node, std::string_view prefix) {
  // Walks from the element up towards the root, so the nearest declaration wins. The document node
  // above the root is not an element and ends the walk.
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (std::strncmp(n, "xmlns", 5) != 0) continue;
      // For "xmlns:rs", n[5] is the colon and n + 6 is "rs". The colon is tested first because for
      // a plain "xmlns" n + 6 would lie past the end of the string.
      if (prefix.empty() ? n[5] == '\0' : (n[5] == ':' && prefix == n + 6)) {
        // An empty value undoes the binding at this level, so the search stops here instead of
        // going on to an outer declaration.
        return a.value()[0] ? a.value() : nullptr;
      }
    }
  }
  return nullptr;
}

Ns ElementNs(pugi::xml_node node, std::string_view prefix) {
  return Classify(LookupUri(node, prefix));
}

// Compares the local name first, which is cheap, and climbs the ancestors for the namespace only
// when it matches.
bool Is(pugi::xml_node node, Ns ns, std::string_view local) {
  if (node.type() != pugi::node_element) return false;
  const QName q = Split(node.name());
  return q.local == local && ElementNs(node, q.prefix) == ns;
}

// A namespaced attribute of an element ("rs:precision"), whatever its prefix; nullptr if absent.
const char* NsAttr(pugi::xml_node node, Ns ns, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const QName q = Split(a.name());
    // An attribute without a prefix is in no namespace, even under a default one, so only prefixed
    // names can match. Declarations such as "xmlns:rs" are passed over.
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

// A missing, unreadable, negative or very large number gives nullopt, so callers fall back to
// their default instead of refusing the schema. The upper bound also keeps the cast to int exact.
std::optional<int> SmallInt(const char* text) {
  if (!text) return std::nullopt;
  std::optional<std::int64_t> v = detail::ParseInt64(text);
  if (!v || *v < 0 || *v > 1'000'000'000) return std::nullopt;
  return static_cast<int>(*v);
}

struct Failure {
  std::string error;
  std::size_t offset = 0;
};

// pugixml answers a negative offset when it knows none, as for an empty node; that is reported as
// the start of the text.
std::size_t Offset(pugi::xml_node node) {
  const std::ptrdiff_t o = node.offset_debug();
  return o < 0 ? 0 : static_cast<std::size_t>(o);
}

// One AttributeType into a field definition.
std::optional<Failure> ReadField(pugi::xml_node attrType, FieldDef& field, std::string& xmlName) {
  const char* name = PlainAttr(attrType, "name");
  if (!name || !*name) return Failure{"a field of the schema has no name", Offset(attrType)};
  xmlName = name;
  const char* shown = NsAttr(attrType, Ns::Rs, "name");
  // Two names are kept: rows use xmlName for their attributes, while rs:name, when given, is the
  // name the record set shows. With name="c1" and rs:name="Unit price", a row says c1 and the
  // field is called "Unit price".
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
    // The datatype element wins when both places give the same property.
    if (datatype) {
      if (const char* v = NsAttr(datatype, ns, local)) return v;
    }
    return NsAttr(attrType, ns, local);
  };
  const char* typeName = prop(Ns::Dt, "type");
  // A field without a dt:type is read as text.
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
    // With no precision given, 19 marks the wide types, so that RowsetTypeName writes the field
    // back as "i8" (it does so above 10). A precision in the schema is kept as it stands.
    if (!precision && (type == "I8" || type == "UI8" || type == "UI4")) field.precision = 19;
  } else if (type == "R4" || type == "R8" || type == "FLOAT") {
    field.type = FieldType::Float;
  } else if (type == "NUMBER" || type == "DECIMAL" || type == "FIXED.14.4" || type == "CURRENCY") {
    field.type = FieldType::Decimal;
    const bool currency = type == "FIXED.14.4" || type == "CURRENCY" ||
                          (dbtype && EqualsIgnoreCase(dbtype, "currency"));
    // A currency keeps four places unless the schema gives a scale; any other decimal without one
    // gets scale 0.
    field.scale = scale.value_or(currency ? 4 : 0);
    if (!precision && currency) field.precision = 19;
    // Refused while the schema is read, so that no decimal field gets a scale beyond what Decimal
    // supports.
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
    // Any type name not listed above ends here too: an unknown type is kept as text rather than
    // refused.
    field.type = FieldType::Text;
    field.maxLength = maxLength.value_or(0);
  }
  // The precision was taken above before the type was known; it means nothing for dates and
  // booleans.
  if (field.type == FieldType::Date || field.type == FieldType::Boolean) field.precision = 0;

  const char* maybenull = prop(Ns::Rs, "maybenull");
  const char* nullable = prop(Ns::Rs, "nullable");
  // Only an explicit "false", in either property, makes the field not nullable. Absent or odd
  // values leave it nullable.
  field.nullable = !(maybenull && EqualsIgnoreCase(maybenull, "false")) &&
                   !(nullable && EqualsIgnoreCase(nullable, "false"));
  return std::nullopt;
}

// Puts a parsed value into the cell; when parsing failed it returns false and leaves the cell as
// it was.
template <typename T>
bool Store(const std::optional<T>& value, Variant& cell) {
  if (!value) return false;
  cell = Variant(*value);
  return true;
}

// Null never comes from here: a null is an attribute the row leaves out. An empty text in a text
// field is therefore stored as an empty text, distinct from null.
bool ReadCell(std::string_view text, FieldType type, Variant& cell) {
  switch (type) {
    case FieldType::Text:
      cell = Variant(std::string(text));
      return true;
    case FieldType::Integer:
      if (Store(detail::ParseInt64(text), cell)) return true;
      // Text that is not read as an integer gets a second try as a decimal, and Variant::ToInt
      // then decides whether that value can stand as an integer.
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

// Finds rows under rs:data, resolving prefixes once per parent element.
class RowCollector {
 public:
  RowCollector(std::string_view rowName) : rowName_(rowName) {}

  // Appends the rows in document order: those directly under the data element and those inside
  // insert and update wrappers. Deleted rows and the original values inside an update are left
  // out. After a failure the list may be partly filled.
  std::optional<Failure> Collect(pugi::xml_node data, std::vector<pugi::xml_node>& rows) {
    for (pugi::xml_node c = data.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const Kind k = KindOf(c);
      if (k == Kind::Row) {
        rows.push_back(c);
      } else if (k == Kind::Insert || k == Kind::Update) {
        for (pugi::xml_node r = c.first_child(); r; r = r.next_sibling()) {
          if (r.type() != pugi::node_element) continue;
          const Kind rk = KindOf(r);
          if (rk == Kind::Row) {
            rows.push_back(r);
          } else if (!(k == Kind::Update && rk == Kind::Original)) {
            // The old values in rs:original are expected only inside rs:update; anywhere else, as
            // any other element that is not a row, they refuse the document.
            return Failure{
                std::string("unexpected element <") + r.name() + "> in <" + c.name() + ">",
                Offset(r)};
          }
        }
      } else if (k != Kind::Delete) {
        return Failure{std::string("unexpected element <") + c.name() + "> among the rows",
                       Offset(c)};
      }
    }
    return std::nullopt;
  }

 private:
  enum class Kind { Row, Insert, Update, Delete, Original, Other };

  Kind KindOf(pugi::xml_node e) {
    const QName q = Split(e.name());
    Ns ns = Ns::None;
    // An element with a declaration of its own may rebind its prefix, so its namespace is looked
    // up from the element itself. Without one it resolves as its parent does, and the answer can
    // be cached.
    bool declares = false;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      if (std::strncmp(a.name(), "xmlns", 5) == 0) {
        declares = true;
        break;
      }
    }
    if (declares) {
      ns = ElementNs(e, q.prefix);
    } else {
      ns = ParentNs(e.parent(), q.prefix);
    }
    if (ns == Ns::Z && q.local == rowName_) return Kind::Row;
    if (ns == Ns::Rs) {
      if (q.local == "insert") return Kind::Insert;
      if (q.local == "update") return Kind::Update;
      if (q.local == "delete") return Kind::Delete;
      if (q.local == "original") return Kind::Original;
    }
    return Kind::Other;
  }

  Ns ParentNs(pugi::xml_node parent, std::string_view prefix) {
    // The cache holds the prefixes of one parent only. Going from rs:data into an rs:insert and
    // back clears it each time, while a long run of sibling rows resolves its prefix once.
    if (parent != cachedParent_) {
      cachedParent_ = parent;
      cache_.clear();
    }
    for (const auto& [p, ns] : cache_) {
      if (p == prefix) return ns;
    }
    const Ns ns = ElementNs(parent, prefix);
    cache_.emplace_back(std::string(prefix), ns);
    return ns;
  }

  std::string rowName_;
  pugi::xml_node cachedParent_;
  std::vector<std::pair<std::string, Ns>> cache_;
};

// A value or name from the text as an error message quotes it: at most 60 bytes, cut before a
// character rather than inside one, so the message a screen shows stays UTF-8.
std::string Shown(std::string_view text) {
  if (text.size() <= 60) return std::string(text);
  return std::string(Utf8Prefix(text, 60)) + "...";
}

// Rows are counted from 0 inside and from 1 in messages: row 0 with "abc" in the integer field QTY
// gives "row 1, field QTY: 'abc' is not an integer".
std::string RowError(std::size_t row, const std::string& field, std::string_view text,
                     FieldType type) {
  return "row " + std::to_string(row + 1) + ", field " + Shown(field) + ": '" + Shown(text) +
         "' is not " + TypeWithArticle(type);
}

// What the schema tells the row readers.
struct SchemaInfo {
  // Entry i belongs to field i of the record set. The entries must stay put once byXmlName is
  // filled.
  std::vector<std::string> xmlNames;
  std::unordered_map<std::string_view, int> byXmlName;  // views into xmlNames
  std::string rowName;
};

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
  // An element type with a missing or empty name describes rows called "row".
  info.rowName = rowNameAttr && *rowNameAttr ? rowNameAttr : "row";

  for (pugi::xml_node c = elementType.first_child(); c; c = c.next_sibling()) {
    // Other children of the element type, such as s:extends, are passed over without an error.
    if (!Is(c, Ns::Schema, "AttributeType")) continue;
    if (info.xmlNames.size() >= kMaxFields) {
      return Failure{"the rowset has more than " + std::to_string(kMaxFields) + " fields",
                     Offset(c)};
    }
    FieldDef field;
    std::string xmlName;
    if (std::optional<Failure> f = ReadField(c, field, xmlName)) return f;
    // AddField refuses a shown name that repeats without regard to letter case. The XML names are
    // checked separately below, and there case counts.
    if (Status s = rs.AddField(std::move(field)); !s) return Failure{s.error, Offset(c)};
    info.xmlNames.push_back(std::move(xmlName));
  }
  // The map is filled only after the last name was added. Its keys point into the strings, and a
  // growing vector would move short strings and leave the keys dangling.
  for (std::size_t i = 0; i < info.xmlNames.size(); ++i) {
    if (!info.byXmlName.emplace(info.xmlNames[i], static_cast<int>(i)).second) {
      return Failure{"the field " + Shown(info.xmlNames[i]) + " is described twice",
                     Offset(schema)};
    }
  }
  return std::nullopt;
}

// Puts the attributes of one row into its cells.
class CellReader {
 public:
  // Keeps references to both arguments, so they must outlive the reader, and the schema must be
  // complete because the width is fixed here.
  CellReader(const SchemaInfo& info, const std::vector<FieldDef>& fields)
      : info_(info), fields_(fields), seenInRow_(fields.size(), 0) {}

  // The cells must be one null per field, since fields the row does not mention are never touched.
  // Each row needs its own number, as the check for repeated values relies on it.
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
      // Lookup by the exact XML name; letter case counts here, unlike for the record set's field
      // names.
      auto it = info_.byXmlName.find(name);
      if (it == info_.byXmlName.end()) {
        return "row " + std::to_string(row_ + 1) + " has a value for " + Shown(name) +
               ", which is not a field of the rowset";
      }
      col = static_cast<std::size_t>(it->second);
    }
    // The next value is expected in the field after this one. With fields A, B, C and a row giving
    // only A and C, the guess after A is B, so C is found through the map and the guess becomes 3,
    // past the end.
    guess_ = col + 1;
    // Each field remembers the last row that gave it a value, as row + 1 so that 0 means none yet.
    // In the second row a mark of 1 is stale and 2 is a repeat, so nothing has to be reset between
    // rows.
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
std::size_t CellLimit(std::string_view xml) {
  // The result counts cells, not bytes: a text of 1,000 bytes may hold 4,008,000 cells, which for
  // 10 fields is 400,800 rows.
  return 4'000'000 + 8 * xml.size();
}

// The full reader over pugixml's tree: any document pugixml takes, with the exact error and
// offset when it is refused.
RowsetResult ParseWithTree(std::string_view xml) {
  RowsetResult r;
  // Replaces the record set by an empty one, so that a refused document never hands out rows read
  // before the error. It moves r out, so each caller returns at once.
  auto fail = [&](std::string error, std::size_t offset) {
    r.ok = false;
    r.error = std::move(error);
    r.offset = offset;
    r.rs = RecordSet();
    return std::move(r);
  };
  pugi::xml_document doc;
  detail::LoadResult load = detail::LoadXml(doc, xml);
  if (!load.ok) return fail(std::move(load.error), load.offset);
  const pugi::xml_node root = doc.document_element();

  pugi::xml_node schema, data;
  // Takes the first schema and the first data element among the root's children, in whichever
  // order they come, and ignores the rest.
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (!schema && Is(c, Ns::Schema, "Schema"))
      schema = c;
    else if (!data && Is(c, Ns::Rs, "data"))
      data = c;
  }
  if (!schema) return fail("the document is not a rowset: it has no schema", Offset(root));
  SchemaInfo info;
  if (std::optional<Failure> f = ReadSchema(schema, r.rs, info)) {
    return fail(std::move(f->error), f->offset);
  }

  if (data) {
    std::vector<pugi::xml_node> rows;
    RowCollector collector(info.rowName);
    if (std::optional<Failure> f = collector.Collect(data, rows)) {
      return fail(std::move(f->error), f->offset);
    }
    const std::size_t width = info.xmlNames.size();
    // Dividing the limit by the width instead of multiplying rows by width cannot overflow. A
    // rowset without fields has no cells to limit and must not reach the division.
    if (width > 0 && rows.size() > CellLimit(xml) / width) {
      return fail("the rowset is too large (" + std::to_string(rows.size()) + " rows of " +
                      std::to_string(width) + " fields)",
                  Offset(data));
    }
    // AppendRows counts in int, so the cast below must not lose anything.
    if (rows.size() > static_cast<std::size_t>(INT32_MAX)) {
      return fail("the rowset has too many rows", Offset(data));
    }
    // All rows are appended at once because later growth could move the storage. Row i then starts
    // at cells + i * width.
    Variant* cells = RecordSetAccess::AppendRows(r.rs, static_cast<int>(rows.size()));
    CellReader reader(info, r.rs.Fields());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      reader.StartRow(i, cells + i * width);
      for (pugi::xml_attribute a = rows[i].first_attribute(); a; a = a.next_attribute()) {
        if (std::optional<std::string> e = reader.Read(a.name(), a.value())) {
          return fail(std::move(*e), Offset(rows[i]));
        }
      }
    }
  }
  r.ok = true;
  return r;
}

// One pass over the text for the form writers make, without a tree of the rows: only the
// elements around them (root, schema, rs:data and its wrappers) are kept, in a small pugixml
// document so the schema is read by the same code. It reads a strict subset of XML: at the
// first thing outside it (comments, DOCTYPE, CDATA, text, an unknown entity, a bad name,
// any error at all) it gives up, and the full reader takes the document from the start, so
// what is accepted, refused and reported stays exactly the full reader's.
class QuickReader {
 public:
  // Keeps only views and pointers into the text, which must stay alive and unchanged while the
  // reader is used.
  explicit QuickReader(std::string_view xml)
      : xml_(xml), p_(xml.data()), end_(xml.data() + xml.size()) {}

  // On false the record set may already hold fields and rows, so the caller must throw it away.
  bool Run(RecordSet& rs) {
    rs_ = &rs;
    if (!SkipDeclaration()) return false;
    while (true) {
      SkipBlanks();
      if (p_ == end_) break;
      // Between tags only blanks are accepted, and after the root has closed nothing but blanks.
      if (*p_ != '<' || rootDone_) return false;
      if (!Element()) return false;
    }
    if (!rootDone_ || !open_.empty()) return false;
    // No rs:data was met, so the schema has not been read yet. The null node lets StartSchema
    // search every child of the root.
    if (!schemaRead_ && !StartSchema(pugi::xml_node())) return false;
    return true;
  }

 private:
  // The mode says how an element's children are treated. Under Tree they are kept in the skeleton,
  // under Data, Insert and Update they are taken as rows or wrappers, and under Skip they are only
  // checked for form.
  enum class Mode { Tree, Data, Insert, Update, Skip };
  struct Open {
    std::string_view name;
    Mode mode;
    pugi::xml_node node;  // in the skeleton, for Tree, Data, Insert and Update
  };
  struct Attr {
    std::string_view name;
    std::string_view raw;  // between the quotes, entities not yet replaced
    bool plain = true;     // nothing in raw to replace
  };

  // Bit flags, since a byte can be in several classes: a tab is both kBlank and kSpecial.
  enum : std::uint8_t { kBlank = 1, kNameStart = 2, kNameChar = 4, kSpecial = 8, kRefused = 16 };

  // One lookup per byte in the loops over the text.
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] |= kBlank;
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      // Names are limited to ASCII here. A name with any other letter is left to the full reader.
      if (letter) t[c] |= kNameStart | kNameChar;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':') t[c] |= kNameChar;
    }
    // What makes a value more than its bytes: references, and what the full reader folds;
    // a NUL or '<' it refuses.
    for (char c : {'&', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] |= kSpecial;
    t[0] |= kRefused;
    t['<'] |= kRefused;
    return t;
  }();

  // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative indexes.
  static std::uint8_t Class(char c) { return kClasses[static_cast<unsigned char>(c)]; }
  static bool Blank(char c) { return Class(c) & kBlank; }
  static bool NameStart(char c) { return Class(c) & kNameStart; }
  static bool NameChar(char c) { return Class(c) & kNameChar; }

  void SkipBlanks() {
    const char* q = p_;
    while (q != end_ && Blank(*q)) ++q;
    p_ = q;
  }

  bool SkipDeclaration() {
    constexpr std::string_view kDecl = "<?xml";
    // A text without a declaration is fine and leaves p_ at the start. Blanks before "<?xml" also
    // pass here, but then Element refuses the "?" as the start of a name.
    if (xml_.substr(0, kDecl.size()) != kDecl) return true;
    // Something like "<?xml-stylesheet" begins with the same five bytes but is not the
    // declaration.
    if (xml_.size() <= kDecl.size() || !Blank(xml_[kDecl.size()])) return false;
    const std::size_t close = xml_.find("?>", kDecl.size());
    if (close == std::string_view::npos) return false;
    const std::string_view body = xml_.substr(kDecl.size(), close - kDecl.size());
    // The length 3 is given because the set includes a NUL, which would otherwise end the literal.
    if (body.find_first_of(std::string_view("<>\0", 3)) != std::string_view::npos) return false;
    p_ = xml_.data() + close + 2;
    return true;
  }

  bool Name(std::string_view& name) {
    const char* start = p_;
    if (p_ == end_ || !NameStart(*p_)) return false;
    const char* q = p_;
    while (q != end_ && NameChar(*q)) ++q;
    p_ = q;
    name = std::string_view(start, static_cast<std::size_t>(p_ - start));
    // What follows must be able to end a name; this is where a non-ASCII letter in the middle of a
    // name makes the reader give up.
    return p_ != end_ && (Blank(*p_) || *p_ == '/' || *p_ == '>' || *p_ == '=');
  }

  // The attributes of a start tag up to its end; `empty` for "/>".
  bool Attributes(bool& empty) {
    attrs_.clear();
    while (true) {
      // Every attribute needs a blank before it, so a="1"b="2" is refused. The blank must be noted
      // before SkipBlanks passes it.
      const bool spaced = p_ != end_ && Blank(*p_);
      SkipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '>') {
        ++p_;
        empty = false;
        return true;
      }
      if (*p_ == '/') {
        // A slash is accepted only directly before ">".
        if (end_ - p_ < 2 || p_[1] != '>') return false;
        p_ += 2;
        empty = true;
        return true;
      }
      Attr a;
      if (!spaced || !Name(a.name)) return false;
      SkipBlanks();
      if (p_ == end_ || *p_ != '=') return false;
      ++p_;
      SkipBlanks();
      if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
      const char quote = *p_++;
      const char* start = p_;
      // Locals, not members, in the byte loops: a char store may alias them.
      const char* q = p_;
      std::uint8_t seen = 0;
      while (q != end_ && *q != quote) seen |= Class(*q++);
      p_ = q;
      // Checked even where the value is never read: the full reader refuses these.
      if (seen & kRefused) return false;
      a.plain = !(seen & kSpecial);
      // The loop stopped at the end of the text, so the closing quote is missing.
      if (p_ == end_) return false;
      a.raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      attrs_.push_back(a);
    }
  }

  // The value of an attribute with its entities replaced; false for anything the full reader
  // would read otherwise (whitespace it folds, entities it leaves, bytes it stops at).
  static bool Decode(std::string_view raw, std::string& out) {
    // Copies the stretches between references and replaces each reference: "a&amp;b" appends "a",
    // then "&", then goes on after the semicolon with "b".
    out.clear();
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t stop = raw.find_first_of(std::string_view("&<\t\n\r\0", 6), i);
      if (stop == std::string_view::npos) {
        out.append(raw.substr(i));
        return true;
      }
      out.append(raw.substr(i, stop - i));
      if (raw[stop] != '&') return false;
      const std::size_t semi = raw.find(';', stop);
      if (semi == std::string_view::npos) return false;
      const std::string_view ref = raw.substr(stop + 1, semi - stop - 1);
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (!CharRef(ref, out))
        return false;
      i = semi + 1;
    }
    return true;
  }

  // The view points either into the text or into value_, which the next call overwrites, so a
  // value must be used before the next one is asked for.
  bool Value(const Attr& a, std::string_view& value) {
    if (a.plain) {
      value = a.raw;
      return true;
    }
    if (!Decode(a.raw, value_)) return false;
    value = value_;
    return true;
  }

  // Appends the character of a numeric reference as UTF-8: "#65" and "#x41" both give "A". Only a
  // small x marks hexadecimal.
  static bool CharRef(std::string_view ref, std::string& out) {
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    // Seven hexadecimal digits reach at most 268,435,455, so the sum below cannot overflow 32
    // bits. Longer references, even with leading zeros, go to the full reader.
    if (digits.empty() || digits.size() > 7) return false;
    std::uint32_t code = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // The characters XML 1.0 allows: no control characters but tab, line feed and carriage return,
    // no surrogates, and neither 0xFFFE nor 0xFFFF.
    const bool ok = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                    (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!ok) return false;
    AppendUtf8(out, code);
    return true;
  }

  // The element as a skeleton node under `parent`, with its attributes.
  bool Keep(pugi::xml_node parent, std::string_view name, pugi::xml_node& node) {
    // pugixml wants strings that end in a NUL, which views into the text do not, so each name and
    // value is copied.
    node = parent.append_child(std::string(name).c_str());
    for (const Attr& a : attrs_) {
      std::string_view value;
      if (!Value(a, value)) return false;
      node.append_attribute(std::string(a.name).c_str()).set_value(std::string(value).c_str());
    }
    return true;
  }

  // An element at p_ ('<'): a start tag, or the end tag of the innermost open element.
  bool Element() {
    ++p_;
    if (p_ == end_) return false;
    if (*p_ == '/') {
      ++p_;
      std::string_view name;
      if (!Name(name)) return false;
      SkipBlanks();
      // An end tag must name the innermost open element exactly, prefix included.
      if (p_ == end_ || *p_ != '>' || open_.empty() || open_.back().name != name) return false;
      ++p_;
      open_.pop_back();
      if (open_.empty()) rootDone_ = true;
      return true;
    }
    std::string_view name;
    bool empty = false;
    if (!Name(name) || !Attributes(empty)) return false;

    // Skip is the default and stays for rows, rs:delete and rs:original, so whatever stands inside
    // them is passed over.
    Open entry{name, Mode::Skip, {}};
    if (open_.empty()) {
      if (!Keep(skeleton_, name, entry.node)) return false;
      entry.mode = Mode::Tree;
      root_ = entry.node;
    } else {
      // A reference into open_: it must not be used after the push_back at the end of this
      // function, which may move the entries.
      const Open& parent = open_.back();
      switch (parent.mode) {
        case Mode::Skip:
          break;
        case Mode::Tree:
          if (!Keep(parent.node, name, entry.node)) return false;
          entry.mode = Mode::Tree;
          // Only the first rs:data directly under the root gives rows. A later one stays an
          // ordinary Tree element, as the full reader also ignores it.
          if (parent.node == root_ && !dataSeen_ && Is(entry.node, Ns::Rs, "data")) {
            dataSeen_ = true;
            entry.mode = Mode::Data;
            // The schema has to be known before the first row arrives, because rows need its row
            // name, fields and types.
            if (!StartSchema(entry.node)) return false;
          }
          break;
        case Mode::Data:
        case Mode::Insert:
        case Mode::Update:
          if (!RowLevel(parent, name, entry)) return false;
          break;
      }
    }
    // An element closed with "/>" has no end tag to come, so it is never put on the stack; an
    // empty root ends the document at once.
    if (empty) {
      if (open_.empty()) rootDone_ = true;
    } else {
      open_.push_back(entry);
    }
    return true;
  }

  // An element among the rows: a row, a wrapper of rows, or rows that do not count.
  bool RowLevel(const Open& parent, std::string_view name, Open& entry) {
    // A declaration here could rebind a prefix, and the namespace below is taken from the parent.
    // Such a document goes to the full reader.
    for (const Attr& a : attrs_) {
      if (a.name.starts_with("xmlns")) return false;
    }
    const QName q = Split(name);
    // Rows share their parent: resolve its prefix once.
    if (parent.node != nsParent_ || q.prefix != nsPrefix_) {
      nsParent_ = parent.node;
      nsPrefix_.assign(q.prefix);
      ns_ = ElementNs(parent.node, q.prefix);
    }
    const Ns ns = ns_;
    // Row leaves the entry in Skip mode, so elements inside a row are passed over.
    if (ns == Ns::Z && q.local == info_.rowName) return Row();
    if (ns != Ns::Rs) return false;
    if (parent.mode == Mode::Data) {
      if (q.local == "insert" || q.local == "update") {
        entry.mode = q.local == "insert" ? Mode::Insert : Mode::Update;
        return Keep(parent.node, name, entry.node);
      }
      return q.local == "delete";  // its rows are skipped
    }
    // Inside a wrapper other than a row only rs:original in rs:update is accepted; a wrapper
    // within a wrapper ends the quick reading.
    return parent.mode == Mode::Update && q.local == "original";
  }

  bool Row() {
    const std::size_t width = info_.xmlNames.size();
    // The same limits as in ParseWithTree, checked before each row is added. Giving up here lets
    // the full reader count all rows and word the error.
    if (width > 0 && rows_ + 1 > CellLimit(xml_) / width) return false;
    if (rows_ + 1 > static_cast<std::size_t>(INT32_MAX)) return false;
    // The cells are asked for anew for each row, since appending may have moved the earlier ones.
    Variant* cells = RecordSetAccess::AppendRows(*rs_, 1);
    cells_->StartRow(rows_, cells);
    ++rows_;
    for (const Attr& a : attrs_) {
      std::string_view value;
      // Read answers a message when it refuses a value. The message is dropped, because the full
      // reader meets the same value and reports it with its offset.
      if (!Value(a, value) || cells_->Read(a.name, value)) return false;
    }
    return true;
  }

  // Reads the schema when the rows begin (or at the end, when there are none), with room
  // for the rows the rest of the text can hold.
  bool StartSchema(pugi::xml_node data) {
    schemaRead_ = true;
    pugi::xml_node schema;
    // Looks only at what stands before the rows. A schema that follows them makes this fail, and
    // the full reader takes over.
    for (pugi::xml_node c = root_.first_child(); c && c != data; c = c.next_sibling()) {
      if (Is(c, Ns::Schema, "Schema")) {
        schema = c;
        break;
      }
    }
    // ReadSchema answers a Failure when something is wrong, so a value here means the schema was
    // refused.
    if (!schema || ReadSchema(schema, *rs_, info_)) return false;
    cells_.emplace(info_, rs_->Fields());
    const std::size_t width = info_.xmlNames.size();
    if (data && width > 0) {
      // Every row starts with '<': what is left of the text holds no more rows than that.
      const std::size_t tags = CountLessThan(p_, end_);
      // The cell limit caps the reservation too, so a text full of "<" cannot ask for more room
      // than its rows may take.
      RecordSetAccess::Reserve(*rs_, std::min(tags, CellLimit(xml_) / width));
    }
    return true;
  }

  // The '<' bytes in [from, end), eight at a time.
  static std::size_t CountLessThan(const char* from, const char* end) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLt = 0x3C3C3C3C3C3C3C3CULL;
    std::size_t n = 0;
    for (; end - from >= 8; from += 8) {
      std::uint64_t w;
      // memcpy reads eight bytes from any address, whatever its alignment.
      std::memcpy(&w, from, 8);
      const std::uint64_t x = w ^ kLt;  // a zero byte where there was a '<'
      // Adding 0x7F to the low seven bits of a byte sets its top bit unless they are all zero, and
      // cannot carry into the next byte. After the ORs and the complement, 0x80 is left exactly
      // where x has a zero byte: "<" gives 0x80, while "A" (0x41, x = 0x7D) gives 0.
      const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
      // Moves each mark down to 1 and lets the multiplication add all eight bytes into the top
      // one. The sum is at most 8, so it fits.
      n += static_cast<std::size_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; from < end; ++from) n += *from == '<';
    return n;
  }

  std::string_view xml_;
  const char* p_;
  const char* end_;
  RecordSet* rs_ = nullptr;
  // Owns the nodes that root_, open_ and nsParent_ refer to, so it must live as long as they are
  // used.
  pugi::xml_document skeleton_;
  pugi::xml_node root_;
  std::vector<Open> open_;
  std::vector<Attr> attrs_;
  std::string value_;
  bool rootDone_ = false;
  bool dataSeen_ = false;
  bool schemaRead_ = false;
  SchemaInfo info_;
  // Empty until StartSchema has the fields, since a CellReader fixes its width when it is made.
  std::optional<CellReader> cells_;
  std::size_t rows_ = 0;
  // The last parent and prefix looked up and, in ns_, the answer. A null parent at the start makes
  // the first row look it up.
  pugi::xml_node nsParent_;
  std::string nsPrefix_;
  Ns ns_ = Ns::None;
};

}  // namespace

RowsetResult ParseRowset(std::string_view xml) {
  // Every text inside the system is UTF-8; refused here, a bad byte reaches neither a cell
  // nor an error message.
  if (const std::size_t bad = InvalidUtf8At(xml); bad != std::string_view::npos) {
    // The message counts bytes from 1, while the offset field counts from 0.
    RowsetResult r;
    r.error = "malformed XML: byte " + std::to_string(bad + 1) + " is not UTF-8 text";
    r.offset = bad;
    return r;
  }
  {
    // This result lives only in this block, so whatever a failed quick try has read is gone before
    // the full reader starts.
    RowsetResult r;
    QuickReader quick(xml);
    if (quick.Run(r.rs)) {
      r.ok = true;
      return r;
    }
  }
  return ParseWithTree(xml);
}

// The dt:type the writer gives a field. An integer is "int" up to a precision of 10 and "i8" above
// it; reading "i8" without a precision gives 19, so the type survives a round trip.
std::string RowsetTypeName(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Integer:
      return field.precision > 10 ? "i8" : "int";
    case FieldType::Float:
      return "float";
    case FieldType::Decimal:
      return "number";
    case FieldType::Text:
      return "string";
    case FieldType::Date:
      return "dateTime";
    case FieldType::Boolean:
      return "boolean";
  }
  return "string";
}

namespace {

// Writes the name as it is, without escaping, so it must be a plain attribute name.
void AppendNumberAttr(std::string& out, const char* name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  detail::AppendInt64(out, value);
  out += '"';
}

// Decimal::ToString without its temporary strings: a writer formats millions of these. Stored
// amounts are 64-bit and take the 64-bit arithmetic, which is many times faster than 128-bit.
template <typename Magnitude, typename Signed>
void AppendScaledAs(std::string& out, Signed value, int scale) {
  const bool negative = value < 0;
  // The magnitude without overflowing on the most negative value.
  Magnitude m =
      negative ? Magnitude(0) - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
  // Drops zeros at the end of the fraction only: 12300 at scale 2 becomes 123 at scale 0, written
  // "123", while 100 at scale 0 keeps its zeros. Zero at any scale becomes "0".
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  // Filled from the end backwards. The largest 128-bit magnitude has 39 digits, and the point, a
  // leading zero and the sign add three.
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  int written = 0;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    // The point goes in once all decimal places are written, and the loop runs on until then even
    // if the digits are used up: 5 at scale 3 gives ".005", and the next line makes it "0.005".
    if (++written == scale) *--p = '.';
  } while (m != 0 || written < scale);
  if (*p == '.') *--p = '0';
  if (negative) *--p = '-';
  out.append(p, end);
}

void AppendScaled(std::string& out, std::int64_t m, int scale) {
  AppendScaledAs<std::uint64_t>(out, m, scale);
}

void AppendScaled128(std::string& out, Decimal::Mantissa m, int scale) {
  AppendScaledAs<unsigned __int128>(out, m, scale);
}

void AppendDecimal(std::string& out, const Decimal& d) {
  const Decimal::Mantissa m = d.mantissa();
  // Only a mantissa that fits 64 bits may be narrowed; the others keep the 128-bit path. Both
  // write the same text.
  if (m >= INT64_MIN && m <= INT64_MAX) {
    AppendScaled(out, static_cast<std::int64_t>(m), d.scale());
  } else {
    AppendScaled128(out, m, d.scale());
  }
}

// yyyy-mm-ddThh:mm:ss, written in one piece.
void AppendDate(std::string& out, const Ymd& d, const Hms& t) {
  // Exactly the 19 characters, without a closing NUL, so it is appended by length. The year has
  // room for four digits.
  char text[19];
  auto two = [&](int at, int v) {
    text[at] = static_cast<char>('0' + v / 10 % 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, d.year / 100);
  two(2, d.year % 100);
  text[4] = '-';
  two(5, d.month);
  text[7] = '-';
  two(8, d.day);
  text[10] = 'T';
  two(11, t.hour);
  text[13] = ':';
  two(14, t.minute);
  text[16] = ':';
  two(17, t.second);
  out.append(text, sizeof text);
}

void AppendDate(std::string& out, DateTime dt) {
  AppendDate(out, dt.ToYmd(), dt.ToHms());
}

// Writes a value that is not null as attribute text. Text is escaped; integers, decimals, dates
// and booleans contain no character that would need it.
void AppendCellText(std::string& out, const Variant& v) {
  switch (v.Kind()) {
    case VariantKind::Int:
      detail::AppendInt64(out, *v.IntPtr());
      break;
    case VariantKind::Float:
      detail::AppendDouble(out, *v.FloatPtr());
      break;
    case VariantKind::Decimal:
      AppendDecimal(out, *v.DecimalPtr());
      break;
    case VariantKind::Text:
      AppendEscaped(out, *v.TextPtr());
      break;
    case VariantKind::Date:
      AppendDate(out, *v.DatePtr());
      break;
    case VariantKind::Bool:
      out += *v.BoolPtr() ? "True" : "False";
      break;
    default:
      AppendEscaped(out, v.AsText());
      break;
  }
}

// Checked only after a whole row, so a chunk given to the sink ends at a row and may be longer
// than this.
constexpr std::size_t kChunk = 64 * 1024;

// A value ConvertForField would hand back unchanged: its kind is the field's type (a decimal
// at no more places than the field keeps).
bool IsOfFieldType(const Variant& v, const FieldDef& field) {
  switch (field.type) {
    case FieldType::Integer:
      return v.Kind() == VariantKind::Int;
    case FieldType::Float:
      return v.Kind() == VariantKind::Float;
    case FieldType::Decimal:
      // A field scale of 0 or less sets no limit, so a decimal with any number of places passes as
      // it is.
      return v.Kind() == VariantKind::Decimal &&
             (field.scale <= 0 || v.DecimalPtr()->scale() <= field.scale);
    case FieldType::Text:
      return v.Kind() == VariantKind::Text;
    case FieldType::Date:
      return v.Kind() == VariantKind::Date;
    case FieldType::Boolean:
      return v.Kind() == VariantKind::Bool;
  }
  return false;
}

}  // namespace

RowsetWriter::RowsetWriter(Sink sink, std::vector<FieldDef> fields)
    : sink_(std::move(sink)), fields_(std::move(fields)) {
  // Sized once: a chunk and the row that passes its end.
  buffer_.reserve(2 * kChunk);
  // The schema goes into the buffer only; the sink is first called when a row fills a chunk or at
  // Finish.
  Begin();
}

// Straight into `out`: no chunk is copied from a buffer into it, and a small answer takes no
// chunk-sized buffer.
RowsetWriter::RowsetWriter(std::string& out, std::vector<FieldDef> fields)
    : fields_(std::move(fields)), target_(&out) {
  // Appends to what the string already holds. The string must outlive the writer, since the
  // destructor may still add the closing tags to it.
  Begin();
}

void RowsetWriter::Begin() {
  // Attribute names: the field name when it can be one, else c1, c2... with the real name
  // in rs:name, as the dialect does for names that are not XML names.
  std::unordered_map<std::string, int> used;
  // All usable names are collected before any alias is made, so an alias cannot take the name of a
  // later field: for "Unit price" and "c1" the first field gets "c1_".
  for (const FieldDef& f : fields_) {
    // Names that start with "xml" in any letter case are reserved by XML, and one starting with
    // "xmlns" would be read back as a declaration.
    if (IsXmlName(f.name) && !EqualsIgnoreCase(f.name.substr(0, 3), "xml")) used[f.name] = 1;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& name = fields_[i].name;
    if (IsXmlName(name) && !EqualsIgnoreCase(name.substr(0, 3), "xml")) {
      attrNames_.push_back(name);
      continue;
    }
    std::string alias = "c" + std::to_string(i + 1);
    while (used.count(alias)) alias += '_';
    used[alias] = 1;
    attrNames_.push_back(std::move(alias));
  }

  // The opening of each cell is built once, as in ' QTY="', so writing a value needs no assembling
  // of names. The names are XML names or aliases and need no escaping.
  for (const std::string& name : attrNames_) attrOpen_.push_back(" " + name + "=\"");

  std::string& out = *target_;
  out += "<xml xmlns:s=\"";
  out += kUriSchema;
  out += "\" xmlns:dt=\"";
  out += kUriDt;
  out += "\" xmlns:rs=\"";
  out += kUriRs;
  out += "\" xmlns:z=\"";
  out += kUriZ;
  out +=
      "\">\n<s:Schema id=\"RowsetSchema\">\n"
      "<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    out += "<s:AttributeType name=\"";
    AppendEscaped(out, attrNames_[i]);
    out += '"';
    // The real name is given only where an alias stands in for it; ReadField prefers rs:name and
    // so restores it.
    if (attrNames_[i] != f.name) {
      out += " rs:name=\"";
      AppendEscaped(out, f.name);
      out += '"';
    }
    AppendNumberAttr(out, "rs:number", static_cast<int>(i + 1));
    if (f.nullable) out += " rs:nullable=\"true\"";
    out += " rs:writeunknown=\"true\">\n<s:datatype dt:type=\"";
    out += RowsetTypeName(f);
    out += '"';
    if (f.type == FieldType::Decimal) out += " rs:dbtype=\"numeric\"";
    if (f.type == FieldType::Text && f.maxLength > 0)
      AppendNumberAttr(out, "dt:maxLength", f.maxLength);
    // The precision is written for numbers only, and only when it was given.
    if (f.type != FieldType::Date && f.type != FieldType::Boolean && f.type != FieldType::Text &&
        f.precision > 0) {
      AppendNumberAttr(out, "rs:precision", f.precision);
    }
    if (f.type == FieldType::Decimal) AppendNumberAttr(out, "rs:scale", f.scale);
    if (!f.nullable) out += " rs:maybenull=\"false\"";
    out += "/>\n</s:AttributeType>\n";
  }
  // Leaves the document open inside rs:data, where the rows follow; Finish writes the matching end
  // tags.
  out += "<s:extends type=\"rs:rowbase\"/>\n</s:ElementType>\n</s:Schema>\n<rs:data>\n";
}

// Closes the document if that has not happened yet; after an explicit Finish this does nothing.
RowsetWriter::~RowsetWriter() {
  Finish();
}

void RowsetWriter::Flush() {
  // When writing into a caller's string there is nothing to hand on. With the buffer, this is
  // called only between rows or at the end, so an unfinished row can still be cut off with resize.
  if (target_ != &buffer_ || buffer_.empty()) return;
  if (sink_) sink_(buffer_);
  buffer_.clear();
}

Status RowsetWriter::WriteRow(std::span<const Variant> values) {
  if (finished_) return Status::Error("the rowset is already finished");
  // Values are matched to fields by position, so there must be one for each field, nulls included.
  if (values.size() != fields_.size()) {
    return Status::Error("a row needs " + std::to_string(fields_.size()) + " values, not " +
                         std::to_string(values.size()));
  }
  // Written in place; a value that does not convert takes the row back out.
  const std::size_t start = target_->size();
  *target_ += "<z:row";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Variant& value = values[i];
    // A null is written by leaving its attribute out, which the reader turns back into null.
    if (value.IsNull()) continue;
    *target_ += attrOpen_[i];
    if (IsOfFieldType(value, fields_[i])) {
      // Skips the conversion, and the copy it would make, for values that already have the field's
      // kind.
      AppendCellText(*target_, value);
    } else if (std::optional<Variant> v = ConvertForField(value, fields_[i])) {
      AppendCellText(*target_, *v);
    } else {
      // Cuts off everything since "<z:row", so a refused row leaves no trace and the writer can go
      // on with the next one.
      target_->resize(start);
      return Status::Error("field " + fields_[i].name + ": " + KindName(value.Kind()) + " '" +
                           value.AsText() + "' is not " + TypeWithArticle(fields_[i].type));
    }
    *target_ += '"';
  }
  *target_ += "/>\n";
  if (target_->size() >= kChunk) Flush();
  ++rows_;
  return Status::Ok();
}

void RowsetWriter::BeginRow() {
  in_row_ = true;
  // After Finish the row counts as refused from the start, so its cells and EndRow answer with
  // errors and nothing is written.
  row_refused_ = finished_;
  next_field_ = 0;
  // Where EndRow or Finish cuts the text if the row is dropped. It stays valid because nothing is
  // flushed while a row is open.
  row_start_ = target_->size();
  if (!finished_) *target_ += "<z:row";
}

Status RowsetWriter::OpenCell(std::size_t field, FieldType type) {
  if (!in_row_ || row_refused_) return Status::Error("no row is open");
  // Cells must come in ascending field order, which also keeps an attribute from appearing twice.
  // After field 2 only 3 and up are accepted; the fields left out are null.
  if (field < next_field_ || field >= fields_.size() || fields_[field].type != type) {
    // One bad cell refuses the whole row: later cells are turned away, and EndRow removes what was
    // written.
    row_refused_ = true;
    return Status::Error(field < fields_.size() ? "field " + fields_[field].name +
                                                      ": a cell out of order or of "
                                                      "another type"
                                                : "no field " + std::to_string(field));
  }
  next_field_ = field + 1;
  *target_ += attrOpen_[field];
  return Status::Ok();
}

Status RowsetWriter::IntCell(std::size_t field, std::int64_t value) {
  Status status = OpenCell(field, FieldType::Integer);
  if (!status) return status;
  detail::AppendInt64(*target_, value);
  *target_ += '"';
  return status;
}

Status RowsetWriter::ScaledCell(std::size_t field, std::int64_t mantissa, int scale) {
  // The value is mantissa / 10^scale, so 1250 at scale 2 is written "12.5". More places than the
  // field keeps are refused, not rounded, and a field scale of 0 sets no limit. A field index out
  // of range is left for OpenCell to report.
  if (field < fields_.size() && fields_[field].scale > 0 &&
      (scale > fields_[field].scale || scale < 0)) {
    row_refused_ = true;
    return Status::Error("field " + fields_[field].name + " keeps " +
                         std::to_string(fields_[field].scale) + " places, not " +
                         std::to_string(scale));
  }
  Status status = OpenCell(field, FieldType::Decimal);
  if (!status) return status;
  AppendScaled(*target_, mantissa, scale);
  *target_ += '"';
  return status;
}

Status RowsetWriter::TextCell(std::size_t field, std::string_view text) {
  Status status = OpenCell(field, FieldType::Text);
  if (!status) return status;
  // The field's maximum length is not checked; a longer text is written whole.
  AppendEscaped(*target_, text);
  *target_ += '"';
  return status;
}

Status RowsetWriter::DateCell(std::size_t field, DateTime value) {
  Status status = OpenCell(field, FieldType::Date);
  if (!status) return status;
  AppendDate(*target_, value);
  *target_ += '"';
  return status;
}

Status RowsetWriter::DayCell(std::size_t field, const Ymd& day) {
  // Checked before the cell is opened, because year, month and day are written as digits without
  // going through a DateTime that would refuse them.
  if (!DateTime::IsValidYmd(day.year, day.month, day.day)) {
    row_refused_ = true;
    return Status::Error("not a calendar day: " + std::to_string(day.year) + "-" +
                         std::to_string(day.month) + "-" + std::to_string(day.day));
  }
  Status status = OpenCell(field, FieldType::Date);
  if (!status) return status;
  AppendDate(*target_, day, Hms{});
  *target_ += '"';
  return status;
}

Status RowsetWriter::EndRow() {
  if (!in_row_) return Status::Error("no row is open");
  // Cleared before the refusal is looked at, so a refused row is closed too and the next BeginRow
  // starts afresh.
  in_row_ = false;
  if (row_refused_) {
    target_->resize(row_start_);
    return Status::Error(finished_ ? "the rowset is already finished" : "the row was refused");
  }
  *target_ += "/>\n";
  if (target_->size() >= kChunk) Flush();
  ++rows_;
  return Status::Ok();
}

Status RowsetWriter::WriteRows(const RecordSet& rs) {
  if (finished_) return Status::Error("the rowset is already finished");
  const std::vector<FieldDef>& theirs = rs.Fields();
  bool same = theirs.size() == fields_.size();
  for (std::size_t i = 0; same && i < theirs.size(); ++i) {
    // Only the types and the names, without regard to letter case, must agree in order. Precision,
    // scale and length may differ, and the values are written as they are stored.
    same = theirs[i].type == fields_[i].type && EqualsIgnoreCase(theirs[i].name, fields_[i].name);
  }
  if (!same) return Status::Error("the record set's fields differ from the rowset's");
  // A record set without rows writes nothing and is no error.
  for (int r = 0; r < rs.RowCount(); ++r) {
    // The record set already holds values of the field types: no conversion needed.
    *target_ += "<z:row";
    std::size_t i = 0;
    for (const Variant& v : rs.Row(r)) {
      if (!v.IsNull()) {
        *target_ += attrOpen_[i];
        AppendCellText(*target_, v);
        *target_ += '"';
      }
      ++i;
    }
    *target_ += "/>\n";
    if (target_->size() >= kChunk) Flush();
    ++rows_;
  }
  return Status::Ok();
}

void RowsetWriter::Finish() {
  if (finished_) return;
  // Set before anything is written, so the closing tags come out once, whether Finish is called
  // directly, again, or by the destructor.
  finished_ = true;
  // A row begun and never ended is not part of the document.
  if (in_row_) target_->resize(row_start_);
  in_row_ = false;
  *target_ += "</rs:data>\n</xml>\n";
  // Hands the sink the last chunk, however short; a caller's string already has everything.
  Flush();
}

std::string WriteRowset(const RecordSet& rs) {
  std::string out;
  {
    // The inner block matters: the writer's destructor adds the closing tags, and that must happen
    // before the string is returned.
    RowsetWriter writer(out, rs.Fields());
    writer.WriteRows(rs);
  }
  return out;
}

}  // namespace kx::data
