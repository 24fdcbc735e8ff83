#include "toolkit/menus.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/imglist.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

std::string StripHotkey(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A doubled ampersand stands for a real one: "&Cut && Paste" becomes "Cut & Paste".
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// --------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  // Marks the item first, so that Remove, called by each dying child, sends no change notices from
  // a half-destroyed parent.
  BeginDestroy();
  // The peer hears of the deletion while the item is still linked to the root; after Remove below,
  // the menu could no longer be found. The loop that follows ends because each child's destructor
  // takes it out of items_.
  if (TPopupMenu* menu = GetParentMenu()) {
    if (menu->peer_) menu->peer_->ItemDeleting(*this);
  }
  while (!items_.empty()) delete items_.back();
  action_link_.Unlink(this);
  if (parent_) parent_->Remove(this);
}

const PropertyInfo* TMenuItem::FindProperty(std::string_view name) const {
  using M = TMenuItem;
  static const std::vector<PropertyInfo> table = {
      props::MakeText("Caption", &M::Caption, &M::SetCaption),
      props::Make("Enabled", &M::Enabled, &M::SetEnabled),
      props::Make("Visible", &M::Visible, &M::SetVisible),
      props::Make("Checked", &M::Checked, &M::SetChecked),
      props::Make("Default", &M::Default, &M::SetDefault),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TComponent::FindProperty(name);
}

void TMenuItem::Changed(int aspect) {
  TPopupMenu* menu = GetParentMenu();
  if (menu && menu->peer_) menu->peer_->ItemChanged(*this, static_cast<Aspect>(aspect));
}

void TMenuItem::SetCaption(std::string_view caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed(static_cast<int>(Aspect::Text));
}

void TMenuItem::SetHint(std::string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed(static_cast<int>(Aspect::Hint));
}

void TMenuItem::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(static_cast<int>(Aspect::Enabled));
}

void TMenuItem::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(static_cast<int>(Aspect::Visible));
}

void TMenuItem::SetChecked(bool checked) {
  if (checked_ == checked) return;
  // Stored before the siblings are cleared. They are set to false, which skips the radio branch,
  // so the calls do not recurse further.
  checked_ = checked;
  // Radio entries of one parent exclude each other.
  if (checked && radio_item_ && parent_) {
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radio_item_) sibling->SetChecked(false);
  }
  Changed(static_cast<int>(Aspect::Checked));
}

void TMenuItem::SetDefault(bool value) {
  if (default_ == value) return;
  // One default entry per level.
  if (value && parent_) {
    // The old default is cleared and reported before the new one is set, so the peer is not told
    // of two defaults at once.
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this) sibling->SetDefault(false);
  }
  default_ = value;
  Changed(static_cast<int>(Aspect::Default));
}

void TMenuItem::SetImageIndex(int index) {
  if (image_index_ == index) return;
  image_index_ = index;
  Changed(static_cast<int>(Aspect::Picture));
}

void TMenuItem::SetShortCut(TShortCut shortcut) {
  if (shortcut_ == shortcut) return;
  shortcut_ = shortcut;
  Changed(static_cast<int>(Aspect::Text));
}

void TMenuItem::SetAction(TBasicAction* action) {
  if (action_link_.SetAction(action, this, this)) ActionChanged();
}

void TMenuItem::ActionChanged() {
  const TActionValues shown{caption_, hint_, image_index_, shortcut_, enabled_, visible_, checked_};
  TActionValues now;
  const unsigned which = action_link_.Update(
      shown, aaCaption | aaHint | aaImageIndex | aaShortCut | aaEnabled | aaVisible | aaChecked,
      now);
  if (which & aaCaption) SetCaption(now.Caption);
  if (which & aaHint) SetHint(now.Hint);
  if (which & aaEnabled) SetEnabled(now.Enabled);
  if (which & aaVisible) SetVisible(now.Visible);
  if (which & aaChecked) SetChecked(now.Checked);
  if (which & aaImageIndex) SetImageIndex(now.ImageIndex);
  if (which & aaShortCut) SetShortCut(now.ShortCut);
}

int TMenuItem::MenuIndex() const {
  return parent_ ? parent_->IndexOf(this) : -1;
}

void TMenuItem::Add(TMenuItem* item) {
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  // An item already under this parent is left where it is, so Insert does not reorder.
  if (!item || item == this || item->parent_ == this) return;
  // Refuses to put an item under its own descendant. The loop that would create would make
  // GetParentMenu run forever.
  for (TMenuItem* p = this; p; p = p->parent_)
    if (p == item) return;
  if (item->parent_) item->parent_->Remove(item);
  // With three entries, -1 becomes 0 and 10 becomes 3.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed(static_cast<int>(Aspect::Menu));
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  // The item is only detached, not deleted; it can be inserted elsewhere.
  item->parent_ = nullptr;
  if (!Destroying()) Changed(static_cast<int>(Aspect::Menu));
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The item's destructor removes it from items_, so no erase is needed here.
  delete items_[static_cast<size_t>(index)];
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

TMenuItem* TMenuItem::Find(std::string_view caption) const {
  // Both sides lose their ampersands, so "Open" finds "&Open". Only direct children are searched
  // and the first match wins.
  std::string wanted = StripHotkey(caption);
  for (TMenuItem* item : items_)
    if (SameText(StripHotkey(item->caption_), wanted)) return item;
  return nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TPopupMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->menu_;
}

void TMenuItem::Click() {
  TBasicAction* action = action_link_.Action();
  // Toggled before OnClick, so the handler sees the new state. With an action, the item does not
  // toggle itself.
  if (auto_check_ && !action) SetChecked(!checked_);
  // A handler on the item replaces the action: Execute is then not called from here.
  if (OnClick) {
    OnClick(this);
  } else if (action) {
    action->Execute();
  }
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove) action_link_.Forget(component);
}

// -------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {
  items_ = new TMenuItem(this);
  items_->menu_ = this;
}

TPopupMenu::~TPopupMenu() {
  BeginDestroy();
  if (items_) {
    // Cutting the root's link first makes GetParentMenu return null while the items are deleted,
    // so none of them calls the peer, which is gone by then.
    items_->menu_ = nullptr;
    TMenuItem* root = items_;
    items_ = nullptr;
    peer_.reset();
    delete root;
  }
}

void TPopupMenu::SetImages(TImageList* images) {
  Observe(images_, images);
}

void TPopupMenu::SetPopupComponent(TComponent* component) {
  Observe(popup_component_, component);
}

namespace {

void UpdateItemActions(TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* sub = item->Items(i);
    if (sub->Action()) sub->Action()->Update();
    UpdateItemActions(sub);
  }
}

}  // namespace

void TPopupMenu::Popup(int x, int y) {
  // Runs first so that a handler can still add or change items before their actions are updated
  // and the menu is shown.
  if (OnPopup) OnPopup(this);
  UpdateItemActions(items_);
  // Set before the platform call, so a CloseUp made during that call takes effect.
  open_ = true;
  Application().GetPlatform().PopupMenu(*this, x, y);
}

void TPopupMenu::CloseUp() {
  if (!open_) return;
  // Cleared before the peer is told, so a nested CloseUp returns at once.
  open_ = false;
  if (peer_) peer_->Closed();
}

TMenuItem* TPopupMenu::FindItem(std::string_view captionPath) const {
  TMenuItem* item = items_;
  while (item) {
    // For "File|Open" the first pass finds "File" and the second looks for "Open" inside it. With
    // no bar left, the rest is the last part; a missing part ends the search with null.
    size_t bar = captionPath.find('|');
    std::string_view part = captionPath.substr(0, bar);
    item = item->Find(part);
    if (bar == std::string_view::npos) return item;
    captionPath.remove_prefix(bar + 1);
  }
  return nullptr;
}

bool TPopupMenu::ChooseMenuItem(TMenuItem* item) {
  if (!item || item->GetParentMenu() != this || item == items_) return false;
  bool chosen = false;
  Application().RunUserAction([&] {
    // Opening first lets OnPopup and the action updates settle the flags tested below.
    if (!open_) Popup(0, 0);
    // A hidden or disabled parent blocks the choice as well. The root is not tested.
    for (TMenuItem* p = item; p && p != items_; p = p->Parent())
      if (!p->Visible() || !p->Enabled()) {
        CloseUp();
        return;
      }
    // Separators and submenu entries cannot be chosen; the menu stays open.
    if (item->IsLine() || item->Count() > 0) return;
    CloseUp();
    // Set before Click, so the item counts as chosen even if its handler fails.
    chosen = true;
    item->Click();
  });
  return chosen;
}

bool TPopupMenu::ChooseMenuItem(std::string_view captionPath) {
  return ChooseMenuItem(FindItem(captionPath));
}

namespace {

TMenuItem* FindShortCut(TMenuItem* item, TShortCut shortcut) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* sub = item->Items(i);
    // A hidden item also hides the shortcuts of everything below it.
    if (!sub->Visible()) continue;
    if (sub->ShortCut() == shortcut) return sub;
    if (TMenuItem* found = FindShortCut(sub, shortcut)) return found;
  }
  return nullptr;
}

}  // namespace

bool TPopupMenu::IsShortCut(TShortCut shortcut) {
  // Items without a shortcut hold 0, so a search for 0 would match one of them.
  if (shortcut == 0) return false;
  TMenuItem* item = FindShortCut(items_, shortcut);
  if (!item) return false;
  if (item->Action()) item->Action()->Update();
  // Tested after the update, which may have changed it. A disabled match ends the search; later
  // items with the same shortcut are not tried.
  if (!item->Enabled()) return false;
  item->Click();
  return true;
}

void TPopupMenu::SetPeer(std::unique_ptr<MenuPeer> peer) {
  peer_ = std::move(peer);
  // A new peer missed earlier changes, so it reads the whole state once.
  if (peer_) peer_->PullState();
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == popup_component_) popup_component_ = nullptr;
  // Covers a root deleted by someone else, so the destructor does not delete it twice.
  if (component == items_) items_ = nullptr;
}

}  // namespace tk
