// The team server's logic without the network: logins, sessions and calls. The HTTP face
// (http_face.h) turns requests into these calls.
//
// A login checks the password against its argon2id hash and opens a session: a random token
// that the service keeps only as a digest, with the user, the user's session epoch and an
// expiry. Sessions and the login throttle's counts are kept in the database (on the service's
// own database session), so every kxserverd serving the database knows the same logins and a
// restart ends none; expired sessions are removed at each login and by Sweep. A call names
// its token; the service finds the session, runs the business method
// for the session's user on a database session of the pool, and ends the session when the
// server says the user was disabled or the password set meanwhile (the epoch moved). Calls of
// one session run one at a time, in the order they take the session's turn; calls of
// different sessions run in parallel, reads beside at most one write. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

#include "kxserverd/call_log.h"
#include "kxserverd/login_throttle.h"
#include "kxserverd/server_pool.h"
#include "kxserverd/users.h"
#include "server/server.h"

namespace kx::server {
class Db;
}

namespace kx::serverd {

struct LoginResult {
  enum class Kind { kOk, kRefused, kThrottled, kFailed };
  Kind kind = Kind::kFailed;
  std::string token;      // kOk
  long long seconds = 0;  // kOk: the session's lifetime; kThrottled: the wait
  std::string error;      // a text for the user otherwise
};

struct CallResult {
  enum class Kind { kAnswered, kNoSession };
  Kind kind = Kind::kNoSession;
  kx::data::Answer answer;  // kAnswered
  std::string reason;       // kNoSession: "unknown", "expired" or "ended"
  std::string error;        // kNoSession: a text for the user
};

class Service {
 public:
  // Wall time: sessions and counts are shared with other processes.
  using Clock = std::chrono::system_clock;

  // `users` is a database session of its own for the logins; the pool answers the calls.
  Service(std::unique_ptr<kx::server::Db> users, std::unique_ptr<ServerPool> pool,
          std::chrono::seconds session_lifetime, CallLog& log,
          std::function<Clock::time_point()> clock = &Clock::now);
  ~Service();

  LoginResult Login(const std::string& user, std::string password, const std::string& address);
  // `call_key`: the caller's key for the call (call_keys.h), or empty.
  CallResult Call(const std::string& token, const std::string& method, const std::string& params,
                  const std::string& address, const std::string& call_key = {});
  void Logout(const std::string& token, const std::string& address);

  // Sessions currently open in the database (expired ones are counted until they are removed).
  std::size_t SessionCount();
  // Removes expired sessions, the throttle's quiet counts and call keys older than a day; the
  // daemon runs it now and then.
  void Sweep();

  // Waits until no call is running, at most `limit`; false when calls were still running.
  // Stopping the daemon waits so, so no call is cut off half way.
  bool WaitIdle(std::chrono::seconds limit);

 private:
  struct Session {
    std::string user;
    long long epoch = 0;
  };
  // The login's steps, in order; each returns false with `out` filled when the login ends there.
  bool WaitForThrottle(const std::string& user, const std::string& address, Clock::time_point now,
                       LoginResult& out);
  bool ReadUser(const std::string& user, const std::string& password, const std::string& address,
                std::optional<UserRecord>& record, LoginResult& out);
  bool CheckPassword(const std::optional<UserRecord>& record, const std::string& password);
  bool OpenSession(const UserRecord& record, const std::string& address, Clock::time_point now,
                   LoginResult& out);
  // The session of a token, or nullopt with `reason` set ("none", "unknown", "expired" or
  // "unreadable" when the database did not answer, "interrupted" when its connection broke).
  std::optional<Session> Find(const std::string& token, std::string& reason);
  // Find's reading, with users_mutex_ held; throws what the database throws.
  std::optional<Session> ReadSession(const std::string& digest, long long now, std::string& reason);
  void Drop(const std::string& digest);
  // One call of a session at a time within this process.
  std::shared_ptr<std::mutex> TurnOf(const std::string& digest);

  std::mutex users_mutex_;
  std::unique_ptr<kx::server::Db> users_;
  std::unique_ptr<ServerPool> pool_;
  std::chrono::seconds lifetime_;
  CallLog& log_;
  std::function<Clock::time_point()> clock_;
  LoginThrottle throttle_;
  // Each password check takes 64 MiB for a moment; a burst of logins (a team arriving in the
  // morning, or someone flooding the login) waits here instead of taking the machine's memory.
  std::counting_semaphore<4> hashing_{4};
  std::mutex turns_mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> turns_;  // by token digest
  // Writers take turns here before they borrow a database session: they would take turns at
  // the database's write lock anyway, and waiting here leaves the pool's other sessions free
  // for the reads of other desktops.
  std::mutex write_turn_;
  std::mutex running_mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace kx::serverd
