/*
 * Ties one user name to a shared server in this process, so each Call runs directly on that server
 * under the name given when the connection was made.
 */
#include "host/inprocess/inprocess_connection.h"

#include "server/server.h"

namespace kx::host {

InProcessServerConnection::InProcessServerConnection(std::shared_ptr<kx::server::Server> server,
                                                     std::string user)
    : server_(std::move(server)), user_(std::move(user)) {}

std::shared_ptr<InProcessServerConnection> InProcessServerConnection::Open(
    const std::string& target, const std::string& user, std::string& error) {
  std::shared_ptr<kx::server::Server> server = kx::server::Server::Open(target, error);
  // Passes a failed open on as null; `error` holds whatever Server::Open put there.
  if (!server) return nullptr;
  return std::make_shared<InProcessServerConnection>(std::move(server), user);
}

data::Answer InProcessServerConnection::Call(const std::string& method, const std::string& params) {
  return server_->Call(user_, method, params);
}

}  // namespace kx::host
