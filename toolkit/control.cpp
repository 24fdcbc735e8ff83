/*
 * Keeps the state of controls and the tree they form, and turns user actions into event calls.
 * Setters store a value, tell the peer through Changed and, where layout is affected, call Realign
 * on the container. The tree lives in two lists of each TWinControl, controls_ for all children
 * and tab_list_ for windowed ones, which InsertControl and RemoveControl keep in step with the
 * child's parent_ pointer. User verbs first test Reachable and then run their handlers inside
 * Application().RunUserAction; keys also pass through RouteKeys and Stroke to the form's active
 * control.
 */
#include "toolkit/control.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/menus.h"
#include "toolkit/peer.h"
#include "toolkit/textbuffer.h"

namespace tk {

namespace {

// Builds a descriptor whose accessors take any TComponent and cast it to T without a check. A
// descriptor may therefore be published only by T itself or by classes derived from T.
template <class T, class Get, class Set>
PropertyInfo Prop(const char* name, Get get, Set set) {
  PropertyInfo p;
  p.name = name;
  p.get = [get](const TComponent& c) { return Variant(get(static_cast<const T&>(c))); };
  p.set = [set](TComponent& c, const Variant& v) { set(static_cast<T&>(c), v); };
  return p;
}

// Controls below a showing form get peers from the platform, parents first.
void EnsurePeers(TControl& control) {
  // An existing peer is kept, so calling this again on a partly equipped tree only fills the gaps.
  // CreatePeer may give null; the children are still visited then.
  if (!control.Peer()) {
    if (auto peer = Application().GetPlatform().CreatePeer(control))
      control.SetPeer(std::move(peer));
  }
  if (auto* win = dynamic_cast<TWinControl*>(&control)) {
    for (int i = 0; i < win->ControlCount(); ++i) EnsurePeers(*win->Controls(i));
  }
}

}  // namespace

const PropertyInfo kPropLeft = Prop<TControl>(
    "Left", [](const TControl& c) { return c.Left(); },
    [](TControl& c, const Variant& v) { c.SetLeft(static_cast<int>(v.AsInt())); });
const PropertyInfo kPropTop = Prop<TControl>(
    "Top", [](const TControl& c) { return c.Top(); },
    [](TControl& c, const Variant& v) { c.SetTop(static_cast<int>(v.AsInt())); });
const PropertyInfo kPropWidth = Prop<TControl>(
    "Width", [](const TControl& c) { return c.Width(); },
    [](TControl& c, const Variant& v) { c.SetWidth(static_cast<int>(v.AsInt())); });
const PropertyInfo kPropHeight = Prop<TControl>(
    "Height", [](const TControl& c) { return c.Height(); },
    [](TControl& c, const Variant& v) { c.SetHeight(static_cast<int>(v.AsInt())); });
const PropertyInfo kPropVisible = Prop<TControl>(
    "Visible", [](const TControl& c) { return c.Visible(); },
    [](TControl& c, const Variant& v) { c.SetVisible(v.AsBool()); });
const PropertyInfo kPropEnabled = Prop<TControl>(
    "Enabled", [](const TControl& c) { return c.Enabled(); },
    [](TControl& c, const Variant& v) { c.SetEnabled(v.AsBool()); });
// The colour travels as a 64-bit integer in the Variant. Writing it goes through SetColor and so
// also switches ParentColor off.
const PropertyInfo kPropColor = Prop<TControl>(
    "Color", [](const TControl& c) { return static_cast<int64_t>(c.Color()); },
    [](TControl& c, const Variant& v) { c.SetColor(static_cast<TColor>(v.AsInt())); });
const PropertyInfo kPropHint = Prop<TControl>(
    "Hint", [](const TControl& c) { return c.Hint(); },
    [](TControl& c, const Variant& v) { c.SetHint(v.AsText()); });
const PropertyInfo kPropShowHint = Prop<TControl>(
    "ShowHint", [](const TControl& c) { return c.ShowHint(); },
    [](TControl& c, const Variant& v) { c.SetShowHint(v.AsBool()); });
const PropertyInfo kPropCaption = Prop<TControl>(
    "Caption", [](const TControl& c) { return c.Caption(); },
    [](TControl& c, const Variant& v) { c.SetCaption(v.AsText()); });
const PropertyInfo kPropText = Prop<TControl>(
    "Text", [](const TControl& c) { return c.Text(); },
    [](TControl& c, const Variant& v) { c.SetText(v.AsText()); });
const PropertyInfo kPropTabStop = Prop<TWinControl>(
    "TabStop", [](const TWinControl& c) { return c.TabStop(); },
    [](TWinControl& c, const Variant& v) { c.SetTabStop(v.AsBool()); });
// A value written before the control has a parent is held in pending_tab_order_ and used by
// InsertControl.
const PropertyInfo kPropTabOrder = Prop<TWinControl>(
    "TabOrder", [](const TWinControl& c) { return c.TabOrder(); },
    [](TWinControl& c, const Variant& v) { c.SetTabOrder(static_cast<int>(v.AsInt())); });
const PropertyInfo kPropAlign = Prop<TControl>(
    "Align", [](const TControl& c) { return static_cast<int>(c.Align()); },
    [](TControl& c, const Variant& v) { c.SetAlign(static_cast<TAlign>(v.AsInt())); });
// Writing true takes over the parent's colour at once, so the order in which Color and ParentColor
// are written decides which one wins.
const PropertyInfo kPropParentColor = Prop<TControl>(
    "ParentColor", [](const TControl& c) { return c.ParentColor(); },
    [](TControl& c, const Variant& v) { c.SetParentColor(v.AsBool()); });
const PropertyInfo kPropParentFont = Prop<TControl>(
    "ParentFont", [](const TControl& c) { return c.ParentFont(); },
    [](TControl& c, const Variant& v) { c.SetParentFont(v.AsBool()); });

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // The lambda calls the virtual FontChanged, so a change to a container's font also reaches the
  // children that follow it. It captures this, which is why the destructor clears it.
  font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  BeginDestroy();
  // Queued messages hold a pointer to this control, so they must be dropped before it goes.
  Application().ForgetMessages(this);
  action_link_.Unlink(this);
  // By now the TWinControl part is gone and a dynamic_cast to it gives null, so RemoveControl
  // cleans only controls_ here. The tab list was already dealt with in ~TWinControl.
  if (parent_) parent_->RemoveControl(this);
  font_.OnChange = nullptr;
}

const PropertyInfo* TControl::FindProperty(std::string_view name) const {
  // The table is filled on the first call by copying the shared descriptors, so they must have
  // been initialised by then. Enabled, Color, Caption and Text are not in it; a derived class that
  // has them publishes them in its own table.
  static const std::vector<PropertyInfo> table = {kPropLeft,     kPropTop,     kPropWidth,
                                                  kPropHeight,   kPropVisible, kPropHint,
                                                  kPropShowHint, kPropAlign};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TComponent::FindProperty(name);
}

// Moves the control between containers; null just takes it out. The old parent lets go before the
// new one inserts it, so the control is never in two child lists. Inherited font and colour are
// taken only after insertion, because both are read through parent_.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  for (TControl* p = parent; p; p = p->parent_)
    if (p == this) return;  // a control cannot hold itself
  if (parent_) parent_->RemoveControl(this);
  if (parent) {
    parent->InsertControl(this);
    if (parent_font_) ParentFontChanged();
    if (parent_color_) ParentColorChanged();
  }
  Changed(Aspect::Parent);
  if (parent && Showing()) EnsurePeers(*this);
}

// All position and size changes made by the inline setters come through here. Negative sizes
// become 0, and unchanged bounds end the call with no peer notice and no OnResize. On a new size
// the control's own children are placed first, then the peer is told, and OnResize runs last, so
// its handler sees the finished layout.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // While the parent is inside Realign it is the one placing this control. Skipping this block
  // then keeps the recorded anchor distances, which later passes still need.
  if (parent_ && !parent_->aligning_) {
    // A program moved the control: remember where it stands for anchoring,
    // and let aligned siblings take their places again.
    anchor_known_ = false;
    if (align_ != alNone) parent_->Realign();
  }
  if (resized) {
    if (auto* win = dynamic_cast<TWinControl*>(this)) win->Realign();
  }
  Changed(Aspect::Bounds);
  if (resized && OnResize) OnResize(this);
}

// Adds the part of the width that is not client area. With Width 200 and a client width of 190,
// asking for 300 sets Width to 310.
void TControl::SetClientWidth(int v) {
  SetWidth(v + (width_ - ClientRect().Width()));
}
void TControl::SetClientHeight(int v) {
  SetHeight(v + (height_ - ClientRect().Height()));
}

// Only the parent's layout pass acts on the new value; without a parent it is stored and used when
// InsertControl runs.
void TControl::SetAlign(TAlign align) {
  if (align_ == align) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  anchor_known_ = false;
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(Aspect::Visible);
  if (parent_) {
    // The form is told while the control is still in the tree, just as when it is removed or
    // disabled.
    if (!visible) {
      if (TForm* form = GetParentForm(this)) form->ControlRemoving(this);
    }
    // Realign leaves out hidden aligned controls, so hiding one gives its strip to the others and
    // showing it takes the strip back.
    if (align_ != alNone) parent_->Realign();
  }
  ShowingChanged();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(Aspect::Enabled);
  if (!enabled && parent_) {
    if (TForm* form = GetParentForm(this)) form->ControlRemoving(this);
  }
}

bool TControl::Showing() const {
  const TControl* c = this;
  for (; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

// Stricter than Showing: one disabled parent is enough to fail. A control that is not on a form
// passes after the walk up, without the modal test.
bool TControl::Reachable() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_ || !c->enabled_) return false;
  TForm* form = GetParentForm(this);
  if (!form) return true;
  if (!form->Visible()) return false;
  // While a modal form runs, the windows under it take no input.
  TForm* active = Application().ActiveForm();
  // With no modal form running every visible form qualifies; otherwise only the active one does.
  return Application().ModalLevel() == 0 || active == form;
}

void TControl::SetText(std::string_view text) {
  if (text_ == text) return;
  text_ = text;
  Changed(Aspect::Text);
}

void TControl::SetColor(TColor color) {
  // Cleared before the equality test, so giving a control the colour it already has still detaches
  // it from its parent. ParentColorChanged relies on SetColor and sets the flag again afterwards.
  parent_color_ = false;
  if (color_ == color) return;
  color_ = color;
  Changed(Aspect::Color);
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) {
      TControl* child = win->Controls(i);
      // This calls SetColor on the child and so goes on down the tree. A branch ends at a control
      // that does not follow its parent or already has the colour.
      if (child->parent_color_) child->ParentColorChanged();
    }
  }
}

void TControl::SetParentColor(bool value) {
  parent_color_ = value;
  if (value && parent_) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parent_ || !parent_color_) return;
  SetColor(parent_->Color());
  parent_color_ = true;
}

void TControl::SetParentFont(bool value) {
  parent_font_ = value;
  if (value && parent_) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parent_ || !parent_font_) return;
  // Assigning the font can raise OnChange, and FontChanged would take that for a change of the
  // control's own and clear parent_font_. The guard marks the change as inherited.
  font_guard_ = true;
  font_.Assign(parent_->Font());
  font_guard_ = false;
}

void TControl::FontChanged() {
  if (!font_guard_) parent_font_ = false;
  Changed(Aspect::Font);
}

void TControl::SetHint(std::string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed(Aspect::Hint);
}

void TControl::SetShowHint(bool value) {
  if (show_hint_ == value) return;
  show_hint_ = value;
  Changed(Aspect::Hint);
}

// The menu is not owned; Notification clears the pointer when the menu is removed.
void TControl::SetPopupMenu(TPopupMenu* menu) {
  Observe(popup_menu_, menu);
}

void TControl::SetAction(TBasicAction* action) {
  if (action_link_.SetAction(action, this, this)) ActionChanged();
}

// Hands the link the values the control shows now, together with the aspects it shows at all. Only
// the aspects the link returns are applied, which is how a value of the control's own can survive
// a change of the action.
void TControl::ActionChanged() {
  TActionValues shown;
  const unsigned aspects = ShownActionValues(shown);
  TActionValues now;
  const unsigned which = action_link_.Update(shown, aspects, now);
  if (which) ApplyActionValues(now, which);
}

unsigned TControl::ShownActionValues(TActionValues& shown) const {
  shown.Caption = Caption();
  shown.Hint = hint_;
  shown.Enabled = enabled_;
  shown.Visible = visible_;
  return aaCaption | aaHint | aaEnabled | aaVisible;
}

// Goes through the ordinary setters, so the peer and the form hear of these changes as of any
// other.
void TControl::ApplyActionValues(const TActionValues& values, unsigned which) {
  if (which & aaCaption) SetCaption(values.Caption);
  if (which & aaHint) SetHint(values.Hint);
  if (which & aaEnabled) SetEnabled(values.Enabled);
  if (which & aaVisible) SetVisible(values.Visible);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == popup_menu_) popup_menu_ = nullptr;
  action_link_.Forget(component);
}

void TControl::Changed(Aspect aspect) {
  if (peer_) peer_->Changed(aspect);
}

// Replacing the peer destroys the old one; null leaves the control without a renderer, and Changed
// then does nothing.
void TControl::SetPeer(std::unique_ptr<ControlPeer> peer) {
  peer_ = std::move(peer);
  if (peer_) peer_->PullState();
}

bool TControl::UserVerb(const std::function<void()>& body) {
  if (!Reachable()) return false;
  Application().RunUserAction(body);
  return true;
}

// A handler in OnClick takes precedence: the linked action runs only when there is none.
void TControl::DoClick() {
  if (OnClick) {
    OnClick(this);
  } else if (TBasicAction* action = action_link_.Action()) {
    action->Execute();
  }
}

bool TControl::Click() {
  return UserVerb([this] { DoClick(); });
}

bool TControl::DblClick() {
  return UserVerb([this] {
    if (OnDblClick) OnDblClick(this);
  });
}

bool TControl::RightClick(int x, int y) {
  return UserVerb([this, x, y] {
    if (OnMouseDown) OnMouseDown(this, mbRight, 0, x, y);
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, TPoint{x, y}, handled);
    if (handled) return;
    // The nearest pop-up menu up the parents opens, as a right click on a
    // control without its own menu shows its container's.
    for (TControl* c = this; c; c = c->parent_) {
      // A menu with AutoPopup off does not end the search; the next parent up is tried.
      if (c->popup_menu_ && c->popup_menu_->AutoPopup()) {
        TPoint at = ClientToScreen({x, y});
        // The menu is told which control was clicked, even when the menu belongs to a container
        // further up.
        c->popup_menu_->SetPopupComponent(this);
        c->popup_menu_->Popup(at.X, at.Y);
        return;
      }
    }
  });
}

intptr_t TControl::Perform(unsigned msg, intptr_t wParam, intptr_t lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::PostMessage(unsigned msg, intptr_t wParam, intptr_t lParam) {
  Application().PostMessage(this, msg, wParam, lParam);
}

void TControl::WndProc(TMessage&) {}

// Adds Left and Top of this control and of every parent, the topmost included. Point (5, 5) in a
// button at (10, 20) on a form at (100, 100) gives (115, 125).
TPoint TControl::ClientToScreen(TPoint point) const {
  for (const TControl* c = this; c; c = c->parent_) {
    point.X += c->left_;
    point.Y += c->top_;
  }
  return point;
}

// Changes only the order in controls_; the tab order is a separate list and stays as it is.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  Changed(Aspect::ZOrder);
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.insert(list.begin(), this);
  Changed(Aspect::ZOrder);
}

// Climbs to the topmost parent and gives it only if it is a TForm, so a tree that is not yet on a
// form yields null.
TForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  const TControl* top = control;
  while (top->Parent()) top = top->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  BeginDestroy();
  if (TWinControl* parent = Parent()) {
    if (TForm* form = GetParentForm(this)) form->ControlRemoving(this);
    // Leave the tab list now: once this part is gone the parent can no
    // longer tell that the control was windowed.
    auto& list = parent->tab_list_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  // Owned components go while this control is still whole.
  DestroyComponents();
  // Children owned elsewhere live on without a parent.
  for (TControl* child : controls_) child->parent_ = nullptr;
  // The loop above resets the links directly, because RemoveControl would erase from controls_
  // while it is being walked.
  controls_.clear();
  tab_list_.clear();
}

const PropertyInfo* TWinControl::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {kPropTabStop, kPropTabOrder};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TControl::FindProperty(name);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) return nullptr;
  return controls_[static_cast<size_t>(index)];
}

// Appends to the list without clearing it and leaves out this control itself. Hidden and disabled
// controls are included; FindNextControl filters them.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* child : tab_list_) {
    list.push_back(child);
    child->GetTabOrderList(list);
  }
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  control->anchor_known_ = false;
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // A waiting position inside the list is honoured, any other means the end. With three windowed
    // siblings, 1 makes the control second and 5 makes it last. The value is then reset so that it
    // serves only one insertion.
    int pos = win->pending_tab_order_;
    if (pos >= 0 && pos < static_cast<int>(tab_list_.size())) {
      tab_list_.insert(tab_list_.begin() + pos, win);
    } else {
      tab_list_.push_back(win);
    }
    win->pending_tab_order_ = -1;
  }
  if (control->align_ != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
  // Must come before the unlinking, while the form can still find the control in its tree.
  if (TForm* form = GetParentForm(this)) form->ControlRemoving(control);
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    win->pending_tab_order_ = -1;
    tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), win), tab_list_.end());
  }
  control->parent_ = nullptr;
  // A container that is being destroyed does not lay out the children it has left.
  if (control->align_ != alNone && !Destroying()) Realign();
}

int TWinControl::TabOrder() const {
  TWinControl* parent = Parent();
  if (!parent) return pending_tab_order_;
  auto& list = parent->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  TWinControl* parent = Parent();
  if (!parent) {
    pending_tab_order_ = order;
    return;
  }
  auto& list = parent->tab_list_;
  int current = TabOrder();
  if (current < 0) return;
  int count = static_cast<int>(list.size());
  // The list holds at least this control, since current is not negative, so the upper bound is
  // never below 0.
  order = std::clamp(order, 0, count - 1);
  if (order == current) return;
  // After the erase, inserting at the wanted index lands exactly there. Moving A to 2 in A, B, C,
  // D leaves B, C, D and then gives B, C, A, D. Siblings in between shift, so all of them are
  // notified.
  list.erase(list.begin() + current);
  list.insert(list.begin() + order, this);
  for (TWinControl* sibling : list) sibling->Changed(Aspect::TabOrder);
}

void TWinControl::SetTabStop(bool value) {
  if (tab_stop_ == value) return;
  tab_stop_ = value;
  Changed(Aspect::TabOrder);
}

bool TWinControl::CanFocus() const {
  TForm* form = GetParentForm(this);
  if (!form || !form->Visible() || !form->Enabled()) return false;
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  TForm* form = GetParentForm(this);
  return form && form->Visible() && form->ActiveControl() == this;
}

// The active control is read again at the end because enter and exit handlers may send the focus
// elsewhere. For the form itself there is nothing to move, and true is returned.
bool TWinControl::SetFocus() {
  if (!CanFocus()) return false;
  TForm* form = GetParentForm(this);
  if (form == this) return true;
  form->FocusControl(this);
  return form->ActiveControl() == this;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward,
                                          bool checkTabStop) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int count = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // If current is not in the list, the start is chosen so that the first step lands on the first
  // entry going forward or the last going backward. With four entries, forward starts at 3 and
  // steps to 0; backward starts at 0 and steps to 3.
  int start = it == list.end() ? (forward ? count - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  // Tests start last, after a full round, so the loop ends even when nothing qualifies.
  do {
    if (forward) {
      i = (i + 1) % count;
    } else {
      i = (i == 0 ? count : i) - 1;
    }
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
  } while (i != start);
  return nullptr;
}

bool TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  TWinControl* next = FindNextControl(current, forward, checkTabStop);
  if (!next) return false;
  return next->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::DispatchKeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
  // The handler gets the key by reference; setting it to 0 suppresses the control's own handling.
  if (key != 0) KeyDownDefault(key, shift);
}

void TWinControl::DispatchKeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  if (key != 0) KeyPressDefault(key);
}

// Common gate of the key verbs. A form, or a control without one, needs only to be reachable; any
// other control must also take the focus before body runs.
bool TWinControl::RouteKeys(const std::function<void(TWinControl& target, TForm* form)>& body) {
  TForm* form = GetParentForm(this);
  if (!form || form == this) {
    if (!Reachable()) return false;
    Application().RunUserAction([&] { body(*this, form); });
    return true;
  }
  if (!CanFocus() || !Reachable()) return false;
  Application().RunUserAction([&] {
    // Focusing happens inside the user action, so an exception from an enter or exit handler is
    // treated like one from a key handler.
    if (!FocusForClick()) return;
    body(*this, form);
  });
  return true;
}

bool TWinControl::FocusForClick() {
  TForm* form = GetParentForm(this);
  if (!form || form == this) return true;
  // A control that already has the focus skips FocusedByClick, which is meant for the moment the
  // focus arrives.
  if (Focused()) return true;
  if (!SetFocus() || !Focused()) return false;
  FocusedByClick();
  return true;
}

namespace {

// One key stroke: the key goes down, and the character it makes follows
// unless a shortcut or dialog key took it.
void Stroke(TWinControl& self, TForm* form, Word key, TShiftState shift, char32_t ch) {
  TWinControl* target = &self;
  if (form) {
    // Asked anew for each stroke, so when one key moves the focus the next key goes to the newly
    // focused control. The character of this stroke still goes to the control that got its key
    // down.
    target = form->ActiveControl();
    if (!target || !form->Visible()) return;
  }
  bool consumed = false;
  if (key != 0) {
    if (form) {
      consumed = form->RouteKeyDown(*target, key, shift);
    } else {
      Word k = key;
      target->DispatchKeyDown(k, shift);
    }
  }
  if (consumed || ch == 0) return;
  if (form) {
    // The key-down handling may have closed the form, and then the character is dropped.
    if (!form->Visible()) return;
    form->RouteKeyPress(*target, ch);
  } else {
    target->DispatchKeyPress(ch);
  }
}

}  // namespace

bool TWinControl::TypeText(std::string_view utf8) {
  return RouteKeys([&](TWinControl&, TForm* form) {
    for (char32_t ch : Utf8ToUtf32(utf8)) {
      // An earlier character may have hidden the form or left it without an active control; the
      // rest of the text is dropped then.
      if (form && (!form->Visible() || !form->ActiveControl())) return;
      Word key = CharToKey(ch);
      TShiftState shift = (ch >= 'A' && ch <= 'Z') ? TShiftState{ssShift} : TShiftState{0};
      Stroke(*this, form, key, shift, ch);
    }
  });
}

bool TWinControl::PressKey(Word key, TShiftState shift) {
  return RouteKeys(
      [&](TWinControl&, TForm* form) { Stroke(*this, form, key, shift, KeyToChar(key, shift)); });
}

// Lays out the children in a fixed order: top, bottom, left, right, client, then anchored ones.
// Each strip is cut from rect before the next kind is placed. In an area of 300 by 200, a top
// strip of 30, a bottom strip of 20 and a left strip of 50 leave 250 by 150 for the client
// control.
void TWinControl::Realign() {
  // Placing children calls SetBounds, whose handlers may ask for another layout; the flag stops
  // such a call from starting a pass within this one.
  if (aligning_) return;
  aligning_ = true;
  TRect rect = AlignRect();
  auto place = [](TControl* c, int l, int t, int w, int h) { c->SetBounds(l, t, w, h); };
  // Gives a separate list of the visible children with one alignment, nearest to their edge first,
  // so several strips on one side keep their present order. For bottom and right the far edges are
  // compared. The stable sort leaves ties in child order.
  auto of_kind = [&](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->align_ == align && c->visible_) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        case alTop:
          return a->top_ < b->top_;
        case alBottom:
          return a->top_ + a->height_ > b->top_ + b->height_;
        case alLeft:
          return a->left_ < b->left_;
        case alRight:
          return a->left_ + a->width_ > b->left_ + b->width_;
        default:
          return false;
      }
    });
    return list;
  };
  for (TControl* c : of_kind(alTop)) {
    place(c, rect.Left, rect.Top, rect.Width(), c->height_);
    // The height is read after placing, because SetBounds is virtual and the control may have
    // settled on a different one.
    rect.Top += c->height_;
  }
  for (TControl* c : of_kind(alBottom)) {
    place(c, rect.Left, rect.Bottom - c->height_, rect.Width(), c->height_);
    rect.Bottom -= c->height_;
  }
  for (TControl* c : of_kind(alLeft)) {
    place(c, rect.Left, rect.Top, c->width_, std::max(0, rect.Height()));
    rect.Left += c->width_;
  }
  for (TControl* c : of_kind(alRight)) {
    place(c, rect.Right - c->width_, rect.Top, c->width_, std::max(0, rect.Height()));
    rect.Right -= c->width_;
  }
  // The remaining area is not reduced here, so several client-aligned controls all get the same
  // rectangle.
  for (TControl* c : of_kind(alClient))
    place(c, rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));

  // Controls anchored to the right or bottom keep their distance to that
  // edge; the distance is taken the first time the parent has a size.
  int cw = ClientWidth(), ch = ClientHeight();
  for (TControl* c : controls_) {
    if (c->align_ != alNone) continue;
    if (!c->anchor_known_) {
      if (cw > 0 || ch > 0) {
        c->anchor_right_ = cw - (c->left_ + c->width_);
        c->anchor_bottom_ = ch - (c->top_ + c->height_);
        c->anchor_known_ = true;
      }
      continue;
    }
    // With both opposite anchors the size changes, with only the far one the position does. A
    // control at left 10, width 100, recorded when the client width was 200, has a right distance
    // of 90. At a client width of 300 it becomes 200 wide if also anchored left, or else moves to
    // left 110. A negative result becomes 0 in SetBounds, and the kept distance restores the size
    // when the parent grows again.
    int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
    if (c->anchors_ & akRight) {
      if (c->anchors_ & akLeft) {
        w = cw - c->anchor_right_ - l;
      } else {
        l = cw - c->anchor_right_ - w;
      }
    }
    if (c->anchors_ & akBottom) {
      if (c->anchors_ & akTop) {
        h = ch - c->anchor_bottom_ - t;
      } else {
        t = ch - c->anchor_bottom_ - h;
      }
    }
    place(c, l, t, w, h);
  }
  aligning_ = false;
}

void TWinControl::ParentFontChanged() {
  TControl::ParentFontChanged();
}
void TWinControl::ParentColorChanged() {
  TControl::ParentColorChanged();
}

// Passes the change on to children that follow this font; each windowed child does the same for
// its own, so it reaches the whole branch.
void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* child : controls_)
    if (child->parent_font_) child->ParentFontChanged();
}

// SetParent creates no peers for a control that is not showing, so a windowed control added while
// hidden gets its peers here once it is shown on a visible form.
void TWinControl::ShowingChanged() {
  if (Showing() && Peer() == nullptr) {
    if (TForm* form = GetParentForm(this); form && form->Visible()) EnsurePeers(*this);
  }
}

void TWinControl::Notification(TComponent* component, TOperation operation) {
  TControl::Notification(component, operation);
}

}  // namespace tk
