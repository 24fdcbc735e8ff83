// The outcome of an operation that can be refused: ok, or a text for a person.
#pragma once

#include <string>
#include <utility>

namespace kx::data {

struct Status {
  bool ok = true;
  std::string error;

  static Status Ok() { return {}; }
  static Status Error(std::string text) { return {false, std::move(text)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace kx::data
