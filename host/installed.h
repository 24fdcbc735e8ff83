#pragma once
// One object the host application installs for the whole process (the server connection,
// the report back end). Readers get a shared copy, so an object replaced while in use
// lives until its user is done.
#include <memory>
#include <mutex>

namespace kx::host {

template <class T>
class Installed {
 public:
  void Set(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::shared_ptr<T> Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace kx::host
