#pragma once
// The reference server in this process, as the host's server connection: every business
// method goes to kx::server::Server::Call for one session user.
#include <memory>
#include <string>

#include "host/business.h"

namespace kx::server {
class Server;
}

namespace kx::host {

class InProcessServerConnection : public ServerConnection {
 public:
  // Shares the server, which may also serve other connections.
  InProcessServerConnection(std::shared_ptr<kx::server::Server> server, std::string user);

  // Opens the database (a SQLite file, ":memory:" or a PostgreSQL connection string); null
  // with `error` set when it cannot be opened.
  static std::shared_ptr<InProcessServerConnection> Open(const std::string& target,
                                                         const std::string& user,
                                                         std::string& error);

  data::Answer Call(const std::string& method, const std::string& params) override;
  std::string UserName() const override { return user_; }
  kx::server::Server& Server() const { return *server_; }

 private:
  std::shared_ptr<kx::server::Server> server_;
  std::string user_;
};

}  // namespace kx::host
