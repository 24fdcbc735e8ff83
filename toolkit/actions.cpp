/*
 * Runs commands and keeps the clients linked to them in step. A setter that changes a value calls
 * NotifyClients, which calls ActionChanged on the registered clients; TActionLink::Update works
 * out which of the new values a client should take over. Execution passes through the list's
 * OnExecute before the action's own, and a list update likewise asks the list's OnUpdate first.
 * Actions, lists and clients hold plain pointers to each other, so these must be dropped before an
 * object goes.
 */
#include "toolkit/actions.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/imglist.h"
#include "toolkit/property_helpers.h"

namespace tk {

// ------------------------------------------------------------ TBasicAction

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  BeginDestroy();
  clients_.clear();
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterClient(TActionClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void TBasicAction::UnregisterClient(TActionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TBasicAction::NotifyClients() {
  // A client may unlink itself while it follows the change.
  std::vector<TActionClient*> copy = clients_;
  // A client registered during this walk is not in the copy and first hears of the next change.
  for (TActionClient* c : copy)
    if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->ActionChanged();
}

// ------------------------------------------------------------- TActionLink

bool TActionLink::SetAction(TBasicAction* action, TActionClient* client, TComponent* observer) {
  // Setting the same action again leaves seen_ alone, so values the client was given for itself
  // stay its own.
  if (action_ == action) return false;
  if (action_) action_->UnregisterClient(client);
  action_ = action;
  // With seen_ empty the next Update hands over all requested aspects; values remembered from the
  // old action would be compared with the wrong source.
  seen_.reset();
  if (!action) return false;
  action->RegisterClient(client);
  action->FreeNotification(observer);
  return true;
}

void TActionLink::Unlink(TActionClient* client) {
  if (action_) action_->UnregisterClient(client);
  action_ = nullptr;
  seen_.reset();
}

void TActionLink::Forget(const TComponent* component) {
  // Unlike Unlink, this makes no UnregisterClient call: the action is already being destroyed and
  // clears its own client list.
  if (component != action_) return;
  action_ = nullptr;
  seen_.reset();
}

unsigned TActionLink::Update(const TActionValues& shown, unsigned aspects, TActionValues& now) {
  // A null action and a plain TBasicAction both fail the cast; now and seen_ are then left
  // untouched.
  auto* action = dynamic_cast<TCustomAction*>(action_);
  if (!action) return 0;
  now = action->Values();
  unsigned linked = aspects;
  if (seen_) {
    // Clears a bit when the client no longer shows what the action had last time. Say seen_ has
    // caption "Open", the action now has "Close" and the client shows "Mine": aspects of aaCaption
    // | aaChecked (1 + 64 = 65) shrink to 64 if Checked still matches, and the caption stays
    // "Mine".
    auto unless = [&linked](unsigned aspect, bool same) {
      if (!same) linked &= ~aspect;
    };
    unless(aaCaption, shown.Caption == seen_->Caption);
    unless(aaHint, shown.Hint == seen_->Hint);
    unless(aaImageIndex, shown.ImageIndex == seen_->ImageIndex);
    unless(aaShortCut, shown.ShortCut == seen_->ShortCut);
    unless(aaEnabled, shown.Enabled == seen_->Enabled);
    unless(aaVisible, shown.Visible == seen_->Visible);
    unless(aaChecked, shown.Checked == seen_->Checked);
  }
  // Remembered in full, also for aspects the client did not take, so a client that later shows the
  // action's current value counts as linked again at the next change.
  seen_ = now;
  return linked;
}

// ----------------------------------------------------------- TCustomAction

TCustomAction::TCustomAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TCustomAction::~TCustomAction() {
  BeginDestroy();
  if (action_list_) action_list_->RemoveAction(this);
}

const PropertyInfo* TCustomAction::FindProperty(std::string_view name) const {
  using A = TCustomAction;
  static const std::vector<PropertyInfo> table = {
      props::MakeText("Caption", &A::Caption, &A::SetCaption),
      props::MakeText("Hint", &A::Hint, &A::SetHint),
      props::Make("Enabled", &A::Enabled, &A::SetEnabled),
      props::Make("Visible", &A::Visible, &A::SetVisible),
      props::Make("Checked", &A::Checked, &A::SetChecked),
      props::Make("ImageIndex", &A::ImageIndex, &A::SetImageIndex),
      props::Make("ShortCut", &A::ShortCut, &A::SetShortCut),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TBasicAction::FindProperty(name);
}

bool TCustomAction::Execute() {
  if (action_list_ && action_list_->State() != asNormal) return false;
  // OnUpdate may switch enabled_ either way, so the test has to come after it.
  Update();
  if (!enabled_) return false;
  // Toggled before the list's and the action's OnExecute, so both handlers already see the new
  // state.
  if (auto_check_) SetChecked(!checked_);
  if (action_list_ && action_list_->OnExecute) {
    bool handled = false;
    action_list_->OnExecute(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Execute();
}

TActionValues TCustomAction::Values() const {
  return {caption_, hint_, image_index_, shortcut_, enabled_, visible_, checked_};
}

void TCustomAction::SetActionList(TActionList* list) {
  if (action_list_ == list) return;
  // RemoveAction clears action_list_ and AddAction sets it; going through both keeps the action in
  // at most one list. A null list just leaves the action without one.
  if (action_list_) action_list_->RemoveAction(this);
  if (list) list->AddAction(this);
}

void TCustomAction::SetCaption(std::string_view caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  NotifyClients();
}

void TCustomAction::SetHint(std::string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  NotifyClients();
}

void TCustomAction::SetImageIndex(int index) {
  if (image_index_ == index) return;
  image_index_ = index;
  NotifyClients();
}

void TCustomAction::SetShortCut(TShortCut shortcut) {
  if (shortcut_ == shortcut) return;
  shortcut_ = shortcut;
  NotifyClients();
}

void TCustomAction::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  NotifyClients();
}

void TCustomAction::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  NotifyClients();
}

void TCustomAction::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  NotifyClients();
}

void TCustomAction::Notification(TComponent* component, TOperation operation) {
  TBasicAction::Notification(component, operation);
  if (operation == opRemove && component == action_list_) action_list_ = nullptr;
}

TAction::TAction(TComponent* AOwner, TActionList* list) : TCustomAction(AOwner) {
  if (list) SetActionList(list);
}

// ------------------------------------------------------------- TActionList

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {
  Application().ActionListCreated(this);
}

TActionList::~TActionList() {
  BeginDestroy();
  Application().ActionListDestroyed(this);
  for (TCustomAction* a : actions_) {
    a->action_list_ = nullptr;
    a->RemoveFreeNotification(this);
  }
  actions_.clear();
}

TCustomAction* TActionList::FindAction(std::string_view name) const {
  for (TCustomAction* a : actions_)
    if (SameText(a->Name(), name)) return a;
  return nullptr;
}

void TActionList::SetImages(TImageList* images) {
  Observe(images_, images);
}

void TActionList::AddAction(TCustomAction* action) {
  actions_.push_back(action);
  action->action_list_ = this;
  action->FreeNotification(this);
}

void TActionList::RemoveAction(TCustomAction* action) {
  actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
  if (action->action_list_ == this) action->action_list_ = nullptr;
  action->RemoveFreeNotification(this);
}

void TActionList::UpdateActions() {
  std::vector<TCustomAction*> copy = actions_;
  for (TCustomAction* a : copy) {
    // A handler run for an earlier action may have removed or freed this one. The lookup compares
    // pointers only and does not touch the action.
    if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) continue;
    bool handled = false;
    if (OnUpdate) OnUpdate(a, handled);
    if (!handled) a->Update();
  }
}

bool TActionList::IsShortCut(TShortCut shortcut) {
  // Zero is the default of an action without a shortcut and would otherwise match the first of
  // those.
  if (shortcut == 0) return false;
  for (TCustomAction* a : actions_) {
    // The first match decides: if its Execute gives false, later actions with the same shortcut
    // are not tried.
    if (a->ShortCut() == shortcut) return a->Execute();
  }
  return false;
}

void TActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  actions_.erase(std::remove(actions_.begin(), actions_.end(), component), actions_.end());
}

}  // namespace tk
