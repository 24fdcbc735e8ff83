#include "server/server.h"

#include <soci/soci.h>

#include "data/paramdoc.h"
#include "data/utf8.h"
#include "server/access.h"
#include "server/audit.h"
#include "server/call_keys.h"
#include "server/db.h"
#include "server/demo_data.h"
#include "server/handler.h"
#include "server/handler_util.h"
#include "server/schema.h"

namespace kx::server {

namespace {

std::string DatabaseToday(Db& db) {
  return db.QueryText(db.dialect().TodayQuery()).value_or("");
}

// Thrown from inside a call, when the check of the user comes back, to end the call there; not
// a std::exception, so that nothing on the way mistakes it for a failure of its own.
struct Refused {
  Answer answer;
};
// The same when the kept rights turn out to be out of date: the call starts over.
struct Stale {};

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// One try at a call (Dispatch starts over once when the kept rights were out of date).
Answer Attempt(Db& db, AccessCache& kept_access, const Registry::Entry& entry,
               const std::string& user, const long long* session_epoch, const std::string& method,
               const kx::data::ParamDoc& params, const std::string& paramsXml,
               const std::string& call_key) {
  // A new connection may lead to a database restored meanwhile, counter and all.
  if (db.EnsureConnected()) kept_access.Clear();
  const bool write = entry.access != Access::kRead;
  DbTransaction transaction(db, write, entry.access == Access::kWrite);
  // The session user and the user's rights are checked inside the call's transaction, so a
  // user removed, stopped or a right taken away meanwhile cannot slip through (access.h). On
  // PostgreSQL the check goes with the call's first statement in one round trip (with BEGIN
  // and the write lock for a writing call): that statement may reach the database before a
  // refusal comes back, but the handler never sees its outcome, and the refusal rolls the
  // transaction back, so nothing a refused user sends is ever committed.
  AccountRights rights;
  bool checked = false;
  auto admit = [&](const UserAccess& access) {
    if (session_epoch && (access.disabled || *session_epoch != access.session_epoch)) {
      throw Refused{Answer{kSessionEnded, {}, "会话已结束，请重新登录"}};
    }
    if (access.disabled) throw Refused{Answer{-1, {}, "用户已停用，拒绝访问：" + Echo(user)}};
    rights = access.rights;
    checked = true;
  };
  // Nearly every call checks a kept user: the statement text and kinds are made once, and the
  // check goes by one pointer, so that asking costs no allocation of its own. The check lives
  // as long as the call, since on PostgreSQL its answer comes with the handler's first
  // statement.
  const UserAccess* const kept = kept_access.Find(user);
  struct {
    AccessCache& cache;
    const UserAccess* kept;
    decltype(admit)& let_in;
  } check{kept_access, kept, admit};
  if (kept) {
    static const std::string kVersionSql = AccessCache::kReadVersion;
    static const std::vector<ColumnKind> kVersionKinds = {ColumnKind::kInt};
    db.QueryAhead(kVersionSql, {}, kVersionKinds, [&check](const std::vector<DbRow>& version) {
      if (version.empty() || !check.cache.Current(version[0].Int(0))) throw Stale{};
      check.let_in(*check.kept);
    });
  } else {
    db.QueryAhead(AccessCache::kReadUser, {user}, AccessCache::ReadUserKinds(),
                  [&](const std::vector<DbRow>& found) {
                    if (found.empty()) {
                      throw Refused{Answer{-1, {}, "用户不存在，拒绝访问：" + Echo(user)}};
                    }
                    admit(kept_access.Keep(user, found));
                  });
  }
  // A repeated call is answered as the first time and changes nothing; the key is kept in the
  // same transaction as the call's changes. Like the user check, the question goes with the
  // handler's first statement, whose outcome the handler never sees when the answer is kept.
  const bool keyed = write && !call_key.empty();
  if (keyed) {
    // Writers that run beside each other would otherwise both miss the key and both book; the
    // later one waits here and then finds the first one's answer.
    db.LockNameAhead("call_key:" + call_key, true);
    AskKeptAnswer(db, call_key, user, [](const Answer& kept) { throw Refused{kept}; });
  }
  if (write) NameChangesToCome(db, user, method);
  Context context{user, db, params, paramsXml, rights};
  Answer answer = entry.handler(context);
  // A handler that ran no statement has not seen the check come back yet. Once it has, what
  // the handler left waiting goes with the commit (or is dropped by the rollback of a refusal).
  if (!checked) db.Flush();
  // A refused call changes nothing: the transaction rolls back on its way out.
  if (answer.status >= 0) {
    if (keyed) KeepAnswer(db, call_key, user, method, answer);
    transaction.Commit();
  }
  return answer;
}

}  // namespace

Server::Server(std::unique_ptr<Db> db, std::unique_ptr<Registry> registry)
    : db_(std::move(db)),
      registry_(std::move(registry)),
      access_(std::make_unique<AccessCache>()) {}

Server::~Server() = default;

std::unique_ptr<Server> Server::Open(const std::string& target, std::string& error) {
  return Open(target, OpenOptions{}, error);
}

std::unique_ptr<Server> Server::Open(const std::string& target, const OpenOptions& options,
                                     std::string& error) {
  std::unique_ptr<Db> db = Db::Open(target, options.pg_schema, error);
  if (!db) return nullptr;
  try {
    ApplyMigrations(*db, [&] {
      NameChangesToCome(*db, "", "(demo data)");
      LoadDemoData(*db, options.demo_data, DatabaseToday(*db));
    });
    db->UseWriteAheadLog();
  } catch (const SchemaError& e) {
    error = e.what();
    return nullptr;
  } catch (const std::exception& e) {
    error = std::string("数据库初始化失败：") + e.what();
    return nullptr;
  }
  auto registry = std::make_unique<Registry>();
  RegisterAllHandlers(*registry);
  return std::unique_ptr<Server>(new Server(std::move(db), std::move(registry)));
}

bool Server::IsWriteMethod(const std::string& method) const {
  const Registry::Entry* entry = registry_->Find(method);
  return entry && entry->access != Access::kRead;
}

bool Server::WritesAlone(const std::string& method) const {
  const Registry::Entry* entry = registry_->Find(method);
  if (!entry || entry->access == Access::kRead) return false;
  return entry->access == Access::kWrite || !db_->dialect().WritesSideBySide();
}

Answer Server::Call(const std::string& user, const std::string& method,
                    const std::string& paramsXml) {
  return Finish(Dispatch(user, nullptr, method, paramsXml, {}));
}

Answer Server::CallForSession(const std::string& user, long long session_epoch,
                              const std::string& method, const std::string& paramsXml,
                              const std::string& call_key) {
  return Finish(Dispatch(user, &session_epoch, method, paramsXml, call_key));
}

Answer Server::Finish(Answer answer) {
  // Refusals quote what the caller sent (a method, a user, a value); whatever the caller sent,
  // the text a screen shows is UTF-8.
  if (!kx::data::IsValidUtf8(answer.error)) answer.error = kx::data::ValidUtf8(answer.error);
  return answer;
}

Answer Server::Dispatch(const std::string& user, const long long* session_epoch,
                        const std::string& method, const std::string& paramsXml,
                        const std::string& call_key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Registry::Entry* entry = registry_->Find(method);
  if (!entry) return Answer{-1, {}, "未知的业务方法：" + Echo(method)};
  // Checked on the whole text before anything reads it, so no value of any kind (a parameter,
  // a row of a rowset) reaches a handler or the database as bytes that are not text.
  if (!kx::data::IsValidUtf8(user)) return Answer{-1, {}, "用户不存在，拒绝访问：" + Echo(user)};
  if (const std::size_t bad = kx::data::InvalidUtf8At(paramsXml); bad != std::string::npos) {
    return Answer{
        -1, {}, "参数文档含有无效的UTF-8字符（第" + std::to_string(bad + 1) + "个字节），已拒绝"};
  }

  kx::data::ParamDoc params;
  if (!IsBlank(paramsXml)) {
    kx::data::ParamDocResult parsed = kx::data::ParseParamDoc(paramsXml);
    if (!parsed.ok) return Answer{-1, {}, "参数文档格式不正确：" + parsed.error};
    params = std::move(parsed.doc);
  }

  if (user.empty()) return Answer{-1, {}, "用户不存在，拒绝访问："};
  // A kept user whose rights changed meanwhile is read again and the call starts over, once:
  // the first attempt rolled back before its handler saw the outcome of any statement. A
  // transaction PostgreSQL aborted as a deadlock or a serialization failure left nothing and
  // answered nothing yet, so it runs once more before the caller hears of it.
  bool conflicted = false;
  for (;;) {
    try {
      return Attempt(*db_, *access_, *entry, user, session_epoch, method, params, paramsXml,
                     call_key);
    } catch (const Stale&) {
      access_->Clear();
    } catch (const DbConflict& e) {
      if (conflicted) return Answer{-1, {}, std::string("数据库操作失败：") + e.what()};
      conflicted = true;
    } catch (const Refused& refused) {
      return refused.answer;
    } catch (const DbConnectionLost&) {
      // Not run again here: when the break came during COMMIT the call may have been booked,
      // and only the caller's call key can tell (a call without one must not be booked twice).
      return Answer{kDatabaseInterrupted, {}, kDatabaseInterruptedText};
    } catch (const soci::soci_error& e) {
      return Answer{-1, {}, "数据库操作失败：" + e.get_error_message()};
    } catch (const std::exception& e) {
      return Answer{-1, {}, std::string("服务器处理失败：") + e.what()};
    }
  }
}

}  // namespace kx::server
