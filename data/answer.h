// The answer to one business method, as the server gives it and every connection of the host
// (in process, over the network, scripted in tests) hands it on: one type, so no layer copies it
// field by field.
#pragma once

#include <string>

namespace kx::data {

// A negative status is a failure and `error` a text for the user (possibly empty); otherwise
// `result` holds the rowset XML of the answer (possibly empty) and the status is the method's
// own (a count or a new key for some).
struct Answer {
  int status = 0;
  std::string result;
  std::string error;
};

}  // namespace kx::data
