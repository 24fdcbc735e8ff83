/*
 * Reads integers, doubles and truth values from text, and writes numbers back, without regard to
 * locale. The readers trim blanks first and return nothing unless the rest is consumed entirely,
 * so callers can try one reader after another. The writers append to a string the caller owns,
 * which lets FormatDouble be a thin wrapper.
 */
#include "data/textnum.h"

#include <charconv>
#include <cmath>

#include "data/variant.h"

namespace kx::data::detail {

std::string_view TrimBlanks(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars takes a leading minus but no plus, so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets ec, while "12abc" parses as 12 and leaves ptr at the "a"; both must count as
  // failure.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars would read "inf" and "nan"; a number here starts with a digit, a point or "-".
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  // For "-inf" the character tested is "i", and for a lone "-" it is the sign itself, so both are
  // refused.
  if (!(first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  text = TrimBlanks(text);
  if (EqualsIgnoreCase(text, "true") || text == "1" || text == "-1") return true;
  if (EqualsIgnoreCase(text, "false") || text == "0") return false;
  return std::nullopt;
}

std::string FormatDouble(double value) {
  std::string out;
  AppendDouble(out, value);
  return out;
}

void AppendInt64(std::string& out, std::int64_t value) {
  // The longest int64, the minimum, takes 20 characters with its sign, so to_chars cannot run out
  // of room.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
    return;
  }
  char buf[64];
  // Without a precision to_chars picks the shortest text that round-trips: 3.0 gives "3" and 0.1
  // gives "0.1".
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace kx::data::detail
