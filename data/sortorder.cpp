/*
 * Works out in which order the rows of a record set should be read for a sort text, without moving
 * any row. The text is first parsed into column and direction pairs; then each key column is
 * copied once into arrays suited to its type; last, a stable sort of the row numbers compares
 * those arrays key by key. Text and generic keys keep pointers into the record set, so it must
 * stay unchanged until the sort is over.
 */
#include "data/sortorder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kx::data::detail {
namespace {

struct SortKey {
  int col;
  bool descending;
};

// Appends keys as it reads them, so after a refusal `keys` may hold the earlier ones. An empty
// text and a trailing comma are both refused, since a name is expected at the start and after each
// comma.
Status ParseSortText(std::string_view text, const RecordSet& rs, std::vector<SortKey>& keys) {
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  // Gives an empty view at a comma or at the end of the text, which is how a left-out direction
  // shows.
  auto word = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != ',') ++pos;
    return text.substr(start, pos - start);
  };
  while (true) {
    skipBlanks();
    std::string name;
    // Brackets let a name hold blanks and commas: "[B C] DESC" looks up the field "B C". The first
    // ] ends the name; there is no way to escape one.
    if (pos < text.size() && text[pos] == '[') {
      const std::size_t close = text.find(']', pos + 1);
      if (close == std::string_view::npos) {
        return Status::Error("sort text: missing ] after a field name");
      }
      name = std::string(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else {
      name = std::string(word());
    }
    if (name.empty()) return Status::Error("sort text: a field name is missing");
    const int col = rs.FieldIndex(name);
    if (col < 0) return Status::Error("sort text: there is no field " + name);
    skipBlanks();
    const std::string_view direction = word();
    bool descending = false;
    if (EqualsIgnoreCase(direction, "DESC")) {
      descending = true;
    } else if (!direction.empty() && !EqualsIgnoreCase(direction, "ASC")) {
      return Status::Error("sort text: expected ASC or DESC after " + name + ", found " +
                           std::string(direction));
    }
    keys.push_back({col, descending});
    skipBlanks();
    if (pos == text.size()) return Status::Ok();
    if (text[pos] != ',') {
      return Status::Error("sort text: expected a comma at " + std::string(text.substr(pos)));
    }
    ++pos;
  }
}

// Folds ASCII letters only; the bytes of other characters pass unchanged. The order of folded
// prefixes has to agree with CompareIgnoreCase, because a differing prefix decides before that is
// called. Folding to upper case puts '_' after the letters, folding to lower case would put it
// before them.
char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One key column taken out of the rows into a compact array, so that comparing two rows
// touches a few bytes close together instead of two scattered 20-field rows.
class KeyColumn {
 public:
  KeyColumn(const RecordSet& rs, const SortKey& key) : descending_(key.descending) {
    const int rows = rs.RowCount();
    const FieldType type = rs.Field(key.col).type;
    // A null row keeps a zero or null entry in the other arrays, so Compare must look at these
    // flags first.
    null_.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
      null_[static_cast<std::size_t>(r)] = rs.Value(r, key.col).IsNull();
    if (type == FieldType::Text) {
      kind_ = Kind::Text;
      prefix_.resize(static_cast<std::size_t>(rows));
      text_.resize(static_cast<std::size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        const std::string* s = rs.Value(r, key.col).TextPtr();
        if (!s) continue;
        text_[static_cast<std::size_t>(r)] = s;
        // The first eight letters, case folded, as one big-endian number.
        std::uint64_t p = 0;
        for (std::size_t i = 0; i < 8; ++i) {
          p <<= 8;
          // A text shorter than eight bytes is filled up with zeros and so sorts before its longer
          // forms: "ab" gives 0x4142000000000000, "abc" gives 0x4142430000000000. Without the
          // unsigned cast a byte above 0x7F could be sign-extended and overwrite the letters
          // before it.
          if (i < s->size()) p |= static_cast<unsigned char>(Fold((*s)[i]));
        }
        prefix_[static_cast<std::size_t>(r)] = p;
      }
    } else if (type == FieldType::Float) {
      kind_ = Kind::Real;
      real_.resize(static_cast<std::size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        if (const double* d = rs.Value(r, key.col).FloatPtr())
          real_[static_cast<std::size_t>(r)] = *d;
      }
    } else if (!FillExact(rs, key.col, type)) {
      // FillExact has already set Kind::Exact when it gives up, so the kind is set again here;
      // what it left in exact_ is not read.
      kind_ = Kind::Generic;
      generic_.resize(static_cast<std::size_t>(rows));
      for (int r = 0; r < rows; ++r) generic_[static_cast<std::size_t>(r)] = &rs.Value(r, key.col);
    }
  }

  // <0, 0, >0 in the key's direction.
  int Compare(int a, int b) const {
    const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    int c;
    if (null_[ia] || null_[ib]) {
      c = null_[ia] == null_[ib] ? 0 : (null_[ia] ? -1 : 1);
    } else {
      switch (kind_) {
        case Kind::Exact:
          c = Order(exact_[ia], exact_[ib]);
          break;
        case Kind::Real:
          c = CompareReal(real_[ia], real_[ib]);
          break;
        case Kind::Text:
          c = CompareText(ia, ib);
          break;
        default:
          // Qualified because the member Compare would hide the function for two Variants.
          c = data::Compare(*generic_[ia], *generic_[ib]);
          break;
      }
    }
    // The flip covers nulls too: they come first ascending and last descending.
    return descending_ ? -c : c;
  }

 private:
  enum class Kind { Exact, Real, Text, Generic };

  template <typename T>
  static int Order(const T& x, const T& y) {
    return x < y ? -1 : (y < x ? 1 : 0);
  }

  // NaN sorts below every number and equal to another NaN. Order alone would call it equal to
  // everything, which is not the consistent ordering std::stable_sort requires.
  static int CompareReal(double x, double y) {
    const bool nx = std::isnan(x), ny = std::isnan(y);
    if (nx || ny) return nx == ny ? 0 : (nx ? -1 : 1);
    return Order(x, y);
  }

  // Zero only for identical texts: those that differ just in case are ordered by their bytes,
  // "ABC" before "abc", so a later key does not get to decide between them.
  int CompareText(std::size_t a, std::size_t b) const {
    if (prefix_[a] != prefix_[b]) return prefix_[a] < prefix_[b] ? -1 : 1;
    const std::string& x = *text_[a];
    const std::string& y = *text_[b];
    if (int c = CompareIgnoreCase(x, y)) return c;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }

  // Integers, decimals brought to one scale, dates in milliseconds and truth values all sort
  // as exact 128-bit numbers. False when a decimal column cannot be aligned.
  bool FillExact(const RecordSet& rs, int col, FieldType type) {
    kind_ = Kind::Exact;
    const int rows = rs.RowCount();
    exact_.resize(static_cast<std::size_t>(rows));
    int scale = 0;
    // The largest scale in the column becomes the common one. With 1.5 (15 at scale 1) and 1.25
    // (125 at scale 2) the first is raised to 150, and 150 against 125 compares correctly.
    if (type == FieldType::Decimal) {
      for (int r = 0; r < rows; ++r) {
        if (const Decimal* d = rs.Value(r, col).DecimalPtr()) scale = std::max(scale, d->scale());
      }
    }
    for (int r = 0; r < rows; ++r) {
      const Variant& v = rs.Value(r, col);
      Decimal::Mantissa& out = exact_[static_cast<std::size_t>(r)];
      if (v.IsNull()) continue;
      if (const std::int64_t* i = v.IntPtr()) {
        out = *i;
      } else if (const Decimal* d = v.DecimalPtr()) {
        Decimal::Mantissa m = d->mantissa();
        for (int s = d->scale(); s < scale; ++s) {
          // One value that cannot be raised to the common scale sends the whole column to the
          // generic comparison, as mixed scales in exact_ would compare wrongly.
          if (__builtin_mul_overflow(m, 10, &m)) return false;
        }
        out = m;
      } else if (const DateTime* t = v.DatePtr()) {
        const double linear = t->Linear();
        // The limits below would turn an infinity into an ordinary far date, so it is caught
        // before them.
        if (!std::isfinite(linear)) return false;
        // Limiting to 10 million days either way keeps the product within 8.64e14, well inside
        // what llround can return. A linear value of 1.5 becomes 129600000.
        out = static_cast<Decimal::Mantissa>(
            std::llround(std::fmax(-1e7, std::fmin(1e7, linear)) * 86400000.0));
      } else if (const bool* b = v.BoolPtr()) {
        out = *b ? 1 : 0;
      } else {
        return false;
      }
    }
    return true;
  }

  bool descending_;
  Kind kind_ = Kind::Generic;
  std::vector<char> null_;
  std::vector<Decimal::Mantissa> exact_;
  std::vector<double> real_;
  std::vector<std::uint64_t> prefix_;
  std::vector<const std::string*> text_;
  std::vector<const Variant*> generic_;
};

}  // namespace

// `order` is left alone when the text is refused; otherwise its old content is replaced and
// order[i] is the row that belongs at place i.
Status SortOrder(const RecordSet& rs, std::string_view sortText, std::vector<int>& order) {
  std::vector<SortKey> keys;
  if (Status s = ParseSortText(sortText, rs, keys); !s) return s;
  std::vector<KeyColumn> columns;
  columns.reserve(keys.size());
  for (const SortKey& k : keys) columns.emplace_back(rs, k);
  order.resize(static_cast<std::size_t>(rs.RowCount()));
  // Starting from ascending row numbers makes the stable sort leave rows that tie on every key in
  // their present order.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // The first key that tells the two rows apart decides; later keys are not looked at.
    for (const KeyColumn& k : columns) {
      if (const int c = k.Compare(a, b)) return c < 0;
    }
    return false;
  });
  return Status::Ok();
}

}  // namespace kx::data::detail
