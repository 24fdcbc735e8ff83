/*
 * Brings the host up around the plug-in's navigation window and takes it down again. Start
 * installs the platform, settings and report backend, opens a remote or in-process connection,
 * creates the shared display block, loads the plug-in and shows its window; Run then keeps the
 * event loop going until that window hides. A step that fails returns false with a text and leaves
 * what was already built to the destructor. The menu actions added here reach the plug-in's lists
 * by walking the component tree under navigator_, which is null while there is no window.
 */
#include "desktop/app/host_application.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "desktop/app/accrual_dialog.h"
#include "desktop/app/backup_menu.h"
#include "desktop/app/data_files.h"
#include "desktop/app/login_dialog.h"
#include "desktop/app/reference_data.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/print_backend.h"
#include "desktop/platform/qt_platform.h"
#include "host/business.h"
#include "host/export.h"
#include "host/ini.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/remote/remote_connection.h"
#include "host/xml.h"
#include "toolkit/actions.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"

namespace kx::desktop {

HostApplication::HostApplication(HostOptions options) : options_(std::move(options)) {}

namespace {

// Where the last file dialog was left, kept for the next start.
constexpr char kFileFolderKey[] = "FileFolder";

}  // namespace

HostApplication::~HostApplication() {
  // The window was made by the plug-in, so it is deleted first, while plugin_, the platform and
  // the connection are all still there.
  FreeWindows();
  // Written only when a folder is known and differs from the one read at the start, so a session
  // without file dialogs leaves the setting alone.
  if (platform_ && !platform_->LastFileFolder().isEmpty() &&
      platform_->LastFileFolder().toStdString() != remembered_folder_) {
    // Loaded again: the windows just wrote the lists' layouts to the same file.
    kx::host::IniFile ini = kx::host::IniFile::Load(options_.ini);
    if (ini.Set("Host", kFileFolderKey, platform_->LastFileFolder().toStdString()))
      ini.Save(options_.ini);
  }
  if (platform_) {
    // Widgets of freed controls go now, while the platform still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The application object holds a plain pointer, which must not outlast the platform. One that
    // somebody else has installed since is left in place.
    if (&tk::Application().GetPlatform() == platform_.get()) tk::Application().SetPlatform(nullptr);
  }
  platform_.reset();
  kx::host::SetReportBackend(nullptr);
  plugin_.reset();
  kx::host::SetServerConnection(nullptr);
  connection_.reset();
  // Comes after plugin_ is let go, since the plug-in is the reader of this block.
  block_.Remove();
}

std::intptr_t HostApplication::WindowHandle() {
  // The host has no native window handle before its first window; its process id names
  // the block uniquely among the hosts running on this machine.
  return static_cast<std::intptr_t>(getpid());
}

// Logs in to the remote server, asking for the password through a callback, and stores the choice
// afterwards. Since a failed login returns before the settings are touched, an address that did
// not work is not offered at the next start.
bool HostApplication::ConnectToServer(std::string& error) {
  std::string reason;
  const std::string server = options_.server;
  auto remote = kx::host::RemoteServerConnection::Connect(
      {options_.server, options_.server_ca}, options_.user,
      [server](const std::string& user, const std::string& why) {
        return AskLogin(server, user, why);
      },
      reason);
  if (!remote) {
    error = "无法登录服务器 " + options_.server + "：" + reason;
    return false;
  }
  // The next start offers the same server and user; the password is asked each time.
  kx::host::IniFile ini = kx::host::IniFile::Load(options_.ini);
  ini.Set("Host", "Server", options_.server);
  // Without a certificate in the options, the one stored earlier stays in the file.
  if (!options_.server_ca.empty()) ini.Set("Host", "ServerCertificate", options_.server_ca);
  ini.Set("Host", "User", remote->UserName());
  ini.Save(options_.ini);
  // The name the connection reports replaces the one asked for, so the message in OpenDatabase
  // speaks of the user who really logged in.
  options_.user = remote->UserName();
  connection_ = std::move(remote);
  return true;
}

// Opens whichever connection the options name and then proves it with a first call. A connection
// alone does not show that the user may work, so a negative status takes it back out and fails the
// start; a good answer also supplies the account set to begin with.
bool HostApplication::OpenDatabase(std::string& error) {
  if (!options_.server.empty()) {
    if (!ConnectToServer(error)) return false;
  } else if (!OpenEmbedded(error)) {
    return false;
  }
  // CallBusinessMethod takes no connection argument, so this one has to be registered before the
  // probe.
  kx::host::SetServerConnection(connection_);
  const kx::data::Answer probe = kx::host::CallBusinessMethod("Host_UserAccountSets", "");
  if (probe.status < 0) {
    error = "用户 " + options_.user + " 无法进入系统：" + probe.error;
    kx::host::SetServerConnection(nullptr);
    connection_.reset();
    return false;
  }
  std::shared_ptr<kx::data::RecordSet> sets;
  // An answer without rows is no failure: first_account_set_ keeps its value and the start goes
  // on.
  if (kx::host::XmlToRecordSet(probe.result, sets) && sets && sets->RowCount() > 0)
    first_account_set_ = sets->Value(0, "l_ztbh").AsInt(0);
  return true;
}

bool HostApplication::OpenEmbedded(std::string& error) {
  if (!options_.postgres && !PreparePrivateDatabase(options_.database, error)) return false;
  // The copy has to come before Open, which is where the file may be brought to a newer schema,
  // and after the file exists. A failure here keeps the books closed. PostgreSQL has no file and
  // skips both steps.
  if (!options_.postgres && !KeepCopyBeforeMigration(options_.database, error)) return false;
  std::string reason;
  connection_ = kx::host::InProcessServerConnection::Open(options_.database, options_.user, reason);
  if (!connection_) {
    // A connection string may hold a password: it is never repeated back.
    error = options_.postgres ? "无法连接 PostgreSQL 数据库：" + reason
                              : "无法打开数据库 " + options_.database + "：" + reason;
    return false;
  }
  return true;
}

// The order matters: the report backend takes a reference to the platform, the plug-in needs the
// block, and its window needs the connection. After false the object is not ready for Run, which
// then returns 1.
bool HostApplication::Start(std::string& error, const std::string& plugin_path) {
  platform_ = std::make_unique<QtPlatform>();
  tk::Application().SetPlatform(platform_.get());
  remembered_folder_ =
      kx::host::IniFile::Load(options_.ini).Get("Host", kFileFolderKey).value_or("");
  // A folder deleted since the last run is not offered, yet remembered_folder_ keeps its text for
  // the comparison in the destructor.
  if (!remembered_folder_.empty() && QDir(QString::fromStdString(remembered_folder_)).exists())
    platform_->SetLastFileFolder(QString::fromStdString(remembered_folder_));
  tk::Application().SetTitle("债券质押式回购");
  kx::host::SetIniFilename(options_.ini);
  kx::host::SetReportBackend(
      std::make_shared<QtReportBackend>(*platform_, QDir::homePath().toStdString()));
  if (!OpenDatabase(error)) return false;
  std::string reason;
  // Block and plug-in get the same handle: in process 4321 the object is
  // "/GlobalMemoryVariantOf4321" and the plug-in is loaded with 4321. The colours are written
  // before the load, so they are there for its first look.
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
  // The cast gives null both for no component and for one that is not a form, so one test covers
  // the two.
  navigator_ = dynamic_cast<tk::TForm*>(made);
  if (navigator_ == nullptr) {
    error = "插件没有提供导航窗口";
    return false;
  }
  auto* nav = static_cast<kx::plugin::INavigatorWindow*>(e.navigator_of(navigator_));
  if (nav == nullptr) {
    error = "插件给出的窗口不是导航窗口";
    // Frees the form now and clears navigator_, so that no later step or Run takes it for a usable
    // window.
    FreeWindows();
    return false;
  }
  nav->RebuildNavigator();
  tk::Application().SetMainForm(navigator_);
  navigator_->SetWindowState(tk::wsNormal);
  navigator_->Show();
  AddMenuBar();
  // A positive number in the options wins. With 0 there and 7 as the first set, 7 is sent; if
  // neither is positive, nothing is posted.
  const long long account_set =
      options_.account_set > 0 ? options_.account_set : first_account_set_;
  if (account_set > 0)
    navigator_->PostMessage(KX_WM_SET_ACCOUNT_SET, KX_SET_ACCOUNT_SET_TAG,
                            static_cast<intptr_t>(account_set));
  // Runs the message queue before returning, so the window does not have to wait for Run to handle
  // what was posted.
  tk::Application().ProcessMessages();
  return true;
}

void HostApplication::AddMenuBar() {
  // Only the Qt peer can take a menu bar; with another platform the window simply has none. The
  // test comes before the bar is made, because the bar has no parent until SetMenuBar.
  auto* peer = dynamic_cast<FormPeer*>(navigator_->Peer());
  if (peer == nullptr) return;
  auto* bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("HostMenuBar"));
  QMenu* menu = bar->addMenu(QStringLiteral("清算"));
  QAction* accrue = menu->addAction(QStringLiteral("清算生成利息…"));
  accrue->setObjectName(QStringLiteral("acAccrueInterest"));
  // The lambda holds `this`, and with the bar as context it is disconnected when the bar is
  // destroyed.
  QObject::connect(accrue, &QAction::triggered, bar,
                   [this] { ShowAccrualDialog([this] { RefreshInterestList(); }); });
  AddReferenceDataMenu(*bar);
  // Its own SQLite file only (a team's books are the administrator's tool's), and for whoever
  // keeps the reference data: a restore replaces everything.
  if (options_.server.empty() && !options_.postgres && options_.database != ":memory:" &&
      (ReferenceDataGrant() & 1))
    AddBackupMenu(*bar, options_.database, [this] { RefreshLists(); });
  peer->SetMenuBar(bar);
}

void HostApplication::RefreshInterestList() {
  // The list shows the new records at once if it was opened; otherwise it reads them when
  // it is first chosen.
  tk::TFrame* frame = ListFrame("TFramTrade_ZQZYHGJY_Hglx");
  if (auto* refresh =
          frame ? dynamic_cast<tk::TAction*>(frame->FindComponent("acRefresh")) : nullptr)
    refresh->Execute();
}

void HostApplication::RefreshLists() {
  // After a restore every list that was opened reads the books again.
  std::vector<const tk::TComponent*> open = {navigator_};
  // Visits the tree with an explicit stack. Children are pushed even below a frame, so nested
  // frames are refreshed too. Testing navigator_ here keeps a null first entry from being used.
  while (navigator_ && !open.empty()) {
    const tk::TComponent* c = open.back();
    open.pop_back();
    for (int i = 0; i < c->ComponentCount(); ++i) {
      tk::TComponent* child = c->Components(i);
      if (auto* frame = dynamic_cast<tk::TFrame*>(child))
        if (auto* refresh = dynamic_cast<tk::TAction*>(frame->FindComponent("acRefresh")))
          refresh->Execute();
      open.push_back(child);
    }
  }
}

tk::TFrame* HostApplication::ListFrame(std::string_view class_name) const {
  if (navigator_ == nullptr) return nullptr;
  // The navigation window makes its frames itself, one of each class.
  std::vector<const tk::TComponent*> open = {navigator_};
  while (!open.empty()) {
    const tk::TComponent* c = open.back();
    open.pop_back();
    for (int i = 0; i < c->ComponentCount(); ++i) {
      tk::TComponent* child = c->Components(i);
      // The first match ends the search; if it is not a frame the result is null, which callers
      // must expect, as they must for a list not made yet.
      if (child->ClassName() == class_name) return dynamic_cast<tk::TFrame*>(child);
      open.push_back(child);
    }
  }
  return nullptr;
}

int HostApplication::Run() {
  if (navigator_ == nullptr) return 1;
  // The handler already set is kept and called first, so the window's own reaction to hiding still
  // happens before the loop is told to quit.
  tk::TNotifyEvent previous = navigator_->OnHide;
  navigator_->OnHide = [previous](tk::TObject* sender) {
    if (previous) previous(sender);
    QCoreApplication::quit();
  };
  return QApplication::exec();
}

// Can be called repeatedly and after a failed start. navigator_ is cleared before the delete, so
// code that runs during it and asks ListFrame or RefreshLists finds no window.
void HostApplication::FreeWindows() {
  tk::TForm* navigator = navigator_;
  navigator_ = nullptr;
  if (tk::Application().MainForm() == navigator) tk::Application().SetMainForm(nullptr);
  // The navigation window may already be gone if its owner freed it.
  for (int i = 0; navigator && i < tk::Application().FormCount(); ++i)
    if (tk::Application().Forms(i) == navigator) {
      delete navigator;
      break;
    }
}

}  // namespace kx::desktop
