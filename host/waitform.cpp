/*
 * Keeps one wait window in a process-wide state together with an optional hook. Showing creates
 * the window when there is none and otherwise only swaps its caption; closing destroys it, so the
 * pointer in the state doubles as the "is showing" flag. Show and close first update the state,
 * then tell the hook, then let the platform handle messages; progress skips the hook.
 */
#include "host/waitform.h"

#include <algorithm>
#include <memory>

#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/peer.h"
#include "toolkit/stdctrls.h"

namespace kx::host {
namespace {

class TkxWaitForm : public tk::TForm {
 public:
  TkxWaitForm() : tk::TForm(nullptr) {
    SetName("kxWaitForm");
    SetBorderStyle(tk::bsNone);
    SetPosition(tk::poMainFormCenter);
    SetClientWidth(320);
    // Room for two lines (what is being done, and which step of how many) above the progress
    // bar a renderer draws along the bottom edge.
    SetClientHeight(76);
    label_ = new tk::TLabel(this);
    label_->SetParent(this);
    label_->SetAutoSize(false);
    label_->SetAlignment(tk::taCenter);
    label_->SetLayout(tk::tlCenter);
    label_->SetAlign(tk::alClient);
    PublishInt("ProgressPosition", &done_);
    PublishInt("ProgressMax", &total_);
  }
  std::string ClassName() const override { return "TkxWaitForm"; }
  void SetProgress(int done, int total) {
    // The total is raised to 0 first because std::clamp needs a lower bound no greater than the
    // upper one. SetProgress(7, 5) stores 5 of 5, and SetProgress(3, -1) stores 0 of 0.
    total = std::max(total, 0);
    done = std::clamp(done, 0, total);
    if (done == done_ && total == total_) return;
    done_ = done;
    total_ = total;
    Changed(tk::Aspect::Format);
  }
  tk::TLabel* label_;

 private:
  void PublishInt(const char* name, const int* value) {
    tk::PropertyInfo info;
    info.name = name;
    // The getter keeps the field's address and reads it at each call, so the property follows
    // later progress but must not be read after the form is gone.
    info.get = [value](const tk::TComponent&) { return tk::Variant(int64_t{*value}); };
    PublishProperty(std::move(info));
  }
  int done_ = 0;
  int total_ = 0;
};

struct WaitState {
  std::unique_ptr<TkxWaitForm> form;
  WaitFormHook hook;
};

WaitState& State() {
  static WaitState state;
  return state;
}

void Notify() {
  WaitState& s = State();
  if (s.hook) s.hook(WaitFormText(), s.form != nullptr);
}

}  // namespace

void ShowWaitForm(std::string_view text) {
  WaitState& s = State();
  if (!s.form) {
    s.form = std::make_unique<TkxWaitForm>();
    s.form->label_->SetCaption(text);
    s.form->Show();
  } else {
    s.form->label_->SetCaption(text);
  }
  Notify();
  tk::Application().GetPlatform().ProcessMessages();
}

void CloseWaitForm() {
  WaitState& s = State();
  if (!s.form) return;
  s.form->Hide();
  // The form goes before Notify, so that the hook gets an empty text and false.
  s.form.reset();
  Notify();
  tk::Application().GetPlatform().ProcessMessages();
}

void SetWaitFormProgress(int done, int total) {
  WaitState& s = State();
  if (!s.form) return;
  s.form->SetProgress(done, total);
  tk::Application().GetPlatform().ProcessMessages();
}

bool WaitFormShowing() {
  return State().form != nullptr;
}

std::string WaitFormText() {
  const WaitState& s = State();
  return s.form ? s.form->label_->Caption() : std::string();
}

tk::TForm* WaitForm() {
  return State().form.get();
}

void SetWaitFormHook(WaitFormHook hook) {
  State().hook = std::move(hook);
}

}  // namespace kx::host
