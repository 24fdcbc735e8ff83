// Business-method handlers and the registry that maps method names to them.
//
// A handler reads its parameter document, runs parameterised SQL on the context's database
// (the server has already opened the call's transaction) and returns an Answer. A negative
// status rolls the whole call back, so a refused call changes nothing; a handler that has
// written rows and then finds a reason to refuse simply returns the failure.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/server.h"

namespace kx::data {
class ParamDoc;
}

namespace kx::server {

class Db;

// The session user's rights bits per account set (bit 1 add/edit, bit 2 delete), read once when
// the call begins, inside its transaction.
class AccountRights {
 public:
  void Add(long long ztbh, long long grant) { grants_.emplace_back(ztbh, grant); }
  // The bits on an account set, or -1 when the user may not see it at all.
  long long Grant(long long ztbh) const {
    for (const auto& [set, grant] : grants_) {
      if (set == ztbh) return grant;
    }
    return -1;
  }
  // Whether any account set grants the user one of the bits of `bits`.
  bool AnyGrants(long long bits) const {
    for (const auto& [set, grant] : grants_) {
      if ((grant & bits) != 0) return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<long long, long long>> grants_;
};

struct Context {
  Context(const std::string& user, Db& db, const kx::data::ParamDoc& params, const std::string& xml,
          const AccountRights& rights)
      : user(user), db(db), params(params), xml(xml), rights_(rights) {}

  const std::string& user;  // the session user; the server checks that it exists
  Db& db;                   // inside the call's transaction
  const kx::data::ParamDoc& params;
  const std::string& xml;  // the document as received, for methods that send a whole rowset

  // The session user's rights, as the call's transaction began. The check of the user may
  // still be on its way to the database with the call's first statement (Db::QueryAhead);
  // asking for the rights waits for it.
  const AccountRights& Rights() const;

 private:
  const AccountRights& rights_;
};

using Handler = std::function<Answer(Context&)>;

// kWrite handlers take the database's write lock when the call begins and run alone. kWriteRows
// handlers lock what they change (write_locks.h) before they read what they check: on
// PostgreSQL they run beside each other and wait only for writers of the same rows and for
// kWrite calls; on SQLite they are kWrite.
enum class Access { kRead, kWrite, kWriteRows };

class Registry {
 public:
  struct Entry {
    Access access;
    Handler handler;
  };

  // Registers one method; registering a name twice is a programming error and throws.
  void Add(const std::string& method, Access access, Handler handler);
  const Entry* Find(const std::string& method) const;
  std::vector<std::string> Methods() const;

 private:
  std::map<std::string, Entry> entries_;
};

// One function per handler file; RegisterAllHandlers calls each of them.
void RegisterHostHandlers(Registry& registry);          // handlers_host.cpp
void RegisterContractHandlers(Registry& registry);      // handlers_contracts.cpp
void RegisterContractSaveHandlers(Registry& registry);  // handlers_contract_save.cpp
void RegisterLookupHandlers(Registry& registry);        // handlers_lookups.cpp
void RegisterSideTableHandlers(Registry& registry);     // handlers_sidetables.cpp
void RegisterFlowHandlers(Registry& registry);          // handlers_flows.cpp
void RegisterInterestHandlers(Registry& registry);      // handlers_interest.cpp
void RegisterImportHandlers(Registry& registry);        // handlers_import.cpp
void RegisterAccrualHandlers(Registry& registry);       // handlers_accrual.cpp
void RegisterReferenceHandlers(Registry& registry);     // handlers_reference.cpp
void RegisterCalendarHandlers(Registry& registry);      // handlers_calendar.cpp
void RegisterOpeningHandlers(Registry& registry);       // handlers_opening.cpp
void RegisterPositionHandlers(Registry& registry);      // handlers_positions.cpp
void RegisterReportHandlers(Registry& registry);        // handlers_reports.cpp
void RegisterHistoryHandlers(Registry& registry);       // handlers_history.cpp
void RegisterRestoreHandlers(Registry& registry);       // handlers_restore.cpp
void RegisterAllHandlers(Registry& registry);

}  // namespace kx::server
