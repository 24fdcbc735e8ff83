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

// The status of a call that met a broken database connection (the database failed over to its
// standby, or restarted), answered with kDatabaseInterruptedText. Nothing of the call was
// committed unless the break came during its commit; the same call sent again with the same
// call key is answered as then if it was, and runs if it was not. The server reconnects for the
// next call.
inline constexpr int kDatabaseInterrupted = -2002;
inline constexpr const char* kDatabaseInterruptedText = "数据库连接中断，请重试";

}  // namespace kx::data
