#pragma once
// The session user's rights on a window, from the server. Bit 1 allows adding and editing,
// bit 2 deleting, as the account-set rights do.
#include <string_view>

namespace kx::host {

inline constexpr int kGrantEdit = 1;
inline constexpr int kGrantDelete = 2;

// The rights bits of the window; 0 (nothing allowed) when none are recorded or the server
// cannot be asked. Asked anew at each call, so a change of rights counts at once.
int GetFormGrantFunc(std::string_view form_id);
int GetFormGrantFunc(int form_id);

}  // namespace kx::host
