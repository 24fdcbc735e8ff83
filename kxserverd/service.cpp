#include "kxserverd/service.h"

#include <algorithm>

#include "data/paramdoc.h"
#include "data/utf8.h"
#include "kxserverd/passwords.h"
#include "kxserverd/users.h"
#include "server/db.h"

namespace kx::serverd {

namespace {

const char* kWrongPassword = "用户名或密码不正确";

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

}  // namespace

Service::Service(std::unique_ptr<kx::server::Db> users, std::unique_ptr<ServerPool> pool,
                 std::chrono::seconds session_lifetime, CallLog& log,
                 std::function<Clock::time_point()> clock)
    : users_(std::move(users)),
      pool_(std::move(pool)),
      lifetime_(session_lifetime),
      log_(log),
      clock_(std::move(clock)) {}

Service::~Service() = default;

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
  if (const long long wait = throttle_.Begin(user, address, now); wait > 0) {
    log_.Write("login-throttled",
               {{"user", user}, {"address", address}, {"wait", std::to_string(wait)}});
    out.kind = LoginResult::Kind::kThrottled;
    out.seconds = wait;
    out.error = "登录失败次数过多，请 " + std::to_string(wait) + " 秒后再试";
    return out;
  }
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
  if (IsValidUserName(user) && password.size() <= 1024) {
    try {
      std::lock_guard<std::mutex> lock(users_mutex_);
      users_->EnsureConnected();
      record = FindUser(*users_, user);
    } catch (const std::exception& e) {
      log_.Write("login-failed", {{"user", user}, {"address", address}, {"error", e.what()}});
      out.error = "服务器暂时无法验证登录，请稍后再试";
      return out;
    }
  }
  bool ok = false;
  {
    // Released however the check ends, so an exception out of it cannot keep a slot for good.
    struct HashingSlot {
      std::counting_semaphore<4>& slots;
      explicit HashingSlot(std::counting_semaphore<4>& s) : slots(s) { slots.acquire(); }
      ~HashingSlot() { slots.release(); }
    } slot(hashing_);
    if (record && !record->hash.empty()) {
      ok = VerifyPassword(record->hash, password);
    } else {
      VerifyNothing(password);
    }
  }
  if (!ok) {
    const LoginThrottle::Failures failures = throttle_.Fail(user, address, now);
    attempt.ended = true;
    log_.Write("login-refused", {{"user", user},
                                 {"address", address},
                                 {"failures_user", std::to_string(failures.user)},
                                 {"failures_address", std::to_string(failures.address)}});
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
  throttle_.Succeed(user, address);
  attempt.ended = true;

  auto session = std::make_shared<Session>();
  session->user = record->user;
  session->epoch = record->epoch;
  session->expires = now + lifetime_;
  out.kind = LoginResult::Kind::kOk;
  out.token = NewToken();
  out.seconds = lifetime_.count();
  {
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    std::erase_if(sessions_, [&](const auto& item) { return item.second->expires <= now; });
    sessions_[TokenDigest(out.token)] = std::move(session);
  }
  log_.Write("login", {{"user", user}, {"address", address}});
  return out;
}

std::shared_ptr<Service::Session> Service::Find(const std::string& token, std::string& reason) {
  if (!LooksLikeToken(token)) {
    reason = token.empty() ? "none" : "unknown";
    return nullptr;
  }
  const std::string digest = TokenDigest(token);
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  auto it = sessions_.find(digest);
  if (it == sessions_.end()) {
    reason = "unknown";
    return nullptr;
  }
  if (it->second->expires <= clock_()) {
    sessions_.erase(it);
    reason = "expired";
    return nullptr;
  }
  return it->second;
}

void Service::Drop(const std::string& digest) {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  sessions_.erase(digest);
}

CallResult Service::Call(const std::string& token, const std::string& method,
                         const std::string& params, const std::string& address) {
  CallResult out;
  std::string reason;
  std::shared_ptr<Session> session = Find(token, reason);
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
  std::lock_guard<std::mutex> turn(session->turn);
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
    answer = server->CallForSession(session->user, session->epoch, method, params);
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
  std::shared_ptr<Session> session = Find(token, reason);
  if (!session) return;
  Drop(TokenDigest(token));
  log_.Write("logout", {{"user", session->user}, {"address", address}});
}

bool Service::WaitIdle(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(running_mutex_);
  return idle_.wait_for(lock, limit, [&] { return running_ == 0; });
}

std::size_t Service::SessionCount() {
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  return sessions_.size();
}

}  // namespace kx::serverd
