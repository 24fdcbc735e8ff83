#include "kxserverd/service.h"

#include <algorithm>

#include "data/paramdoc.h"
#include "data/utf8.h"
#include "kxserverd/passwords.h"
#include "kxserverd/users.h"
#include "server/call_keys.h"
#include "server/db.h"

namespace kx::serverd {

namespace {

const char* kWrongPassword = "用户名或密码不正确";

// Matches the form NewToken produces, 64 lowercase hex digits, so other input is turned away
// before it is hashed or looked up.
bool LooksLikeToken(const std::string& token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

struct DocumentBounds {
  std::size_t bytes;
  std::size_t attributes;
};

// What a method's parameter document may hold. The largest saves (a contract, a flow) carry
// about twenty parameters and a few kilobytes; only the pledged-bond save sends a whole
// rowset, with its key on the root.
DocumentBounds BoundsFor(const std::string& method) {
  constexpr std::size_t kAttributes = 64;
  if (method == "Update_Zyq_Vivivod") return {64u << 20, kAttributes};
  return {64 * 1024, kAttributes};
}

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Why the document cannot be the method's, or empty. Read here, before the call waits for a
// write turn or a database session, so an oversized or malformed document holds up no one.
std::string CheckDocument(const std::string& method, const std::string& params) {
  if (IsBlankText(params)) return {};
  const DocumentBounds bounds = BoundsFor(method);
  if (params.size() > bounds.bytes) {
    return "参数文档过大：最多 " + std::to_string(bounds.bytes) + " 字节，收到 " +
           std::to_string(params.size()) + " 字节";
  }
  // Bytes that are not text are refused by the server itself, in its own words, before it
  // reads anything or opens a transaction.
  if (!kx::data::IsValidUtf8(params)) return {};
  const kx::data::ParamDocResult parsed = kx::data::ParseParamDoc(params);
  if (!parsed.ok) return "参数文档格式不正确：" + parsed.error;
  if (parsed.doc.Attributes().size() > bounds.attributes) {
    return "参数文档的参数过多：最多 " + std::to_string(bounds.attributes) + " 个，收到 " +
           std::to_string(parsed.doc.Attributes().size()) + " 个";
  }
  return {};
}

std::string NoSessionText(const std::string& reason) {
  return reason == "expired" ? "会话已过期，请重新登录" : "未登录或会话无效，请重新登录";
}

long long Millis(Service::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A session's last use is written when it moved by this much, so that calls in quick
// succession do not each write to the database.
constexpr long long kLastUseStepMillis = 60 * 1000;

}  // namespace

Service::Service(std::unique_ptr<kx::server::Db> users, std::unique_ptr<ServerPool> pool,
                 std::chrono::seconds session_lifetime, CallLog& log,
                 std::function<Clock::time_point()> clock)
    : users_(std::move(users)),
      pool_(std::move(pool)),
      lifetime_(session_lifetime),
      log_(log),
      clock_(std::move(clock)),
      throttle_(DatabaseThrottleCounts(*users_, users_mutex_)) {}

Service::~Service() = default;

bool Service::WaitForThrottle(const std::string& user, const std::string& address,
                              Clock::time_point now, LoginResult& out) {
  long long wait = 0;
  try {
    wait = throttle_.Begin(user, address, now);
  } catch (const std::exception& e) {
    log_.Write("login-failed", {{"user", user}, {"address", address}, {"error", e.what()}});
    out.error = "服务器暂时无法验证登录，请稍后再试";
    return false;
  }
  if (wait == 0) return true;
  log_.Write("login-throttled",
             {{"user", user}, {"address", address}, {"wait", std::to_string(wait)}});
  out.kind = LoginResult::Kind::kThrottled;
  out.seconds = wait;
  out.error = "登录失败次数过多，请 " + std::to_string(wait) + " 秒后再试";
  return false;
}

bool Service::ReadUser(const std::string& user, const std::string& password,
                       const std::string& address, std::optional<UserRecord>& record,
                       LoginResult& out) {
  // A name or password that cannot be a user's is still checked against nothing below, so
  // it takes as long as a wrong password.
  if (!IsValidUserName(user) || password.size() > 1024) return true;
  try {
    std::lock_guard<std::mutex> lock(users_mutex_);
    users_->EnsureConnected();
    record = FindUser(*users_, user);
  } catch (const std::exception& e) {
    log_.Write("login-failed", {{"user", user}, {"address", address}, {"error", e.what()}});
    out.error = "服务器暂时无法验证登录，请稍后再试";
    return false;
  }
  return true;
}

bool Service::CheckPassword(const std::optional<UserRecord>& record, const std::string& password) {
  // Released however the check ends, so an exception out of it cannot keep a slot for good.
  struct HashingSlot {
    std::counting_semaphore<4>& slots;
    explicit HashingSlot(std::counting_semaphore<4>& s) : slots(s) { slots.acquire(); }
    ~HashingSlot() { slots.release(); }
  } slot(hashing_);
  if (record && !record->hash.empty()) return VerifyPassword(record->hash, password);
  VerifyNothing(password);
  return false;
}

bool Service::OpenSession(const UserRecord& record, const std::string& address,
                          Clock::time_point now, LoginResult& out) {
  std::string token = NewToken();
  try {
    std::lock_guard<std::mutex> lock(users_mutex_);
    users_->EnsureConnected();
    users_->Exec("DELETE FROM kxserverd_sessions WHERE l_expires <= ?", {Millis(now)});
    users_->Exec(
        "INSERT INTO kxserverd_sessions (vc_digest, vc_user, l_epoch, l_expires, l_last_use) "
        "VALUES (?, ?, ?, ?, ?)",
        {TokenDigest(token), record.user, record.epoch, Millis(now + lifetime_), Millis(now)});
  } catch (const std::exception& e) {
    Wipe(token);
    log_.Write("login-failed", {{"user", record.user}, {"address", address}, {"error", e.what()}});
    out.error = "服务器暂时无法验证登录，请稍后再试";
    return false;
  }
  out.kind = LoginResult::Kind::kOk;
  out.token = std::move(token);
  out.seconds = lifetime_.count();
  return true;
}

LoginResult Service::Login(const std::string& user, std::string password,
                           const std::string& address) {
  struct WipeOnExit {
    std::string& secret;
    ~WipeOnExit() { Wipe(secret); }
  } wipe{password};
  const Clock::time_point now = clock_();

  LoginResult out;
  // Taken before the password is checked, so guesses sent at once are held like guesses sent
  // one after another.
  if (!WaitForThrottle(user, address, now, out)) return out;
  // Ends the attempt however the check ends, or attempts after it would wait for it for good.
  struct Attempt {
    LoginThrottle& throttle;
    const std::string& user;
    const std::string& address;
    bool ended = false;
    ~Attempt() {
      if (!ended) throttle.Unchecked(user, address);
    }
  } attempt{throttle_, user, address};

  std::optional<UserRecord> record;
  if (!ReadUser(user, password, address, record, out)) return out;
  if (!CheckPassword(record, password)) {
    attempt.ended = true;  // Fail ends it, even when the count cannot be written
    try {
      const LoginThrottle::Failures failures = throttle_.Fail(user, address, now);
      log_.Write("login-refused", {{"user", user},
                                   {"address", address},
                                   {"failures_user", std::to_string(failures.user)},
                                   {"failures_address", std::to_string(failures.address)}});
    } catch (const std::exception& e) {
      log_.Write("login-refused", {{"user", user}, {"address", address}, {"error", e.what()}});
    }
    out.kind = LoginResult::Kind::kRefused;
    out.error = kWrongPassword;
    return out;
  }
  if (record->disabled) {
    log_.Write("login-refused", {{"user", user}, {"address", address}, {"reason", "disabled"}});
    out.kind = LoginResult::Kind::kRefused;
    out.error = "用户已停用：" + user;
    return out;
  }
  attempt.ended = true;  // Succeed ends it, even when the count cannot be cleared
  try {
    throttle_.Succeed(user, address);
  } catch (const std::exception& e) {
    log_.Write("login-failed", {{"user", user}, {"address", address}, {"error", e.what()}});
    out.error = "服务器暂时无法验证登录，请稍后再试";
    return out;
  }
  if (!OpenSession(*record, address, now, out)) return out;
  log_.Write("login", {{"user", user}, {"address", address}});
  return out;
}

std::optional<Service::Session> Service::Find(const std::string& token, std::string& reason) {
  if (!LooksLikeToken(token)) {
    reason = token.empty() ? "none" : "unknown";
    return std::nullopt;
  }
  const std::string digest = TokenDigest(token);
  const long long now = Millis(clock_());
  std::lock_guard<std::mutex> lock(users_mutex_);
  // Reading a session changes nothing that reading it again would change otherwise, so a
  // connection found broken is opened again at once: the call is answered with the
  // interruption only when the database cannot be reached.
  for (int attempt = 0;; ++attempt) {
    try {
      return ReadSession(digest, now, reason);
    } catch (const kx::server::DbConnectionLost& e) {
      log_.Write(attempt == 0 ? "database-reconnect" : "session-unreadable", {{"error", e.what()}});
      if (attempt == 0) continue;
      reason = "interrupted";
      return std::nullopt;
    } catch (const std::exception& e) {
      log_.Write("session-unreadable", {{"error", e.what()}});
      reason = "unreadable";
      return std::nullopt;
    }
  }
}

std::optional<Service::Session> Service::ReadSession(const std::string& digest, long long now,
                                                     std::string& reason) {
  users_->EnsureConnected();
  const std::vector<kx::server::DbRow> rows = users_->Query(
      "SELECT vc_user, l_epoch, l_expires, l_last_use FROM kxserverd_sessions WHERE "
      "vc_digest = ?",
      {digest},
      {kx::server::ColumnKind::kText, kx::server::ColumnKind::kInt, kx::server::ColumnKind::kInt,
       kx::server::ColumnKind::kInt});
  if (rows.empty()) {
    reason = "unknown";
    return std::nullopt;
  }
  if (rows[0].Int(2) <= now) {
    users_->Exec("DELETE FROM kxserverd_sessions WHERE vc_digest = ?", {digest});
    reason = "expired";
    return std::nullopt;
  }
  if (now - rows[0].Int(3) >= kLastUseStepMillis) {
    users_->Exec("UPDATE kxserverd_sessions SET l_last_use = ? WHERE vc_digest = ?", {now, digest});
  }
  return Session{rows[0].Text(0), rows[0].Int(1)};
}

void Service::Drop(const std::string& digest) {
  try {
    std::lock_guard<std::mutex> lock(users_mutex_);
    users_->EnsureConnected();
    users_->Exec("DELETE FROM kxserverd_sessions WHERE vc_digest = ?", {digest});
  } catch (const std::exception&) {
    // The session stays until it expires; its user's epoch has moved, so no call runs on it.
  }
}

std::shared_ptr<std::mutex> Service::TurnOf(const std::string& digest) {
  std::lock_guard<std::mutex> lock(turns_mutex_);
  std::erase_if(turns_, [](const auto& item) { return item.second.expired(); });
  std::shared_ptr<std::mutex> turn = turns_[digest].lock();
  if (!turn) {
    turn = std::make_shared<std::mutex>();
    turns_[digest] = turn;
  }
  return turn;
}

CallResult Service::Call(const std::string& token, const std::string& method,
                         const std::string& params, const std::string& address,
                         const std::string& call_key) {
  CallResult out;
  std::string reason;
  std::optional<Session> session = Find(token, reason);
  if (!session && (reason == "unreadable" || reason == "interrupted")) {
    // The session may well be valid: the desktop is told to try again, not to log in anew.
    // The call ran nothing; a broken connection is answered as the calls that meet it are, so
    // the desktop sends it again as it sends those.
    log_.Write("call-refused", {{"address", address}, {"method", method}, {"reason", reason}});
    out.kind = CallResult::Kind::kAnswered;
    out.answer = reason == "interrupted"
                     ? kx::server::Answer{kx::server::kDatabaseInterrupted,
                                          {},
                                          kx::server::kDatabaseInterruptedText}
                     : kx::server::Answer{-1, {}, "服务器暂时无法验证会话，请稍后再试"};
    return out;
  }
  if (!session) {
    log_.Write("call-refused", {{"address", address}, {"method", method}, {"reason", reason}});
    out.reason = reason == "none" ? "unknown" : reason;
    out.error = NoSessionText(reason);
    return out;
  }
  if (std::string refusal = CheckDocument(method, params); !refusal.empty()) {
    log_.Write("call-refused", {{"user", session->user},
                                {"address", address},
                                {"method", method},
                                {"reason", "document"}});
    out.kind = CallResult::Kind::kAnswered;
    out.answer = kx::data::Answer{-1, {}, std::move(refusal)};
    return out;
  }
  const std::shared_ptr<std::mutex> session_turn = TurnOf(TokenDigest(token));
  std::lock_guard<std::mutex> turn(*session_turn);
  struct Running {
    Service& service;
    explicit Running(Service& s) : service(s) {
      std::lock_guard<std::mutex> lock(service.running_mutex_);
      ++service.running_;
    }
    ~Running() {
      {
        std::lock_guard<std::mutex> lock(service.running_mutex_);
        --service.running_;
      }
      service.idle_.notify_all();
    }
  } running(*this);
  const Clock::time_point start = Clock::now();
  kx::data::Answer answer;
  {
    std::unique_lock<std::mutex> write_turn(write_turn_, std::defer_lock);
    if (pool_->WritesAlone(method)) write_turn.lock();
    ServerPool::Lease server = pool_->Borrow();
    answer = server->CallForSession(session->user, session->epoch, method, params,
                                    kx::server::IsCallKey(call_key) ? call_key : std::string());
  }
  const long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  if (answer.status == kx::server::kSessionEnded) {
    Drop(TokenDigest(token));
    log_.Write(
        "call-refused",
        {{"user", session->user}, {"address", address}, {"method", method}, {"reason", "ended"}});
    out.reason = "ended";
    out.error = answer.error;
    return out;
  }
  log_.Write("call",
             {{"user", session->user},
              {"address", address},
              {"method", method},
              {"status", std::to_string(answer.status)},
              {"ms", std::to_string(micros / 1000) + "." + std::to_string(micros / 100 % 10)}});
  out.kind = CallResult::Kind::kAnswered;
  out.answer = std::move(answer);
  return out;
}

void Service::Logout(const std::string& token, const std::string& address) {
  std::string reason;
  std::optional<Session> session = Find(token, reason);
  if (!session) return;
  Drop(TokenDigest(token));
  log_.Write("logout", {{"user", session->user}, {"address", address}});
}

// Returns false if calls are still running when the limit passes.
bool Service::WaitIdle(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(running_mutex_);
  return idle_.wait_for(lock, limit, [&] { return running_ == 0; });
}

std::size_t Service::SessionCount() {
  std::lock_guard<std::mutex> lock(users_mutex_);
  users_->EnsureConnected();
  return static_cast<std::size_t>(
      users_->QueryInt("SELECT COUNT(*) FROM kxserverd_sessions").value_or(0));
}

void Service::Sweep() {
  const Clock::time_point now = clock_();
  try {
    {
      std::lock_guard<std::mutex> lock(users_mutex_);
      users_->EnsureConnected();
      users_->Exec("DELETE FROM kxserverd_sessions WHERE l_expires <= ?", {Millis(now)});
      kx::server::ForgetCallKeys(*users_, std::chrono::hours(24));
    }
    throttle_.ForgetQuiet(now);
  } catch (const std::exception& e) {
    log_.Write("sweep-failed", {{"error", e.what()}});
  }
}

}  // namespace kx::serverd
