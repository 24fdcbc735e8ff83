// Who may call: the session user's state (disabled, session epoch) and rights per account set.
//
// Every change to users or to their rights moves a counter in access_version, by triggers in the
// same transaction, so no program that changes them (the user tool, a hand-made fix) can forget
// to. The server keeps what it read of each user together with the counter it was read under,
// and a call then reads the counter alone: while it stands still, nothing the call relies on
// has changed; once it moves, every kept user is read again.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "server/db.h"
#include "server/handler.h"

namespace kx::server {

// The statements that create access_version and its triggers.
std::vector<std::string> AccessSchema(const Dialect& dialect);

struct UserAccess {
  bool disabled = false;
  long long session_epoch = 0;
  AccountRights rights;
};

class AccessCache {
 public:
  // One statement that reads the counter and the user with all rights, under one snapshot.
  static const char* const kReadUser;
  static const std::vector<ColumnKind>& ReadUserKinds();
  // The counter alone.
  static const char* const kReadVersion;

  // The kept access of `user`, or null.
  const UserAccess* Find(const std::string& user) const;
  // Whether `version` (read from access_version) is the one the kept users were read under.
  bool Current(long long version) const { return version == version_; }
  // Keeps a user as read by kReadUser (rows of that query, at least one); forgets every user
  // read under another counter. Returns the kept access.
  const UserAccess& Keep(const std::string& user, const std::vector<DbRow>& rows);
  void Clear();

 private:
  long long version_ = -1;
  std::unordered_map<std::string, UserAccess> users_;
};

}  // namespace kx::server
