// Two kxserverd processes on one database, over SQLite and over PostgreSQL: the logins and the
// login throttle's counts of one are the other's, and a restart of either forgets none.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/serverd_protocol.h"
#include "host/remote/remote_connection.h"
#include "kxserverd/passwords.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

// A TCP relay on 127.0.0.1 in front of a daemon. While `drop_answers` is set it passes what
// the desktop sends and, once the daemon answers, closes the desktop's connection without
// passing the answer on: the call ran, its answer was lost.
class Relay {
 public:
  explicit Relay(int target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 8);
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Relay() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::atomic<bool> drop_answers{false};

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      const int desktop = ::accept(listener_, nullptr, nullptr);
      if (desktop < 0) continue;
      const int daemon = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(static_cast<uint16_t>(target_port_));
      if (::connect(daemon, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        Pass(desktop, daemon);
      ::close(daemon);
      ::close(desktop);
    }
  }
  void Pass(int desktop, int daemon) {
    char buffer[16384];
    while (!stop_) {
      pollfd both[2] = {{desktop, POLLIN, 0}, {daemon, POLLIN, 0}};
      if (::poll(both, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(both[i].fd, buffer, sizeof buffer);
        if (n <= 0) return;
        if (i == 1 && drop_answers) return;  // the answer goes nowhere
        if (::write(i == 0 ? daemon : desktop, buffer, static_cast<std::size_t>(n)) != n) return;
      }
    }
  }
  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int PortOf(const std::string& url) {
  return std::stoi(url.substr(url.rfind(':') + 1));
}

class SharedSessionsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    DaemonOptions options;
    options.postgres = GetParam() == "postgres";
    options.demo = kx::server::DemoData::kReference;
    first_ = DaemonProcess::Start(options, error);
    if (!first_ && error == "no PostgreSQL") GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(first_, nullptr) << error;
    second_ = DaemonProcess::StartBeside(*first_, error);
    ASSERT_NE(second_, nullptr) << error;
    db_ = first_->OpenDb();
    ASSERT_NE(db_, nullptr);
  }
  static httplib::Client Raw(const DaemonProcess& daemon) {
    httplib::Client client(daemon.url());
    client.set_ca_cert_path(daemon.ca_file().c_str());
    client.enable_server_certificate_verification(true);
    return client;
  }
  // The login's HTTP status, and its token when it is 200.
  static int LogIn(const DaemonProcess& daemon, const std::string& user,
                   const std::string& password, std::string* token = nullptr) {
    httplib::Client client = Raw(daemon);
    auto r =
        client.Post(protocol::kLoginPath, httplib::Params{{"user", user}, {"password", password}});
    if (!r) return -1;
    if (token && r->status == 200) *token = r->body.substr(0, r->body.find('\n'));
    return r->status;
  }
  // The HTTP status of a reading call with the token, and the call's own status after a '/'.
  static std::string CallWith(const DaemonProcess& daemon, const std::string& token) {
    httplib::Client client = Raw(daemon);
    auto r = client.Post(std::string(protocol::kCallPath) + "?method=Host_UserAccountSets",
                         {{"Authorization", "Bearer " + token}}, "", "application/xml");
    if (!r) return "no answer";
    return std::to_string(r->status) + "/" + r->get_header_value(protocol::kStatusHeader) +
           r->get_header_value(protocol::kSessionHeader);
  }

  std::unique_ptr<DaemonProcess> first_;
  std::unique_ptr<DaemonProcess> second_;
  std::unique_ptr<kx::server::Db> db_;
};

TEST_P(SharedSessionsTest, ASessionOfOneDaemonServesOnTheOtherAndThroughARestartOfEither) {
  std::string token;
  ASSERT_EQ(LogIn(*first_, "operator", first_->Password("operator"), &token), 200);
  EXPECT_EQ(CallWith(*second_, token), "200/0");
  std::string error;
  ASSERT_TRUE(first_->Restart(error)) << error;
  EXPECT_EQ(CallWith(*first_, token), "200/0");
  ASSERT_TRUE(second_->Restart(error)) << error;
  EXPECT_EQ(CallWith(*second_, token), "200/0");

  // The database holds the token's digest, never the token.
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM kxserverd_sessions WHERE vc_digest = ? AND "
                          "vc_user = 'operator'",
                          {TokenDigest(token)}),
            1);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM kxserverd_sessions WHERE vc_digest = ? OR "
                          "vc_user = ?",
                          {token, token}),
            0);

  // Logging out on one ends the session on both.
  httplib::Client client = Raw(*second_);
  auto out =
      client.Post(protocol::kLogoutPath, {{"Authorization", "Bearer " + token}}, "", "text/plain");
  ASSERT_TRUE(out);
  EXPECT_EQ(CallWith(*first_, token), "401/unknown");
  EXPECT_EQ(CallWith(*second_, token), "401/unknown");
}

TEST_P(SharedSessionsTest, FailedLoginsCountedByOneDaemonHoldOnTheOther) {
  // Five failures on the first daemon, each after the wait of the one before, leave a wait of
  // four seconds: time enough for the checks below on a busy machine.
  for (int i = 0; i < 5; ++i) {
    if (i >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(1100 << (i - 3)));
    EXPECT_EQ(LogIn(*first_, "operator", "wrong guess"), 401) << i;
  }
  // The next guess, sent to the other daemon, waits like one sent to the first; the right
  // password from this address waits as well.
  EXPECT_EQ(LogIn(*second_, "operator", "wrong guess"), 429);
  EXPECT_EQ(LogIn(*second_, "operator", second_->Password("operator")), 429);
  EXPECT_EQ(db_->QueryInt("SELECT l_failures FROM kxserverd_login_failures WHERE vc_key = "
                          "'pair:127.0.0.1 operator'"),
            5);
}

TEST_P(SharedSessionsTest, TheDesktopMovesToTheNextAddressWhenOneDoesNotAnswer) {
  int asked = 0;
  auto prompt = [&](const std::string&,
                    const std::string&) -> std::optional<kx::host::Credentials> {
    ++asked;
    return kx::host::Credentials{"operator", first_->Password("operator")};
  };
  auto reservations = [&] { return *db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"); };
  // A first address where nothing listens: the login goes to the next.
  std::string error;
  const std::string down = "https://127.0.0.1:9";
  auto connection = kx::host::RemoteServerConnection::Connect(
      {down + ", " + first_->url() + "," + second_->url(), first_->ca_file()}, "operator", prompt,
      error);
  ASSERT_NE(connection, nullptr) << error;
  EXPECT_EQ(connection->Call("Host_UserAccountSets", "").status, 0);
  // The daemon that answered stops: the next call, a write, goes to the other one, on the same
  // session, and is booked once.
  const long long before = reservations();
  first_->Stop();
  const kx::data::Answer reserved = connection->Call("GetZqzyhg_ID", "");
  EXPECT_GE(reserved.status, 0) << reserved.error;
  EXPECT_EQ(reservations(), before + 1);
  EXPECT_EQ(asked, 1);
  // With none left the call fails as a connection failure.
  second_->Stop();
  EXPECT_EQ(connection->Call("Host_UserAccountSets", "").status, kx::host::kConnectionFailed);
  EXPECT_EQ(reservations(), before + 1);
}

TEST_P(SharedSessionsTest, AWritingCallWhoseAnswerWasLostIsNotBookedTwice) {
  Relay relay(PortOf(first_->url()));
  auto prompt = [&](const std::string&,
                    const std::string&) -> std::optional<kx::host::Credentials> {
    return kx::host::Credentials{"operator", first_->Password("operator")};
  };
  auto reservations = [&] { return *db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"); };
  std::string error;
  auto connection = kx::host::RemoteServerConnection::Connect(
      {"https://127.0.0.1:" + std::to_string(relay.port()) + "," + second_->url(),
       first_->ca_file()},
      "operator", prompt, error);
  ASSERT_NE(connection, nullptr) << error;
  const long long before = reservations();
  relay.drop_answers = true;
  // The first daemon books and its answer is lost; the second answers the same call with the
  // first answer.
  const kx::data::Answer reserved = connection->Call("GetZqzyhg_ID", "");
  ASSERT_GE(reserved.status, 0) << reserved.error;
  EXPECT_EQ(reservations(), before + 1);
  const std::string number =
      *db_->QueryText("SELECT CAST(MAX(l_bh) AS TEXT) FROM contract_reservations");
  EXPECT_NE(reserved.result.find(number), std::string::npos) << reserved.result << " " << number;
  // The next call is a new one and books.
  EXPECT_GE(connection->Call("GetZqzyhg_ID", "").status, 0);
  EXPECT_EQ(reservations(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedSessionsTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kx::serverd::testing
