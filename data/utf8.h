// Checking UTF-8 text that comes from outside: every text inside the system is UTF-8, and a
// text that is not must be refused or repaired before it is stored or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::data {

// The byte offset of the first byte that does not start a well-formed UTF-8 sequence (an
// overlong form, a surrogate, a code point beyond U+10FFFF, a stray or missing continuation
// byte), or npos when the whole text is valid.
std::size_t InvalidUtf8At(std::string_view text);
inline bool IsValidUtf8(std::string_view text) {
  return InvalidUtf8At(text) == std::string_view::npos;
}

// The text with every ill-formed sequence replaced by U+FFFD, for messages that quote input.
std::string ValidUtf8(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside a
// character, for messages and log lines that quote a long value.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

// The number of characters (code points) of a valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);

// Appends the UTF-8 bytes of a code point (at most U+10FFFF, not a surrogate: the caller
// checks) to `out`, for readers that decode character references and escapes.
void AppendUtf8(std::string& out, std::uint32_t code);

}  // namespace kx::data
