// kxserverd-users against a running kxserverd: what it changes takes effect on the daemon's
// next call, since both work on the same database.
#include <gtest/gtest.h>

#include "data/paramdoc.h"
#include "host/remote/remote_connection.h"
#include "host/testing/command.h"
#include "kxserverd/testing/daemon_process.h"

namespace kx::serverd::testing {
namespace {

using kx::host::Credentials;
using kx::host::RemoteServerConnection;

class UserToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Each test starts its own daemon, so passwords and users changed by one test do not reach the
    // next.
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
          // The first request comes with an empty reason and gets the password. A reason means
          // that the login was refused, and returning nothing then gives up instead of offering
          // the same password again.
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
    // For "carol abc\n" and the user carol, at is 0 and from is 6, and the line break at 9 leaves
    // "abc". Without a final line break the rest of the text is taken.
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
  const kx::data::Answer refused = session->Call("Host_DatabaseDate", "");
  EXPECT_EQ(refused.status, kx::host::kConnectionFailed);
  EXPECT_EQ(refused.error, "会话已结束，请重新登录");
  EXPECT_EQ(LogIn("operator", daemon_->Password("operator")), nullptr);
  Tool("enable operator");
  EXPECT_NE(LogIn("operator", daemon_->Password("operator")), nullptr);
}

TEST_F(UserToolTest, ANewUserGetsAPasswordAndOnlyTheRightsGranted) {
  // The quotes keep the display name with its blank as one argument; split in two, it would not
  // fit the add command and only the usage text would come back.
  const std::string password = PasswordOf(Tool("add carol '张 三'"), "carol");
  ASSERT_EQ(password.size(), 16u);
  EXPECT_EQ(Tool("add carol", 1), "kxserverd-users: 用户已存在：carol\n");
  // The name is refused for its blank before the database is searched for it.
  EXPECT_EQ(Tool("add 'a b'", 1),
            "kxserverd-users: 用户名不正确：须为 1 到 64 个字节，不含空白和控制字符\n");
  auto carol = LogIn("carol", password);
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(carol->Call("Host_UserAccountSets", "").result.find("l_ztbh=\"1001\""),
            std::string::npos);
  // Granting rights does not raise the session epoch, unlike disabling or a new password. Carol's
  // open session therefore goes on, and its next call already sees account set 1001.
  Tool("grant carol 1001 1");
  EXPECT_NE(carol->Call("Host_UserAccountSets", "").result.find("l_ztbh=\"1001\""),
            std::string::npos);
  // An unknown account set is refused with an error, so no right is stored for a set that does not
  // exist.
  EXPECT_EQ(Tool("grant carol 9999 1", 1), "kxserverd-users: 没有这个账套：9999\n");
  EXPECT_EQ(Tool("disable nobody", 1), "kxserverd-users: 没有这个用户：nobody\n");
}

// A record's history as the tool prints it, over SQLite and PostgreSQL: the screens' captions,
// rates in percent, account sets and users by name.
class UserToolHistoryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !std::getenv("KX_TEST_PG")) GTEST_SKIP() << "KX_TEST_PG is not set";
    DaemonOptions options;
    options.postgres = GetParam();
    options.tls = false;
    std::string error;
    daemon_ = DaemonProcess::Start(options, error);
    ASSERT_NE(daemon_, nullptr) << error;
    kx::server::OpenOptions open;
    open.pg_schema = daemon_->Schema();
    open.demo_data = kx::server::DemoData::kNone;
    server_ = kx::server::Server::Open(daemon_->Target(), open, error);
    ASSERT_NE(server_, nullptr) << error;
    db_ = daemon_->OpenDb();
    ASSERT_NE(db_, nullptr);
  }
  kx::host::testing::CommandRun History(const std::string& arguments) {
    return kx::host::testing::RunCommand(std::string(KX_USERS_BIN) + " '" +
                                         daemon_->settings_file() + "' history " + arguments);
  }
  // What follows the first line of an entry ("time user method action") up to the next one.
  static std::string Body(const std::string& out, const std::string& header_end) {
    const std::size_t at = out.find(header_end + "\n");
    if (at == std::string::npos) return "(no entry " + header_end + ")";
    const std::size_t from = at + header_end.size() + 1;
    std::size_t to = from;
    while (to < out.size() && out.compare(to, 2, "  ") == 0) {
      const std::size_t end = out.find('\n', to);
      to = end == std::string::npos ? out.size() : end + 1;
    }
    return out.substr(from, to - from);
  }
  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Server> server_;
  std::unique_ptr<kx::server::Db> db_;
};

TEST_P(UserToolHistoryTest, ShowsValuesAsTheScreensDo) {
  const long long bh =
      db_->QueryInt("SELECT MIN(l_bh) FROM repo_contracts WHERE l_ztbh = 1001").value_or(0);
  ASSERT_GT(bh, 0);
  auto rate = [&](const char* method, const char* value) {
    kx::data::ParamDoc doc("Param");
    doc.Set("l_bh", std::to_string(bh));
    doc.Set("d_date", "2099-01-05");
    doc.Set("l_ztbh", "1001");
    doc.Set("en_ll", value);
    doc.Set("en_njxts", "365");
    return server_->Call("admin", method, doc.ToXml().xml).status;
  };
  ASSERT_GE(rate("GetZqzyhg_hgllAdd", "2.5"), 0);
  ASSERT_GE(rate("GetZqzyhg_hgllEdit", "3.125"), 0);
  const std::string set_name =
      db_->QueryText("SELECT vc_name FROM account_sets WHERE l_ztbh = 1001").value_or("?");
  const std::string admin_name =
      db_->QueryText("SELECT vc_name FROM users WHERE vc_user = 'admin'").value_or("?");

  const auto run = History("repo_rates '" + std::to_string(bh) + "|2099-01-05'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Body(run.out, " admin 新增回购利率 新增"), "  合同序号：" + std::to_string(bh) +
                                                           "\n"
                                                           "  调整日期：2099-01-05\n"
                                                           "  账套：1001_" +
                                                           set_name +
                                                           "\n"
                                                           "  利率(%)：2.50\n"
                                                           "  年计息天数：365\n"
                                                           "  修改人：" +
                                                           admin_name + "\n");
  EXPECT_EQ(Body(run.out, " admin 修改回购利率 修改"), "  利率(%)：2.50 → 3.125\n");
  EXPECT_EQ(run.out.find("en_ll"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("GetZqzyhg_"), std::string::npos) << run.out;
}

TEST_P(UserToolHistoryTest, AnUnknownTableIsAWrongCommandLineAndNoChangesAreSaidSo) {
  const auto unknown = History("users admin");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("没有这个表的修改记录：users"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("usage: "), std::string::npos) << unknown.err;
  const auto none = History("repo_flows 999999");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "repo_flows 999999 没有修改记录\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, UserToolHistoryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "postgres" : "sqlite"; });

}  // namespace
}  // namespace kx::serverd::testing
