#include "server/handler.h"

namespace kx::server {

void RegisterImportHandlers(Registry&) {}

}  // namespace kx::server
