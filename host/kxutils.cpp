#include "host/kxutils.h"

#include <algorithm>
#include <cmath>

#include "toolkit/application.h"

namespace kx::host {
namespace {

// Strips spaces and tabs only, not line breaks. The result is a view into the caller's text and
// must not outlive it.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

int kxMsgBox(std::string_view text, std::string_view title, unsigned flags) {
  return tk::Application().MessageBox(text, title, flags);
}

std::string kxDateToStr(kx::data::DateTime date) {
  return date.DayPart().ToIsoDate();
}

std::string kxDateToStr(const kx::data::Variant& date) {
  if (date.IsNull()) return {};
  const auto value = date.ToDate();
  return value ? kxDateToStr(*value) : std::string();
}

kx::data::DateTime kxStrToDateTime(std::string_view text, kx::data::DateTime fallback) {
  const std::string_view t = TrimBlanks(text);
  // Only the exact form kxDateToStr writes, optionally with " hh:mm:ss" or "Thh:mm:ss".
  const auto shaped = [&](std::string_view pattern) {
    if (t.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const bool ok = pattern[i] == 'd'   ? (t[i] >= '0' && t[i] <= '9')
                      : pattern[i] == '@' ? (t[i] == ' ' || t[i] == 'T')
                                          : t[i] == pattern[i];
      if (!ok) return false;
    }
    return true;
  };
  if (shaped("dddd-dd-dd")) return kx::data::DateTime::ParseIsoDate(t).value_or(fallback);
  if (shaped("dddd-dd-dd@dd:dd:dd"))
    return kx::data::DateTime::ParseIsoDateTime(t).value_or(fallback);
  return fallback;
}

kx::data::DateTime Trunc(kx::data::DateTime value) {
  return value.DayPart();
}

double Trunc(double value) {
  return std::trunc(value);
}

int TVariantList::Add(kx::data::Variant value) {
  items_.push_back(std::move(value));
  return Count() - 1;
}

void TVariantList::Insert(int index, kx::data::Variant value) {
  // Out-of-range positions are moved to the nearest end: -3 inserts at the front, and anything
  // past Count() appends.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(value));
}

const kx::data::Variant& TVariantList::Get(int index) const {
  // Returning a reference needs an object that outlives the call, so all misses share this one
  // null. A reference to a real item holds only until the list is changed.
  static const kx::data::Variant null;
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : null;
}

bool TVariantList::Set(int index, kx::data::Variant value) {
  if (index < 0 || index >= Count()) return false;
  items_[static_cast<std::size_t>(index)] = std::move(value);
  return true;
}

bool TVariantList::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  items_.erase(items_.begin() + index);
  return true;
}

int TVariantList::IndexOf(const kx::data::Variant& value) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)] == value) return i;
  return -1;
}

void doListSort(std::vector<kx::data::Variant>& list, const TListSortCompare& compare) {
  std::stable_sort(
      list.begin(), list.end(),
      [&](const kx::data::Variant& a, const kx::data::Variant& b) { return compare(a, b) < 0; });
}

void doListSort(TVariantList& list, const TListSortCompare& compare) {
  doListSort(list.Items(), compare);
}

std::vector<std::string> StrToArray(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  // An empty separator would be found at `start` every time without moving it on, and the loop
  // below would never end.
  if (separator.empty()) return {std::string(text)};
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // The rest after the last separator is always a part, even when empty: "a," gives "a" and
      // "".
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

bool isNumeric(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass with one digit
  // each while "." has none and fails.
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (digits() == 0) return false;
  }
  // Anything left over makes the text no number: "1,000" stops at the comma with i at 1 of 5.
  return i == t.size();
}

std::string kxStrReplace(std::string_view text, std::string_view old_text,
                         std::string_view new_text, TReplaceFlags flags) {
  // An empty old_text would match everywhere without advancing pos, so replacing all would never
  // end.
  if (old_text.empty()) return std::string(text);
  const bool fold = (flags & rfIgnoreCase) != 0;
  const auto matches_at = [&](std::size_t pos) {
    if (pos + old_text.size() > text.size()) return false;
    for (std::size_t k = 0; k < old_text.size(); ++k) {
      const char a = text[pos + k], b = old_text[k];
      if (fold ? Fold(a) != Fold(b) : a != b) return false;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool replaced = false;
  while (pos < text.size()) {
    if ((!replaced || (flags & rfReplaceAll)) && matches_at(pos)) {
      out += new_text;
      // Goes on behind the match in the original text, so inserted text is not searched again and
      // matches do not overlap: replacing all "aa" in "aaa" with "b" gives "ba".
      pos += old_text.size();
      replaced = true;
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace kx::host
