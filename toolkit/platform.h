#pragma once
// What needs a real screen sits behind this interface: modal loops, message
// boxes, file dialogs, the clipboard, the mouse cursor, pending messages and
// renderer peers. The application object holds one; tests install a
// scripted one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/graphics.h"
#include "toolkit/peer.h"

namespace tk {

class TForm;
class TPopupMenu;

// Message box flags and answers, with the standard values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answer a box gives when closed without choosing (Escape, close box):
// Cancel where it has one, otherwise No for Yes/No, otherwise OK.
int MessageBoxDismissAnswer(unsigned flags);
// The answer of the default button the flags name.
int MessageBoxDefaultAnswer(unsigned flags);

struct FileDialogRequest {
  std::string Title;
  // "Excel 文件 (*.xls;*.xlsx)|*.xls;*.xlsx|所有文件 (*.*)|*.*"
  std::string Filter;
  std::string FileName;  // proposed name
  std::string InitialDir;
  std::string DefaultExt;  // without the dot
};

// A platform with a real event loop calls Application().DeliverPostedMessages()
// and Application().Idle() whenever its queue runs empty, so that posted
// messages and the actions' enabled states follow each burst of user events.
class Platform {
 public:
  virtual ~Platform() = default;

  // Runs `form` modally: handles events until form.TryEndModal() is true.
  // The form is already showing when this is called.
  virtual void RunModal(TForm& form) = 0;
  // Shows a message box and gives the pressed button (IDOK, IDYES, ...).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  // Handles whatever events are waiting, then returns.
  virtual void ProcessMessages() = 0;
  // A pop-up menu was opened at screen position (x, y); a renderer shows it
  // and calls the chosen item's verb. Headless platforms do nothing.
  virtual void PopupMenu(TPopupMenu& /*menu*/, int /*x*/, int /*y*/) {}
  // A peer for a control that is about to show; null for none.
  virtual std::unique_ptr<ControlPeer> CreatePeer(TControl& /*control*/) { return nullptr; }
  // How many pixels the text takes drawn in the font: what a renderer draws, or the headless
  // estimate (TextExtent) where nothing is drawn.
  virtual int TextWidth(const TFont& font, std::string_view text) const {
    return TextExtent(font, text).X;
  }
};

// The default: no screen. Modal forms return at once with whatever their
// code set; message boxes give their default button; file dialogs are
// cancelled; the clipboard is a string in memory.
class HeadlessPlatform : public Platform {
 public:
  void RunModal(TForm& form) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
  std::string ClipboardText() override { return clipboard_; }
  void SetClipboardText(std::string_view text) override { clipboard_ = text; }
  void SetCursor(TCursor cursor) override { cursor_ = cursor; }
  void ProcessMessages() override {}

  TCursor Cursor() const { return cursor_; }

 private:
  std::string clipboard_;
  TCursor cursor_ = crDefault;
};

}  // namespace tk
