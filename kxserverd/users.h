// The team server's user records in the business database (table users): who may log in,
// with which password hash, and the session epoch that ends a user's network sessions when it
// moves. Used by kxserverd for logins and by kxserverd-users for administration. Every
// function throws the database layer's errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kx::server {
class Db;
}

namespace kx::serverd {

struct UserRecord {
  std::string user;
  std::string name;
  std::string hash;  // argon2id; empty: the user cannot log in over the network yet
  bool disabled = false;
  long long epoch = 0;
};

std::optional<UserRecord> FindUser(kx::server::Db& db, const std::string& user);
std::vector<UserRecord> ListUsers(kx::server::Db& db);

// The outcome of a change: empty when done, else a text for the administrator.
std::string AddUser(kx::server::Db& db, const std::string& user, const std::string& name,
                    const std::string& hash);
// A new password ends the user's sessions.
std::string SetPasswordHash(kx::server::Db& db, const std::string& user, const std::string& hash);
// Disabling ends the user's sessions at once (their next call is refused); enabling does not
// bring the old sessions back.
std::string SetDisabled(kx::server::Db& db, const std::string& user, bool disabled);
// Rights on one account set (bit 1 add and edit, bit 2 delete); a negative grant removes them.
std::string SetAccountRights(kx::server::Db& db, const std::string& user, long long account_set,
                             long long grant);

// A user name the tool and the daemon accept: 1 to 64 bytes, no control characters or blanks.
bool IsValidUserName(const std::string& user);

}  // namespace kx::serverd
