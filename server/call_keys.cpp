/*
 * Stores each keyed call's answer as a row of kxserverd_call_keys and hands it back when the key
 * comes again. AskKeptAnswer belongs before the call's work, KeepAnswer after it, and
 * ForgetCallKeys prunes rows by the time KeepAnswer stamped.
 */
#include "server/call_keys.h"

#include <algorithm>

#include "server/db.h"

namespace kx::server {

namespace {

// Wall-clock time since the epoch, since l_at is compared across processes and restarts.
long long NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool IsCallKey(const std::string& key) {
  return key.size() >= 32 && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void AskKeptAnswer(Db& db, const std::string& key, const std::string& user,
                   std::function<void(const Answer&)> kept) {
  // SQLite runs this at once, so `kept` may be called before the function returns.
  db.QueryAhead(
      "SELECT vc_user, l_status, t_result, t_error FROM kxserverd_call_keys WHERE vc_key = ?",
      {key}, {ColumnKind::kText, ColumnKind::kInt, ColumnKind::kText, ColumnKind::kText},
      [user, kept = std::move(kept)](const std::vector<DbRow>& rows) {
        // A new key: `kept` is not called and the call goes on.
        if (rows.empty()) return;
        // Another user's key says nothing of this call; its answer is that user's business.
        if (rows[0].Text(0) != user) return kept(Answer{-1, {}, "调用编号已被使用，请重试"});
        kept(Answer{static_cast<int>(rows[0].Int(1)), rows[0].Text(2), rows[0].Text(3)});
      });
}

void KeepAnswer(Db& db, const std::string& key, const std::string& user, const std::string& method,
                const Answer& answer) {
  db.ExecAhead(
      "INSERT INTO kxserverd_call_keys (vc_key, vc_user, vc_method, l_status, t_result, t_error, "
      "l_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {key, user, method, static_cast<long long>(answer.status), answer.result, answer.error,
       NowMillis()});
}

void ForgetCallKeys(Db& db, std::chrono::system_clock::duration age) {
  // With an age of one minute, rows stamped more than 60000 ms ago go; one exactly that old stays.
  db.Exec("DELETE FROM kxserverd_call_keys WHERE l_at < ?",
          {NowMillis() - std::chrono::duration_cast<std::chrono::milliseconds>(age).count()});
}

}  // namespace kx::server
