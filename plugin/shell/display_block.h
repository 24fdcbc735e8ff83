#pragma once
// The host's shared display block: a small named shared memory object in which the host
// publishes display settings (row colours of the lists). The plug-in maps it once per load and
// only reads it; the host is its writer and owner, so the plug-in never removes the object.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kx::plugin {

inline constexpr std::size_t kDisplayBlockSize = 352;

// Byte offsets of the colours the lists read; each is a 32-bit colour, low byte red.
enum class DisplayColor : std::size_t {
  Row = 256,             // background of ordinary rows
  EvenRow = 260,         // background of even-numbered rows
  SelectedRow = 268,     // background of selected rows
  UnverifiedText = 308,  // text of rows not yet verified
};

// "/GlobalMemoryVariantOf<handle>", the handle in decimal.
std::string DisplayBlockName(std::intptr_t host_window);

// The outcome of attaching: error 0 on success, else the system error number and its text.
struct AttachResult {
  int error = 0;
  std::string text;
  bool Ok() const { return error == 0; }
};

// One mapping of the block. Attach opens the object read-write, or creates it exclusively when
// missing; an object of another user, or one that group or others may open, is refused. A block
// that is shorter than kDisplayBlockSize (a fresh one is empty) is extended with zeros, so a
// block the plug-in had to create reads as all zeros. Every read checks the size first, so a
// block shrunk later reads as zeros. Failure leaves nothing open and gives the system's error
// text or the refusal. The destructor unmaps and closes; it never unlinks.
class SharedDisplayBlock {
 public:
  SharedDisplayBlock() = default;
  ~SharedDisplayBlock();
  SharedDisplayBlock(const SharedDisplayBlock&) = delete;
  SharedDisplayBlock& operator=(const SharedDisplayBlock&) = delete;

  // When a block is already attached, does nothing and succeeds.
  AttachResult Attach(std::intptr_t host_window);
  void Detach();

  bool Mapped() const { return view_ != nullptr; }
  // The handle the mapped block was formed from; meaningful only while Mapped().
  std::intptr_t HostWindow() const { return host_window_; }
  // 0 while nothing is mapped, as from a block the plug-in created itself.
  std::uint32_t Color(DisplayColor which) const;

 private:
  int fd_ = -1;
  unsigned char* view_ = nullptr;
  std::intptr_t host_window_ = 0;
};

// The block of this load of the library, released when the library unloads.
SharedDisplayBlock& LibraryDisplayBlock();

// Colour of the library's block, 0 when it is not attached.
inline std::uint32_t DisplayBlockColor(DisplayColor which) {
  return LibraryDisplayBlock().Color(which);
}

}  // namespace kx::plugin
