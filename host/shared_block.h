#pragma once
// Checks for the POSIX shared memory objects the host and the plug-in share (the display
// block). An object is used only when it is a regular object of this user that no other user
// may open, so another local user can neither read nor change it; its size is read again
// before every access, so an object shrunk behind a mapping cannot fault the process.
#include <cstddef>
#include <string>

namespace kx::host {

// 0 when the open object `fd` (named `name`, for the text) is a regular object owned by this
// user with no access for group or others. Otherwise an error number (EPERM for a wrong owner
// or mode) and, in `text`, a sentence that names the object, its owner and its mode.
int CheckPrivateObject(int fd, const std::string& name, std::string& text);

// Whether the object holds at least `size` bytes at this moment.
bool ObjectHolds(int fd, std::size_t size);

}  // namespace kx::host
