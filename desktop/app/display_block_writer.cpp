#include "desktop/app/display_block_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx::desktop {

namespace {

constexpr std::size_t kBlockSize = 352;
constexpr std::size_t kRowOffset = 256;
constexpr std::size_t kEvenRowOffset = 260;
constexpr std::size_t kSelectedRowOffset = 268;
constexpr std::size_t kUnverifiedTextOffset = 308;

}  // namespace

DisplayBlockWriter::~DisplayBlockWriter() { Remove(); }

bool DisplayBlockWriter::Create(std::intptr_t host_window, std::string& error) {
  Remove();
  name_ = "/GlobalMemoryVariantOf" + std::to_string(host_window);
  // Only this user may read or change the block.
  fd_ = shm_open(name_.c_str(), O_CREAT | O_RDWR, S_IRUSR | S_IWUSR);
  if (fd_ < 0) {
    error = std::strerror(errno);
    name_.clear();
    return false;
  }
  // A block left behind by a host that ended badly starts again from zeros.
  if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(kBlockSize)) != 0) {
    error = std::strerror(errno);
    Remove();
    return false;
  }
  void* view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    error = std::strerror(errno);
    Remove();
    return false;
  }
  view_ = static_cast<unsigned char*>(view);
  return true;
}

void DisplayBlockWriter::Write(const DisplayColors& colors) {
  if (view_ == nullptr) return;
  auto put = [this](std::size_t offset, std::uint32_t value) {
    std::memcpy(view_ + offset, &value, sizeof value);
  };
  put(kRowOffset, colors.row);
  put(kEvenRowOffset, colors.even_row);
  put(kSelectedRowOffset, colors.selected_row);
  put(kUnverifiedTextOffset, colors.unverified_text);
}

std::uint32_t DisplayBlockWriter::ColorAt(std::size_t offset) const {
  std::uint32_t value = 0;
  if (view_ != nullptr && offset + sizeof value <= kBlockSize)
    std::memcpy(&value, view_ + offset, sizeof value);
  return value;
}

void DisplayBlockWriter::Remove() {
  if (view_ != nullptr) munmap(view_, kBlockSize);
  view_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!name_.empty()) shm_unlink(name_.c_str());
  name_.clear();
}

}  // namespace kx::desktop
