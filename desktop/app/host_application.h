#pragma once
// kxhost: the host application. In this order it installs the Qt platform, opens the
// embedded database (or the PostgreSQL one) for the session user, publishes the display
// colours in the shared display block under its window handle, loads and starts the
// plug-in, and shows the plug-in's navigation window, made through its export, with its tree
// built, the host's menu bar above it (the day-end interest accrual) and the session's first
// account set posted to it as a host does.
//
// Ownership: the application owns the platform, the connection, the block, the plug-in
// library and the main window. Everything the plug-in made is freed before the library is
// unloaded. Start failures are reported as a text; nothing is left half open.
#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/display_block_writer.h"
#include "desktop/app/host_options.h"
#include "desktop/app/plugin_library.h"

namespace tk {
class TForm;
class TFrame;
}  // namespace tk

namespace kx::host {
class ServerConnection;
}

namespace kx::desktop {

class QtPlatform;

class HostApplication {
 public:
  explicit HostApplication(HostOptions options);
  ~HostApplication();
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

  // False with a readable reason in `error`.
  bool Start(std::string& error, const std::string& plugin_path = DefaultPluginPath());
  // Runs the event loop until the main window closes; gives the exit code.
  int Run();

  QtPlatform& Platform() const { return *platform_; }
  // The navigation window.
  tk::TForm* MainWindow() const { return navigator_; }
  bool HasNavigator() const { return navigator_ != nullptr; }
  // A list frame the navigation window made, by its class ("TFramTrade_ZQZYHGJY_Hgxx");
  // null before its category was first chosen.
  tk::TFrame* ListFrame(std::string_view class_name) const;
  tk::TFrame* ContractFrame() const { return ListFrame("TFramTrade_ZQZYHGJY_Hgxx"); }
  const DisplayBlockWriter& DisplayBlock() const { return block_; }
  const HostOptions& Options() const { return options_; }
  // The handle the display block is named after.
  static std::intptr_t WindowHandle();

 private:
  bool OpenDatabase(std::string& error);
  bool ConnectToServer(std::string& error);
  bool OpenEmbedded(std::string& error);
  bool ShowMainWindow(std::string& error);
  // The host's own menu bar above the navigation window: "清算" with "清算生成利息…", and
  // "基础数据" for an administrator.
  void AddMenuBar();
  void RefreshInterestList();
  void RefreshLists();
  void FreeWindows();

  HostOptions options_;
  std::unique_ptr<QtPlatform> platform_;
  std::shared_ptr<kx::host::ServerConnection> connection_;
  DisplayBlockWriter block_;
  std::unique_ptr<PluginLibrary> plugin_;
  tk::TForm* navigator_ = nullptr;
  // The first account set the session user has; the lists start with it unless the settings
  // name another.
  long long first_account_set_ = 0;
  // The folder file dialogs start in, as the settings remembered it at start.
  std::string remembered_folder_;
};

// A window as a person sees it: its client area under a title bar with its caption.
QImage FramedShot(QWidget& window);

// Renders the main screens into PNG files in `folder`: the navigation window on the contract
// list, the contract editor for a new contract and for viewing one, the message box its OK
// gives while a required field is empty, the advanced query, the window on the flow list with
// its import instructions, and on the interest list with the interest editor for a new record
// and editing the first listed one. Gives the paths written, in that order; `error` tells what
// could not be shown.
std::vector<std::string> TakeScreenshots(HostApplication& app, const std::string& folder,
                                         std::string& error);

}  // namespace kx::desktop
