// kxserverd as a process under what a hostile client does: oversized documents, idle,
// half-sent and trickling connections, requests whose body could be read two ways. The
// desktops' calls must go on meanwhile; nothing here asserts a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/remote/remote_connection.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

using kx::host::Credentials;
using kx::host::RemoteOptions;
using kx::host::RemoteServerConnection;

int PortOf(const std::string& url) {
  return std::stoi(url.substr(url.rfind(':') + 1));
}

// A TCP connection to the daemon, closed when it goes.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Everything the daemon sends until it closes the connection.
  std::string ReadToEnd() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, n);
    return out;
  }
  // Whether bytes or the end have come (waits at most `ms`).
  bool Readable(int ms) {
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    return ::select(fd_ + 1, &set, nullptr, nullptr, &limit) > 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::shared_ptr<RemoteServerConnection> LogIn(const DaemonProcess& daemon, const std::string& user,
                                              long answer_seconds = 300) {
  RemoteOptions options{daemon.url(), daemon.url().rfind("https", 0) == 0 ? daemon.ca_file() : ""};
  options.answer_seconds = answer_seconds;
  std::string error;
  auto connection = RemoteServerConnection::Connect(
      options, user,
      [&](const std::string&, const std::string&) -> std::optional<Credentials> {
        return Credentials{user, daemon.Password(user)};
      },
      error);
  EXPECT_NE(connection, nullptr) << error;
  return connection;
}

std::unique_ptr<DaemonProcess> Start(const DaemonOptions& options) {
  std::string error;
  auto daemon = DaemonProcess::Start(options, error);
  if (!daemon && error == "no PostgreSQL") return nullptr;
  EXPECT_NE(daemon, nullptr) << error;
  return daemon;
}

class HostileNetworkTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    DaemonOptions options;
    options.postgres = GetParam() == "postgres";
    daemon_ = Start(options);
    if (!daemon_ && options.postgres) GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(daemon_, nullptr);
  }
  std::unique_ptr<DaemonProcess> daemon_;
};

// A delete of a contract that does not exist, padded with junk parameters.
std::string JunkDocument(int attributes) {
  std::string xml = "<Params ItemID=\"999999\"";
  for (int i = 0; i < attributes; ++i) xml += " a" + std::to_string(i) + "=\"x\"";
  return xml + "/>";
}

TEST_P(HostileNetworkTest, AnOversizedDocumentIsRefusedWhileAnotherSessionWrites) {
  auto junk_sender = LogIn(*daemon_, "operator");
  auto writer = LogIn(*daemon_, "admin");
  ASSERT_TRUE(junk_sender && writer);
  std::vector<kx::data::Answer> junk;
  std::thread sender([&] {
    for (int n : {1000, 10000, 100000, 1000000}) {
      junk.push_back(junk_sender->Call("Del_ZQZYHG_Hgxx", JunkDocument(n)));
      // Anything but the refusal ends the run: the larger documents would take hours to read.
      if (junk.back().error.rfind("参数文档", 0) != 0) break;
    }
  });
  std::vector<int> reserved;
  for (int i = 0; i < 5; ++i) reserved.push_back(writer->Call("GetZqzyhg_ID", "").status);
  sender.join();
  for (int status : reserved) EXPECT_GE(status, 0);
  ASSERT_EQ(junk.size(), 4u);
  EXPECT_EQ(junk[0].error, "参数文档的参数过多：最多 64 个，收到 1001 个");
  for (std::size_t i = 1; i < 4; ++i) {
    const int n = i == 1 ? 10000 : i == 2 ? 100000 : 1000000;
    EXPECT_EQ(junk[i].error, "参数文档过大：最多 65536 字节，收到 " +
                                 std::to_string(JunkDocument(n).size()) + " 字节");
  }
  for (const auto& answer : junk) EXPECT_EQ(answer.status, -1);
}

TEST_P(HostileNetworkTest, TheBooksAndTheLogAreKeptFromOtherUsers) {
  auto connection = LogIn(*daemon_, "admin");
  ASSERT_NE(connection, nullptr);
  ASSERT_GE(connection->Call("GetZqzyhg_ID", "").status, 0);
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(daemon_->log_file()), 0640);
  if (GetParam() == "sqlite") {
    // The test made the file with the usual 0644 before the daemon started.
    EXPECT_EQ(mode(daemon_->Target()), 0600);
    for (const char* suffix : {"-wal", "-shm"}) {
      const int m = mode(daemon_->Target() + suffix);
      if (m >= 0) {
        EXPECT_EQ(m, 0600) << suffix;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileNetworkTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(HostileConnectionsTest, IdleAndHalfSentConnectionsHoldNoCallUp) {
  DaemonOptions options;
  options.threads = 2;
  auto daemon = Start(options);
  ASSERT_NE(daemon, nullptr);
  const int port = PortOf(daemon->url());
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(idle.back()->connected());
    // Nothing, the start of a TLS record, or a byte of one.
    if (i % 3 == 1) idle.back()->Send(std::string("\x16\x03\x01\x02\x00", 5));
    if (i % 3 == 2) idle.back()->Send("\x16");
  }
  // With a worker held by each connection the login would wait for the others to time out.
  auto connection = LogIn(*daemon, "admin", 10);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Call("Host_DatabaseDate", "").status, 0);
}

TEST(HostileConnectionsTest, ARequestThatDoesNotArriveInTimeIsCutOff) {
  DaemonOptions options;
  options.tls = false;
  options.threads = 2;
  options.request_seconds = 1;
  auto daemon = Start(options);
  ASSERT_NE(daemon, nullptr);
  RawConnection trickler(PortOf(daemon->url()));
  ASSERT_TRUE(trickler.Send("POST /call?method=Host_DatabaseDate HTTP/1.1\r\nX-Slow: "));
  // One byte at a time, each well within any read timeout, for up to half a minute.
  bool answered = false;
  for (int i = 0; i < 300 && !answered; ++i) {
    answered = trickler.Readable(100) || !trickler.Send("a");
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(trickler.ReadToEnd().rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u);
}

TEST(HostileConnectionsTest, AnAddressHoldsOnlySoManyConnections) {
  DaemonOptions options;
  options.tls = false;
  options.connections_per_address = 3;
  auto daemon = Start(options);
  ASSERT_NE(daemon, nullptr);
  const int port = PortOf(daemon->url());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawConnection>(port));
  RawConnection fourth(port);
  // Accepted by the system, then closed by the daemon without a word.
  EXPECT_EQ(fourth.ReadToEnd(), "");
  held.pop_back();
  // Once one goes, another may come.
  std::unique_ptr<RawConnection> again;
  std::string answer;
  for (int attempt = 0; attempt < 200 && answer.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // not seen yet
    again = std::make_unique<RawConnection>(port);
    again->Send("POST /logout HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    answer = again->ReadToEnd();
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 204 No Content\r\n", 0), 0u) << answer;
}

TEST(HostileConnectionsTest, ABodyThatCouldBeReadTwoWaysIsRefused) {
  DaemonOptions options;
  options.tls = false;
  auto daemon = Start(options);
  ASSERT_NE(daemon, nullptr);
  struct Case {
    const char* name;
    std::string request;
    std::string status_line;
  } cases[] = {
      {"length and chunks",
       "POST /login HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunks then length",
       "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n"
       "0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"two lengths", "POST /login HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nuser=",
       "HTTP/1.1 400 Bad Request"},
      {"chunks alone are read",
       "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n"
       "5\r\nuser=\r\n0\r\n\r\n",
       "HTTP/1.1 401 Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw(PortOf(daemon->url()));
    ASSERT_TRUE(raw.Send(c.request));
    const std::string answer = raw.ReadToEnd();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status_line);
  }
}

TEST(DaemonStartTest, ASettingsFileOthersMayReadIsToldOnStandardError) {
  kx::host::testing::TempFolder folder;
  // The database lies in a folder that does not exist, so the daemon stops right after.
  const std::string settings = folder.Write(
      "kxserverd.conf", "database = missing/kx.sqlite\ntls = off\nport = 0\nlog = kxserverd.log\n");
  ::chmod(settings.c_str(), 0644);
  const std::string command = std::string("'") + KX_SERVERD_BIN + "' '" + settings + "' 2>&1";
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(
      out.find("kxserverd: 设置文件 " + settings + " 其他用户可读，而它含有数据库的连接信息\n"),
      std::string::npos)
      << out;
}

}  // namespace
}  // namespace kx::serverd::testing
