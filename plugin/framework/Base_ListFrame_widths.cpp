// Widths of the list frame's columns: widened on the first fill so that no value is cut.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"
#include "toolkit/db_field.h"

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
  // Whether a text's width depends only on its shape with digits made 0.
  bool EvenDigits() const { return even_digits_; }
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

// A number display format whose texts grow, in characters of fixed widths, with the
// magnitude of the value: one section, digit places, grouping and one decimal point with only
// fixed decimal places after it. Its texts of one sign are widest at that sign's largest
// magnitude, since rounding to the fixed places never shrinks a larger number's integer part.
bool WidensWithMagnitude(const tk::TField& field) {
  const std::string& format = static_cast<const tk::TNumericField&>(field).DisplayFormat();
  if (format.empty()) return dynamic_cast<const tk::TIntegerField*>(&field) != nullptr;
  bool point = false;
  for (const char c : format) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c == '#') {
      if (point) return false;
    } else if (c != '0' && c != ',') {
      return false;
    }
  }
  return true;
}

// The rows whose texts a column's widest text is among, or nullopt when every row must be
// measured. A number column shown through such a format needs only its smallest and largest
// values (the widest of each sign), when every digit is equally wide.
std::optional<std::vector<int>> WidestCandidates(const tk::TColumnEh& column, int rows,
                                                 bool evenDigits) {
  const tk::TField* field = column.Field();
  if (!field || !evenDigits || !column.KeyList().Empty() ||
      !dynamic_cast<const tk::TNumericField*>(field) || !WidensWithMagnitude(*field))
    return std::nullopt;
  int low = -1, high = -1;
  kx::data::Variant lowValue, highValue;
  for (int position = 0; position < rows; ++position) {
    kx::data::Variant value = field->ValueAt(position);
    if (value.IsNull()) continue;
    // A value that is no number in a number column: its text follows no rule here.
    using K = kx::data::VariantKind;
    if (value.Kind() != K::Int && value.Kind() != K::Float && value.Kind() != K::Decimal)
      return std::nullopt;
    // "NAN" and "INF" are no digits, and NaN has no place in the order.
    if (value.Kind() == K::Float && !std::isfinite(value.AsDouble())) return std::nullopt;
    if (low < 0 || kx::data::Compare(value, lowValue) < 0) low = position, lowValue = value;
    if (high < 0 || kx::data::Compare(value, highValue) > 0)
      high = position, highValue = std::move(value);
  }
  std::vector<int> candidates;
  if (low >= 0) candidates = {low, high};
  return candidates;
}

// Dates by their moment.
struct DateOrder {
  bool operator()(const kx::data::Variant& a, const kx::data::Variant& b) const {
    return kx::data::Compare(a, b) < 0;
  }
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
  // While the grid draws through the frame's own hook, a data cell shows its column's text of
  // the value (tick boxes and the frame's own columns are not fitted).
  const bool textsFromValues = grid.OnGetCellParams.target<OwnCellHook>() != nullptr;
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TColumnEh* column = columns[i];
    const std::string key = WidthKey(*column);
    // The frame's own columns have fixed widths; tick boxes have no text.
    if (key.empty() || key.front() == '_' || column->Checkboxes() || kept_widths_.count(key))
      continue;
    int needed = widths.Of(column->Title().Caption()) + kCellRoom;
    const auto measure = [&](std::string text) {
      if (!text.empty()) needed = std::max(needed, widths.Of(std::move(text)) + kCellRoom);
    };
    if (!textsFromValues) {
      // Another hook may change any text: each cell as it is drawn.
      for (int row = 1; row <= rows; ++row) measure(grid.CellParams(row, i).Text);
    } else if (const auto candidates = WidestCandidates(*column, rows, widths.EvenDigits())) {
      for (const int position : *candidates) measure(column->DisplayTextAt(position));
    } else if (const tk::TField* field = column->Field();
               dynamic_cast<const tk::TDateTimeField*>(field) && column->KeyList().Empty()) {
      // A date column holds few distinct days, and equal dates show equal texts.
      std::map<kx::data::Variant, bool, DateOrder> seen;
      for (int position = 0; position < rows; ++position) {
        kx::data::Variant value = field->ValueAt(position);
        if (value.Kind() != kx::data::VariantKind::Date) {
          measure(column->DisplayTextAt(position));
        } else if (seen.emplace(std::move(value), true).second) {
          measure(column->DisplayTextAt(position));
        }
      }
    } else {
      for (int position = 0; position < rows; ++position) measure(column->DisplayTextAt(position));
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
