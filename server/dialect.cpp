/*
 * Picks the shared dialect object for a back end and turns DDL templates into that back end's own
 * column types.
 */
#include "server/dialect.h"

#include <utility>

namespace kx::server {

const Dialect& Dialect::Of(Backend backend) {
  return backend == Backend::kPostgres ? detail::PostgresDialect() : detail::SqliteDialect();
}

std::string Dialect::Ddl(const std::string& text) const {
  const DdlTypes types = Types();
  const std::pair<const char*, const char*> words[] = {
      {"{SERIAL}", types.serial},
      {"{DATE}", types.date},
      {"{TIMESTAMP}", types.timestamp},
  };
  std::string out = text;
  for (const auto& [from, to] : words) {
    const std::string f = from;
    for (std::size_t at = out.find(f); at != std::string::npos; at = out.find(f, at)) {
      out.replace(at, f.size(), to);
      // Goes on after the inserted text, so a type that contained its own placeholder could not
      // loop forever.
      at += std::string(to).size();
    }
  }
  return out;
}

}  // namespace kx::server
