#pragma once
// The host's small utilities: message boxes through the platform, the date text of
// parameter documents, a list of variants and its sort, text splitting, number test and
// text replacement. (The ini file is in host/ini.h.)
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/datetime.h"
#include "data/variant.h"

namespace kx::host {

// A modal message box through the application's platform; flags are the standard
// message-box values (0x10 error, 0x30 warning, 0x40 information, 0x121 OK/Cancel question
// with Cancel as default). Gives the pressed button; 1 is OK.
int kxMsgBox(std::string_view text, std::string_view title, unsigned flags);

// The first value when the condition holds, else the second.
template <class T>
T IIF(bool condition, T when_true, T when_false) {
  return condition ? std::move(when_true) : std::move(when_false);
}
inline std::string IIF(bool condition, const char* when_true, const char* when_false) {
  return condition ? when_true : when_false;
}

// The date text of parameter documents: "yyyy-mm-dd" of the whole day.
std::string kxDateToStr(kx::data::DateTime date);
// Null gives "", a value that is not a date gives "".
std::string kxDateToStr(const kx::data::Variant& date);
// Reads "yyyy-mm-dd" (also with a time "yyyy-mm-dd hh:mm:ss" or "...Thh:mm:ss", blanks
// around allowed); anything else gives `fallback`.
kx::data::DateTime kxStrToDateTime(std::string_view text, kx::data::DateTime fallback);

// The whole-day part of a date-time.
kx::data::DateTime Trunc(kx::data::DateTime value);
double Trunc(double value);

// A list of variants.
class TVariantList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends; gives the new item's index.
  int Add(kx::data::Variant value);
  void Insert(int index, kx::data::Variant value);
  // Null for an index out of range.
  const kx::data::Variant& Get(int index) const;
  bool Set(int index, kx::data::Variant value);
  // False (nothing removed) for an index out of range.
  bool Delete(int index);
  // The first index holding an equal value (numbers by value, texts exactly), or -1.
  int IndexOf(const kx::data::Variant& value) const;
  void Clear() { items_.clear(); }
  const std::vector<kx::data::Variant>& Items() const { return items_; }
  std::vector<kx::data::Variant>& Items() { return items_; }

 private:
  std::vector<kx::data::Variant> items_;
};

// A comparison giving <0, 0 or >0.
using TListSortCompare = std::function<int(const kx::data::Variant&, const kx::data::Variant&)>;
// Sorts in place, keeping equal items in their order.
void doListSort(TVariantList& list, const TListSortCompare& compare);
void doListSort(std::vector<kx::data::Variant>& list, const TListSortCompare& compare);

// Splits at every occurrence of the separator: "1,2" gives {"1","2"}, "a,,b" keeps the empty
// middle part, an empty text gives no parts. An empty separator gives the whole text.
std::vector<std::string> StrToArray(std::string_view text, std::string_view separator);

// Whether the text, blanks around it allowed, is a decimal number: optional sign, digits
// with at most one decimal point, an optional exponent ("12", "-0.5", "1e3"; not "", ".",
// "1,000", "0x10").
bool isNumeric(std::string_view text);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// Replaces the first occurrence (or all with rfReplaceAll) of old_text; rfIgnoreCase folds
// ASCII letters only. An empty old_text changes nothing.
std::string kxStrReplace(std::string_view text, std::string_view old_text,
                         std::string_view new_text, TReplaceFlags flags);

}  // namespace kx::host
