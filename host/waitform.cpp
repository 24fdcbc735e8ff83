#include "host/waitform.h"

#include <memory>

#include "toolkit/application.h"
#include "toolkit/forms.h"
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
    SetClientHeight(60);
    label_ = new tk::TLabel(this);
    label_->SetParent(this);
    label_->SetAutoSize(false);
    label_->SetAlignment(tk::taCenter);
    label_->SetLayout(tk::tlCenter);
    label_->SetAlign(tk::alClient);
  }
  std::string ClassName() const override { return "TkxWaitForm"; }
  tk::TLabel* label_;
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
  s.form.reset();
  Notify();
  tk::Application().GetPlatform().ProcessMessages();
}

bool WaitFormShowing() { return State().form != nullptr; }

std::string WaitFormText() {
  const WaitState& s = State();
  return s.form ? s.form->label_->Caption() : std::string();
}

tk::TForm* WaitForm() { return State().form.get(); }

void SetWaitFormHook(WaitFormHook hook) { State().hook = std::move(hook); }

}  // namespace kx::host
