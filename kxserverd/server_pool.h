// A fixed number of business servers over one database, each with its own database session:
// a call borrows one for its duration, so calls of different network sessions run in
// parallel and a call waits only when every session of the pool is busy.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/server.h"

namespace kx::serverd {

class ServerPool {
 public:
  // Opens `size` servers one after another (the first applies migrations and demo data);
  // null with `error` set when one cannot open.
  static std::unique_ptr<ServerPool> Open(const std::string& target,
                                          const kx::server::OpenOptions& options, int size,
                                          std::string& error);

  // A borrowed server, given back when the lease ends.
  class Lease {
   public:
    Lease(ServerPool& pool, kx::server::Server* server) : pool_(pool), server_(server) {}
    ~Lease() { pool_.GiveBack(server_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    kx::server::Server& operator*() const { return *server_; }
    kx::server::Server* operator->() const { return server_; }

   private:
    ServerPool& pool_;
    kx::server::Server* server_;
  };

  // Waits for a free server.
  Lease Borrow();
  int size() const { return static_cast<int>(servers_.size()); }
  // Whether a method changes rows; the same on every server of the pool.
  bool IsWriteMethod(const std::string& method) const { return servers_[0]->IsWriteMethod(method); }
  // Whether a method's write runs alone (Server::WritesAlone); the same on every server.
  bool WritesAlone(const std::string& method) const { return servers_[0]->WritesAlone(method); }

 private:
  void GiveBack(kx::server::Server* server);

  std::vector<std::unique_ptr<kx::server::Server>> servers_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<kx::server::Server*> free_;
};

}  // namespace kx::serverd
