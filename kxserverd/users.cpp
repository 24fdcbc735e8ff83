/*
 * Reads and changes the rows of the users table through parameterised SQL. Lookups turn each row
 * into a UserRecord; changes run inside a DbTransaction and return an empty string after Commit,
 * or a message when a check fails and Commit is not reached. Password and disabled changes also
 * move the session epoch in the same statement.
 */
#include "kxserverd/users.h"

#include "server/db.h"

namespace kx::serverd {

using kx::server::ColumnKind;
using kx::server::Db;
using kx::server::DbRow;
using kx::server::DbTransaction;

namespace {

// The column order is shared by kSelect, kKinds and the indexes in FromRow, so a new column has to
// be added to all three in the same place.
const char* kSelect = "SELECT vc_user, vc_name, vc_pwhash, l_disabled, l_session_epoch FROM users";
const std::vector<ColumnKind> kKinds = {ColumnKind::kText, ColumnKind::kText, ColumnKind::kText,
                                        ColumnKind::kInt, ColumnKind::kInt};

UserRecord FromRow(const DbRow& row) {
  return {row.Text(0), row.Text(1), row.Text(2), row.Int(3) != 0, row.Int(4)};
}

// Runs one change of a known user in its own transaction.
std::string ChangeUser(Db& db, const std::string& user, const std::string& sql,
                       const kx::server::SqlParams& params) {
  DbTransaction transaction(db, true);
  // Exec's count tells whether the user exists: 0 rows matched means an unknown name, and the
  // function leaves without committing.
  if (db.Exec(sql, params) == 0) return "没有这个用户：" + user;
  transaction.Commit();
  return {};
}

}  // namespace

bool IsValidUserName(const std::string& user) {
  if (user.empty() || user.size() > 64) return false;
  // Counted in bytes, not characters: 21 Chinese characters of three UTF-8 bytes make 63 and pass,
  // 22 make 66 and fail. Bytes from 0x80 up are accepted; unsigned char keeps them from comparing
  // as negative and being refused as control characters.
  for (unsigned char c : user) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::optional<UserRecord> FindUser(Db& db, const std::string& user) {
  std::vector<DbRow> rows = db.Query(std::string(kSelect) + " WHERE vc_user = ?", {user}, kKinds);
  if (rows.empty()) return std::nullopt;
  return FromRow(rows[0]);
}

std::vector<UserRecord> ListUsers(Db& db) {
  std::vector<UserRecord> out;
  for (const DbRow& row : db.Query(std::string(kSelect) + " ORDER BY vc_user", {}, kKinds)) {
    out.push_back(FromRow(row));
  }
  return out;
}

std::string AddUser(Db& db, const std::string& user, const std::string& name,
                    const std::string& hash) {
  if (!IsValidUserName(user)) return "用户名不正确：须为 1 到 64 个字节，不含空白和控制字符";
  DbTransaction transaction(db, true);
  // Checked inside the transaction that inserts, so that a duplicate gets a readable message
  // instead of a database error.
  if (db.QueryInt("SELECT COUNT(*) FROM users WHERE vc_user = ?", {user}).value_or(0) > 0) {
    return "用户已存在：" + user;
  }
  db.Exec("INSERT INTO users (vc_user, vc_name, vc_pwhash) VALUES (?, ?, ?)",
          {user, name.empty() ? user : name, hash});
  transaction.Commit();
  return {};
}

std::string SetPasswordHash(Db& db, const std::string& user, const std::string& hash) {
  return ChangeUser(db, user,
                    "UPDATE users SET vc_pwhash = ?, l_session_epoch = l_session_epoch + 1 "
                    "WHERE vc_user = ?",
                    {hash, user});
}

std::string SetDisabled(Db& db, const std::string& user, bool disabled) {
  return ChangeUser(db, user,
                    "UPDATE users SET l_disabled = ?, l_session_epoch = l_session_epoch + 1 "
                    "WHERE vc_user = ?",
                    {disabled ? 1 : 0, user});
}

std::string SetAccountRights(Db& db, const std::string& user, long long account_set,
                             long long grant) {
  DbTransaction transaction(db, true);
  if (db.QueryInt("SELECT COUNT(*) FROM users WHERE vc_user = ?", {user}).value_or(0) == 0) {
    return "没有这个用户：" + user;
  }
  if (db.QueryInt("SELECT COUNT(*) FROM account_sets WHERE l_ztbh = ?", {account_set})
          .value_or(0) == 0) {
    return "没有这个账套：" + std::to_string(account_set);
  }
  // Delete, then insert, leaves one row per user and account set whatever was there before. A
  // grant of 0 stores a row with 0, while -1 stores none; removing rights that were never given
  // also succeeds.
  db.Exec("DELETE FROM user_account_rights WHERE vc_user = ? AND l_ztbh = ?", {user, account_set});
  if (grant >= 0) {
    db.Exec("INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES (?, ?, ?)",
            {user, account_set, grant});
  }
  transaction.Commit();
  return {};
}

}  // namespace kx::serverd
