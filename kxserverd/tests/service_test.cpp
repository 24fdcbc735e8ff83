// The team server's logins, sessions and calls, without the network: a pool over a SQLite
// file, a clock the test moves, and the log in a file that is read back.
#include "kxserverd/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "host/testing/temp_folder.h"
#include "kxserverd/passwords.h"
#include "kxserverd/users.h"
#include "server/db.h"

namespace kx::serverd {
namespace {

using Kind = LoginResult::Kind;

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
long CountOf(const std::string& text, const std::string& part) {
  long n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Builds a Service over a fresh SQLite file for each test. The service gets its pool and a
// connection of its own, while db_ is the test's separate connection to the same file, used to
// change users behind the service's back and to count what calls left behind. Sessions last 60
// minutes by now_, which moves only when a test moves it.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitSecrets());
    std::string error;
    const std::string target = folder_.File("kx.sqlite");
    auto pool = ServerPool::Open(target, {}, 2, error);
    ASSERT_NE(pool, nullptr) << error;
    db_ = kx::server::Db::Open(target, "", error);
    ASSERT_NE(db_, nullptr) << error;
    ASSERT_EQ(SetPasswordHash(*db_, "admin", HashPassword(kAdminPassword)), "");
    ASSERT_EQ(SetPasswordHash(*db_, "operator", HashPassword(kOperatorPassword)), "");
    log_ = std::make_unique<CallLog>(folder_.File("kxserverd.log"));
    // The clock reads now_ without a lock, so a test must not move it while its threads are
    // calling the service.
    service_ = std::make_unique<Service>(kx::server::Db::Open(target, "", error), std::move(pool),
                                         std::chrono::minutes(60), *log_, [this] { return now_; });
  }

  std::string LogIn(const std::string& user, const std::string& password,
                    const std::string& address = "10.0.0.5") {
    // A failed login is recorded but does not stop the test; the token returned is then whatever
    // the result held.
    const LoginResult r = service_->Login(user, password, address);
    EXPECT_EQ(r.kind, Kind::kOk) << r.error;
    return r.token;
  }
  // What the write GetZqzyhg_ID leaves behind (it reserves a contract number) and the audit
  // trail: a refused call must leave both as they were.
  std::string Traces() {
    // Both counts go into one string, such as "3/12", so a single comparison covers them.
    return std::to_string(*db_->QueryInt("SELECT COUNT(*) FROM contract_reservations")) + "/" +
           std::to_string(*db_->QueryInt("SELECT COUNT(*) FROM audit_log"));
  }
  CallResult Reserve(const std::string& token) {
    return service_->Call(token, "GetZqzyhg_ID", "", "10.0.0.5");
  }

  static constexpr const char* kAdminPassword = "correct horse 1";
  static constexpr const char* kOperatorPassword = "battery staple 2";
  kx::host::testing::TempFolder folder_;
  std::unique_ptr<kx::server::Db> db_;
  std::unique_ptr<CallLog> log_;
  std::unique_ptr<Service> service_;
  // Declared after service_, whose clock reads it; service_ is built only in SetUp, when now_
  // already has its value.
  Service::Clock::time_point now_ = Service::Clock::now();
};

TEST_F(ServiceTest, ALoginOpensASessionWhoseCallsRunForItsUser) {
  const std::string token = LogIn("operator", kOperatorPassword);
  EXPECT_EQ(token.size(), 64u);
  const CallResult r = service_->Call(token, "Host_UserAccountSets", "", "10.0.0.5");
  ASSERT_EQ(r.kind, CallResult::Kind::kAnswered);
  EXPECT_EQ(r.answer.status, 0);
  // operator does not see account set 2001.
  EXPECT_NE(r.answer.result.find("l_ztbh=\"1001\""), std::string::npos);
  // The check for 1001 before this one matters: an empty answer would also lack 2001.
  EXPECT_EQ(r.answer.result.find("l_ztbh=\"2001\""), std::string::npos);
}

// A wrong password, an unknown name and a user without a password must give the same message, so
// that a reply does not tell which names exist. Only the disabled user, shown here with the right
// password, gets a message of its own.
TEST_F(ServiceTest, WrongLoginsAreRefusedAlike) {
  ASSERT_EQ(SetDisabled(*db_, "operator", true), "");
  ASSERT_EQ(AddUser(*db_, "nopass", "", ""), "");
  struct Case {
    const char* name;
    std::string user, password, error;
  };
  const Case cases[] = {
      {"wrong password", "admin", "correct horse 2", "用户名或密码不正确"},
      {"unknown user", "mallory", kAdminPassword, "用户名或密码不正确"},
      {"user without a password", "nopass", "", "用户名或密码不正确"},
      {"empty user", "", kAdminPassword, "用户名或密码不正确"},
      {"user name with a line break", "admin\nlogin user=admin", kAdminPassword,
       "用户名或密码不正确"},
      {"disabled user, right password", "operator", kOperatorPassword, "用户已停用：operator"},
  };
  int host = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginResult r = service_->Login(c.user, c.password, "10.0.1." + std::to_string(++host));
    EXPECT_EQ(r.kind, Kind::kRefused);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.token, "");
  }
  EXPECT_EQ(service_->SessionCount(), 0u);
}

TEST_F(ServiceTest, FailedLoginsAreSlowedPerUserAndPerAddress) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(service_->Login("admin", "guess", "10.0.0.7").kind, Kind::kRefused);
  }
  // The fourth attempt from there within the second is not even checked, right password or not.
  LoginResult r = service_->Login("admin", kAdminPassword, "10.0.0.7");
  // The clock has not moved since the three failures, so the whole wait of 1 second is still left.
  EXPECT_EQ(r.kind, Kind::kThrottled);
  EXPECT_EQ(r.error, "登录失败次数过多，请 1 秒后再试");
  // A stranger's guesses do not keep the user out of a desktop that did not fail.
  LogIn("admin", kAdminPassword, "10.0.0.8");
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(service_->Login("admin", "guess", "10.0.0.7").kind, Kind::kRefused);
  // The fourth checked failure raises the wait from 1 to 2 seconds. The throttled attempt before
  // it did not count as a failure.
  EXPECT_EQ(service_->Login("admin", kAdminPassword, "10.0.0.7").seconds, 2);  // doubles
  now_ += std::chrono::seconds(2);
  LogIn("admin", kAdminPassword, "10.0.0.7");  // a success clears the user's count there
  EXPECT_EQ(service_->Login("admin", "guess", "10.0.0.7").kind, Kind::kRefused);

  // Guessing many users from one address slows that address for everyone.
  for (const char* user : {"u1", "u2", "u3"}) service_->Login(user, "guess", "10.0.0.66");
  // Each of the three names failed only once and operator not at all, so it is the address's own
  // count of three that refuses this right password.
  EXPECT_EQ(service_->Login("operator", kOperatorPassword, "10.0.0.66").kind, Kind::kThrottled);
  LogIn("operator", kOperatorPassword, "10.0.0.67");
}

// The clock stands still while the threads run, so no wait can run out: of 40 guesses exactly
// three may be checked, and the other 37 must be throttled whatever order the threads arrive in.
TEST_F(ServiceTest, GuessesSentAtOnceAreCheckedNoMoreThanOneByOne) {
  std::vector<std::thread> guessers;
  std::atomic<int> refused{0}, throttled{0};
  for (int i = 0; i < 40; ++i) {
    guessers.emplace_back([&] {
      // A refused guess adds one to refused and a throttled one to throttled. Any other result
      // adds zero, so the totals would fall short of 40 and the checks below would fail.
      const Kind kind = service_->Login("admin", "guess", "10.0.0.7").kind;
      (kind == Kind::kRefused ? refused : throttled) +=
          kind == Kind::kRefused || kind == Kind::kThrottled;
    });
  }
  for (std::thread& t : guessers) t.join();
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(throttled, 37);
  const std::string log = folder_.Read("kxserverd.log");  // each line is flushed as written
  // Throttled attempts are not logged under this event, so the log confirms the count of three
  // apart from the results returned.
  EXPECT_EQ(CountOf(log, " login-refused "), 3);

  // Right passwords sent at once from one desktop wait for each other's checks, and all log in.
  std::vector<std::thread> users;
  std::atomic<int> in{0};
  for (int i = 0; i < 12; ++i) {
    users.emplace_back([&] {
      in += service_->Login("operator", kOperatorPassword, "10.0.0.8").kind == Kind::kOk;
    });
  }
  for (std::thread& t : users) t.join();
  EXPECT_EQ(in, 12);
}

TEST_F(ServiceTest, CallsWithoutAValidSessionAreRefusedAndChangeNothing) {
  const std::string token = LogIn("admin", kAdminPassword);
  std::string forged = token;
  // Picks a letter that differs from the one in place, so the forged token can never equal the
  // real one.
  forged[10] = forged[10] == 'a' ? 'b' : 'a';
  // Taken after the login, so that anything the login writes is already counted.
  const std::string traces = Traces();
  struct Case {
    const char* name;
    std::string token, reason;
  };
  // The sessions table stores a token's digest, so the last case makes sure that a digest read
  // from there does not work as a token.
  const Case cases[] = {
      {"no login", "", "unknown"},
      {"forged token", forged, "unknown"},
      {"not a token", "' OR 1=1 --", "unknown"},
      {"token's digest", TokenDigest(token), "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallResult r = Reserve(c.token);
    EXPECT_EQ(r.kind, CallResult::Kind::kNoSession);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.error, "未登录或会话无效，请重新登录");
  }
  EXPECT_EQ(Traces(), traces);
  // The real token still works, so the refusals above came from the tokens. This call writes, so
  // it has to follow the comparison of traces.
  EXPECT_EQ(Reserve(token).kind, CallResult::Kind::kAnswered);
}

// A session's time runs from its login and calls do not extend it: the call at 59 minutes is
// answered, yet the session has expired at 60.
TEST_F(ServiceTest, ASessionEndsWhenItExpiresOrLogsOut) {
  const std::string token = LogIn("admin", kAdminPassword);
  now_ += std::chrono::minutes(59);
  EXPECT_EQ(Reserve(token).kind, CallResult::Kind::kAnswered);
  // Taken again here because the answered call above reserved a number.
  const std::string traces = Traces();
  now_ += std::chrono::minutes(1);
  const CallResult expired = Reserve(token);
  EXPECT_EQ(expired.reason, "expired");
  EXPECT_EQ(expired.error, "会话已过期，请重新登录");
  // The refusal above removed the session, so the same token is now merely unknown.
  EXPECT_EQ(Reserve(token).reason, "unknown");  // gone for good
  EXPECT_EQ(Traces(), traces);

  const std::string second = LogIn("admin", kAdminPassword);
  service_->Logout(second, "10.0.0.5");
  EXPECT_EQ(Reserve(second).reason, "unknown");
  // Compared with the count from before the second login, so neither a login nor a logout may add
  // to the audit trail.
  EXPECT_EQ(Traces(), traces);
}

TEST_F(ServiceTest, ExpiredSessionsAreRemovedFromTheDatabaseByTheServer) {
  // Looks in the table through the test's own connection, so it sees whether the row is really
  // gone and not just refused by the service.
  auto stored = [&](const std::string& token) {
    return *db_->QueryInt("SELECT COUNT(*) FROM kxserverd_sessions WHERE vc_digest = ?",
                          {TokenDigest(token)});
  };
  const std::string early = LogIn("admin", kAdminPassword);
  now_ += std::chrono::minutes(30);
  const std::string late = LogIn("operator", kOperatorPassword);
  now_ += std::chrono::minutes(30);  // `early` ends now, `late` in half an hour
  service_->Sweep();
  EXPECT_EQ(stored(early), 0);
  EXPECT_EQ(stored(late), 1);
  EXPECT_EQ(service_->SessionCount(), 1u);
  EXPECT_EQ(Reserve(late).kind, CallResult::Kind::kAnswered);
  // A login removes what expired meanwhile, without waiting for the sweep.
  now_ += std::chrono::minutes(30);
  const std::string next = LogIn("admin", kAdminPassword);
  EXPECT_EQ(stored(late), 0);
  EXPECT_EQ(stored(next), 1);
}

TEST_F(ServiceTest, AWritingCallSentAgainWithItsKeyGetsTheFirstAnswerAndBooksNothing) {
  const std::string admin = LogIn("admin", kAdminPassword);
  // A usable key here has 32 characters; the 31-character one further down is treated as no key at
  // all.
  const std::string key(32, 'a');
  auto reserve = [&](const std::string& token, const std::string& with) {
    return service_->Call(token, "GetZqzyhg_ID", "", "10.0.0.5", with).answer;
  };
  auto reservations = [&] { return *db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"); };
  const long long before = reservations();
  const kx::server::Answer first = reserve(admin, key);
  ASSERT_GE(first.status, 0) << first.error;
  const kx::server::Answer again = reserve(admin, key);
  EXPECT_EQ(again.status, first.status);
  EXPECT_EQ(again.result, first.result);
  // One reservation for two calls: the repeat returned the stored answer without running the
  // method again.
  EXPECT_EQ(reservations(), before + 1);
  // Another session of the same user repeats it as well (a desktop that moved to another
  // server); another user's call under the key is refused and books nothing.
  EXPECT_EQ(reserve(LogIn("admin", kAdminPassword), key).result, first.result);
  const kx::server::Answer stranger = reserve(LogIn("operator", kOperatorPassword), key);
  EXPECT_EQ(stranger.status, -1);
  EXPECT_EQ(stranger.error, "调用编号已被使用，请重试");
  EXPECT_EQ(reservations(), before + 1);
  // Without a key, or with one that cannot be a key, each call books.
  for (const std::string& none : {std::string(), std::string("not a key"), std::string(31, 'b')}) {
    EXPECT_GE(reserve(admin, none).status, 0);
    EXPECT_GE(reserve(admin, none).status, 0);
  }
  // One from the first key, plus two calls for each of the three unusable keys: 1 + 3 * 2 = 7.
  EXPECT_EQ(reservations(), before + 7);
  // A fresh key books again.
  EXPECT_NE(reserve(admin, std::string(32, 'c')).result, first.result);
  EXPECT_EQ(reservations(), before + 8);
}

// The changes are made through db_, not through the service, so a session can end at once only if
// the service looks at the user's state in the database when a call comes in.
TEST_F(ServiceTest, DisablingAUserOrSettingItsPasswordEndsItsSessionsAtOnce) {
  const std::string admin = LogIn("admin", kAdminPassword);
  const std::string operator_token = LogIn("operator", kOperatorPassword);
  const std::string traces = Traces();

  ASSERT_EQ(SetDisabled(*db_, "operator", true), "");
  CallResult r = Reserve(operator_token);
  EXPECT_EQ(r.kind, CallResult::Kind::kNoSession);
  // The first refused call reports "ended" and drops the session, which is why the token is
  // "unknown" after the user is enabled again.
  EXPECT_EQ(r.reason, "ended");
  EXPECT_EQ(Traces(), traces);
  // One failure from this address stays below the three that throttle, so the login after enabling
  // is still checked.
  EXPECT_EQ(service_->Login("operator", kOperatorPassword, "10.0.0.5").kind, Kind::kRefused);
  // Enabling again does not revive the old session.
  ASSERT_EQ(SetDisabled(*db_, "operator", false), "");
  EXPECT_EQ(Reserve(operator_token).reason, "unknown");
  LogIn("operator", kOperatorPassword);

  ASSERT_EQ(SetPasswordHash(*db_, "admin", HashPassword("new password 3")), "");
  EXPECT_EQ(Reserve(admin).reason, "ended");
  EXPECT_EQ(Traces(), traces);
  EXPECT_EQ(service_->Login("admin", kAdminPassword, "10.0.0.5").kind, Kind::kRefused);
  LogIn("admin", "new password 3");
}

// Makes one event of each kind, plus a login whose name carries a line break and a fake log entry,
// then closes the log and reads it back as text.
TEST_F(ServiceTest, TheLogSaysWhoCalledWhatButHoldsNoPasswordOrToken) {
  const std::string token = LogIn("admin", kAdminPassword);
  Reserve(token);
  service_->Login("admin", "a wrong password", "10.0.0.5");
  // The rejected token contains the real one, so the search for secrets below would also find it
  // if refused tokens were logged.
  service_->Call(token + "x", "GetZqzyhg_ID", "", "10.0.0.5");
  service_->Login("evil\n2026-01-01T00:00:00Z login user=admin", kAdminPassword, "10.0.0.5");
  service_->Logout(token, "10.0.0.5");
  // Closes the log before it is read. The service was built with this log, so nothing may call it
  // from here on.
  log_.reset();
  const std::string log = folder_.Read("kxserverd.log");
  for (const std::string& secret :
       {std::string(kAdminPassword), std::string("a wrong password"), token, TokenDigest(token)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // The line break at the end of the pattern matters: the crafted name also contains "login
  // user=admin", but it cannot match this whole line.
  EXPECT_NE(log.find(" login user=admin address=10.0.0.5\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" call user=admin address=10.0.0.5 method=GetZqzyhg_ID status="),
            std::string::npos);
  EXPECT_NE(log.find(" login-refused user=admin address=10.0.0.5 failures_user=1"),
            std::string::npos);
  EXPECT_NE(log.find(" call-refused address=10.0.0.5 method=GetZqzyhg_ID reason=unknown\n"),
            std::string::npos);
  // The line break is written as \x0a and the name is put in quotes, so the fake entry stays
  // inside one value.
  EXPECT_NE(log.find("user=\"evil\\x0a2026-01-01T00:00:00Z login user=admin\""), std::string::npos);
  EXPECT_NE(log.find(" logout user=admin"), std::string::npos);
  // Six events, six lines: the crafted name made none of its own.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
}

}  // namespace
}  // namespace kx::serverd
