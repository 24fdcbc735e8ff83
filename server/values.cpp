/*
 * Converts parameter text to integers and back without floating point, and does calendar
 * arithmetic on day numbers. The parsers trim blanks first and set their result only when the
 * whole text fits; ParseScaled hands its exponent to ParseInt. ParseDate eats the text from the
 * front with ReadDigits and ReadChar and leaves any time of day to IsTimeOfDay. DaysFromCivil and
 * DateOfDayNumber are inverses, and Weekday builds on the first of them.
 */
#include "server/values.h"

#include <cctype>
#include <cstdio>

namespace kx::server {

namespace {

// Returns a view into the caller's text, not a copy. The casts are needed because isspace is
// undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Days from civil date (proleptic Gregorian), after H. Hinnant's well-known algorithm.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Five months from March on span 153 days, so this gives the days before the month: for 1 May
  // the shifted month is 2 and (153 * 2 + 2) / 5 = 61, March plus April. For m > 2 the unsigned
  // sum wraps round to the right small number.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 moves day 0 from 1 March of year 0 to
  // 1970-01-01.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Takes as many digits as it can up to max: with 1 to 2 allowed, "123" gives 12 and leaves "3".
// With fewer than min, s stays as it was, though out has been overwritten. Callers ask for at most
// 9 digits, which fit an int.
bool ReadDigits(std::string_view& s, int min, int max, int& out) {
  int n = 0;
  out = 0;
  while (n < max && n < static_cast<int>(s.size()) &&
         std::isdigit(static_cast<unsigned char>(s[n]))) {
    out = out * 10 + (s[n] - '0');
    ++n;
  }
  if (n < min) return false;
  s.remove_prefix(n);
  return true;
}

bool ReadChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// The whole rest of a date text after its "T" or blank: h:mm, h:mm:ss or h:mm:ss.fff, then
// optionally "Z" or an offset (+08:00, +0800), as the clients' date writers produce them.
bool IsTimeOfDay(std::string_view s) {
  int h = 0, m = 0, sec = 0, ignored = 0;
  if (!ReadDigits(s, 1, 2, h) || !ReadChar(s, ':') || !ReadDigits(s, 2, 2, m)) return false;
  if (ReadChar(s, ':')) {
    if (!ReadDigits(s, 2, 2, sec)) return false;
    if (ReadChar(s, '.') && !ReadDigits(s, 1, 9, ignored)) return false;
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  if (ReadChar(s, 'Z')) return s.empty();
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    s.remove_prefix(1);
    int zh = 0, zm = 0;
    if (!ReadDigits(s, 2, 2, zh)) return false;
    // The result is ignored because the colon in an offset is optional.
    ReadChar(s, ':');
    if (!ReadDigits(s, 2, 2, zm) || zh > 23 || zm > 59) return false;
  }
  return s.empty();
}

}  // namespace

bool ParseInt(std::string_view text, long long& out) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, so the loop cannot overflow. Leading zeros count towards the
  // limit.
  if (s.empty() || s.size() > 18) return false;
  long long v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

bool ParseScaled(std::string_view text, int scale, long long& out) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Collect the significant digits and where the decimal point falls.
  std::string digits;
  int point = -1;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == '.' && point < 0) {
      // The point is kept as a number of digits before it. A second point ends the loop and is
      // then refused, as it is not an exponent mark.
      point = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (point < 0) point = static_cast<int>(digits.size());
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return false;
    long long exponent = 0;
    // The bound keeps the cast to int exact and the padding loop below short.
    if (!ParseInt(s.substr(i + 1), exponent) || exponent > 40 || exponent < -40) return false;
    point += static_cast<int>(exponent);
  }
  // value = 0.digits * 10^point, so the scaled whole part is the first point + scale digits
  // (zero-padded); the digit after them decides the rounding.
  const int whole = point + scale;
  // For "1e-05" at scale 6, digits is "1" and point is 1 - 5 = -4, so whole is 2 and the loop
  // makes 1, then 10.
  long long v = 0;
  for (int k = 0; k < whole; ++k) {
    v = v * 10 + (k < static_cast<int>(digits.size()) ? digits[k] - '0' : 0);
    // Checked at every digit, so v is below 10^15 before the next multiplication and cannot
    // overflow however long the text is.
    if (v >= kMaxAmountUnits) return false;
  }
  // "-0.005" at scale 2 has digits "0005" and whole 3, so the 5 lifts 0 to 1 and the sign makes it
  // -1. A negative whole means less than a tenth of a unit, which rounds to 0.
  if (whole >= 0 && whole < static_cast<int>(digits.size()) && digits[whole] >= '5') ++v;
  // Rounding up can itself reach the limit.
  if (v >= kMaxAmountUnits) return false;
  out = negative ? -v : v;
  return true;
}

std::string FormatScaled(long long value, int scale) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest long long, whose negation would
  // overflow.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  // Pads so that a digit remains before the point: 5 at scale 2 becomes "005", split into "0" and
  // "05".
  if (static_cast<int>(digits.size()) <= scale) {
    digits.insert(0, static_cast<std::size_t>(scale + 1) - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = negative && magnitude != 0 ? "-" : "";
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::optional<std::string> ParseDate(std::string_view text) {
  std::string_view s = Trim(text);
  int y = 0, m = 0, d = 0;
  // Eight leading digits settle the form, so the three reads below cannot fail and go unchecked. A
  // shorter run such as "201408" goes to the other branch and fails for lack of a separator.
  const bool compact =
      s.size() >= 8 && s.substr(0, 8).find_first_not_of("0123456789") == std::string_view::npos;
  if (compact) {
    std::string_view p = s;
    ReadDigits(p, 4, 4, y);
    ReadDigits(p, 2, 2, m);
    ReadDigits(p, 2, 2, d);
    s = p;
  } else {
    if (!ReadDigits(s, 4, 4, y) || s.empty() || (s.front() != '-' && s.front() != '/')) {
      return std::nullopt;
    }
    // The second separator must equal the first, so "2014/08-02" is refused.
    const char sep = s.front();
    s.remove_prefix(1);
    if (!ReadDigits(s, 1, 2, m) || s.empty() || s.front() != sep) return std::nullopt;
    s.remove_prefix(1);
    if (!ReadDigits(s, 1, 2, d)) return std::nullopt;
  }
  // Whatever follows must be a time of day and nothing else: a date that carries more text is
  // refused rather than read as its first ten characters.
  if (!s.empty() && ((s.front() != 'T' && s.front() != ' ') || !IsTimeOfDay(s.substr(1)))) {
    return std::nullopt;
  }
  // The month is tested before DaysInMonth, which uses it as an array index.
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
    return std::nullopt;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

// Reads fixed positions, so the month and day need their leading zeros; stoi throws where it finds
// no number.
long long DayNumber(const std::string& iso) {
  const int y = std::stoi(iso.substr(0, 4));
  const int m = std::stoi(iso.substr(5, 2));
  const int d = std::stoi(iso.substr(8, 2));
  return DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::string DateOfDayNumber(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, so the last day of a leap year does not count
  // as the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back: 0 to 9 become March to December, 10 and 11 January and
  // February, which the next line moves into the following year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return std::string(buf);
}

int Weekday(const std::string& iso) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  const long long n = DayNumber(iso);
  // The remainder is negative before 1970, hence the added 7. Day -1 gives -1 + 7 + 3 = 9, and 9 %
  // 7 = 2, a Wednesday.
  return static_cast<int>(((n % 7) + 7 + 3) % 7);
}

}  // namespace kx::server
