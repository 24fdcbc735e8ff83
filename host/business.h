#pragma once
// The host's business calls: every read and change of the plug-in goes to the server as a
// named business method with a one-element parameter document, through the connection that
// the host application installs at start-up (the server in process, a remote one, or a
// scripted one in tests). The connection is process-wide, shared by the host libraries and
// the plug-in, as a host's single session is.
#include <memory>
#include <string>

#include "data/answer.h"

namespace kx::host {

// Implemented by the host application. Call may throw; the business call turns that into a
// failure. Text is UTF-8.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  virtual data::Answer Call(const std::string& method, const std::string& params) = 0;
  // The user the session acts for; the server, not the client, decides what that user may do.
  virtual std::string UserName() const = 0;
};

// Installs the connection (null removes it) and gives the one in force.
void SetServerConnection(std::shared_ptr<ServerConnection> connection);
std::shared_ptr<ServerConnection> GetServerConnection();

// The user of the installed connection, empty without one.
std::string SessionUser();

// Status returned when no connection is installed, or when the connection failed to answer.
inline constexpr int kNoConnection = -1000;
inline constexpr int kConnectionFailed = -1001;

// Calls one business method. Never throws. `result` and `error` are cleared first; on a
// negative status `result` stays empty and `error` holds the reason.
int BussinessMethod(const std::string& name, const std::string& params, std::string& result,
                    std::string& error);
// The same with UTF-16 text in and out, converted at this boundary.
int BussinessMethod(const std::u16string& name, const std::u16string& params,
                    std::u16string& result, std::u16string& error);

// The whole answer in one value; the same rules as BussinessMethod.
data::Answer CallBusinessMethod(const std::string& name, const std::string& params);

}  // namespace kx::host
