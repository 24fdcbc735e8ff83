/*
 * Builds the rowset XML in which sheets of reference data travel, and turns an export answer back
 * into a sheet. Both document builders gather their root attributes and go through one helper,
 * which lays the rows out as text cells of equal width and then sets the attributes on the
 * finished XML. The reader goes the other way and takes whatever columns the answer has, in their
 * order.
 */
#include "server/reference_sheet.h"

#include <algorithm>

#include "data/paramdoc.h"
#include "data/rowset.h"

namespace kx::server {

namespace {

// One rowset of the sheets' rows, `vc_sheet` first when `named`, the cells as texts c1... as
// wide as the widest row; the root carries `root`.
std::string Rowset(const std::vector<const Sheet*>& sheets, bool named,
                   const std::vector<std::pair<std::string, std::string>>& root) {
  // The width is taken over the rows of every sheet given, since one rowset has one set of fields:
  // rows of 3 and 5 cells give c1 to c5.
  std::size_t width = 0;
  for (const Sheet* sheet : sheets) {
    for (const SheetRow& row : sheet->rows) width = std::max(width, row.cells.size());
  }
  kx::data::RecordSet rs;
  if (named) rs.AddField({"vc_sheet", kx::data::FieldType::Text});
  rs.AddField({"l_row", kx::data::FieldType::Integer});
  for (std::size_t c = 1; c <= width; ++c) {
    rs.AddField({"c" + std::to_string(c), kx::data::FieldType::Text});
  }
  for (const Sheet* sheet : sheets) {
    for (const SheetRow& row : sheet->rows) {
      std::vector<kx::data::Variant> values;
      // Values go in by position, so this order must stay that of the AddField calls above.
      if (named) values.emplace_back(sheet->name);
      values.emplace_back(static_cast<std::int64_t>(row.number));
      // Short rows are filled with empty texts; ReadGrid reads these as empty cells, and
      // CheckHeadings does not take an empty cell for a surplus column.
      for (std::size_t c = 0; c < width; ++c) {
        values.emplace_back(c < row.cells.size() ? kx::data::Variant(row.cells[c])
                                                 : kx::data::Variant(std::string()));
      }
      rs.AddRow(std::move(values));
    }
  }
  std::string xml = kx::data::WriteRowset(rs);
  for (const auto& [name, value] : root) {
    kx::data::XmlTextResult set = kx::data::SetRootAttribute(xml, name, value);
    if (set.ok) xml = std::move(set.xml);
  }
  return xml;
}

}  // namespace

std::string SheetDocument(const std::string& kind, const Sheet& sheet, bool dry_run, bool remove,
                          const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> root = {{"kind", kind},
                                                           {"sheet", sheet.name},
                                                           {"dryrun", dry_run ? "1" : "0"},
                                                           {"remove", remove ? "1" : "0"}};
  root.insert(root.end(), extra.begin(), extra.end());
  return Rowset({&sheet}, false, root);
}

std::string WorkbookDocument(const std::string& kind, const std::vector<Sheet>& sheets,
                             bool dry_run) {
  // Pointers into the caller's vector, used only until Rowset returns.
  std::vector<const Sheet*> all;
  for (const Sheet& sheet : sheets) all.push_back(&sheet);
  return Rowset(all, true, {{"kind", kind}, {"dryrun", dry_run ? "1" : "0"}});
}

// When the XML does not parse, `out` keeps its old rows; its name is left alone in either case.
bool SheetOfAnswer(const std::string& rowset_xml, Sheet& out, std::string& error) {
  const kx::data::RowsetResult parsed = kx::data::ParseRowset(rowset_xml);
  if (!parsed.ok) {
    error = "应答格式不正确：" + parsed.error;
    return false;
  }
  const kx::data::RecordSet& rs = parsed.rs;
  out.rows.clear();
  for (int r = 0; r < rs.RowCount(); ++r) {
    SheetRow row;
    // Rows are numbered by position, headings as 1; an `l_row` in the answer is skipped, not used.
    row.number = r + 1;
    for (int c = 0; c < rs.FieldCount(); ++c) {
      if (rs.Field(c).name == "l_row") continue;
      row.cells.push_back(rs.Value(r, c).IsNull() ? std::string() : rs.Value(r, c).AsText());
    }
    out.rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace kx::server
