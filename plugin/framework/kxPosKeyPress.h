#pragma once
// The key filter of code and number fields (subject number, trade number, contract number):
// it keeps the printable ASCII punctuation out of a field, one typed character at a time, and
// refuses a paste whose text holds any of it. Letters, digits, the blank and any non-ASCII
// text (Chinese included) always pass.
#include <string_view>

namespace kx::plugin {

// Backspace and Enter, which always pass.
inline constexpr std::string_view kAlwaysAllowedKeys = "\b\r";
// The three punctuation groups; together the 32 printable ASCII characters that are neither
// letters nor digits nor the blank.
inline constexpr std::string_view kPunctuationGroup1 = "!\"',-.:;?_";
inline constexpr std::string_view kPunctuationGroup2 = "#$%&*+=@^";
inline constexpr std::string_view kPunctuationGroup3 = "()/<>[\\]`{}~|";

// The paste key (Ctrl+V) as a typed character.
inline constexpr char32_t kPasteChar = 22;

// Whether the character is refused when the caller allows the characters of `allowed`.
bool IsRefusedKey(char32_t key, std::string_view allowed = {});

// For a key-press handler: sets `key` to 0 when it is refused. The paste key is refused when
// the clipboard holds text with a refused character; an empty clipboard lets it pass.
void FilterKey(char32_t& key, std::string_view allowed = {});

}  // namespace kx::plugin
