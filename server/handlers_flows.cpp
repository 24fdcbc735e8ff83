#include "server/handler.h"

namespace kx::server {

void RegisterFlowHandlers(Registry&) {}

}  // namespace kx::server
