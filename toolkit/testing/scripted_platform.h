#pragma once
// A platform for tests that states, in order, which modal forms, message
// boxes and file dialogs the code under test opens, and how each is
// answered. Anything not expected fails the test with its class name or
// text and is answered Cancel; an expectation left unmet fails the test when
// the platform is verified or destroyed.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/platform.h"

namespace tk::testing {

class ScriptedPlatform : public Platform {
 public:
  ScriptedPlatform();
  ~ScriptedPlatform() override;

  // A modal form of this class opens; the script drives it with user verbs
  // and should end it (OK, Cancel, ...). A form still open after its script
  // fails the test and is closed with mrCancel.
  ScriptedPlatform& ExpectModal(std::string className, std::function<void(TForm&)> script);
  // A message box with exactly this text, caption and flags appears; it is
  // answered with `answer`.
  ScriptedPlatform& ExpectMessage(std::string text, std::string caption, unsigned flags,
                                  int answer = IDOK);
  // An open or save dialog appears; it is answered with the path, or
  // cancelled when the path is nullopt. The request seen is kept for checks.
  ScriptedPlatform& ExpectOpenFile(std::optional<std::string> path);
  ScriptedPlatform& ExpectSaveFile(std::optional<std::string> path);

  // Fails the test for every expectation not met yet and forgets them.
  void Verify();
  bool AllMet() const { return expectations_.empty(); }

  // What happened, in order, one line each ("modal TFrmBdzqSet",
  // "message 提示 0x30 请输入『合同编号』", "open <title>", "save <title>").
  const std::vector<std::string>& Log() const { return log_; }
  const std::optional<FileDialogRequest>& LastFileRequest() const { return last_file_; }
  int MessageCount() const { return message_count_; }

  // Platform.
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
  enum class Kind { Modal, Message, OpenFile, SaveFile };
  struct Expectation {
    Kind kind;
    std::string className;
    std::function<void(TForm&)> script;
    std::string text;
    std::string caption;
    unsigned flags = 0;
    int answer = IDOK;
    std::optional<std::string> path;
  };
  static const char* KindName(Kind kind);
  std::optional<Expectation> Take(Kind kind, const std::string& what);
  std::optional<std::string> FileDialog(Kind kind, const FileDialogRequest& request);

  std::deque<Expectation> expectations_;
  std::vector<std::string> log_;
  std::optional<FileDialogRequest> last_file_;
  std::string clipboard_;
  TCursor cursor_ = crDefault;
  int message_count_ = 0;
};

// Installs a scripted platform for a test's scope and verifies it at the end.
class ScriptedPlatformScope {
 public:
  ScriptedPlatformScope() : guard_(platform_) {}
  ScriptedPlatform& operator*() { return platform_; }
  ScriptedPlatform* operator->() { return &platform_; }

 private:
  ScriptedPlatform platform_;
  PlatformGuard guard_;
};

}  // namespace tk::testing
