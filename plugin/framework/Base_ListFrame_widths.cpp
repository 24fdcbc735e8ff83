// Widths of the list frame's columns: widened on the first fill so that no value is cut.
#include <algorithm>

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"

namespace kx::plugin {

namespace {

// The grid's inner margins and lines around a cell's text or a title, with pixels to spare.
constexpr int kCellRoom = 8;

std::string WidthKey(const tk::TColumnEh& column) {
  return kx::data::ToUpperAscii(column.FieldName());
}

}  // namespace

void TBaseListFrame::KeepColumnWidth(const tk::TColumnEh& column) {
  kept_widths_.insert(WidthKey(column));
  widened_.erase(WidthKey(column));
}

int TBaseListFrame::LayoutWidth(const tk::TColumnEh& column) const {
  const auto found = widened_.find(WidthKey(column));
  if (found != widened_.end() && column.Width() == found->second.second) return found->second.first;
  return column.Width();
}

void TBaseListFrame::FitColumnWidths() {
  const tk::Platform& platform = tk::Application().GetPlatform();
  tk::TDBGridEh& grid = *DBGridEh1;
  const int rows = grid.RowCount();
  tk::TColumnsEh& columns = grid.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TColumnEh* column = columns[i];
    const std::string key = WidthKey(*column);
    // The frame's own columns have fixed widths; tick boxes have no text.
    if (key.empty() || key.front() == '_' || column->Checkboxes() || kept_widths_.count(key))
      continue;
    int needed = platform.TextWidth(grid.Font(), column->Title().Caption()) + kCellRoom;
    for (int row = 1; row <= rows; ++row) {
      const std::string text = grid.CellParams(row, i).Text;
      if (!text.empty())
        needed = std::max(needed, platform.TextWidth(grid.Font(), text) + kCellRoom);
    }
    if (needed <= column->Width()) continue;
    const auto earlier = widened_.find(key);
    const int own = earlier != widened_.end() ? earlier->second.first : column->Width();
    widened_[key] = {own, needed};
    column->SetWidth(needed);
  }
  widths_fitted_ = rows > 0;
}

}  // namespace kx::plugin
