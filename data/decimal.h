// An exact decimal number for amounts and rates: a 128-bit integer mantissa and a scale
// (the number of decimal places, 0 to Decimal::kMaxScale). 1234.50 is mantissa 123450, scale 2.
//
// Addition, subtraction and multiplication are exact; a product whose scale would pass
// kMaxScale is rounded to kMaxScale. A result beyond 38 digits throws std::overflow_error:
// amounts of this system stay far below that, so reaching it is a fault, not an input.
// Division has no exact result in general and always names its scale.
// Rounding is half away from zero everywhere (2.345 -> 2.35, -2.345 -> -2.35).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::data {

class Decimal {
 public:
  using Mantissa = __int128;
  static constexpr int kMaxScale = 18;
  static constexpr int kMaxDigits = 38;

  constexpr Decimal() = default;
  // An integer amount (scale 0).
  constexpr Decimal(std::int64_t value) : mantissa_(value) {}  // NOLINT: amounts mix with ints
  // mantissa / 10^scale; scale outside 0..kMaxScale is clamped to that range.
  static Decimal FromMantissa(Mantissa mantissa, int scale);

  // "1234.5", "-0.000001", "+12", "1.5e3", ".5"; blanks around the number are allowed.
  // Nothing else: no group separators, no empty text, at most 38 significant digits, and a
  // scale above kMaxScale is rounded. Returns nullopt for anything else.
  static std::optional<Decimal> Parse(std::string_view text);
  // The double rounded to the given number of places (nullopt for NaN, infinity, overflow).
  static std::optional<Decimal> FromDouble(double value, int scale);

  Mantissa mantissa() const { return mantissa_; }
  int scale() const { return scale_; }
  bool IsZero() const { return mantissa_ == 0; }
  int Sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }

  // Shortest exact text: trailing zeros of the fraction removed ("1234.5", "0.1", "97", "-3").
  std::string ToString() const;
  // Exactly `places` decimals (rounded): ToFixed(2) of 1234.5 is "1234.50".
  std::string ToFixed(int places) const;
  double ToDouble() const;
  // The whole part when it fits, rounding toward zero.
  std::optional<std::int64_t> ToInt64() const;

  // Rounded to `places` decimals (half away from zero); more places than now add zeros.
  Decimal Round(int places) const;
  Decimal Abs() const;
  // The same value with trailing fractional zeros removed.
  Decimal Normalized() const;

  // a / b rounded to `places` decimals; nullopt when b is zero or the quotient overflows.
  static std::optional<Decimal> Divide(const Decimal& a, const Decimal& b, int places);

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
  Decimal& operator*=(const Decimal& b) { return *this = *this * b; }

  // By value: 1.50 equals 1.5.
  friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    return Compare(a, b) <=> 0;
  }
  static int Compare(const Decimal& a, const Decimal& b);

 private:
  Mantissa mantissa_ = 0;
  int scale_ = 0;
};

}  // namespace kx::data
