// Statement-text helpers shared by the database layer's two back ends.
#pragma once

#include <cstddef>
#include <string>

namespace kx::server::detail {

// Kept statements per session on either back end. The server's SQL texts are a few hundred at
// the most (lists with a varying number of account sets add some); past this the session
// starts over.
inline constexpr std::size_t kKeptStatementLimit = 512;

// Turns '?' placeholders into numbered ones, `mark` followed by 1, 2, ... (":p" for SOCI, "$"
// for libpq), leaving quoted text alone.
std::string NumberPlaceholders(const std::string& sql, const char* mark);

// SELECT or WITH, letter case and leading blanks aside.
bool IsQuery(const std::string& sql);

}  // namespace kx::server::detail
