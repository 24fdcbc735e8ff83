// Widths of the list frame's columns: widened on the first fill so that no value is cut.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"

namespace kx::plugin {

namespace {

// The grid's inner margins and lines around a cell's text or a title, with pixels to spare.
constexpr int kCellRoom = 8;

std::string WidthKey(const tk::TColumnEh& column) {
  return kx::data::ToUpperAscii(column.FieldName());
}

// Widths of the texts of one fill. Where the font draws every digit equally wide (as list fonts
// do), a text is as wide as its shape with each digit made a 0, so the amounts, dates and
// numbers of a long list take a few measurements instead of one each.
class TextWidths {
 public:
  TextWidths(const tk::Platform& platform, const tk::TFont& font)
      : platform_(platform), font_(font) {
    const int zero = platform_.TextWidth(font_, "0");
    even_digits_ = true;
    for (char d = '1'; d <= '9'; ++d)
      even_digits_ = even_digits_ && platform_.TextWidth(font_, std::string(1, d)) == zero;
  }
  int Of(std::string text) {
    if (even_digits_)
      for (char& c : text)
        if (c >= '1' && c <= '9') c = '0';
    const auto [at, added] = known_.try_emplace(std::move(text), 0);
    if (added) at->second = platform_.TextWidth(font_, at->first);
    return at->second;
  }

 private:
  const tk::Platform& platform_;
  const tk::TFont& font_;
  bool even_digits_ = false;
  std::unordered_map<std::string, int> known_;
};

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
  tk::TDBGridEh& grid = *DBGridEh1;
  TextWidths widths(tk::Application().GetPlatform(), grid.Font());
  const int rows = grid.RowCount();
  tk::TColumnsEh& columns = grid.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TColumnEh* column = columns[i];
    const std::string key = WidthKey(*column);
    // The frame's own columns have fixed widths; tick boxes have no text.
    if (key.empty() || key.front() == '_' || column->Checkboxes() || kept_widths_.count(key))
      continue;
    int needed = widths.Of(column->Title().Caption()) + kCellRoom;
    for (int row = 1; row <= rows; ++row) {
      std::string text = grid.CellParams(row, i).Text;
      if (!text.empty()) needed = std::max(needed, widths.Of(std::move(text)) + kCellRoom);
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
