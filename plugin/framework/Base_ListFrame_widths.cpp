// Widths of the list frame's columns: widened on the first fill so that no value is cut.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"
#include "toolkit/db_dataset.h"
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
  int Of(std::string_view text) {
    // The shape is built in one buffer kept from text to text: a long list allocates only
    // for the shapes it has not met yet.
    shape_.assign(text);
    if (even_digits_)
      for (char& c : shape_)
        if (c >= '1' && c <= '9') c = '0';
    if (const auto known = known_.find(shape_); known != known_.end()) return known->second;
    const int width = platform_.TextWidth(font_, shape_);
    known_.emplace(shape_, width);
    return width;
  }

 private:
  const tk::Platform& platform_;
  const tk::TFont& font_;
  bool even_digits_ = false;
  std::string shape_;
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

// The order of two stored numbers; two decimals, as amount columns hold, without a copy.
int Order(const kx::data::Variant& a, const kx::data::Variant& b) {
  const kx::data::Decimal* x = a.DecimalPtr();
  const kx::data::Decimal* y = b.DecimalPtr();
  return x && y ? kx::data::Decimal::Compare(*x, *y) : kx::data::Compare(a, b);
}

// The rows whose texts a column's widest text is among, or nullopt when every row must be
// measured. A number column shown through such a format needs only its smallest and largest
// values (the widest of each sign), when every digit is equally wide. The stored values are
// compared: the field's conversion (to a binary or a rounded number) keeps their order.
std::optional<std::vector<int>> WidestCandidates(const tk::TColumnEh& column,
                                                 const tk::TField& field, int rows,
                                                 bool evenDigits) {
  if (!evenDigits || !column.KeyList().Empty() || !dynamic_cast<const tk::TNumericField*>(&field) ||
      !WidensWithMagnitude(field))
    return std::nullopt;
  const tk::TDataSet& data = *field.DataSet();
  int low = -1, high = -1;
  for (int position = 0; position < rows; ++position) {
    const kx::data::Variant& value = data.StoredValueAt(position, field.Index());
    if (value.IsNull()) continue;
    // A value that is no number in a number column: its text follows no rule here.
    using K = kx::data::VariantKind;
    if (value.Kind() != K::Int && value.Kind() != K::Float && value.Kind() != K::Decimal)
      return std::nullopt;
    // "NAN" and "INF" are no digits, and NaN has no place in the order.
    if (value.Kind() == K::Float && !std::isfinite(*value.FloatPtr())) return std::nullopt;
    if (low < 0 || Order(value, data.StoredValueAt(low, field.Index())) < 0) low = position;
    if (high < 0 || Order(value, data.StoredValueAt(high, field.Index())) > 0) high = position;
  }
  std::vector<int> candidates;
  if (low >= 0) candidates = {low, high};
  return candidates;
}

// A stored number or date exactly as stored (its kind and representation), so that equal keys
// show equal texts through any field and column.
struct StoredKey {
  kx::data::VariantKind kind;
  kx::data::Decimal::Mantissa number;
  int scale;
  bool operator==(const StoredKey&) const = default;
};

struct StoredKeyHash {
  std::size_t operator()(const StoredKey& k) const {
    const auto low = static_cast<std::uint64_t>(k.number);
    const auto high = static_cast<std::uint64_t>(k.number >> 64);
    return std::hash<std::uint64_t>()(low ^ (high * 0x9e3779b97f4a7c15ULL) ^
                                      (static_cast<std::uint64_t>(k.scale) << 56) ^
                                      static_cast<std::uint64_t>(k.kind));
  }
};

std::optional<StoredKey> KeyOf(const kx::data::Variant& value) {
  if (const std::int64_t* n = value.IntPtr()) return StoredKey{value.Kind(), *n, 0};
  if (const kx::data::Decimal* d = value.DecimalPtr())
    return StoredKey{value.Kind(), d->mantissa(), d->scale()};
  if (const kx::data::DateTime* date = value.DatePtr()) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof date->value);
    std::memcpy(&bits, &date->value, sizeof bits);
    return StoredKey{value.Kind(), static_cast<kx::data::Decimal::Mantissa>(bits), 0};
  }
  return std::nullopt;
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
    const auto measure = [&](const std::string& text) {
      if (!text.empty()) needed = std::max(needed, widths.Of(text) + kCellRoom);
    };
    const tk::TField* field = column->Field();
    if (!textsFromValues) {
      // Another hook may change any text: each cell as it is drawn.
      for (int row = 1; row <= rows; ++row) measure(grid.CellParams(row, i).Text);
    } else if (!field) {
      // A column without its field shows nothing.
    } else if (const auto candidates =
                   WidestCandidates(*column, *field, rows, widths.EvenDigits())) {
      for (const int position : *candidates) measure(column->DisplayTextAt(*field, position));
    } else {
      // A row's text follows from its stored value alone, so a number or a date met before
      // (a code, a rate, a day: a column holds few of them) is measured once, and so is a text
      // that repeats the row's above. A plain text column shows its stored texts as they are.
      const tk::TDataSet& data = *field->DataSet();
      const bool plainTexts =
          typeid(*field) == typeid(tk::TStringField) && column->KeyList().Empty();
      std::unordered_set<StoredKey, StoredKeyHash> seen;
      const std::string* above = nullptr;
      for (int position = 0; position < rows; ++position) {
        const kx::data::Variant& value = data.StoredValueAt(position, field->Index());
        if (const std::string* text = value.TextPtr()) {
          if (above != nullptr && *above == *text) continue;
          above = text;
          if (plainTexts) {
            if (!text->empty()) needed = std::max(needed, widths.Of(*text) + kCellRoom);
            continue;
          }
        } else if (const std::optional<StoredKey> stored = KeyOf(value)) {
          if (!seen.insert(*stored).second) continue;
        }
        measure(column->DisplayTextAt(*field, position));
      }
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
