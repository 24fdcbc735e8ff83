/*
 * Lends servers from a free list guarded by one mutex. servers_ owns them for the pool's life,
 * free_ holds plain pointers to those not lent out, and a Lease hands its pointer back through
 * GiveBack.
 */
#include "kxserverd/server_pool.h"

namespace kx::serverd {

std::unique_ptr<ServerPool> ServerPool::Open(const std::string& target,
                                             const kx::server::OpenOptions& options, int size,
                                             std::string& error) {
  auto pool = std::unique_ptr<ServerPool>(new ServerPool());
  for (int i = 0; i < size; ++i) {
    std::unique_ptr<kx::server::Server> server = kx::server::Server::Open(target, options, error);
    // Returning here destroys the pool and with it the servers opened so far.
    if (!server) return nullptr;
    pool->free_.push_back(server.get());
    pool->servers_.push_back(std::move(server));
  }
  return pool;
}

ServerPool::Lease ServerPool::Borrow() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return !free_.empty(); });
  kx::server::Server* server = free_.back();
  free_.pop_back();
  return Lease(*this, server);
}

void ServerPool::GiveBack(kx::server::Server* server) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(server);
  }
  // Notified after unlocking, so the woken Borrow need not wait for this thread to release the
  // mutex.
  freed_.notify_one();
}

}  // namespace kx::serverd
