#include "toolkit/forms.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/actions.h"
#include "toolkit/application.h"
#include "toolkit/menus.h"
#include "toolkit/peer.h"
#include "toolkit/stdctrls.h"

namespace tk {

namespace {

// Frame sizes around the client area, by border style.
struct FrameMetrics {
  // Counts on all four edges, while the caption is added once to the height. A client area of 320
  // by 240 with bsSizeable needs 320 + 2 * 4 = 328 by 240 + 22 + 2 * 4 = 270.
  int side;
  int caption;
};

FrameMetrics MetricsOf(TFormBorderStyle style) {
  switch (style) {
    case bsNone:
      return {0, 0};
    case bsToolWindow:
    case bsSizeToolWin:
      return {3, 18};
    case bsSingle:
    case bsDialog:
      return {3, 22};
    case bsSizeable:
      return {4, 22};
  }
  return {0, 0};
}

// A control contains itself, which ControlRemoving relies on when the focused control itself goes.
bool Contains(const TControl* outer, const TControl* inner) {
  for (const TControl* c = inner; c; c = c->Parent())
    if (c == outer) return true;
  return false;
}

// Walks depth first in child order. That order decides which button wins when several are marked
// as default or cancel.
void CollectButtons(const TWinControl& container, std::vector<TButton*>& out) {
  for (int i = 0; i < container.ControlCount(); ++i) {
    TControl* c = container.Controls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) out.push_back(b);
    if (auto* w = dynamic_cast<TWinControl*>(c)) CollectButtons(*w, out);
  }
}

// The form whose shortcuts an action list serves: up its owners, the first
// form, or the form a frame on the way is placed in.
TForm* FormOfList(const TActionList* list) {
  for (TComponent* c = list->Owner(); c; c = c->Owner()) {
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
    if (auto* frame = dynamic_cast<TFrame*>(c)) {
      // A frame that is not placed in a form does not end the search; it goes on with the frame's
      // owner.
      if (TForm* form = GetParentForm(frame)) return form;
    }
  }
  return nullptr;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  // Calls the base version because the form's own SetVisible would go through Hide.
  TControl::SetVisible(false);
  SetBounds(0, 0, 320 + 2 * MetricsOf(border_style_).side,
            240 + MetricsOf(border_style_).caption + 2 * MetricsOf(border_style_).side);
  Application().FormCreated(this);
}

TForm::~TForm() {
  BeginDestroy();
  // Runs while the form's components still exist. Exceptions are reported here because one that
  // left a destructor would end the program.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (const std::exception& e) {
      Application().HandleException(e);
    } catch (...) {
      Application().HandleUnknownException();
    }
  }
  if (showing_) {
    showing_ = false;
    Application().FormHidden(this);
  }
  Application().FormDestroyed(this);
  // Done here and not left to the base class, so that the form's own overrides and members are
  // still alive while its components go.
  DestroyComponents();
  active_control_ = nullptr;
  // Lists that outlive the form must forget it, or they would later notify a destroyed object.
  for (TActionList* list : front_lists_) list->RemoveFreeNotification(this);
  front_lists_.clear();
}

const PropertyInfo* TForm::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {kPropCaption, kPropColor, kPropEnabled,
                                                  kPropParentFont};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (border_style_ == style) return;
  // Read before the style changes, since the frame sizes depend on it. The client area is kept and
  // the outer size adapts: 320 by 240 under bsNone becomes 326 by 268 under bsDialog.
  int cw = ClientWidth(), ch = ClientHeight();
  border_style_ = style;
  SetClientWidth(cw);
  SetClientHeight(ch);
  Changed(Aspect::Style);
}

void TForm::SetWindowState(TWindowState state) {
  if (window_state_ == state) return;
  window_state_ = state;
  Changed(Aspect::WindowState);
}

TRect TForm::ClientRect() const {
  FrameMetrics m = MetricsOf(border_style_);
  return {0, 0, std::max(0, Width() - 2 * m.side), std::max(0, Height() - m.caption - 2 * m.side)};
}

void TForm::SetClientWidth(int v) {
  SetWidth(v + 2 * MetricsOf(border_style_).side);
}

void TForm::SetClientHeight(int v) {
  FrameMetrics m = MetricsOf(border_style_);
  SetHeight(v + m.caption + 2 * m.side);
}

bool TForm::SetActiveControl(TWinControl* control) {
  // Null is accepted and clears the focus; the form itself and controls of other forms are
  // refused.
  if (control && (control == this || GetParentForm(control) != this)) return false;
  // A hidden form only remembers the control, without running handlers; ShowCore gives it the
  // focus later.
  if (!showing_) {
    active_control_ = control;
    return true;
  }
  if (control && !control->CanFocus()) return false;
  FocusControl(control);
  // Exit and enter handlers may have sent the focus elsewhere, so the outcome is checked, not
  // assumed.
  return active_control_ == control;
}

bool TForm::SelectFirst() {
  TWinControl* first = FindNextControl(nullptr, true, true);
  if (!first) return false;
  return first->SetFocus();
}

void TForm::FocusControl(TWinControl* control) {
  TWinControl* old = active_control_;
  // Even a request for the control that has the focus counts: an OnExit
  // handler that focuses its own field again stops the move under way.
  unsigned generation = ++focus_generation_;
  if (old == control) return;
  // OnExit from the old control up to the common container, OnEnter from
  // below it down to the new one, as focus moves between nested controls.
  std::vector<TWinControl*> old_chain, new_chain;
  for (TControl* c = old; c && c != this; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) old_chain.push_back(w);
  for (TControl* c = control; c && c != this; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) new_chain.push_back(w);
  // Drops the shared containers, which the focus does not leave. From a field in panel A to one in
  // panel B, both inside group G, the chains are field, A, G and field, B, G: G is dropped, the
  // old field and A exit, then B and the new field enter.
  while (!old_chain.empty() && !new_chain.empty() && old_chain.back() == new_chain.back()) {
    old_chain.pop_back();
    new_chain.pop_back();
  }
  if (showing_) {
    for (TWinControl* w : old_chain) {
      w->DoExit();
      // A handler that moved the focus itself (back to the field it
      // checks, say) wins over this move.
      if (focus_generation_ != generation || Destroying()) return;
    }
  }
  // Set only after the exit handlers, so they still see the old control as active and an abandoned
  // move leaves no half-made change.
  active_control_ = control;
  if (old) old->Changed(Aspect::Focus);
  if (control) control->Changed(Aspect::Focus);
  if (!showing_) return;
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it) {
    (*it)->DoEnter();
    if (focus_generation_ != generation || Destroying()) return;
  }
}

// No OnExit runs here. Raising the generation stops a focus move that is under way, which might
// otherwise go on to a control that is leaving.
void TForm::ControlRemoving(TControl* control) {
  if (active_control_ && Contains(control, active_control_)) {
    TWinControl* old = active_control_;
    active_control_ = nullptr;
    ++focus_generation_;
    if (!old->Destroying()) old->Changed(Aspect::Focus);
  }
}

void TForm::ShowCore() {
  showing_ = true;
  TControl::SetVisible(true);
  Application().FormShown(this);
  if (OnShow) OnShow(this);
  // OnShow may have hidden the form again.
  if (!showing_) return;
  TWinControl* wanted = active_control_;
  // Cleared first because FocusControl returns early when the control is already the active one,
  // and its OnEnter would then not run.
  active_control_ = nullptr;
  if (wanted && wanted->CanFocus()) {
    FocusControl(wanted);
  } else {
    SelectFirst();
  }
  if (OnActivate && showing_) OnActivate(this);
}

void TForm::HideCore() {
  if (!showing_) return;
  // Runs while the form still counts as showing.
  if (OnHide) OnHide(this);
  showing_ = false;
  TControl::SetVisible(false);
  Application().FormHidden(this);
}

void TForm::SetVisible(bool visible) {
  if (visible) {
    Show();
  } else {
    Hide();
  }
}

void TForm::Show() {
  if (showing_) {
    Application().FormShown(this);  // brought to the front
    return;
  }
  ShowCore();
}

void TForm::Hide() {
  if (modal_) {
    // Hiding a modal form ends its loop, as closing it does.
    if (modal_result_ == mrNone) SetModalResult(mrCancel);
    return;
  }
  HideCore();
}

TModalResult TForm::ShowModal() {
  if (showing_ || !Enabled() || modal_)
    throw std::logic_error("Cannot make a visible window modal");
  modal_result_ = mrNone;
  modal_ = true;
  TApplication& app = Application();
  app.PushModal(this);
  // Hides the form and ends the modal state on every way out, including an exception from ShowCore
  // or the modal loop.
  struct Cleanup {
    TForm& form;
    ~Cleanup() {
      try {
        form.HideCore();
      } catch (...) {
        // An OnHide that throws while the form unwinds must not end the program.
      }
      form.modal_ = false;
      Application().PopModal(&form);
    }
  } cleanup{*this};
  ShowCore();
  if (showing_) app.GetPlatform().RunModal(*this);
  // The value is copied before the cleanup runs, so an OnHide handler can no longer change what
  // the caller gets.
  return modal_result_;
}

void TForm::SetModalResult(TModalResult result) {
  if (modal_result_ == result) return;
  modal_result_ = result;
  Changed(Aspect::ModalResult);
}

bool TForm::CloseQuery() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  return can_close;
}

// Returns true when the modal loop may end. A refused CloseQuery leaves the action at caNone,
// which resets the result to mrNone and keeps the form open; an exception in a handler does the
// same.
bool TForm::TryEndModal() {
  if (modal_result_ == mrNone) return false;
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      if (OnClose) OnClose(this, action);
    }
    if (action == caNone) {
      modal_result_ = mrNone;
    } else if (action == caFree) {
      Release();
    }
  } catch (const std::exception& e) {
    modal_result_ = mrNone;
    Application().HandleException(e);
  } catch (...) {
    modal_result_ = mrNone;
    Application().HandleUnknownException();
  }
  return modal_result_ != mrNone;
}

void TForm::Close() {
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  switch (action) {
    case caNone:
      break;
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Hide();
      Release();
      break;
  }
}

bool TForm::ClickCloseBox() {
  if (!Visible()) return false;
  return UserVerb([this] { Close(); });
}

void TForm::Release() {
  Application().QueueRelease(this);
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

TButton* TForm::DefaultButton() const {
  std::vector<TButton*> buttons;
  CollectButtons(*this, buttons);
  // A default button that cannot take the focus is passed over in favour of the next one.
  for (TButton* b : buttons)
    if (b->Default() && b->CanFocus()) return b;
  return nullptr;
}

TButton* TForm::CancelButton() const {
  std::vector<TButton*> buttons;
  CollectButtons(*this, buttons);
  for (TButton* b : buttons)
    if (b->Cancel() && b->CanFocus()) return b;
  return nullptr;
}

bool TForm::HandleDialogKey(TWinControl& target, Word key, TShiftState shift) {
  if (shift & ssAlt) return false;
  switch (key) {
    case VK_TAB:
      if (shift & ssCtrl) return false;
      SelectNext(active_control_, (shift & ssShift) == 0, true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (active_control_ && active_control_->Parent()) {
        active_control_->Parent()->SelectNext(active_control_, key == VK_RIGHT || key == VK_DOWN,
                                              false);
        return true;
      }
      return false;
    case VK_RETURN: {
      if (shift != 0) return false;
      // A focused button is the one Enter presses; elsewhere the default.
      TButton* button = dynamic_cast<TButton*>(&target);
      if (!button) button = DefaultButton();
      if (!button || !button->CanFocus()) return false;
      static_cast<TControl*>(button)->DoClick();
      return true;
    }
    case VK_ESCAPE: {
      if (shift != 0) return false;
      TButton* button = CancelButton();
      if (!button) return false;
      static_cast<TControl*>(button)->DoClick();
      return true;
    }
    default:
      return false;
  }
}

// True means a shortcut or dialog key used the key up, or the form was hidden meanwhile. False
// means it went on to the ordinary key handlers, even if one of them swallowed it.
bool TForm::RouteKeyDown(TWinControl& target, Word key, TShiftState shift) {
  TShortCut sc = ShortCut(key, shift);
  // Popup menus are tried from the target outwards, so the nearest one wins.
  for (TControl* c = &target; c; c = c->Parent()) {
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(sc)) return true;
  }
  if (IsShortCut(sc, &target)) return true;
  if (!showing_) return true;
  bool dialog_key = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_LEFT ||
                    key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
  // A control that wants the key, as an editor may want Enter, gets it before the dialog handling.
  if (dialog_key && !target.WantsKey(key, shift) && HandleDialogKey(target, key, shift))
    return true;
  Word k = key;
  if (key_preview_ && OnKeyDown) {
    OnKeyDown(this, k, shift);
    // A preview handler swallows the key by setting it to 0.
    if (k == 0) return false;
  }
  // The preview may have closed the form or moved the focus; the key must not then reach the
  // earlier target.
  if (!showing_ || active_control_ != &target) return false;
  target.DispatchKeyDown(k, shift);
  return false;
}

void TForm::RouteKeyPress(TWinControl& target, char32_t key) {
  if (key_preview_ && OnKeyPress) {
    OnKeyPress(this, key);
    if (key == 0) return;
  }
  if (!showing_ || active_control_ != &target) return;
  target.DispatchKeyPress(key);
}

bool TForm::IsShortCut(TShortCut shortcut, TWinControl*) {
  if (shortcut == 0) return false;
  std::vector<TActionList*> lists;
  CollectActionLists(lists);
  for (TActionList* list : lists) {
    if (list->State() != asNormal) continue;
    if (list->IsShortCut(shortcut)) return true;
  }
  return false;
}

void TForm::CollectActionLists(std::vector<TActionList*>& lists) const {
  std::vector<TActionList*> all;
  for (TActionList* list : Application().ActionLists())
    if (FormOfList(list) == this) all.push_back(list);
  // Preferred lists come first in their own order, then the rest in the application's order. A
  // preferred list that no longer belongs to this form is skipped, and none appears twice.
  for (TActionList* list : front_lists_)
    if (std::find(all.begin(), all.end(), list) != all.end()) lists.push_back(list);
  for (TActionList* list : all)
    if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
}

void TForm::BringActionListsToFront(const std::vector<TActionList*>& lists) {
  // Going backwards keeps the caller's order: with C in front, bringing A and B forward inserts B,
  // then A, and gives A, B, C.
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
    TActionList* list = *it;
    if (!list) continue;
    front_lists_.erase(std::remove(front_lists_.begin(), front_lists_.end(), list),
                       front_lists_.end());
    front_lists_.insert(front_lists_.begin(), list);
    // Lets Notification drop the pointer when the list is destroyed.
    list->FreeNotification(this);
  }
}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  front_lists_.erase(std::remove(front_lists_.begin(), front_lists_.end(), component),
                     front_lists_.end());
}

// ------------------------------------------------------------------ TFrame

TFrame::TFrame(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 320, 240);
}

const PropertyInfo* TFrame::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {kPropColor, kPropEnabled, kPropParentColor,
                                                  kPropParentFont, kPropTabStop};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

}  // namespace tk
