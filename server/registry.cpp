/*
 * Keeps the table of business methods, each name with its access and handler. RegisterAllHandlers
 * passes one registry through the handler groups to fill it; Find then looks a call's method up by
 * name, and Methods lists the names.
 */
#include <stdexcept>

#include "server/db.h"
#include "server/handler.h"

namespace kx::server {

const AccountRights& Context::Rights() const {
  db.Flush();
  return rights_;
}

void Registry::Add(const std::string& method, Access access, Handler handler) {
  if (!handler) throw std::invalid_argument("empty handler for " + method);
  // emplace leaves an existing entry alone, so a repeated name throws while the first registration
  // stays in place.
  if (!entries_.emplace(method, Entry{access, std::move(handler)}).second) {
    throw std::logic_error("business method registered twice: " + method);
  }
}

// The pointer leads into entries_ itself: it must not outlive the registry, and nullptr means an
// unknown method.
const Registry::Entry* Registry::Find(const std::string& method) const {
  auto it = entries_.find(method);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::Methods() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

void RegisterAllHandlers(Registry& registry) {
  RegisterHostHandlers(registry);
  RegisterContractHandlers(registry);
  RegisterContractSaveHandlers(registry);
  RegisterLookupHandlers(registry);
  RegisterSideTableHandlers(registry);
  RegisterFlowHandlers(registry);
  RegisterInterestHandlers(registry);
  RegisterImportHandlers(registry);
  RegisterAccrualHandlers(registry);
  RegisterReferenceHandlers(registry);
  RegisterCalendarHandlers(registry);
  RegisterOpeningHandlers(registry);
  RegisterPositionHandlers(registry);
  RegisterReportHandlers(registry);
  RegisterHistoryHandlers(registry);
  RegisterRestoreHandlers(registry);
}

}  // namespace kx::server
