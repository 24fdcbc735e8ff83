// kxserverd-users against a running kxserverd: what it changes takes effect on the daemon's
// next call, since both work on the same database.
#include <gtest/gtest.h>

#include "host/remote/remote_connection.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

using kx::host::Credentials;
using kx::host::RemoteServerConnection;

class UserToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    daemon_ = DaemonProcess::Start({}, error);
    ASSERT_NE(daemon_, nullptr) << error;
  }
  // A login with one password; null when it is refused.
  std::shared_ptr<RemoteServerConnection> LogIn(const std::string& user,
                                                const std::string& password) {
    std::string error;
    return RemoteServerConnection::Connect(
        {daemon_->url(), daemon_->ca_file()}, user,
        [&](const std::string&, const std::string& reason) -> std::optional<Credentials> {
          if (!reason.empty()) return std::nullopt;
          return Credentials{user, password};
        },
        error);
  }
  std::string Tool(const std::string& arguments, int expected_status = 0) {
    int status = 0;
    const std::string out = daemon_->RunUserTool(arguments, status);
    EXPECT_EQ(status, expected_status) << arguments << ": " << out;
    return out;
  }
  // The second word of the line of `user` in the tool's output ("user password").
  static std::string PasswordOf(const std::string& out, const std::string& user) {
    const std::size_t at = out.find(user + " ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + user.size() + 1;
    return out.substr(from, out.find('\n', from) - from);
  }
  std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(UserToolTest, TheDemoSetUpPrintsNewPasswordsThatReplaceTheOldOnes) {
  auto before = LogIn("admin", daemon_->Password("admin"));
  ASSERT_NE(before, nullptr);
  const std::string out = Tool("demo");
  const std::string admin = PasswordOf(out, "admin"),
                    operator_password = PasswordOf(out, "operator");
  EXPECT_EQ(admin.size(), 16u) << out;
  EXPECT_EQ(operator_password.size(), 16u) << out;
  EXPECT_NE(admin, operator_password);
  EXPECT_EQ(LogIn("admin", daemon_->Password("admin")), nullptr);
  EXPECT_NE(LogIn("operator", operator_password), nullptr);
  // The session opened with the old password ended.
  EXPECT_EQ(before->Call("Host_DatabaseDate", "").status, kx::host::kConnectionFailed);
  EXPECT_NE(LogIn("admin", admin), nullptr);
}

TEST_F(UserToolTest, DisablingEndsTheSessionsAtOnceAndEnablingAllowsANewLogin) {
  auto session = LogIn("operator", daemon_->Password("operator"));
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->Call("Host_DatabaseDate", "").status, 0);
  Tool("disable operator");
  EXPECT_NE(Tool("list").find("operator         disabled"), std::string::npos);
  const kx::host::CallAnswer refused = session->Call("Host_DatabaseDate", "");
  EXPECT_EQ(refused.status, kx::host::kConnectionFailed);
  EXPECT_EQ(refused.error, "会话已结束，请重新登录");
  EXPECT_EQ(LogIn("operator", daemon_->Password("operator")), nullptr);
  Tool("enable operator");
  EXPECT_NE(LogIn("operator", daemon_->Password("operator")), nullptr);
}

TEST_F(UserToolTest, ANewUserGetsAPasswordAndOnlyTheRightsGranted) {
  const std::string password = PasswordOf(Tool("add carol '张 三'"), "carol");
  ASSERT_EQ(password.size(), 16u);
  EXPECT_EQ(Tool("add carol", 1), "kxserverd-users: 用户已存在：carol\n");
  EXPECT_EQ(Tool("add 'a b'", 1),
            "kxserverd-users: 用户名不正确：须为 1 到 64 个字节，不含空白和控制字符\n");
  auto carol = LogIn("carol", password);
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(carol->Call("Host_UserAccountSets", "").result.find("l_ztbh=\"1001\""),
            std::string::npos);
  Tool("grant carol 1001 1");
  EXPECT_NE(carol->Call("Host_UserAccountSets", "").result.find("l_ztbh=\"1001\""),
            std::string::npos);
  EXPECT_EQ(Tool("grant carol 9999 1", 1), "kxserverd-users: 没有这个账套：9999\n");
  EXPECT_EQ(Tool("disable nobody", 1), "kxserverd-users: 没有这个用户：nobody\n");
}

}  // namespace
}  // namespace kx::serverd::testing
