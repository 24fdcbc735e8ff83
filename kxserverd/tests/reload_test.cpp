// kxserverd under systemd: it reports readiness on NOTIFY_SOCKET, and SIGHUP loads the
// certificate again while every session and open connection stays.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/serverd_protocol.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

// A notify socket of the kind systemd gives a unit, set in the environment the daemon starts
// with.
class NotifySocket {
 public:
  NotifySocket() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    name_ = "@kx-notify-test-" + std::to_string(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name_.c_str() + 1, name_.size() - 1);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size()));
    timeval wait{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setenv("NOTIFY_SOCKET", name_.c_str(), 1);
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(fd_);
  }
  // The next message, or "" after 30 s without one.
  std::string Next() {
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  std::string name_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    daemon_ = DaemonProcess::Start(DaemonOptions{}, error);
    ASSERT_NE(daemon_, nullptr) << error;
    ASSERT_EQ(notify_.Next(), "READY=1");
    folder_ = daemon_->ca_file().substr(0, daemon_->ca_file().rfind('/'));
  }
  // A client that trusts only the certificate in `ca_file`.
  httplib::Client Client(const std::string& ca_file) const {
    httplib::Client client(daemon_->url());
    client.set_ca_cert_path(ca_file.c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    return client;
  }
  static int CallStatus(httplib::Client& client, const std::string& token) {
    auto r =
        client.Post("/call?method=Host_DatabaseDate",
                    httplib::Headers{{"Authorization", "Bearer " + token}}, "", protocol::kXmlType);
    return r ? r->status : -1;
  }
  // SIGHUP, then the reload's messages to systemd.
  void Reload() {
    ASSERT_EQ(::kill(daemon_->pid(), SIGHUP), 0);
    EXPECT_EQ(notify_.Next().rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u);
    EXPECT_EQ(notify_.Next(), "READY=1");
  }

  NotifySocket notify_;
  std::unique_ptr<DaemonProcess> daemon_;
  std::string folder_;
};

TEST_F(ReloadTest, SighupServesTheNewCertificateAndKeepsSessionsAndConnections) {
  const std::string old_ca = folder_ + "/old.crt";
  std::ofstream(old_ca) << ReadFile(daemon_->ca_file());
  httplib::Client before = Client(old_ca);
  auto login =
      before.Post(protocol::kLoginPath,
                  httplib::Params{{"user", "admin"}, {"password", daemon_->Password("admin")}});
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  const std::string token = login->body.substr(0, login->body.find('\n'));

  // A new certificate and key where the settings name them, as an administrator renews them.
  ASSERT_EQ(std::system(
                ("'" KX_SOURCE_DIR "/scripts/make-cert.sh' '" + folder_ + "' >/dev/null").c_str()),
            0);
  ASSERT_NE(ReadFile(daemon_->ca_file()), ReadFile(old_ca));
  Reload();

  // New connections get the new certificate: a client trusting only the old one is refused.
  httplib::Client renewed = Client(daemon_->ca_file());
  EXPECT_EQ(CallStatus(renewed, token), 200);
  httplib::Client stale = Client(old_ca);
  EXPECT_EQ(CallStatus(stale, token), -1);
  // The connection opened before the reload goes on, with its session.
  EXPECT_EQ(CallStatus(before, token), 200);
  EXPECT_NE(daemon_->Log().find("reloaded"), std::string::npos);

  // A key that does not load keeps the certificate in use; the daemon goes on.
  std::ofstream(folder_ + "/kxserverd.key") << "not a key\n";
  Reload();
  EXPECT_NE(daemon_->Log().find("reload failed"), std::string::npos);
  httplib::Client after = Client(daemon_->ca_file());
  EXPECT_EQ(CallStatus(after, token), 200);
}

}  // namespace
}  // namespace kx::serverd::testing
