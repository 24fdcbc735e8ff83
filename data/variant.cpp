/*
 * Implements a value that holds one of several kinds: its text form, conversions, array access and
 * ordering. Conversions switch on the kind and return nullopt when the value has no such reading.
 * Compare sends two numbers to CompareNumbers, reads text as a number or date when the other side
 * is one, and ranks the remaining mixed kinds. operator== shares the number rules but never reads
 * text as something else. Arrays sit behind a shared pointer, and MutableElements separates them
 * before a change.
 */
#include "data/variant.h"

#include <cmath>

#include "data/textnum.h"

namespace kx::data {
namespace {

// Elements() and operator[] return references, so they need lasting objects to refer to when there
// is no array or no such element.
const Variant kNull;
const VariantArray kNoElements;

// Only a to z change. Bytes of multi-byte UTF-8 characters are 0x80 or above and pass through
// untouched.
char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Order of kinds when values of different classes meet.
int Rank(VariantKind kind) {
  switch (kind) {
    case VariantKind::Null:
      return 0;
    case VariantKind::Int:
    case VariantKind::Float:
    case VariantKind::Decimal:
      return 1;
    case VariantKind::Date:
      return 2;
    case VariantKind::Bool:
      return 3;
    case VariantKind::Text:
      return 4;
    case VariantKind::Array:
      return 5;
  }
  return 6;
}

int Sign(long double d) {
  // Equal infinities subtract to NaN, which fails both tests and yields 0, so they compare as
  // equal.
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Numbers of any two numeric kinds, exactly where it matters (integers and decimals).
int CompareNumbers(const Variant& a, const Variant& b) {
  const VariantKind ka = a.Kind(), kb = b.Kind();
  if (ka == VariantKind::Int && kb == VariantKind::Int) {
    // Compared directly, since a difference of two int64 values could overflow.
    return *a.IntPtr() < *b.IntPtr() ? -1 : (*a.IntPtr() > *b.IntPtr() ? 1 : 0);
  }
  if (ka == VariantKind::Float || kb == VariantKind::Float) {
    // NaN sorts before every number and equals itself, so sorting stays well defined.
    const double da = a.AsDouble(), db = b.AsDouble();
    const bool na = std::isnan(da), nb = std::isnan(db);
    if (na || nb) return na && nb ? 0 : (na ? -1 : 1);
    if (ka == VariantKind::Decimal || kb == VariantKind::Decimal) {
      const double f = ka == VariantKind::Float ? da : db;
      // A float near a decimal is compared as a decimal, so 0.1 equals the decimal 0.1 despite its
      // binary rounding. Larger floats, and those FromDouble refuses, fall through to the floating
      // comparison below.
      if (std::fabs(f) < 1e20) {
        if (auto fd = Decimal::FromDouble(f, Decimal::kMaxScale)) {
          const Decimal& other = ka == VariantKind::Decimal ? *a.DecimalPtr() : *b.DecimalPtr();
          const int c = Decimal::Compare(*fd, other);
          // The comparison above always has the float on the left, so the sign is turned when the
          // float was b.
          return ka == VariantKind::Float ? c : -c;
        }
      }
    }
    // int64 and double are both exact in long double.
    const long double la = ka == VariantKind::Int ? static_cast<long double>(*a.IntPtr()) : da;
    const long double lb = kb == VariantKind::Int ? static_cast<long double>(*b.IntPtr()) : db;
    return Sign(la - lb);
  }
  // Only decimals, or a decimal and an integer, get here, so no binary rounding enters.
  return Decimal::Compare(a.AsDecimal(), b.AsDecimal());
}

int CompareTexts(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (caseInsensitive) return CompareIgnoreCase(a, b);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A number read from text for mixed comparisons: decimal when exact, else float.
std::optional<Variant> NumberFromText(const std::string& text) {
  // Decimal goes first because "0.1" read as a double would already be rounded.
  if (auto d = Decimal::Parse(text)) return Variant(*d);
  if (auto f = detail::ParseDouble(text)) return Variant(*f);
  return std::nullopt;
}

}  // namespace

const char* KindName(VariantKind kind) {
  switch (kind) {
    case VariantKind::Null:
      return "null";
    case VariantKind::Int:
      return "integer";
    case VariantKind::Float:
      return "float";
    case VariantKind::Decimal:
      return "decimal";
    case VariantKind::Text:
      return "text";
    case VariantKind::Date:
      return "date";
    case VariantKind::Bool:
      return "truth value";
    case VariantKind::Array:
      return "array";
  }
  return "unknown";
}

// Copies of the Variant share this vector until one of them calls MutableElements.
Variant::Variant(VariantArray values) : v_(std::make_shared<VariantArray>(std::move(values))) {}

Variant Variant::Array(std::initializer_list<Variant> values) {
  return Variant(VariantArray(values));
}

bool Variant::IsNumeric() const {
  const VariantKind k = Kind();
  return k == VariantKind::Int || k == VariantKind::Float || k == VariantKind::Decimal;
}

std::string Variant::AsText() const {
  switch (Kind()) {
    case VariantKind::Null:
      return {};
    case VariantKind::Int: {
      std::string s;
      detail::AppendInt64(s, *IntPtr());
      return s;
    }
    case VariantKind::Float:
      return detail::FormatDouble(*FloatPtr());
    case VariantKind::Decimal:
      return DecimalPtr()->ToString();
    case VariantKind::Text:
      return *TextPtr();
    case VariantKind::Date: {
      const DateTime d = *DatePtr();
      if (d.IsWholeDay()) return d.ToIsoDate();
      std::string s = d.ToIsoDateTime();
      // Index 10 is the "T" right after the ten characters of YYYY-MM-DD.
      s[10] = ' ';
      return s;
    }
    case VariantKind::Bool:
      return *BoolPtr() ? "True" : "False";
    case VariantKind::Array: {
      // Nested arrays are joined without brackets, so {1, {2, 3}} reads "1,2,3" and the nesting
      // cannot be recovered from the text.
      std::string s;
      bool first = true;
      for (const Variant& e : Elements()) {
        if (!first) s += ',';
        first = false;
        s += e.AsText();
      }
      return s;
    }
  }
  return {};
}

std::optional<std::int64_t> Variant::ToInt() const {
  switch (Kind()) {
    case VariantKind::Int:
      return *IntPtr();
    case VariantKind::Float: {
      const double f = *FloatPtr();
      // Casting a double outside the int64 range is undefined, so the limits stay just inside
      // 2^63, about 9.223e18. Whole floats between 9.2e18 and that bound are refused too.
      if (!std::isfinite(f) || f != std::trunc(f) || f < -9.2e18 || f > 9.2e18) return std::nullopt;
      return static_cast<std::int64_t>(f);
    }
    case VariantKind::Decimal: {
      // Trailing zeros must go before the scale is tested: 7.00 becomes 7 with scale 0 and
      // converts, while 12.5 keeps scale 1 and is refused.
      const Decimal n = DecimalPtr()->Normalized();
      if (n.scale() != 0) return std::nullopt;
      return n.ToInt64();
    }
    case VariantKind::Text: {
      if (auto i = detail::ParseInt64(*TextPtr())) return i;
      // Catches whole numbers written with a fraction, such as "12.0", by sending them through the
      // Decimal case above.
      if (auto d = Decimal::Parse(*TextPtr())) return Variant(*d).ToInt();
      return std::nullopt;
    }
    case VariantKind::Date:
      // The time of day is dropped: 45293.5 gives 45293.
      return static_cast<std::int64_t>(DatePtr()->DayPart().value);
    case VariantKind::Bool:
      return *BoolPtr() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<double> Variant::ToDouble() const {
  switch (Kind()) {
    case VariantKind::Int:
      return static_cast<double>(*IntPtr());
    case VariantKind::Float:
      return *FloatPtr();
    case VariantKind::Decimal:
      return DecimalPtr()->ToDouble();
    case VariantKind::Text:
      // Text such as "nan" is refused here, whereas a Float that already holds NaN is returned as
      // it is.
      return detail::ParseDouble(*TextPtr());
    case VariantKind::Date:
      return DatePtr()->value;
    case VariantKind::Bool:
      return *BoolPtr() ? 1.0 : 0.0;
    default:
      return std::nullopt;
  }
}

std::optional<Decimal> Variant::ToDecimal() const {
  switch (Kind()) {
    case VariantKind::Int:
      return Decimal(*IntPtr());
    case VariantKind::Float:
      return Decimal::FromDouble(*FloatPtr(), Decimal::kMaxScale);
    case VariantKind::Decimal:
      return *DecimalPtr();
    case VariantKind::Text:
      return Decimal::Parse(*TextPtr());
    case VariantKind::Bool:
      return Decimal(*BoolPtr() ? 1 : 0);
    // Dates land here as well: they convert to an integer or a double but not to a decimal.
    default:
      return std::nullopt;
  }
}

std::optional<DateTime> Variant::ToDate() const {
  switch (Kind()) {
    case VariantKind::Date:
      return *DatePtr();
    case VariantKind::Text:
      return DateTime::ParseIsoDateTime(detail::TrimBlanks(*TextPtr()));
    case VariantKind::Int:
      return DateTime(static_cast<double>(*IntPtr()));
    case VariantKind::Float:
      if (!std::isfinite(*FloatPtr())) return std::nullopt;
      return DateTime(*FloatPtr());
    case VariantKind::Decimal:
      return DateTime(DecimalPtr()->ToDouble());
    default:
      return std::nullopt;
  }
}

std::optional<bool> Variant::ToBool() const {
  switch (Kind()) {
    case VariantKind::Bool:
      return *BoolPtr();
    case VariantKind::Int:
      return *IntPtr() != 0;
    case VariantKind::Float:
      return *FloatPtr() != 0;
    case VariantKind::Decimal:
      return !DecimalPtr()->IsZero();
    case VariantKind::Text:
      return detail::ParseBool(*TextPtr());
    // Null has no truth value, so callers can tell it from false; dates and arrays have none
    // either.
    default:
      return std::nullopt;
  }
}

// A value that is not an array reads as an empty one, so loops over the result need no kind check.
// The reference points into storage owned by the Variant and must not outlive it.
const VariantArray& Variant::Elements() const {
  if (const auto* p = std::get_if<std::shared_ptr<VariantArray>>(&v_)) return **p;
  return kNoElements;
}

const Variant& Variant::operator[](std::size_t i) const {
  const VariantArray& e = Elements();
  return i < e.size() ? e[i] : kNull;
}

// Gives write access to the elements, first making sure no other Variant sees the change. With two
// holders the vector is cloned; a sole holder edits in place. Don't keep the reference across a
// copy of this Variant: the copy shares the vector again, and writes through the old reference
// would show in both.
VariantArray& Variant::MutableElements() {
  auto* p = std::get_if<std::shared_ptr<VariantArray>>(&v_);
  if (!p) {
    // Whatever the Variant held before, a number or a text, is replaced by an empty array.
    v_ = std::make_shared<VariantArray>();
    p = std::get_if<std::shared_ptr<VariantArray>>(&v_);
  } else if (p->use_count() > 1) {
    *p = std::make_shared<VariantArray>(**p);
  }
  return **p;
}

bool operator==(const Variant& a, const Variant& b) {
  // Must precede the kind test, or integer 1 and float 1.0 would be unequal.
  if (a.IsNumeric() && b.IsNumeric()) return CompareNumbers(a, b) == 0;
  if (a.Kind() != b.Kind()) return false;
  switch (a.Kind()) {
    case VariantKind::Null:
      return true;
    case VariantKind::Text:
      return *a.TextPtr() == *b.TextPtr();
    case VariantKind::Date:
      return *a.DatePtr() == *b.DatePtr();
    case VariantKind::Bool:
      return *a.BoolPtr() == *b.BoolPtr();
    case VariantKind::Array:
      // Compares element by element with this same operator, so {1, "x"} equals {1.0, "x"}.
      return a.Elements() == b.Elements();
    default:
      return false;
  }
}

int Compare(const Variant& a, const Variant& b, CompareOptions options) {
  const VariantKind ka = a.Kind(), kb = b.Kind();
  if (a.IsNumeric() && b.IsNumeric()) return CompareNumbers(a, b);
  // A key typed as text against a number or a date: compare as what the text reads as.
  if (ka == VariantKind::Text && (b.IsNumeric() || kb == VariantKind::Date)) {
    // Swapping puts the number or date on the left, where the branches below expect it, and the
    // minus restores the order. The swapped call cannot come back here, as its left side is no
    // longer text.
    return -Compare(b, a, options);
  }
  if (a.IsNumeric() && kb == VariantKind::Text) {
    if (auto n = NumberFromText(*b.TextPtr())) return CompareNumbers(a, *n);
    // Text that is no number is compared with the number's own text, so 12 against "abc" is "12"
    // against "abc" and sorts first.
    return CompareTexts(a.AsText(), *b.TextPtr(), options.caseInsensitive);
  }
  if (ka == VariantKind::Date && kb == VariantKind::Text) {
    if (auto d = b.ToDate()) return *a.DatePtr() < *d ? -1 : (*d < *a.DatePtr() ? 1 : 0);
    return CompareTexts(a.AsText(), *b.TextPtr(), options.caseInsensitive);
  }
  // Two numeric kinds were settled above, so differing kinds here have differing ranks: null sorts
  // before everything else, and arrays come last.
  if (ka != kb) return Rank(ka) < Rank(kb) ? -1 : (Rank(ka) > Rank(kb) ? 1 : 0);
  switch (ka) {
    case VariantKind::Null:
      return 0;
    case VariantKind::Text:
      return CompareTexts(*a.TextPtr(), *b.TextPtr(), options.caseInsensitive);
    case VariantKind::Date: {
      const double la = a.DatePtr()->Linear(), lb = b.DatePtr()->Linear();
      return la < lb ? -1 : (la > lb ? 1 : 0);
    }
    case VariantKind::Bool:
      return static_cast<int>(*a.BoolPtr()) - static_cast<int>(*b.BoolPtr());
    case VariantKind::Array: {
      const VariantArray& ea = a.Elements();
      const VariantArray& eb = b.Elements();
      for (std::size_t i = 0; i < ea.size() && i < eb.size(); ++i) {
        // The first differing pair decides. If one array is the start of the other, the shorter
        // sorts first: {1, 2} before {1, 2, 0}.
        if (int c = Compare(ea[i], eb[i], options)) return c;
      }
      return ea.size() < eb.size() ? -1 : (ea.size() > eb.size() ? 1 : 0);
    }
    default:
      return 0;
  }
}

bool Equals(const Variant& a, const Variant& b, CompareOptions options) {
  // Looser than operator==: 12 equals both "12" and "12.0" here, yet those two texts differ from
  // each other because text against text is compared by characters.
  return Compare(a, b, options) == 0;
}

std::string ToUpperAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = FoldAscii(c);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Folding swaps one byte for another and never changes the length, so unequal sizes settle it.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned bytes put non-ASCII text after ASCII, as string_view::compare does. Folding goes to
    // upper case, so "_" (0x5F) sorts after the letters: "ab" comes before "a_".
    const unsigned char ca = static_cast<unsigned char>(FoldAscii(a[i]));
    const unsigned char cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace kx::data
