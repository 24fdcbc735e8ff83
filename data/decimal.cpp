/*
 * Does exact decimal arithmetic on a whole mantissa and a scale, the value being mantissa /
 * 10^scale. Mantissas stay below 10^38 in size and scales between 0 and kMaxScale. Addition and
 * comparison bring operands to one scale through Align, and rounding is half away from zero. The
 * arithmetic operators and FromMantissa throw when a result does not fit, while Parse, FromDouble,
 * Divide and ToInt64 give nullopt.
 */
#include "data/decimal.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kx::data {
namespace {

using M = Decimal::Mantissa;

constexpr M Pow10(int n) {
  M r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// 10^38: no mantissa reaches it.
constexpr M kLimit = Pow10(Decimal::kMaxDigits);

// n must be 0 to kMaxDigits, as it indexes the table directly. The table is filled once, at the
// first call.
const M& Power(int n) {
  static const auto table = [] {
    struct T {
      M v[Decimal::kMaxDigits + 1];
    } t{};
    for (int i = 0; i <= Decimal::kMaxDigits; ++i) t.v[i] = Pow10(i);
    return t;
  }();
  return table.v[n];
}

// The range is the same on both sides of zero, so negating a mantissa cannot leave it.
bool InRange(M m) {
  return m < kLimit && m > -kLimit;
}

// Both tests are needed: the builtin catches a result too big for the type, InRange one that fits
// the type but has too many digits.
bool CheckedMul(M a, M b, M& out) {
  return !__builtin_mul_overflow(a, b, &out) && InRange(out);
}
bool CheckedAdd(M a, M b, M& out) {
  return !__builtin_add_overflow(a, b, &out) && InRange(out);
}

// a / b rounded half away from zero; b is not zero.
M DivRound(M a, M b) {
  M q = a / b;
  M r = a % b;
  if (r < 0) r = -r;
  M ab = b < 0 ? -b : b;
  // Asks whether twice the remainder reaches the divisor, without a doubling that could overflow.
  // For -25 / 10, q is -2 and r is 5, so q becomes -3. The sign comes from a and b because q may
  // be 0, as for -7 / 10.
  if (r >= ab - r) q += ((a < 0) != (b < 0)) ? -1 : 1;
  return q;
}

[[noreturn]] void Overflow() {
  throw std::overflow_error("decimal overflow");
}

// Brings both to the larger scale; false when that does not fit.
bool Align(const Decimal& a, const Decimal& b, M& ma, M& mb, int& scale) {
  // For 1.5 and 2.25 the common scale is 2 and the mantissas become 150 and 225.
  scale = a.scale() > b.scale() ? a.scale() : b.scale();
  return CheckedMul(a.mantissa(), Power(scale - a.scale()), ma) &&
         CheckedMul(b.mantissa(), Power(scale - b.scale()), mb);
}

// m must not be negative: the loop would end at once with no digits. ToFixed takes the sign off
// first.
std::string DigitsOf(M m) {
  if (m == 0) return "0";
  std::string s;
  while (m > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return std::string(s.rbegin(), s.rend());
}

// The common plain form "-123.45" read straight into the mantissa; nullopt sends anything
// else (blanks, exponent, many digits) to the general reader.
std::optional<Decimal> ParsePlain(std::string_view text) {
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++pos;
  M m = 0;
  int digits = 0, scale = 0;
  bool point = false, any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros do not count as digits, so 000.5 has one.
      if (m != 0 || c != '0') ++digits;
      m = m * 10 + (c - '0');
      if (point) ++scale;
      // Tested after each digit, so m stays far below the limit and the multiplication above
      // cannot overflow. Too many decimals also leave here, because this reader does not round.
      if (digits > 30 || scale > Decimal::kMaxScale) return std::nullopt;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  return Decimal::FromMantissa(negative ? -m : m, scale);
}

}  // namespace

Decimal Decimal::FromMantissa(Mantissa mantissa, int scale) {
  Decimal d;
  // Clamping the scale leaves the mantissa as it is, so the value is kept only for a scale already
  // within 0 to kMaxScale.
  d.scale_ = scale < 0 ? 0 : (scale > kMaxScale ? kMaxScale : scale);
  if (!InRange(mantissa)) Overflow();
  d.mantissa_ = mantissa;
  return d;
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  // A nullopt here is not yet a failure; the general reader starts again from the whole text.
  if (std::optional<Decimal> plain = ParsePlain(text)) return plain;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Significant digits with the position of the decimal point among them.
  std::string digits;
  long long pointAt = -1;
  bool anyDigit = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      // Zeros after the point are kept because they hold a place: 0.05 leaves the digits "05" with
      // pointAt 0.
      if (digits.empty() && c == '0' && pointAt < 0) continue;  // leading zero of the whole part
      digits.push_back(c);
      if (digits.size() > 400) return std::nullopt;
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<long long>(digits.size());
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (pointAt < 0) pointAt = static_cast<long long>(digits.size());
  long long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool expNegative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      expNegative = text[pos] == '-';
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      exponent = exponent * 10 + (text[pos] - '0');
      // Stops the exponent from overflowing and bounds the zeros appended below.
      if (exponent > 1000) return std::nullopt;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (pos != text.size()) return std::nullopt;

  // value = 0.digits * 10^(pointAt + exponent), digits possibly with leading zeros after
  // the point.
  long long wholeCount = pointAt + exponent;  // digits before the point
  // For 1.5e3 the digits are "15" and pointAt is 1, so wholeCount is 4 and scale -2; two zeros are
  // appended, giving 1500 with scale 0.
  long long scale = static_cast<long long>(digits.size()) - wholeCount;
  if (scale < 0) {
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  bool roundUp = false;
  if (scale > kMaxScale) {
    const long long drop = scale - kMaxScale;
    // More places to drop than digits means a value under a tenth of the last place kept, so it
    // becomes zero. With equal counts keep is 0 and the first digit still decides the rounding.
    if (drop > static_cast<long long>(digits.size())) {
      digits.clear();
    } else {
      const std::size_t keep = digits.size() - static_cast<std::size_t>(drop);
      roundUp = digits[keep] >= '5';
      digits.resize(keep);
    }
    scale = kMaxScale;
  }
  // Leading zeros go before the length test, so they do not count against kMaxDigits.
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos)
    digits.clear();
  else
    digits.erase(0, first);
  if (digits.size() > static_cast<std::size_t>(kMaxDigits)) return std::nullopt;
  M m = 0;
  for (char c : digits) m = m * 10 + (c - '0');
  if (roundUp) ++m;
  // Checked after rounding up, which can turn 38 nines into 10^38.
  if (!InRange(m)) return std::nullopt;
  Decimal d;
  d.mantissa_ = negative ? -m : m;
  d.scale_ = static_cast<int>(scale);
  return d;
}

std::optional<Decimal> Decimal::FromDouble(double value, int scale) {
  if (!std::isfinite(value)) return std::nullopt;
  // The shortest text that reads back as the same double is what a person typed, so 2.345
  // rounds to 2.35 and not to the binary neighbour's 2.34.
  char buf[64];
  // The text may have an exponent, such as 1e+20, which Parse reads too.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  if (res.ec != std::errc()) return std::nullopt;
  std::optional<Decimal> d = Parse(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  if (!d) return std::nullopt;
  return d->Round(scale);
}

std::string Decimal::ToString() const {
  // Trailing zeros after the point are dropped: 1.50 gives "1.5", while 100 stays "100".
  return Normalized().ToFixed(Normalized().scale_);
}

std::string Decimal::ToFixed(int places) const {
  if (places < 0) places = 0;
  if (places > kMaxScale) places = kMaxScale;
  const Decimal r = Round(places);
  M m = r.mantissa_;
  const bool negative = m < 0;
  if (negative) m = -m;
  std::string digits = DigitsOf(m);
  if (static_cast<int>(digits.size()) <= r.scale_) {
    // Leaves at least one digit before the point: mantissa 5 at scale 2 becomes "005" and then
    // "0.05". The scale of r is used, not places, because Round may hand back a value with fewer
    // decimals than asked.
    digits.insert(0, static_cast<std::size_t>(r.scale_ - static_cast<int>(digits.size()) + 1), '0');
  }
  if (r.scale_ > 0) digits.insert(digits.size() - static_cast<std::size_t>(r.scale_), 1, '.');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

double Decimal::ToDouble() const {
  // Going through text lets from_chars pick the nearest double in one rounding; converting the
  // mantissa and dividing could round more than once.
  const std::string s = ToFixed(scale_);
  double out = 0;
  std::from_chars(s.data(), s.data() + s.size(), out);
  return out;
}

std::optional<std::int64_t> Decimal::ToInt64() const {
  // The fraction is cut off, not rounded: -2.7 gives -2.
  const M whole = mantissa_ / Power(scale_);
  if (whole > INT64_MAX || whole < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

Decimal Decimal::Round(int places) const {
  if (places < 0) places = 0;
  if (places > kMaxScale) places = kMaxScale;
  Decimal d;
  if (places >= scale_) {
    M m = 0;
    // When the added zeros do not fit, the number comes back with its old, smaller scale, so a
    // caller cannot rely on the scale being places.
    if (!CheckedMul(mantissa_, Power(places - scale_), m)) return *this;  // same value
    d.mantissa_ = m;
  } else {
    // 2.345 to two places is 2345 / 10, which gives 235 and so 2.35.
    d.mantissa_ = DivRound(mantissa_, Power(scale_ - places));
  }
  d.scale_ = places;
  return d;
}

Decimal Decimal::Abs() const {
  return mantissa_ < 0 ? -*this : *this;
}

Decimal Decimal::Normalized() const {
  Decimal d = *this;
  // Stopping at scale 0 keeps 100 from shrinking to 10; a zero of any scale ends as plain 0.
  while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
    d.mantissa_ /= 10;
    --d.scale_;
  }
  return d;
}

std::optional<Decimal> Decimal::Divide(const Decimal& a, const Decimal& b, int places) {
  if (b.mantissa_ == 0) return std::nullopt;
  if (places < 0) places = 0;
  if (places > kMaxScale) places = kMaxScale;
  // a/b = (ma / 10^sa) / (mb / 10^sb) = ma * 10^(places + sb - sa) / mb / 10^places
  const int shift = places + b.scale_ - a.scale_;
  M num = a.mantissa_;
  M den = b.mantissa_;
  // The scaling is done before the one division, so rounding happens once: 1 / 3 to two places is
  // 100 / 3 = 33, or 0.33. A negative shift enlarges the divisor, since shortening num would lose
  // digits.
  if (shift >= 0) {
    if (shift > kMaxDigits || __builtin_mul_overflow(num, Power(shift), &num)) {
      return std::nullopt;
    }
  } else {
    if (-shift > kMaxDigits || __builtin_mul_overflow(den, Power(-shift), &den)) {
      return std::nullopt;
    }
  }
  const M q = DivRound(num, den);
  if (!InRange(q)) return std::nullopt;
  return FromMantissa(q, places);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  M ma, mb, sum;
  int scale;
  if (!Align(a, b, ma, mb, scale) || !CheckedAdd(ma, mb, sum)) Overflow();
  return Decimal::FromMantissa(sum, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  M product;
  // Tests the type's limit only; the product may have more than 38 digits until the rounding below
  // shortens it, and InRange judges it after that.
  if (__builtin_mul_overflow(a.mantissa(), b.mantissa(), &product)) Overflow();
  int scale = a.scale() + b.scale();
  if (scale > Decimal::kMaxScale) {
    product = DivRound(product, Power(scale - Decimal::kMaxScale));
    scale = Decimal::kMaxScale;
  }
  if (!InRange(product)) Overflow();
  return Decimal::FromMantissa(product, scale);
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.mantissa_ = -mantissa_;
  return d;
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
  M ma, mb;
  int common;
  // Unlike the operators this does not throw: when Align fails, the comparison goes on in two
  // parts.
  if (a.scale_ == b.scale_ || Align(a, b, ma, mb, common)) {
    if (a.scale_ == b.scale_) {
      ma = a.mantissa_;
      mb = b.mantissa_;
    }
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
  }
  // Too large to align: whole parts first, then the fractions, which always align.
  const M wa = a.mantissa_ / Power(a.scale_);
  const M wb = b.mantissa_ / Power(b.scale_);
  if (wa != wb) return wa < wb ? -1 : 1;
  const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  // The remainders carry the sign of their mantissas, so -1.5 against -1.2 compares -5 with -2 and
  // comes out smaller.
  const M fa = (a.mantissa_ % Power(a.scale_)) * Power(scale - a.scale_);
  const M fb = (b.mantissa_ % Power(b.scale_)) * Power(scale - b.scale_);
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

}  // namespace kx::data
