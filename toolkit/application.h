#pragma once
// The one application object: the platform, the forms on screen, modal
// nesting, message boxes, the default exception handler and idle work
// (action updates, deferred releases).

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/datetime.h"
#include "toolkit/control.h"
#include "toolkit/graphics.h"
#include "toolkit/platform.h"

namespace tk {

class TForm;
class TActionList;
class TComponent;

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The platform in use; never null (headless by default). The application
  // does not own an installed platform; null goes back to the headless one.
  Platform& GetPlatform() const { return *platform_; }
  void SetPlatform(Platform* platform);

  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }
  TForm* MainForm() const { return main_form_; }
  void SetMainForm(TForm* form) { main_form_ = form; }

  // The form the user works in: the innermost modal form, else the form
  // shown or activated last that is still showing.
  TForm* ActiveForm() const;
  int ModalLevel() const { return static_cast<int>(modal_stack_.size()); }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TForm* Forms(int index) const { return forms_.at(index); }

  // Through the platform.
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags);
  void ShowMessage(std::string_view text);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  std::string ClipboardText() const;
  void SetClipboardText(std::string_view text);
  // Lets the platform handle waiting events, delivers posted messages,
  // then does idle work.
  void ProcessMessages();
  void PostMessage(TControl* target, unsigned msg, intptr_t wParam, intptr_t lParam);
  // Delivers the posted messages, including those posted meanwhile.
  void DeliverPostedMessages();
  // Forgets what was posted to a control that is going away.
  void ForgetMessages(TControl* target);

  // Idle work, as after every burst of events: OnUpdate of every action in
  // the action lists of showing forms, then freeing released forms.
  void Idle();
  // Updates the actions of one form's lists at once (on request).
  void UpdateActions(TForm& form);

  // The default handler: shows the error text in an error message box
  // titled with the application title.
  void HandleException(const std::exception& error);
  void HandleUnknownException();

  // Runs one user action: catches what its handlers throw (outermost
  // action only, so a failure inside a click that a handler makes by program
  // also stops that handler instead of letting it go on) and idles when it is
  // over.
  void RunUserAction(const std::function<void()>& body);

  // The clock behind "today" for new date controls; the system clock unless
  // a test installs another (not owned; null restores the system clock).
  const kx::data::Clock& Clock() const { return *clock_; }
  void SetClock(const kx::data::Clock* clock);

  // Bitmap resources by name, as a library's resource section provides them.
  void RegisterBitmapResource(std::string_view name, TBitmap bitmap);
  const TBitmap* FindBitmapResource(std::string_view name) const;

  // Bookkeeping called by the toolkit itself.
  void FormCreated(TForm* form);
  void FormDestroyed(TForm* form);
  void FormShown(TForm* form);
  void FormHidden(TForm* form);
  void PushModal(TForm* form);
  void PopModal(TForm* form);
  void QueueRelease(TForm* form);
  // Every action list alive, in creation order; forms pick theirs from it.
  void ActionListCreated(TActionList* list);
  void ActionListDestroyed(TActionList* list);
  const std::vector<TActionList*>& ActionLists() const { return action_lists_; }

  // A platform's modal loop runs user actions of its own: within the scope
  // they count as outermost again.
  class ModalLoopScope {
   public:
    explicit ModalLoopScope(TApplication& app) : app_(app), saved_(app.action_depth_) {
      app.action_depth_ = 0;
    }
    ~ModalLoopScope() { app_.action_depth_ = saved_; }
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

   private:
    TApplication& app_;
    int saved_;
  };

 private:
  HeadlessPlatform headless_;
  Platform* platform_ = &headless_;
  std::string title_ = "kxhost";
  TForm* main_form_ = nullptr;
  std::vector<TForm*> forms_;
  std::vector<TForm*> modal_stack_;
  std::vector<TForm*> shown_order_;
  std::vector<TForm*> release_queue_;
  std::vector<TActionList*> action_lists_;
  struct Posted {
    TControl* target;
    TMessage message;
  };
  std::vector<Posted> posted_;
  std::map<std::string, TBitmap, std::less<>> bitmaps_;
  TCursor cursor_ = crDefault;
  const kx::data::Clock* clock_;
  int action_depth_ = 0;
  bool idling_ = false;
};

// The application object of the process.
TApplication& Application();

// Installs a platform for the lifetime of the guard and restores the
// previous one afterwards.
class PlatformGuard {
 public:
  explicit PlatformGuard(Platform& platform);
  ~PlatformGuard();
  PlatformGuard(const PlatformGuard&) = delete;
  PlatformGuard& operator=(const PlatformGuard&) = delete;

 private:
  Platform* previous_;
};

}  // namespace tk
