/*
 * Creates the access counter with its triggers and keeps each user's state and rights under the
 * counter value they were read with. A caller reads the counter, asks Current and Find, and on a
 * miss runs kReadUser and hands its rows to Keep.
 */
#include "server/access.h"

namespace kx::server {

namespace {

// The columns of users whose change matters to a call; a new password moves the session epoch.
const char* const kUserColumns = "vc_user, l_disabled, l_session_epoch";

}  // namespace

std::vector<std::string> AccessSchema(const Dialect& dialect) {
  std::vector<std::string> out = {
      // One row, never more: the key can only be 1.
      "CREATE TABLE access_version (l_key BIGINT PRIMARY KEY CHECK (l_key = 1), "
      "l_version BIGINT NOT NULL)",
      "INSERT INTO access_version (l_key, l_version) VALUES (1, 0)",
  };
  for (std::string& trigger : dialect.AccessTriggers(kUserColumns)) {
    out.push_back(std::move(trigger));
  }
  return out;
}

const char* const AccessCache::kReadUser =
    "SELECT v.l_version, u.l_disabled, u.l_session_epoch, r.l_ztbh, r.l_grant "
    "FROM access_version v CROSS JOIN users u "
    "LEFT JOIN user_account_rights r ON r.vc_user = u.vc_user WHERE u.vc_user = ?";

const char* const AccessCache::kReadVersion = "SELECT l_version FROM access_version";

// One kind per column of kReadUser, so both must change together.
const std::vector<ColumnKind>& AccessCache::ReadUserKinds() {
  static const std::vector<ColumnKind> kinds(5, ColumnKind::kInt);
  return kinds;
}

const UserAccess* AccessCache::Find(const std::string& user) const {
  auto it = users_.find(user);
  return it == users_.end() ? nullptr : &it->second;
}

// Throws on empty rows, so an unknown user has to be handled before this call.
const UserAccess& AccessCache::Keep(const std::string& user, const std::vector<DbRow>& rows) {
  const long long version = rows.at(0).Int(0);
  if (version != version_) {
    users_.clear();
    version_ = version;
  }
  UserAccess access;
  access.disabled = rows[0].Int(1) != 0;
  access.session_epoch = rows[0].Int(2);
  for (const DbRow& row : rows) {
    // The left join gives a user without rights one row with null here.
    if (!row.IsNull(3)) access.rights.Add(row.Int(3), row.Int(4));
  }
  return users_[user] = std::move(access);
}

void AccessCache::Clear() {
  users_.clear();
  // The stored counter starts at 0, so -1 forces a new read.
  version_ = -1;
}

}  // namespace kx::server
