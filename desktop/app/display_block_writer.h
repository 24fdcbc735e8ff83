#pragma once
// The host's side of the shared display block: the host creates the POSIX shared memory
// object "/GlobalMemoryVariantOf<handle>" before it loads the plug-in, writes the list
// colours into it, and removes it when it ends. The plug-in only maps and reads it.
#include <cstdint>
#include <string>

namespace kx::desktop {

// Colours as 0x00BBGGRR values (low byte red).
struct DisplayColors {
  std::uint32_t row = 0xFFFFFF;              // ordinary rows: white
  std::uint32_t even_row = 0xFAF5F0;         // even rows: a faint blue-grey
  std::uint32_t selected_row = 0xFFE8CC;     // selected rows: light blue
  std::uint32_t unverified_text = 0x0000C0;  // text of rows not yet verified: dark red
};

// Removes the display blocks of this user whose name carries the process id of a host that
// has ended; blocks of other users and of running processes stay. The number removed.
int RemoveBlocksOfDeadHosts();

class DisplayBlockWriter {
 public:
  DisplayBlockWriter() = default;
  ~DisplayBlockWriter();
  DisplayBlockWriter(const DisplayBlockWriter&) = delete;
  DisplayBlockWriter& operator=(const DisplayBlockWriter&) = delete;

  // Creates the block for the handle exclusively, 352 zero bytes only this user may open, and
  // maps it; a stale block of this user under the name is removed first, and so are the
  // blocks of this user's hosts that have ended (RemoveBlocksOfDeadHosts). An object of
  // another user under the name is refused. False with the reason in `error`; nothing stays
  // open then.
  bool Create(std::intptr_t host_window, std::string& error);
  // Writes the four colours at their offsets; nothing before Create.
  void Write(const DisplayColors& colors);
  // Unmaps and removes the object.
  void Remove();

  bool Created() const { return view_ != nullptr; }
  const std::string& Name() const { return name_; }
  // 0 when the block does not hold the colour (not created, or shrunk since).
  std::uint32_t ColorAt(std::size_t offset) const;

 private:
  // Whether the mapped block still holds its first `end` bytes.
  bool Holds(std::size_t end) const;

  int fd_ = -1;
  unsigned char* view_ = nullptr;
  std::string name_;
};

}  // namespace kx::desktop
