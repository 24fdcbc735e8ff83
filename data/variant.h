// Variant: one value of a record-set field, a parameter or a key.
//
// Kinds: null, integer (int64), float (double), decimal (exact amount), text (UTF-8), date,
// truth value and array of variants. A Variant is a plain value; copying an array shares its
// elements until one copy changes them.
//
// The As* readers never fail: a value that does not convert gives the fallback. The To*
// readers say whether it converted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/datetime.h"
#include "data/decimal.h"

namespace kx::data {

enum class VariantKind { Null, Int, Float, Decimal, Text, Date, Bool, Array };

// The name of a kind for messages ("integer", "text"...).
const char* KindName(VariantKind kind);

class Variant;
using VariantArray = std::vector<Variant>;

class Variant {
 public:
  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(int value) : v_(std::int64_t{value}) {}
  Variant(std::int64_t value) : v_(value) {}
  Variant(long long value) : v_(static_cast<std::int64_t>(value)) {}  // what SOCI reads
  Variant(unsigned value) : v_(std::int64_t{value}) {}
  Variant(double value) : v_(value) {}
  Variant(const Decimal& value) : v_(value) {}
  Variant(std::string value) : v_(std::move(value)) {}
  Variant(std::string_view value) : v_(std::string(value)) {}
  Variant(const char* value) : v_(std::string(value ? value : "")) {}
  Variant(DateTime value) : v_(value) {}
  Variant(bool value) : v_(value) {}
  Variant(VariantArray values);
  // A stray pointer would otherwise turn silently into a truth value.
  template <typename T>
  Variant(T*) = delete;

  static Variant Array(std::initializer_list<Variant> values);

  VariantKind Kind() const { return static_cast<VariantKind>(v_.index()); }
  bool IsNull() const { return Kind() == VariantKind::Null; }
  bool IsText() const { return Kind() == VariantKind::Text; }
  bool IsArray() const { return Kind() == VariantKind::Array; }
  // Integer, float or decimal.
  bool IsNumeric() const;

  // The text a user sees: integers as digits, floats in their shortest exact form, decimals as
  // Decimal::ToString, dates as "yyyy-mm-dd" (with " hh:mm:ss" when there is a time), truth
  // values as "True"/"False", arrays as their elements joined by ",", null as "".
  std::string AsText() const;

  // Conversions. Text is read strictly (the whole text, blanks around it allowed); floats
  // convert to integers only when whole; dates convert to their day count and back.
  std::optional<std::int64_t> ToInt() const;
  std::optional<double> ToDouble() const;
  std::optional<Decimal> ToDecimal() const;
  // Text as "yyyy-mm-dd" or "yyyy-mm-ddThh:mm:ss" (a blank for the T also reads).
  std::optional<DateTime> ToDate() const;
  // Text "true"/"false" in any letter case, "1"/"0"/"-1"; numbers are true when not zero.
  std::optional<bool> ToBool() const;

  std::int64_t AsInt(std::int64_t fallback = 0) const { return ToInt().value_or(fallback); }
  double AsDouble(double fallback = 0) const { return ToDouble().value_or(fallback); }
  Decimal AsDecimal(Decimal fallback = {}) const { return ToDecimal().value_or(fallback); }
  DateTime AsDate(DateTime fallback = {}) const { return ToDate().value_or(fallback); }
  bool AsBool(bool fallback = false) const { return ToBool().value_or(fallback); }

  // Direct access when the kind is known; nullptr otherwise.
  const std::string* TextPtr() const { return std::get_if<std::string>(&v_); }
  const std::int64_t* IntPtr() const { return std::get_if<std::int64_t>(&v_); }
  const double* FloatPtr() const { return std::get_if<double>(&v_); }
  const Decimal* DecimalPtr() const { return std::get_if<Decimal>(&v_); }
  const DateTime* DatePtr() const { return std::get_if<DateTime>(&v_); }
  const bool* BoolPtr() const { return std::get_if<bool>(&v_); }

  // The elements of an array; empty for any other kind.
  const VariantArray& Elements() const;
  std::size_t Size() const { return Elements().size(); }
  // Element i; null when out of range or not an array.
  const Variant& operator[](std::size_t i) const;
  // Writable elements; turns a non-array into an empty array first.
  VariantArray& MutableElements();

  // Same kind class and same value: numbers compare by value across kinds (1 == 1.0 == 1.00),
  // texts exactly, null equals only null, arrays element by element.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::variant<std::monostate, std::int64_t, double, Decimal, std::string, DateTime, bool,
               std::shared_ptr<VariantArray>>
      v_;
};

struct CompareOptions {
  // Texts compared without regard to ASCII letter case.
  bool caseInsensitive = false;
};

// Orders two values: null first, then numbers (by value across integer, float and decimal),
// then dates, then truth values (false first), then texts (byte order, or ASCII case folded),
// then arrays (element by element). A number and a text compare by the number when the text
// reads as one, else as texts. Returns <0, 0 or >0.
int Compare(const Variant& a, const Variant& b, CompareOptions options = {});
// Compare(...) == 0, for Locate-style searches.
bool Equals(const Variant& a, const Variant& b, CompareOptions options = {});

// ASCII-only letter case helpers (field names, codes); other bytes stay as they are.
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace kx::data
