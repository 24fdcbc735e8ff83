#include "server/handler.h"

namespace kx::server {

void RegisterInterestHandlers(Registry&) {}

}  // namespace kx::server
