#include "desktop/app/host_application.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <filesystem>

#include "desktop/app/host_list_form.h"
#include "desktop/platform/qt_platform.h"
#include "host/business.h"
#include "host/combobook.h"
#include "host/ini.h"
#include "host/inprocess/inprocess_connection.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"

namespace kx::desktop {

HostApplication::HostApplication(HostOptions options) : options_(std::move(options)) {}

HostApplication::~HostApplication() {
  FreeWindows();
  if (platform_) {
    // Widgets of freed controls go now, while the platform still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (&tk::Application().GetPlatform() == platform_.get()) tk::Application().SetPlatform(nullptr);
  }
  platform_.reset();
  plugin_.reset();
  kx::host::SetServerConnection(nullptr);
  connection_.reset();
  block_.Remove();
}

std::intptr_t HostApplication::WindowHandle() {
  // The host has no native window handle before its first window; its process id names
  // the block uniquely among the hosts running on this machine.
  return static_cast<std::intptr_t>(getpid());
}

bool HostApplication::OpenDatabase(std::string& error) {
  if (!options_.postgres) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(options_.database).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = "无法创建数据目录 " + folder.string() + "：" + ec.message();
      return false;
    }
  }
  std::string reason;
  connection_ = kx::host::InProcessServerConnection::Open(options_.database, options_.user, reason);
  if (!connection_) {
    // A connection string may hold a password: it is never repeated back.
    error = options_.postgres ? "无法连接 PostgreSQL 数据库：" + reason
                              : "无法打开数据库 " + options_.database + "：" + reason;
    return false;
  }
  kx::host::SetServerConnection(connection_);
  const kx::host::CallAnswer probe = kx::host::CallBusinessMethod("Host_UserAccountSets", "");
  if (probe.status < 0) {
    error = "用户 " + options_.user + " 无法进入系统：" + probe.error;
    kx::host::SetServerConnection(nullptr);
    connection_.reset();
    return false;
  }
  return true;
}

bool HostApplication::Start(std::string& error, const std::string& plugin_path) {
  platform_ = std::make_unique<QtPlatform>();
  tk::Application().SetPlatform(platform_.get());
  tk::Application().SetTitle("债券质押式回购");
  kx::host::SetIniFilename(options_.ini);
  if (!OpenDatabase(error)) return false;
  std::string reason;
  if (!block_.Create(WindowHandle(), reason)) {
    error = "无法建立共享显示区：" + reason;
    return false;
  }
  block_.Write(options_.colors);
  plugin_ = PluginLibrary::Load(plugin_path, WindowHandle(), error);
  if (!plugin_) return false;
  return ShowMainWindow(error);
}

bool HostApplication::ShowMainWindow(std::string& error) {
  const PluginLibrary::Exports& e = plugin_->Functions();
  int32_t status = -1;
  auto* made = static_cast<tk::TComponent*>(e.show_navigator("", 0, &status));
  navigator_ = dynamic_cast<tk::TForm*>(made);
  if (navigator_ != nullptr) {
    auto* nav = static_cast<kx::plugin::INavigatorWindow*>(e.navigator_of(navigator_));
    if (nav == nullptr) {
      error = "插件给出的窗口不是导航窗口";
      FreeWindows();
      return false;
    }
    nav->RebuildNavigator();
    main_ = navigator_;
  } else {
    list_form_ = new THostListForm(nullptr, e.show_contracts);
    main_ = list_form_;
  }
  tk::Application().SetMainForm(main_);
  main_->SetWindowState(tk::wsNormal);
  main_->Show();
  if (list_form_ != nullptr) {
    // The account set of the settings, else every one the user may see, so the list starts
    // with rows.
    std::string chosen;
    for (const auto& book : list_form_->cbztbh->Offered())
      if (options_.account_set == 0 || book.number == options_.account_set)
        chosen += (chosen.empty() ? "" : ",") + std::to_string(book.number);
    list_form_->cbztbh->SetValue(chosen);
  } else if (options_.account_set > 0) {
    navigator_->PostMessage(KX_WM_SET_ACCOUNT_SET, KX_SET_ACCOUNT_SET_TAG,
                            static_cast<intptr_t>(options_.account_set));
  }
  tk::Application().ProcessMessages();
  return true;
}

tk::TFrame* HostApplication::ContractFrame() const {
  if (list_form_ != nullptr) return list_form_->Frame();
  if (navigator_ == nullptr) return nullptr;
  // The navigation window makes its frames itself; the contract list is the one of its class.
  std::vector<const tk::TComponent*> open = {navigator_};
  while (!open.empty()) {
    const tk::TComponent* c = open.back();
    open.pop_back();
    for (int i = 0; i < c->ComponentCount(); ++i) {
      tk::TComponent* child = c->Components(i);
      if (child->ClassName() == "TFramTrade_ZQZYHGJY_Hgxx") return dynamic_cast<tk::TFrame*>(child);
      open.push_back(child);
    }
  }
  return nullptr;
}

int HostApplication::Run() {
  if (main_ == nullptr) return 1;
  tk::TNotifyEvent previous = main_->OnHide;
  main_->OnHide = [previous](tk::TObject* sender) {
    if (previous) previous(sender);
    QCoreApplication::quit();
  };
  return QApplication::exec();
}

void HostApplication::FreeWindows() {
  tk::TForm* navigator = navigator_;
  tk::TForm* list = list_form_;
  navigator_ = nullptr;
  list_form_ = nullptr;
  main_ = nullptr;
  if (tk::Application().MainForm() == navigator || tk::Application().MainForm() == list)
    tk::Application().SetMainForm(nullptr);
  // The navigation window may already be gone if its owner freed it.
  for (int i = 0; navigator && i < tk::Application().FormCount(); ++i)
    if (tk::Application().Forms(i) == navigator) {
      delete navigator;
      break;
    }
  delete list;
}

}  // namespace kx::desktop
