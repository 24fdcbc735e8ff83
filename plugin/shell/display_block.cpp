#include "plugin/shell/display_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "host/shared_block.h"

namespace kx::plugin {

std::string DisplayBlockName(std::intptr_t host_window) {
  return "/GlobalMemoryVariantOf" + std::to_string(host_window);
}

SharedDisplayBlock::~SharedDisplayBlock() {
  Detach();
}

namespace {

AttachResult Failure(int error) {
  return {error, std::strerror(error)};
}

}  // namespace

AttachResult SharedDisplayBlock::Attach(std::intptr_t host_window) {
  if (fd_ >= 0) return {};
  const std::string name = DisplayBlockName(host_window);
  // The host's block when it exists, else one of our own, made exclusively: a name that
  // appears in between is opened again rather than taken over.
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
    fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd >= 0 || errno != ENOENT) break;
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failure(errno);
  auto fail = [fd](AttachResult result) {
    close(fd);
    return result;
  };
  // Another local user's object under the name, or one others may open, is not used: it
  // would let them read and change what the lists show.
  AttachResult refused;
  refused.error = kx::host::CheckPrivateObject(fd, name, refused.text);
  if (!refused.Ok()) return fail(refused);
  // Only an empty (just created) or short block is sized, never truncated.
  if (!kx::host::ObjectHolds(fd, kDisplayBlockSize) &&
      ftruncate(fd, static_cast<off_t>(kDisplayBlockSize)) != 0) {
    return fail(Failure(errno));
  }
  void* view = mmap(nullptr, kDisplayBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return fail(Failure(errno));
  fd_ = fd;
  view_ = static_cast<unsigned char*>(view);
  host_window_ = host_window;
  return {};
}

void SharedDisplayBlock::Detach() {
  if (view_ != nullptr) munmap(view_, kDisplayBlockSize);
  if (fd_ >= 0) close(fd_);
  view_ = nullptr;
  fd_ = -1;
  host_window_ = 0;
}

std::uint32_t SharedDisplayBlock::Color(DisplayColor which) const {
  if (view_ == nullptr) return 0;
  // A block shrunk since it was mapped would fault on the read; it reads as zeros instead.
  if (!kx::host::ObjectHolds(fd_, static_cast<std::size_t>(which) + sizeof(std::uint32_t)))
    return 0;
  // The host writes the block while we read it; an atomic load keeps each colour whole.
  auto* cell = reinterpret_cast<std::uint32_t*>(view_ + static_cast<std::size_t>(which));
  std::uint32_t value = std::atomic_ref<std::uint32_t>(*cell).load(std::memory_order_relaxed);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

SharedDisplayBlock& LibraryDisplayBlock() {
  // Destroyed when the library unloads, which unmaps and closes the block.
  static SharedDisplayBlock block;
  return block;
}

}  // namespace kx::plugin
