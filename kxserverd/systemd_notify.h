// Tells systemd how the daemon is doing (a unit of Type=notify): the NOTIFY_SOCKET datagram
// protocol, spoken directly so that the daemon needs no systemd library.
#pragma once

#include <string>

namespace kx::serverd {

// Sends `state` ("READY=1", "RELOADING=1", "STOPPING=1", ...) when the daemon runs under a
// unit that asked for it (NOTIFY_SOCKET set); false when there is no such socket or the send
// failed, which is never a reason to stop.
bool NotifySystemd(const std::string& state);

}  // namespace kx::serverd
