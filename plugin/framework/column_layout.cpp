/*
 * Turns the order, widths and visibility of a grid's columns into ini entries and back. Saving and
 * restoring share IniPath, ColumnLayoutSection and Key, so both reach the same file, section and
 * entry, and both pass over the columns FrameOwnColumn picks out. Restoring parses the entries
 * first, then works out the complete target order, and touches the grid last, inside one
 * BeginUpdate/EndUpdate pair.
 */
#include "plugin/framework/column_layout.h"

#include <algorithm>
#include <map>
#include <vector>

#include "host/ini.h"
#include "host/kxutils.h"
#include "plugin/framework/Base_ListFrame.h"

namespace kx::plugin {

namespace {

struct StoredColumn {
  int position = 0;
  int width = 0;
  bool visible = true;
};

// Columns the frame makes and places itself.
bool FrameOwnColumn(const tk::TColumnEh& column) {
  // The empty test has to come first: front() on an empty string is undefined.
  return column.FieldName().empty() || column.FieldName().front() == '_';
}

std::string Key(const tk::TColumnEh& column) {
  return kx::data::ToUpperAscii(column.FieldName());
}

// "position,width,visible"; nullopt for anything else.
std::optional<StoredColumn> Parse(const std::string& text) {
  const std::vector<std::string> parts = kx::host::StrToArray(text, ",");
  if (parts.size() != 3) return std::nullopt;
  const auto number = [](const std::string& part) { return kx::data::Variant(part).ToInt(); };
  const auto position = number(parts[0]), width = number(parts[1]), visible = number(parts[2]);
  // "2,120,1" gives position 2, width 120, shown; "2,0,1" is refused because a width must lie
  // within 1 to 10000. The position has no range check since it serves only as a sort key.
  if (!position || !width || !visible || *width <= 0 || *width > 10000) return std::nullopt;
  return StoredColumn{static_cast<int>(*position), static_cast<int>(*width), *visible != 0};
}

std::string IniPath(const std::string& ini_file) {
  return ini_file.empty() ? kx::host::IniFilename() : ini_file;
}

}  // namespace

std::string ColumnLayoutSection(std::string_view user, std::string_view list) {
  return "ColumnLayout:" + std::string(user) + ":" + std::string(list);
}

void SaveColumnLayout(const TBaseListFrame& frame, std::string_view user, std::string_view list,
                      const std::string& ini_file) {
  const std::string path = IniPath(ini_file);
  kx::host::IniFile ini = kx::host::IniFile::Load(path);
  const std::string section = ColumnLayoutSection(user, list);
  // The section is emptied first, so a column that has left the list leaves no old entry behind.
  for (const std::string& key : ini.Keys(section)) ini.Remove(section, key);
  const tk::TColumnsEh& columns = frame.DBGridEh1->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const tk::TColumnEh& column = *columns[i];
    if (FrameOwnColumn(column)) continue;
    ini.Set(section, Key(column),
            std::to_string(i) + "," + std::to_string(frame.LayoutWidth(column)) + "," +
                (column.Visible() ? "1" : "0"));
  }
  ini.Save(path);
}

void RestoreColumnLayout(TBaseListFrame& frame, std::string_view user, std::string_view list,
                         const std::string& ini_file) {
  const kx::host::IniFile ini = kx::host::IniFile::Load(IniPath(ini_file));
  const std::string section = ColumnLayoutSection(user, list);
  std::map<tk::TColumnEh*, StoredColumn> stored;
  tk::TColumnsEh& columns = frame.DBGridEh1->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TColumnEh* column = columns[i];
    if (FrameOwnColumn(*column)) continue;
    if (const auto text = ini.Get(section, Key(*column)))
      if (const auto entry = Parse(*text)) stored[column] = *entry;
  }
  if (stored.empty()) return;

  // The stored columns take the places stored columns hold now, in their stored order; the
  // others stay where they are.
  std::vector<tk::TColumnEh*> order, sorted;
  // Example: the grid shows A, B, C, with A stored at 2, C at 0 and B not stored. Sorted gives C,
  // A; they fill the places of A and C in turn, and the result is C, B, A.
  for (int i = 0; i < columns.Count(); ++i) {
    order.push_back(columns[i]);
    if (stored.count(columns[i])) sorted.push_back(columns[i]);
  }
  // Stable, so columns stored with equal positions keep the order they have now.
  std::stable_sort(sorted.begin(), sorted.end(), [&](tk::TColumnEh* a, tk::TColumnEh* b) {
    return stored[a].position < stored[b].position;
  });
  auto next = sorted.begin();
  for (tk::TColumnEh*& column : order)
    if (stored.count(column)) column = *next++;

  columns.BeginUpdate();
  // Moving a column shifts the others, which is why the pointers were collected beforehand. Going
  // upwards, each column lands behind those already placed.
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->SetIndex(static_cast<int>(i));
  for (const auto& [column, entry] : stored) {
    // A width other than the column's own is the user's: the first fill leaves it.
    if (entry.width != column->Width()) frame.KeepColumnWidth(*column);
    column->SetWidth(entry.width);
  }
  // Columns without an entry count as they are now. If nothing would be left showing, the stored
  // visibility is dropped as a whole while order and widths still apply.
  const bool anyShown = std::any_of(order.begin(), order.end(), [&](tk::TColumnEh* column) {
    const auto found = stored.find(column);
    return found == stored.end() ? column->Visible() : found->second.visible;
  });
  if (anyShown)
    for (const auto& [column, entry] : stored) column->SetVisible(entry.visible);
  columns.EndUpdate();
}

}  // namespace kx::plugin
