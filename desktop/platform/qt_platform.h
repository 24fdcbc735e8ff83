#pragma once
// The toolkit's platform on Qt 6 Widgets: real widgets for the controls (peers), modal
// forms in nested event loops, message boxes, file dialogs, the clipboard, the wait cursor
// and pop-up menus.
//
// Make a QApplication first, then one QtPlatform, and install it with
// tk::Application().SetPlatform (or a tk::PlatformGuard). The platform routes the keys and
// clicks that reach peer widgets to the controls' user verbs through an application-wide
// event filter, and delivers the toolkit's posted messages and idle work while Qt's event
// loop runs. It does not own the forms; every peer belongs to its control.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "toolkit/platform.h"

class QWidget;

namespace kx::desktop {

class QtPlatform : public tk::Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  void RunModal(tk::TForm& form) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> OpenFileDialog(const tk::FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(const tk::FileDialogRequest& request) override;
  std::string ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
  void SetCursor(tk::TCursor cursor) override;
  void ProcessMessages() override;
  void PopupMenu(tk::TPopupMenu& menu, int x, int y) override;
  std::unique_ptr<tk::ControlPeer> CreatePeer(tk::TControl& control) override;
  int TextWidth(const tk::TFont& font, std::string_view text) const override;

  // Called once a modal form, message box, file dialog or pop-up menu is on screen and
  // waits for the user, with its window: tests act on it there and screenshots grab it.
  // Without a hook the window waits for a person.
  using WindowHook = std::function<void(QWidget& window)>;
  void SetWindowHook(WindowHook hook) { window_hook_ = std::move(hook); }

  // The widget that renders a control; null while it has no peer.
  static QWidget* WidgetOf(const tk::TControl* control);
  // The window new dialogs are centred on: the active form's, else the main form's.
  QWidget* DialogParent() const;
  // Where the last mouse press of a person was, in global coordinates.
  QPoint LastPressPos() const { return last_press_; }
  void NotePress(QPoint global) {
    last_press_ = global;
    press_clock_.start();
  }

  // Runs the hook for a window that just opened (from inside its loop).
  void WindowOpened(QWidget& window);

  // The folder of the file last chosen in a file dialog of this session; empty before.
  // The next dialog without a folder of its own starts there.
  const QString& LastFileFolder() const { return last_file_folder_; }
  // The folder remembered from an earlier session.
  void SetLastFileFolder(QString folder) { last_file_folder_ = std::move(folder); }

 private:
  class InputRouter;
  std::unique_ptr<InputRouter> router_;
  QTimer idle_timer_;
  WindowHook window_hook_;
  QPoint last_press_;
  QElapsedTimer press_clock_;
  bool cursor_overridden_ = false;
  QString last_file_folder_;
};

}  // namespace kx::desktop
