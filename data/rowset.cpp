#include "data/rowset.h"

#include <cstring>
#include <unordered_map>

#include "data/recordset_access.h"
#include "data/textnum.h"
#include "data/xmldoc.h"
#include "data/xmlescape.h"

namespace kx::data {
namespace {

constexpr const char* kUriSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char* kUriDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char* kUriDtOther = "urn:schemas-microsoft-com:datatypes";
constexpr const char* kUriRs = "urn:schemas-microsoft-com:rowset";
constexpr const char* kUriZ = "#RowsetSchema";

// More fields than this is no business answer; the cap keeps schema checks linear in effect.
constexpr std::size_t kMaxFields = 4096;

enum class Ns { None, Schema, Dt, Rs, Z, Other };

Ns Classify(const char* uri) {
  if (!uri) return Ns::None;
  if (EqualsIgnoreCase(uri, kUriSchema)) return Ns::Schema;
  if (EqualsIgnoreCase(uri, kUriDt) || EqualsIgnoreCase(uri, kUriDtOther)) return Ns::Dt;
  if (EqualsIgnoreCase(uri, kUriRs)) return Ns::Rs;
  if (EqualsIgnoreCase(uri, kUriZ)) return Ns::Z;
  return Ns::Other;
}

struct QName {
  std::string_view prefix;
  std::string_view local;
};

QName Split(const char* name) {
  std::string_view n(name);
  const std::size_t colon = n.find(':');
  if (colon == std::string_view::npos) return {{}, n};
  return {n.substr(0, colon), n.substr(colon + 1)};
}

// The URI bound to a prefix (empty: the default namespace) where `node` stands, or nullptr.
const char* LookupUri(pugi::xml_node node, std::string_view prefix) {
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (std::strncmp(n, "xmlns", 5) != 0) continue;
      if (prefix.empty() ? n[5] == '\0' : (n[5] == ':' && prefix == n + 6)) {
        return a.value()[0] ? a.value() : nullptr;
      }
    }
  }
  return nullptr;
}

Ns ElementNs(pugi::xml_node node, std::string_view prefix) {
  return Classify(LookupUri(node, prefix));
}

bool Is(pugi::xml_node node, Ns ns, std::string_view local) {
  if (node.type() != pugi::node_element) return false;
  const QName q = Split(node.name());
  return q.local == local && ElementNs(node, q.prefix) == ns;
}

// A namespaced attribute of an element ("rs:precision"), whatever its prefix; nullptr if absent.
const char* NsAttr(pugi::xml_node node, Ns ns, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const QName q = Split(a.name());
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
    if (!precision && (type == "I8" || type == "UI8" || type == "UI4")) field.precision = 19;
  } else if (type == "R4" || type == "R8" || type == "FLOAT") {
    field.type = FieldType::Float;
  } else if (type == "NUMBER" || type == "DECIMAL" || type == "FIXED.14.4" || type == "CURRENCY") {
    field.type = FieldType::Decimal;
    const bool currency =
        type == "FIXED.14.4" || type == "CURRENCY" || (dbtype && EqualsIgnoreCase(dbtype, "currency"));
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
    field.type = FieldType::Text;
    field.maxLength = maxLength.value_or(0);
  }
  if (field.type == FieldType::Date || field.type == FieldType::Boolean) field.precision = 0;

  const char* maybenull = prop(Ns::Rs, "maybenull");
  const char* nullable = prop(Ns::Rs, "nullable");
  field.nullable = !(maybenull && EqualsIgnoreCase(maybenull, "false")) &&
                   !(nullable && EqualsIgnoreCase(nullable, "false"));
  return std::nullopt;
}

template <typename T>
bool Store(const std::optional<T>& value, Variant& cell) {
  if (!value) return false;
  cell = Variant(*value);
  return true;
}

bool ReadCell(const char* text, FieldType type, Variant& cell) {
  switch (type) {
    case FieldType::Text: cell = Variant(std::string(text)); return true;
    case FieldType::Integer:
      if (Store(detail::ParseInt64(text), cell)) return true;
      if (auto d = Decimal::Parse(text)) return Store(Variant(*d).ToInt(), cell);
      return false;
    case FieldType::Float: return Store(detail::ParseDouble(text), cell);
    case FieldType::Decimal: return Store(Decimal::Parse(text), cell);
    case FieldType::Date: return Store(DateTime::ParseIsoDateTime(detail::TrimBlanks(text)), cell);
    case FieldType::Boolean: return Store(detail::ParseBool(text), cell);
  }
  return false;
}

// Finds rows under rs:data, resolving prefixes once per parent element.
class RowCollector {
 public:
  RowCollector(std::string_view rowName) : rowName_(rowName) {}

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
            return Failure{std::string("unexpected element <") + r.name() + "> in <" + c.name() +
                               ">",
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

std::string RowError(std::size_t row, const std::string& field, const char* text, FieldType type) {
  std::string shown(text);
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  return "row " + std::to_string(row + 1) + ", field " + field + ": '" + shown + "' is not " +
         TypeWithArticle(type);
}

}  // namespace

RowsetResult ParseRowset(std::string_view xml) {
  RowsetResult r;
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
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (!schema && Is(c, Ns::Schema, "Schema")) schema = c;
    else if (!data && Is(c, Ns::Rs, "data")) data = c;
  }
  if (!schema) return fail("the document is not a rowset: it has no schema", Offset(root));
  pugi::xml_node elementType;
  for (pugi::xml_node c = schema.first_child(); c; c = c.next_sibling()) {
    if (Is(c, Ns::Schema, "ElementType")) {
      elementType = c;
      break;
    }
  }
  if (!elementType) return fail("the rowset schema describes no row", Offset(schema));
  const char* rowNameAttr = PlainAttr(elementType, "name");
  const std::string rowName = rowNameAttr && *rowNameAttr ? rowNameAttr : "row";

  std::vector<std::string> xmlNames;
  std::unordered_map<std::string_view, int> byXmlName;
  for (pugi::xml_node c = elementType.first_child(); c; c = c.next_sibling()) {
    if (!Is(c, Ns::Schema, "AttributeType")) continue;
    if (xmlNames.size() >= kMaxFields) {
      return fail("the rowset has more than " + std::to_string(kMaxFields) + " fields", Offset(c));
    }
    FieldDef field;
    std::string xmlName;
    if (std::optional<Failure> f = ReadField(c, field, xmlName)) {
      return fail(std::move(f->error), f->offset);
    }
    if (Status s = r.rs.AddField(std::move(field)); !s) return fail(s.error, Offset(c));
    xmlNames.push_back(std::move(xmlName));
  }
  for (std::size_t i = 0; i < xmlNames.size(); ++i) {
    if (!byXmlName.emplace(xmlNames[i], static_cast<int>(i)).second) {
      return fail("the field " + xmlNames[i] + " is described twice", Offset(schema));
    }
  }

  if (data) {
    std::vector<pugi::xml_node> rows;
    RowCollector collector(rowName);
    if (std::optional<Failure> f = collector.Collect(data, rows)) {
      return fail(std::move(f->error), f->offset);
    }
    const std::size_t width = xmlNames.size();
    // Null cells cost no bytes in the text; bound what a small hostile text can make us hold.
    const std::size_t cellLimit = 4'000'000 + 8 * xml.size();
    if (width > 0 && rows.size() > cellLimit / width) {
      return fail("the rowset is too large (" + std::to_string(rows.size()) + " rows of " +
                      std::to_string(width) + " fields)",
                  Offset(data));
    }
    if (rows.size() > static_cast<std::size_t>(INT32_MAX)) {
      return fail("the rowset has too many rows", Offset(data));
    }
    Variant* cells = RecordSetAccess::AppendRows(r.rs, static_cast<int>(rows.size()));
    const std::vector<FieldDef>& fields = r.rs.Fields();
    std::vector<std::size_t> seenInRow(width, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Variant* rowCells = cells + i * width;
      std::size_t guess = 0;
      for (pugi::xml_attribute a = rows[i].first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        std::size_t col;
        // Values come in schema order almost always: try the next field first.
        if (guess < width && std::strcmp(xmlNames[guess].c_str(), name) == 0) {
          col = guess;
        } else {
          // Namespace declarations and the dialect's own prefixed attributes are no values.
          if (std::strchr(name, ':') || std::strncmp(name, "xmlns", 5) == 0) continue;
          auto it = byXmlName.find(name);
          if (it == byXmlName.end()) {
            return fail("row " + std::to_string(i + 1) + " has a value for " + name +
                            ", which is not a field of the rowset",
                        Offset(rows[i]));
          }
          col = static_cast<std::size_t>(it->second);
        }
        guess = col + 1;
        if (seenInRow[col] == i + 1) {
          return fail("row " + std::to_string(i + 1) + " gives " + name + " twice",
                      Offset(rows[i]));
        }
        seenInRow[col] = i + 1;
        if (!ReadCell(a.value(), fields[col].type, rowCells[col])) {
          return fail(RowError(i, fields[col].name, a.value(), fields[col].type), Offset(rows[i]));
        }
      }
    }
  }
  r.ok = true;
  return r;
}

std::string RowsetTypeName(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Integer: return field.precision > 10 ? "i8" : "int";
    case FieldType::Float: return "float";
    case FieldType::Decimal: return "number";
    case FieldType::Text: return "string";
    case FieldType::Date: return "dateTime";
    case FieldType::Boolean: return "boolean";
  }
  return "string";
}

namespace {

void AppendNumberAttr(std::string& out, const char* name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  detail::AppendInt64(out, value);
  out += '"';
}

// Decimal::ToString without its temporary strings: a writer formats millions of these.
void AppendDecimal(std::string& out, const Decimal& d) {
  Decimal::Mantissa m = d.mantissa();
  int scale = d.scale();
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  const bool negative = m < 0;
  if (negative) m = -m;
  int written = 0;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    if (++written == scale) *--p = '.';
  } while (m != 0 || written < scale);
  if (*p == '.') *--p = '0';
  if (negative) *--p = '-';
  out.append(p, end);
}

void AppendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

void AppendDate(std::string& out, DateTime dt) {
  const Ymd d = dt.ToYmd();
  const Hms t = dt.ToHms();
  AppendTwo(out, d.year / 100);
  AppendTwo(out, d.year % 100);
  out += '-';
  AppendTwo(out, d.month);
  out += '-';
  AppendTwo(out, d.day);
  out += 'T';
  AppendTwo(out, t.hour);
  out += ':';
  AppendTwo(out, t.minute);
  out += ':';
  AppendTwo(out, t.second);
}

void AppendCellText(std::string& out, const Variant& v) {
  switch (v.Kind()) {
    case VariantKind::Int: detail::AppendInt64(out, *v.IntPtr()); break;
    case VariantKind::Float: detail::AppendDouble(out, *v.FloatPtr()); break;
    case VariantKind::Decimal: AppendDecimal(out, *v.DecimalPtr()); break;
    case VariantKind::Text: AppendEscaped(out, *v.TextPtr()); break;
    case VariantKind::Date: AppendDate(out, *v.DatePtr()); break;
    case VariantKind::Bool: out += *v.BoolPtr() ? "True" : "False"; break;
    default: AppendEscaped(out, v.AsText()); break;
  }
}

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

RowsetWriter::RowsetWriter(Sink sink, std::vector<FieldDef> fields)
    : sink_(std::move(sink)), fields_(std::move(fields)) {
  // Attribute names: the field name when it can be one, else c1, c2... with the real name
  // in rs:name, as the dialect does for names that are not XML names.
  std::unordered_map<std::string, int> used;
  for (const FieldDef& f : fields_) {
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

  std::string& out = buffer_;
  out += "<xml xmlns:s=\"";
  out += kUriSchema;
  out += "\" xmlns:dt=\"";
  out += kUriDt;
  out += "\" xmlns:rs=\"";
  out += kUriRs;
  out += "\" xmlns:z=\"";
  out += kUriZ;
  out += "\">\n<s:Schema id=\"RowsetSchema\">\n"
         "<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    out += "<s:AttributeType name=\"";
    AppendEscaped(out, attrNames_[i]);
    out += '"';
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
    if (f.type == FieldType::Text && f.maxLength > 0) AppendNumberAttr(out, "dt:maxLength", f.maxLength);
    if (f.type != FieldType::Date && f.type != FieldType::Boolean && f.type != FieldType::Text &&
        f.precision > 0) {
      AppendNumberAttr(out, "rs:precision", f.precision);
    }
    if (f.type == FieldType::Decimal) AppendNumberAttr(out, "rs:scale", f.scale);
    if (!f.nullable) out += " rs:maybenull=\"false\"";
    out += "/>\n</s:AttributeType>\n";
  }
  out += "<s:extends type=\"rs:rowbase\"/>\n</s:ElementType>\n</s:Schema>\n<rs:data>\n";
}

RowsetWriter::RowsetWriter(std::string& out, std::vector<FieldDef> fields)
    : RowsetWriter([&out](std::string_view chunk) { out.append(chunk); }, std::move(fields)) {}

RowsetWriter::~RowsetWriter() { Finish(); }

void RowsetWriter::Put(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kChunk) Flush();
}

void RowsetWriter::Flush() {
  if (buffer_.empty()) return;
  if (sink_) sink_(buffer_);
  buffer_.clear();
}

Status RowsetWriter::WriteRow(std::span<const Variant> values) {
  if (finished_) return Status::Error("the rowset is already finished");
  if (values.size() != fields_.size()) {
    return Status::Error("a row needs " + std::to_string(fields_.size()) + " values, not " +
                         std::to_string(values.size()));
  }
  rowText_.assign("<z:row");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].IsNull()) continue;
    std::optional<Variant> v = ConvertForField(values[i], fields_[i]);
    if (!v) {
      return Status::Error("field " + fields_[i].name + ": " + KindName(values[i].Kind()) + " '" +
                           values[i].AsText() + "' is not " + TypeWithArticle(fields_[i].type));
    }
    rowText_ += ' ';
    rowText_ += attrNames_[i];
    rowText_ += "=\"";
    AppendCellText(rowText_, *v);
    rowText_ += '"';
  }
  rowText_ += "/>\n";
  Put(rowText_);
  ++rows_;
  return Status::Ok();
}

Status RowsetWriter::WriteRows(const RecordSet& rs) {
  if (finished_) return Status::Error("the rowset is already finished");
  const std::vector<FieldDef>& theirs = rs.Fields();
  bool same = theirs.size() == fields_.size();
  for (std::size_t i = 0; same && i < theirs.size(); ++i) {
    same = theirs[i].type == fields_[i].type && EqualsIgnoreCase(theirs[i].name, fields_[i].name);
  }
  if (!same) return Status::Error("the record set's fields differ from the rowset's");
  for (int r = 0; r < rs.RowCount(); ++r) {
    // The record set already holds values of the field types: no conversion needed.
    buffer_ += "<z:row";
    std::size_t i = 0;
    for (const Variant& v : rs.Row(r)) {
      if (!v.IsNull()) {
        buffer_ += ' ';
        buffer_ += attrNames_[i];
        buffer_ += "=\"";
        AppendCellText(buffer_, v);
        buffer_ += '"';
      }
      ++i;
    }
    buffer_ += "/>\n";
    if (buffer_.size() >= kChunk) Flush();
    ++rows_;
  }
  return Status::Ok();
}

void RowsetWriter::Finish() {
  if (finished_) return;
  finished_ = true;
  buffer_ += "</rs:data>\n</xml>\n";
  Flush();
}

std::string WriteRowset(const RecordSet& rs) {
  std::string out;
  {
    RowsetWriter writer(out, rs.Fields());
    writer.WriteRows(rs);
  }
  return out;
}

}  // namespace kx::data
