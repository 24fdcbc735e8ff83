// Statement-text helpers shared by the database layer's two back ends.
#pragma once

#include <string>

namespace kx::server::detail {

// Turns '?' placeholders into numbered ones, `mark` followed by 1, 2, ... (":p" for SOCI, "$"
// for libpq), leaving quoted text alone.
std::string NumberPlaceholders(const std::string& sql, const char* mark);

// SELECT or WITH, letter case and leading blanks aside.
bool IsQuery(const std::string& sql);

}  // namespace kx::server::detail
