// kxhost against a team server: the login dialog at start, a wrong password asked again,
// the lists filled over the network, and the ini remembering the server but not the password.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/app/host_application.h"
#include "desktop/tests/login_answers.h"
#include "desktop/tests/qt_test_env.h"
#include "host/ini.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"

namespace kx::desktop::testing {
namespace {

std::string BinDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// A team server of its own, and kxhost's options pointing at it.
class HostServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    daemon = kx::serverd::testing::DaemonProcess::Start({}, error);
    ASSERT_NE(daemon, nullptr) << error;
    options.server = daemon->url();
    options.server_ca = daemon->ca_file();
    options.ini = folder.File("kxhost.ini");
  }
  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon;
  kx::host::testing::TempFolder folder;
  HostOptions options;
  std::string error;
};

TEST_F(HostServerTest, APersonLogsInToTheTeamServerAndSeesTheLists) {
  options.user = "operator";

  const std::string password = daemon->Password("operator");
  LoginAnswers answers({"not it", password});
  auto app = std::make_unique<HostApplication>(options);
  ASSERT_TRUE(app->Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so")) << error;
  EXPECT_EQ(answers.Reasons(), (std::vector<std::string>{"", "用户名或密码不正确"}));

  tk::TFrame* frame = app->ContractFrame();
  ASSERT_NE(frame, nullptr);
  auto* grid = dynamic_cast<tk::TDBGridEh*>(frame->FindComponent("DBGridEh1"));
  ASSERT_NE(grid, nullptr);
  Settle();
  EXPECT_GT(grid->DataSource()->DataSet()->RecordCount(), 0);
  EXPECT_NE(daemon->Log().find("user=operator address=127.0.0.1 method=GetTrade_ZQZYHgxx_List"),
            std::string::npos);
  app.reset();
  Settle();

  const std::string ini = folder.Read("kxhost.ini");
  const kx::host::IniFile saved = kx::host::IniFile::Parse(ini);
  EXPECT_EQ(saved.Get("Host", "Server"), daemon->url());
  EXPECT_EQ(saved.Get("Host", "ServerCertificate"), daemon->ca_file());
  EXPECT_EQ(saved.Get("Host", "User"), "operator");
  EXPECT_EQ(ini.find(password), std::string::npos);
  // Closing the host ended its session on the server.
  EXPECT_NE(daemon->Log().find(" logout user=operator"), std::string::npos);
}

TEST_F(HostServerTest, ACancelledLoginDoesNotStartTheHost) {
  LoginAnswers answers({});
  HostApplication app(options);
  EXPECT_FALSE(app.Start(error, BinDir() + "/libkxTradeMng_VIVIVOD.so"));
  EXPECT_EQ(error, "无法登录服务器 " + daemon->url() + "：登录已取消");
  EXPECT_FALSE(std::filesystem::exists(folder.File("kxhost.ini")));
}

}  // namespace
}  // namespace kx::desktop::testing
