/*
 * Reads a rowset by loading the whole document into a pugixml tree and walking it. The first
 * schema gives the fields, then RowCollector gathers the row elements in document order, and only
 * when their number is known are all cells appended at once and filled through a CellReader. The
 * nodes are handles into the local document, so they are used only while it lives. Each failure
 * goes through one lambda that empties the record set, so a refused document returns no half-read
 * rows.
 */
#include "data/rowset_tree_reader.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "data/recordset_access.h"
#include "data/rowset_read_parts.h"
#include "data/xmldoc.h"

namespace kx::data::rowset_detail {
namespace {

// Finds rows under rs:data, resolving prefixes once per parent element.
class RowCollector {
 public:
  RowCollector(std::string_view rowName) : rowName_(rowName) {}

  // Rows stand directly under the data element or one level down in an insert or update. An update
  // holding an original and a row adds one row, since the original is passed over, and a delete is
  // skipped with its whole content.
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

  // An element with a declaration of its own may rebind its prefix, so it is looked up from
  // itself. The others see what their parent sees and can share the cached answer.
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
    // The cache holds for one parent only, since the same prefix may be bound to another URI
    // elsewhere. Entering an insert and coming back to the data element each start it afresh.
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

}  // namespace

RowsetResult ParseWithTree(std::string_view xml) {
  RowsetResult r;
  // Moves r out, so the caller has to return the result at once and not touch r again.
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
  // The schema is read only after this loop, so the two parts may come in either order. Of several
  // the first counts, and other children of the root are ignored.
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

  // A document without a data element is still a rowset, with its fields and no rows.
  if (data) {
    std::vector<pugi::xml_node> rows;
    RowCollector collector(info.rowName);
    if (std::optional<Failure> f = collector.Collect(data, rows)) {
      return fail(std::move(f->error), f->offset);
    }
    const std::size_t width = info.xmlNames.size();
    // Dividing the limit avoids a product that could overflow. A text of 1,000,000 bytes allows
    // 12,000,000 cells, so with 100 fields 120,000 rows pass and one more is refused before memory
    // is taken for them.
    if (width > 0 && rows.size() > CellLimit(xml) / width) {
      return fail("the rowset is too large (" + std::to_string(rows.size()) + " rows of " +
                      std::to_string(width) + " fields)",
                  Offset(data));
    }
    // AppendRows takes an int. With few or no fields the cell limit alone might let through more
    // rows than that holds.
    if (rows.size() > static_cast<std::size_t>(INT32_MAX)) {
      return fail("the rowset has too many rows", Offset(data));
    }
    Variant* cells = RecordSetAccess::AppendRows(r.rs, static_cast<int>(rows.size()));
    CellReader reader(info, r.rs.Fields());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The cells lie row after row in one block, so row i begins at i * width. An attribute the
      // row lacks leaves its cell as AppendRows made it.
      reader.StartRow(i, cells + i * width);
      for (pugi::xml_attribute a = rows[i].first_attribute(); a; a = a.next_attribute()) {
        if (std::optional<std::string> e = reader.Read(a.name(), a.value())) {
          // The offset is that of the row element, not of the attribute at fault.
          return fail(std::move(*e), Offset(rows[i]));
        }
      }
    }
  }
  r.ok = true;
  return r;
}

}  // namespace kx::data::rowset_detail
