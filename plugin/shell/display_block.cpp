#include "plugin/shell/display_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

namespace kx::plugin {

std::string DisplayBlockName(std::intptr_t host_window) {
  return "/GlobalMemoryVariantOf" + std::to_string(host_window);
}

SharedDisplayBlock::~SharedDisplayBlock() { Detach(); }

namespace {

AttachResult Failure(int error) { return {error, std::strerror(error)}; }

}  // namespace

AttachResult SharedDisplayBlock::Attach(std::intptr_t host_window) {
  if (fd_ >= 0) return {};
  const std::string name = DisplayBlockName(host_window);
  // Open-or-create in one step: two processes starting together both end up on the same
  // object, and only an empty (just created) or short one is sized, never truncated.
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return Failure(errno);
  auto fail = [fd](int error) {
    close(fd);
    return Failure(error);
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(errno);
  if (st.st_size < static_cast<off_t>(kDisplayBlockSize) &&
      ftruncate(fd, static_cast<off_t>(kDisplayBlockSize)) != 0) {
    return fail(errno);
  }
  void* view = mmap(nullptr, kDisplayBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return fail(errno);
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
