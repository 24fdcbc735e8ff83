/*
 * Turns numbers and dates into display text. A number, from a double or from text, first becomes a
 * Decimal, a string of digits with a point position, and is rounded there rather than in binary.
 * For a pattern, ParseSection turns the chosen section into tokens and Render writes the digits
 * through them. Rounding must come before Render, which simply leaves out digits beyond the
 * section's decimal places. FormatDateTime stands apart and walks its pattern letter by letter.
 */
#include "toolkit/numberformat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tk {
namespace {

// A decimal number as 0.digits × 10^point: `digits` has no leading or trailing zeros and is
// empty for zero, `point` is the count of integer digits (it may be negative or exceed the
// digit count).
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;

  bool IsZero() const { return digits.empty(); }
};

// Restores the rule that digits has no outer zeros. Leading zeros move the point, trailing ones do
// not: "00120" with point 3 becomes "12" with point 1, both 1.2. All zeros become the empty string
// with point 0, which IsZero relies on; the sign is left alone.
void Normalise(Decimal& d) {
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  d.digits.erase(0, lead);
  d.point -= static_cast<int>(lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// The shortest decimal text that reads back as `value`, so rounding works on the digits a
// person sees rather than on the binary approximation.
Decimal FromDouble(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  char buf[64];
  // Without a precision argument to_chars writes the shortest text that reads back exactly. The
  // value must be finite, because the text of NaN or infinity has no exponent to split at; the
  // callers handle those first.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  // Scientific text has one digit before the point and Decimal has none, hence the 1 added: 1234.5
  // prints as "1.2345e+03" and gives digits "12345" with point 4.
  d.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  Normalise(d);
  return d;
}

// Expects a fresh Decimal, since digits are appended and the point is counted up from its present
// value. On failure d may be left half filled. Blanks are allowed around the number but grouping
// commas are not.
bool FromText(std::string_view text, Decimal& d) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  bool anyDigit = false, seenPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      d.digits += c;
      if (!seenPoint) ++d.point;
      anyDigit = true;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  // A lone sign or point is no number, while ".5" and "5." both pass.
  if (!anyDigit) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    int exponent = 0;
    const char* first = text.data() + i + 1;
    const char* last = text.data() + text.size();
    // from_chars reads a minus sign but not a plus sign, so the plus is skipped here.
    if (first < last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, exponent);
    if (ec != std::errc() || ptr == first) return false;
    d.point += exponent;
    i = static_cast<size_t>(ptr - text.data());
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return false;
  Normalise(d);
  return true;
}

// Rounds half away from zero so that at most `decimals` digits follow the point.
Decimal RoundAt(Decimal d, int decimals) {
  // The number of leading digits that survive. For 2.675 at two decimals, digits "2675" with point
  // 1 keep 3, and the next digit, 5, lifts "267" to "268".
  long keep = static_cast<long>(d.point) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return d;
  // Even the first digit lies more than one place below the last kept one, so nothing can round
  // up: 0.004 at one decimal gives keep -1 and becomes zero. A keep of 0 goes on, because 0.5 at
  // no decimals must still become 1.
  if (keep < 0) {
    d.digits.clear();
    Normalise(d);
    return d;
  }
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    // Carries through trailing nines. When all kept digits were nines, a new 1 goes in front and
    // the point moves: 9.99 at one decimal turns "99" into "100" with point 2, which is 10.
    long i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
      d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  Normalise(d);
  return d;
}

// Empty for a magnitude below one. Zeros fill up to the point when the digits end earlier: "15"
// with point 4 gives "1500".
std::string IntegerDigits(const Decimal& d) {
  if (d.point <= 0) return {};
  std::string out = d.digits.substr(0, static_cast<size_t>(d.point));
  out.append(static_cast<size_t>(d.point) - out.size(), '0');
  return out;
}

std::string FractionDigits(const Decimal& d, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // A negative index stands for a zero between the point and the first digit: 0.05 has digits
    // "5" with point -1, so two decimals read as "05".
    long index = static_cast<long>(d.point) + i;
    out += (index >= 0 && index < static_cast<long>(d.digits.size()))
               ? d.digits[static_cast<size_t>(index)]
               : '0';
  }
  return out;
}

// One step of a section's output; text is filled only for a Literal.
struct Token {
  enum Kind { IntDigit, DecDigit, Point, Literal } kind;
  std::string text;
};

struct Section {
  std::vector<Token> tokens;
  int intPlaces = 0;  // "0" and "#" before the point
  int minInt = 0;     // integer digits always shown: from the first "0" to the point
  int decPlaces = 0;  // placeholders after the point
  int minDec = 0;     // decimals always shown: up to the last "0"
  bool grouping = false;
};

// Counts the placeholders and keeps the output order as tokens; a comma leaves no token, only the
// grouping flag. For ",##0.00######" the result is intPlaces 3, minInt 1, decPlaces 8 and minDec
// 2.
Section ParseSection(std::string_view text) {
  Section s;
  bool afterPoint = false;
  int firstIntZero = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t end = text.find(c, i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      if (end == std::string_view::npos) end = text.size();
      s.tokens.push_back({Token::Literal, std::string(text.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++s.decPlaces;
        if (c == '0') s.minDec = s.decPlaces;
        s.tokens.push_back({Token::DecDigit, {}});
      } else {
        if (c == '0' && firstIntZero < 0) firstIntZero = s.intPlaces;
        ++s.intPlaces;
        s.tokens.push_back({Token::IntDigit, {}});
      }
    } else if (c == '.') {
      // Only the first point counts; later ones are dropped, so that a pattern with a
      // stray second point still formats its amounts instead of failing.
      if (!afterPoint) s.tokens.push_back({Token::Point, {}});
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) s.grouping = true;
    } else {
      s.tokens.push_back({Token::Literal, std::string(1, c)});
    }
  }
  if (firstIntZero >= 0) s.minInt = s.intPlaces - firstIntZero;
  return s;
}

// Writes an already rounded magnitude through one section.
std::string Render(const Section& s, const Decimal& d) {
  std::string intDigits = IntegerDigits(d);
  if (static_cast<int>(intDigits.size()) < s.minInt)
    intDigits.insert(0, static_cast<size_t>(s.minInt) - intDigits.size(), '0');
  // Fills every decimal placeholder, then drops trailing zeros down to minDec: 1234.5 through
  // ",##0.00######" gives "50000000", cut to "50".
  std::string frac = FractionDigits(d, s.decPlaces);
  while (static_cast<int>(frac.size()) > s.minDec && frac.back() == '0') frac.pop_back();

  const long len = static_cast<long>(intDigits.size());
  std::string out;
  auto emitInt = [&](long p) {
    out += intDigits[static_cast<size_t>(p)];
    // Digits still to come on the right. A comma follows when that is a non-zero multiple of
    // three, so in "1234567" after the 1 and the 4.
    long right = len - 1 - p;
    if (s.grouping && right > 0 && right % 3 == 0) out += ',';
  };
  int intSeen = 0, decSeen = 0;
  for (const Token& t : s.tokens) {
    switch (t.kind) {
      case Token::IntDigit: {
        // The leftmost placeholder also takes every digit the pattern has no room for.
        long end = len - s.intPlaces + intSeen;
        // With 1234567 and three placeholders, the first writes positions 0 to 4 and the others 5
        // and 6. With fewer digits than placeholders, end is negative for the leftmost ones and
        // they write nothing.
        long start = intSeen == 0 ? 0 : end;
        for (long p = std::max(start, 0L); p <= end; ++p) emitInt(p);
        ++intSeen;
        break;
      }
      case Token::Point:
        // A section such as ".00" has no placeholder to carry the integer digits, so they are
        // written at the point.
        if (s.intPlaces == 0)
          for (long p = 0; p < len; ++p) emitInt(p);
        if (!frac.empty()) out += '.';
        break;
      case Token::DecDigit:
        if (decSeen < static_cast<int>(frac.size())) out += frac[static_cast<size_t>(decSeen)];
        ++decSeen;
        break;
      case Token::Literal:
        out += t.text;
        break;
    }
  }
  return out;
}

std::string FormatGeneralFixed(const Decimal& d) {
  // Tested before the sign is written, so a negative zero shows no minus.
  if (d.IsZero()) return "0";
  std::string intDigits = IntegerDigits(d);
  std::string out = d.negative ? "-" : "";
  out += intDigits.empty() ? "0" : intDigits;
  int fracCount = static_cast<int>(d.digits.size()) - d.point;
  if (fracCount > 0) out += "." + FractionDigits(d, fracCount);
  return out;
}

std::string FormatDecimal(std::string_view format, const Decimal& value) {
  std::vector<std::string_view> sections = SplitSections(format);
  Section positive = ParseSection(sections[0]);
  Decimal magnitude = value;
  magnitude.negative = false;
  // The positive section's decimal places decide whether the value counts as zero, before the sign
  // is looked at.
  Decimal rounded = RoundAt(magnitude, positive.decPlaces);

  // A value that rounds to zero is shown as zero, never as "-0.00".
  if (rounded.IsZero()) {
    if (sections.size() >= 3 && !sections[2].empty())
      return Render(ParseSection(sections[2]), rounded);
    return Render(positive, rounded);
  }
  if (!value.negative) return Render(positive, rounded);
  if (sections.size() >= 2 && !sections[1].empty()) {
    Section negative = ParseSection(sections[1]);
    // Rounds again from the full magnitude, since rounding twice could go wrong: 2.449 taken to
    // 2.45 and then to one decimal would give 2.5 instead of 2.4.
    return Render(negative, RoundAt(magnitude, negative.decPlaces));
  }
  return "-" + Render(positive, rounded);
}

}  // namespace

// The result has at least one entry, even for an empty format, so sections[0] is always there.
// Empty sections are kept: "0.00;;" gives three. The views point into format, whose text must
// outlive them.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(format.substr(start));
  return out;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  Decimal d = FromDouble(value);
  if (d.IsZero()) return "0";
  // Makes the kept digit count exactly 15, so 0.30000000000000004 shows as 0.3. The range test
  // comes after it because rounding can move the point, as when 999999999999999.9 becomes 1E15.
  d = RoundAt(d, 15 - d.point);
  if (d.point < -3 || d.point > 15) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "E" + std::to_string(d.point - 1);
  }
  return FormatGeneralFixed(d);
}

std::string FormatFloat(std::string_view format, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (format.empty()) return FloatToStr(value);
  return FormatDecimal(format, FromDouble(value));
}

// The digits never pass through a double, so long amounts keep their exact value.
std::string FormatDecimalText(std::string_view format, std::string_view decimalText) {
  Decimal d;
  if (!FromText(decimalText, d)) return {};
  if (format.empty()) return FormatGeneralFixed(d);
  return FormatDecimal(format, d);
}

}  // namespace tk

namespace tk {

std::string FormatDateTime(std::string_view format, kx::data::DateTime value) {
  if (format.empty()) {
    std::string out = value.ToIsoDate();
    if (!value.IsWholeDay()) {
      std::string full = value.ToIsoDateTime();
      out += " " + full.substr(full.find('T') + 1);
    }
    return out;
  }
  kx::data::Ymd ymd = value.ToYmd();
  kx::data::Hms hms = value.ToHms();
  auto pad = [](int v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
  };
  std::string out;
  // Tells minutes from months for "m". Literal text leaves it set, so the colon in "hh:mm" does
  // not end it; the other date and time letters clear it.
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    auto fold = [](char ch) {
      return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch);
    };
    char c = format[i];
    char lower = fold(c);
    size_t run = 1;
    while (i + run < format.size() && fold(format[i + run]) == lower) ++run;
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      if (end == std::string_view::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    switch (lower) {
      case 'y':
        // Runs shorter than four letters show the last two digits of the year.
        out += run >= 4 ? pad(ymd.year, 4) : pad(ymd.year % 100, 2);
        afterHour = false;
        break;
      case 'm':
        if (afterHour) {
          out += pad(hms.minute, run >= 2 ? 2 : 1);
          afterHour = false;
        } else {
          out += pad(ymd.month, run >= 2 ? 2 : 1);
        }
        break;
      case 'd':
        out += pad(ymd.day, run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'h':
        out += pad(hms.hour, run >= 2 ? 2 : 1);
        afterHour = true;
        break;
      case 'n':
        out += pad(hms.minute, run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 's':
        out += pad(hms.second, run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      default:
        out.append(format.substr(i, run));
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace tk
