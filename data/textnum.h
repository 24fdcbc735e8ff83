// Strict readers of numbers in text, shared inside data/ (not part of the public headers'
// promises): the whole text must be the number, blanks around it allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::data::detail {

std::string_view TrimBlanks(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
// Finite values only ("nan" and "inf" are not numbers here).
std::optional<double> ParseDouble(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);
// Shortest text that reads back as the same double.
std::string FormatDouble(double value);
void AppendInt64(std::string& out, std::int64_t value);
void AppendDouble(std::string& out, double value);

}  // namespace kx::data::detail
