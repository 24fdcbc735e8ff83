#include "toolkit/comctrls.h"

#include <algorithm>
#include <cmath>

#include "toolkit/application.h"
#include "toolkit/imglist.h"
#include "toolkit/menus.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

// ------------------------------------------------------------- TToolButton

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
  BeginDestroy();
  // The toolbar keeps a plain pointer to this button, which has to leave buttons_ before the
  // memory goes.
  if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

const PropertyInfo* TToolButton::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropEnabled,
      props::Make("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex),
      props::Make("Down", &TToolButton::Down, &TToolButton::SetDown),
      props::MakeEnum("Style", &TToolButton::Style, &TToolButton::SetStyle),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

TToolBar* TToolButton::ToolBar() const {
  return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // The old bar must be asked before the base class changes the parent, because ToolBar() reads
  // Parent(). For the same reason the new bar is looked up only afterwards.
  if (TToolBar* old = ToolBar()) old->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  if (TToolBar* bar = ToolBar()) bar->AddButton(this);
}

void TToolButton::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TGraphicControl::SetVisible(visible);
  // A hidden button takes no room in the layout, so the buttons after it move.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  if (style_ == style) return;
  style_ = style;
  // Separators and dividers keep their own width in ArrangeButtons, so they need a narrow one
  // here. When the style changes back, the shared button width replaces the 8 at the next layout.
  if (style == tbsSeparator || style == tbsDivider) SetWidth(8);
  Changed(Aspect::Style);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int index) {
  if (image_index_ == index) return;
  image_index_ = index;
  Changed(Aspect::Picture);
}

// Pressing a grouped check button releases its neighbours on both sides, up to the first button
// that is not a grouped check button. With buttons 1 and 2, a separator, then 3 and 4, pressing 3
// releases 4 and leaves 1 and 2 alone. The released buttons come back here with false, which skips
// the search, so the calls do not go back and forth.
void TToolButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  // Grouped check buttons next to each other exclude each other.
  if (value && grouped_ && style_ == tbsCheck) {
    if (TToolBar* bar = ToolBar()) {
      auto& list = bar->buttons_;
      auto me = std::find(list.begin(), list.end(), this);
      // The iterator steps back before it is read, so this button itself is not visited and the
      // loop ends cleanly at the first one.
      for (auto it = me; it != list.begin();) {
        --it;
        if (!(*it)->grouped_ || (*it)->style_ != tbsCheck) break;
        (*it)->SetDown(false);
      }
      for (auto it = me + 1; it != list.end(); ++it) {
        if (!(*it)->grouped_ || (*it)->style_ != tbsCheck) break;
        (*it)->SetDown(false);
      }
    }
  }
  Changed(Aspect::Checked);
}

void TToolButton::SetWrap(bool value) {
  if (wrap_ == value) return;
  wrap_ = value;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  Observe(dropdown_menu_, menu);
}

unsigned TToolButton::ShownActionValues(TActionValues& shown) const {
  unsigned aspects = TGraphicControl::ShownActionValues(shown) | aaImageIndex;
  shown.ImageIndex = image_index_;
  // Checked is offered to the action link only in the check style; other buttons do not follow the
  // action's Checked value.
  if (style_ == tbsCheck) {
    shown.Checked = down_;
    aspects |= aaChecked;
  }
  return aspects;
}

void TToolButton::ApplyActionValues(const TActionValues& values, unsigned which) {
  TGraphicControl::ApplyActionValues(values, which);
  if (which & aaImageIndex) SetImageIndex(values.ImageIndex);
  // Goes through SetDown, so an action that becomes checked also releases the grouped neighbours
  // of its button.
  if (which & aaChecked) SetDown(values.Checked);
}

// A click on a grouped check button always leaves it pressed; only a neighbour releases it. An
// ungrouped one toggles. The new state is set before the click is passed on, so OnClick reads it.
// The dropdown menu opens from here only when the button has neither OnClick nor an action.
void TToolButton::DoClick() {
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  if (style_ == tbsCheck) SetDown(grouped_ ? true : !down_);
  if (!OnClick && !Action() && dropdown_menu_) {
    TPoint at = ClientToScreen({0, Height()});
    dropdown_menu_->SetPopupComponent(this);
    dropdown_menu_->Popup(at.X, at.Y);
    return;
  }
  TGraphicControl::DoClick();
}

// Opens the menu even when the button has an OnClick or an action, which DoClick does not do. The
// point {0, Height()} is the lower left corner of the button, so the menu hangs below it. False
// when there is no menu.
bool TToolButton::ClickArrow() {
  if (!dropdown_menu_) return false;
  return UserVerb([this] {
    TPoint at = ClientToScreen({0, Height()});
    dropdown_menu_->SetPopupComponent(this);
    dropdown_menu_->Popup(at.X, at.Y);
  });
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == dropdown_menu_) dropdown_menu_ = nullptr;
}

// ---------------------------------------------------------------- TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

const PropertyInfo* TToolBar::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("Flat", &TToolBar::Flat, &TToolBar::SetFlat),
      props::Make("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions),
      props::Make("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth),
      props::Make("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TToolBar::SetImages(TImageList* images) {
  // Observe tells whether the pointer changed. The layout has to follow because the image size
  // sets the smallest button size.
  if (!Observe(images_, images)) return;
  Changed(Aspect::Images);
  ArrangeButtons();
}

void TToolBar::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  Changed(Aspect::Style);
}

void TToolBar::SetShowCaptions(bool value) {
  if (show_captions_ == value) return;
  show_captions_ = value;
  Changed(Aspect::Style);
  ArrangeButtons();
}

void TToolBar::SetList(bool value) {
  if (list_ == value) return;
  list_ = value;
  Changed(Aspect::Style);
  ArrangeButtons();
}

void TToolBar::SetButtonWidth(int value) {
  button_width_ = value;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int value) {
  button_height_ = value;
  ArrangeButtons();
}

void TToolBar::AddButton(TToolButton* button) {
  // A button is listed once, however often it is added; the order of buttons_ is the order on
  // screen.
  if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end())
    buttons_.push_back(button);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  // A bar that is being destroyed is not laid out again.
  if (!Destroying()) ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
  // Setting bounds or other changes during the layout may ask for a layout again; arranging_ turns
  // such calls into no-ops.
  if (arranging_ || Destroying()) return;
  arranging_ = true;
  // Buttons share one size, wide enough for the widest caption and image.
  int w = button_width_, h = button_height_;
  int image_w = images_ ? images_->Width() : 16;
  int image_h = images_ ? images_->Height() : 16;
  // The image plus a fixed margin is the lower limit: 16 by 16 pixels gives at least 23 by 22, and
  // 24 by 24 gives at least 31 by 30. A larger ButtonWidth or ButtonHeight wins.
  w = std::max(w, image_w + 7);
  h = std::max(h, image_h + 6);
  if (show_captions_) {
    // A font height may be negative, which by the Windows convention means character height, so
    // only its size counts.
    int text_h = std::abs(Font().Height());
    for (TToolButton* b : buttons_) {
      if (!b->Visible() || b->Style() == tbsSeparator || b->Style() == tbsDivider) continue;
      int tw = TextExtent(Font(), b->Caption()).X + 8;
      // In list mode the caption stands beside the image and adds to its width. A caption 40
      // pixels wide gives 48, and with a 16 pixel image 48 + 16 + 4 = 68. Without list mode the
      // caption goes under the image, so the height grows instead.
      w = std::max(w, list_ ? tw + image_w + 4 : tw);
    }
    if (!list_) h = std::max(h, image_h + text_h + 10);
  }
  int x = 0, y = 0;
  for (TToolButton* b : buttons_) {
    // Skipped before Wrap is looked at, so a hidden button does not end the row either.
    if (!b->Visible()) continue;
    bool sep = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    int bw = sep ? b->Width() : w;
    b->SetBounds(x, y, bw, h);
    x += bw;
    // Wrap ends the row after this button; the next visible one starts at the left edge, one
    // button height lower.
    if (b->Wrap()) {
      x = 0;
      y += h;
    }
  }
  arranging_ = false;
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

// --------------------------------------------------------------- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner) {}

TTreeNode::~TTreeNode() = default;

TTreeView* TTreeNode::TreeView() const {
  return owner_ ? owner_->Owner() : nullptr;
}

void TTreeNode::Notify(int aspect) {
  if (TTreeView* tree = TreeView()) tree->NodeChanged(*this, static_cast<Aspect>(aspect));
}

void TTreeNode::SetText(std::string_view text) {
  if (text_ == text) return;
  text_ = text;
  Notify(static_cast<int>(Aspect::Text));
}

void TTreeNode::SetImageIndex(int index) {
  if (image_index_ == index) return;
  image_index_ = index;
  Notify(static_cast<int>(Aspect::Picture));
}

void TTreeNode::SetSelectedIndex(int index) {
  if (selected_index_ == index) return;
  selected_index_ = index;
  Notify(static_cast<int>(Aspect::Picture));
}

void TTreeNode::SetStateIndex(int index) {
  if (state_index_ == index) return;
  state_index_ = index;
  Notify(static_cast<int>(Aspect::Picture));
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

// A linear search among the siblings, with -1 when the node is not found there. The sibling
// getters call it too, so walking a wide level node by node costs time that grows with the square
// of its size.
int TTreeNode::Index() const {
  const auto& siblings = owner_->SiblingsOf(parent_);
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

// Counts in the order of GetNext, where a parent comes before its children and collapsed branches
// count as well. With roots A and B and one child under A, B has index 2.
int TTreeNode::AbsoluteIndex() const {
  int index = 0;
  for (TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++index)
    if (n == this) return index;
  return -1;
}

TTreeNode* TTreeNode::getFirstChild() const {
  return children_.empty() ? nullptr : children_.front().get();
}

TTreeNode* TTreeNode::GetLastChild() const {
  return children_.empty() ? nullptr : children_.back().get();
}

TTreeNode* TTreeNode::getNextSibling() const {
  const auto& siblings = owner_->SiblingsOf(parent_);
  int i = Index();
  return i + 1 < static_cast<int>(siblings.size()) ? siblings[static_cast<size_t>(i + 1)].get()
                                                   : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  const auto& siblings = owner_->SiblingsOf(parent_);
  int i = Index();
  return i > 0 ? siblings[static_cast<size_t>(i - 1)].get() : nullptr;
}

// Goes to the first child, else to the next sibling, else to the next sibling of the nearest
// ancestor that has one. Null after the last node of the whole tree.
TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front().get();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

TTreeNode* TTreeNode::GetNextVisible() const {
  // Same walk as GetNext, but the children of a collapsed node are skipped.
  if (expanded_ && !children_.empty()) return children_.front().get();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNextVisible: the row above is the last open descendant of the previous
// sibling, or the parent when there is no such sibling. The first root has none and gives null.
TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* prev = getPrevSibling();
  if (!prev) return parent_;
  while (prev->expanded_ && !prev->children_.empty()) prev = prev->children_.back().get();
  return prev;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (p == node) return true;
  return false;
}

// True when every ancestor is expanded, and so for every root; scrolling plays no part.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->expanded_) return false;
  return true;
}

// OnExpanding and OnCollapsing run first and may refuse, which leaves the node as it was and fires
// nothing further. OnExpanded and OnCollapsed run last, when the flag and the peer already have
// the new state. HasChildren() is asked before OnExpanding, so a node without children does not
// fire it.
void TTreeNode::SetExpanded(bool value) {
  if (expanded_ == value) return;
  TTreeView* tree = TreeView();
  if (value) {
    if (!HasChildren()) return;
    bool allow = true;
    if (tree && tree->OnExpanding) tree->OnExpanding(tree, this, allow);
    if (!allow) return;
    expanded_ = true;
    Notify(static_cast<int>(Aspect::Expanded));
    if (tree && tree->OnExpanded) tree->OnExpanded(tree, this);
    return;
  }
  bool allow = true;
  if (tree && tree->OnCollapsing) tree->OnCollapsing(tree, this, allow);
  if (!allow) return;
  // Cleared before the selection moves. Select calls MakeVisible, which opens only ancestors, so
  // selecting this node does not undo the collapse.
  expanded_ = false;
  Notify(static_cast<int>(Aspect::Expanded));
  // A selection hidden by the collapse moves up to the collapsed node.
  if (tree && tree->selected_ && tree->selected_->HasAsParent(this)) tree->Select(this);
  if (tree && tree->OnCollapsed) tree->OnCollapsed(tree, this);
}

void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse)
    for (auto& c : children_) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  // The deepest nodes close first, so a selection far down climbs one collapsed node at a time,
  // with a selection change for each step.
  if (recurse)
    for (auto& c : children_) c->Collapse(true);
  SetExpanded(false);
}

void TTreeNode::MakeVisible() {
  // Each ancestor goes through SetExpanded, so an OnExpanding handler can refuse and the node then
  // stays hidden.
  for (TTreeNode* p = parent_; p; p = p->parent_) p->SetExpanded(true);
}

bool TTreeNode::Selected() const {
  TTreeView* tree = TreeView();
  return tree && tree->Selected() == this;
}

void TTreeNode::SetSelected(bool value) {
  TTreeView* tree = TreeView();
  if (!tree) return;
  if (value) {
    tree->SetSelected(this);
  } else if (tree->Selected() == this) {
    tree->SetSelected(nullptr);
  }
}

void TTreeNode::Delete() {
  owner_->Delete(this);
}

// Delete takes the node out of children_, which is what ends the loop. Working from the back
// avoids shifting the remaining children.
void TTreeNode::DeleteChildren() {
  while (!children_.empty()) owner_->Delete(children_.back().get());
}

// -------------------------------------------------------------- TTreeNodes

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
  int n = 0;
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext()) ++n;
  return n;
}

// Counts nodes on all levels from the first root, as AbsoluteIndex does, so each call walks the
// tree. Past the end the walk yields null.
TTreeNode* TTreeNodes::Item(int index) const {
  if (index < 0) return nullptr;
  TTreeNode* node = GetFirstNode();
  for (int i = 0; node && i < index; ++i) node = node->GetNext();
  return node;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  return roots_.empty() ? nullptr : roots_.front().get();
}

TTreeNode* TTreeNodes::Root(int index) const {
  if (index < 0 || index >= RootCount()) return nullptr;
  return roots_[static_cast<size_t>(index)].get();
}

// A null parent stands for the top level. The list returned is the one that owns the nodes, so
// erasing from it frees them.
std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::SiblingsOf(TTreeNode* parent) {
  return parent ? parent->children_ : roots_;
}

std::unique_ptr<TTreeNode> TTreeNodes::MakeNode() {
  if (owner_ && owner_->OnCreateNodeClass) {
    // The handler may supply a node of a derived class; when it returns null, a plain node is made
    // instead.
    if (auto node = owner_->OnCreateNodeClass(*this)) return node;
  }
  return std::make_unique<TTreeNode>(this);
}

// Places the node by mode: beside relative for naAdd and naAddFirst, under it for the child modes,
// right before it for naInsert. Without relative the node goes to the top level. The collection
// takes ownership and the raw pointer returned stays valid until the node is deleted.
TTreeNode* TTreeNodes::AddNode(std::unique_ptr<TTreeNode> node, TTreeNode* relative,
                               std::string_view text, void* data, TNodeAttachMode mode) {
  if (!node) return nullptr;
  // A node of another collection cannot serve as the position, so it is treated as if none had
  // been given.
  if (relative && relative->owner_ != this) relative = nullptr;
  // Set again because a node from OnCreateNodeClass may have been built with another owner. Text
  // and data are written directly, so no change is reported for a node that is not in the tree
  // yet.
  node->owner_ = this;
  node->text_ = text;
  node->data_ = data;
  TTreeNode* parent = nullptr;
  size_t pos = 0;
  switch (mode) {
    case naAdd:
    case naAddFirst:
      parent = relative ? relative->parent_ : nullptr;
      pos = mode == naAdd ? SiblingsOf(parent).size() : 0;
      break;
    case naAddChild:
    case naAddChildFirst:
      parent = relative;
      pos = mode == naAddChild ? SiblingsOf(parent).size() : 0;
      break;
    case naInsert:
      parent = relative ? relative->parent_ : nullptr;
      // Takes the place of relative, which moves back by one: inserting before the node at index 2
      // puts the new node at 2 and the old one at 3.
      pos = relative ? static_cast<size_t>(relative->Index()) : SiblingsOf(parent).size();
      break;
  }
  node->parent_ = parent;
  TTreeNode* raw = node.get();
  auto& siblings = SiblingsOf(parent);
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(pos), std::move(node));
  // Reported after the insertion, so the peer can ask the node for its parent, index and siblings.
  if (owner_) owner_->NodeInserted(*raw);
  return raw;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::string_view text) {
  return AddNode(MakeNode(), sibling, text, nullptr, naAdd);
}
TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, std::string_view text) {
  return AddNode(MakeNode(), sibling, text, nullptr, naAddFirst);
}
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, std::string_view text, void* data) {
  return AddNode(MakeNode(), sibling, text, data, naAdd);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::string_view text) {
  return AddNode(MakeNode(), parent, text, nullptr, naAddChild);
}
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, std::string_view text) {
  return AddNode(MakeNode(), parent, text, nullptr, naAddChildFirst);
}
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, std::string_view text, void* data) {
  return AddNode(MakeNode(), parent, text, data, naAddChild);
}
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, std::string_view text) {
  return AddNode(MakeNode(), sibling, text, nullptr, naInsert);
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || node->owner_ != this) return;
  // Must come before the removal, while the node still has its parent and siblings and handlers
  // can read them.
  if (owner_) owner_->NodeDeleting(*node);
  auto& siblings = SiblingsOf(node->parent_);
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [node](const std::unique_ptr<TTreeNode>& p) { return p.get() == node; });
  if (it == siblings.end()) return;
  // Moved out first, so the empty slot is erased before the node and its children are destroyed.
  // Their destructors then find a sibling list that no longer holds the node.
  std::unique_ptr<TTreeNode> doomed = std::move(*it);
  siblings.erase(it);
}

void TTreeNodes::Clear() {
  // While this flag is set, a deleted selected node leaves the tree with no selection, instead of
  // passing it to a neighbour that is about to go too.
  if (owner_) owner_->clearing_ = true;
  // Keeps the peer from hearing of each deletion; the matching EndUpdate reports Aspect::Nodes
  // once, or leaves that to an enclosing update.
  BeginUpdate();
  while (!roots_.empty()) Delete(roots_.back().get());
  if (owner_) owner_->clearing_ = false;
  EndUpdate();
}

void TTreeNodes::BeginUpdate() {
  ++update_count_;
}

// Calls nest, and only the one that brings the count to 0 reports the change. A call without a
// matching BeginUpdate does nothing, so the count cannot fall below 0.
void TTreeNodes::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && owner_) owner_->Changed(Aspect::Nodes);
}

// --------------------------------------------------------------- TTreeView

TTreeView::TTreeView(TComponent* AOwner)
    : TWinControl(AOwner), items_(std::make_unique<TTreeNodes>(this)) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
}

TTreeView::~TTreeView() {
  BeginDestroy();
  // Nodes go quietly: no handler should run on a tree being destroyed.
  selected_ = nullptr;
  clearing_ = true;
  // From here on TreeView() gives null for the nodes, so the destructor of a derived node finds no
  // tree to call.
  items_->owner_ = nullptr;
  items_.reset();
}

const PropertyInfo* TTreeView::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly),
      props::Make("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot),
      props::Make("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines),
      props::Make("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection),
      props::Make("Indent", &TTreeView::Indent, &TTreeView::SetIndent),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TTreeView::SetSelected(TTreeNode* node) {
  // A node of another tree is ignored without an event; null passes and clears the selection.
  if (node && node->TreeView() != this) return;
  Select(node);
}

// True means that the node has been accepted, also when it was selected already, in which case no
// event fires. OnChanging may refuse before anything is altered. The ancestors are opened before
// the peer is told, and OnChange comes last, so its handler sees the finished state.
bool TTreeView::Select(TTreeNode* node) {
  if (node == selected_) return true;
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  if (!allow) return false;
  selected_ = node;
  if (node) node->MakeVisible();
  Changed(Aspect::ItemIndex);
  if (OnChange) OnChange(this, node);
  return true;
}

void TTreeView::SetImages(TImageList* images) {
  if (Observe(images_, images)) Changed(Aspect::Images);
}

void TTreeView::SetStateImages(TImageList* images) {
  if (Observe(state_images_, images)) Changed(Aspect::Images);
}

void TTreeView::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  Changed(Aspect::ReadOnly);
}

void TTreeView::SetShowRoot(bool value) {
  if (show_root_ == value) return;
  show_root_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetShowLines(bool value) {
  if (show_lines_ == value) return;
  show_lines_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetShowButtons(bool value) {
  if (show_buttons_ == value) return;
  show_buttons_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetHideSelection(bool value) {
  if (hide_selection_ == value) return;
  hide_selection_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetRowSelect(bool value) {
  if (row_select_ == value) return;
  row_select_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetIndent(int value) {
  if (indent_ == value) return;
  indent_ = value;
  Changed(Aspect::Style);
}

void TTreeView::SetItemHeight(int value) {
  if (item_height_ == value) return;
  item_height_ = value;
  Changed(Aspect::Style);
}

void TTreeView::FullExpand() {
  for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Expand(true);
}

void TTreeView::FullCollapse() {
  for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Collapse(true);
}

void TTreeView::NodeInserted(TTreeNode& node) {
  // During an update the peer is not told of single nodes; EndUpdate reports the whole collection.
  if (items_->Updating()) return;
  if (auto* peer = dynamic_cast<TreeViewPeer*>(Peer())) peer->NodeInserted(node);
}

void TTreeView::NodeDeleting(TTreeNode& node) {
  // Children first, as they go before their parent.
  for (int i = node.Count() - 1; i >= 0; --i) NodeDeleting(*node.Item(i));
  // The handler still gets a complete node, so it can free what the node's data points to.
  // Children are reported before their parent.
  if (OnDeletion && !Destroying()) OnDeletion(this, &node);
  if (!items_ || !items_->Updating()) {
    if (auto* peer = dynamic_cast<TreeViewPeer*>(Peer())) peer->NodeDeleting(node);
  }
  if (selected_ == &node) {
    if (clearing_) {
      selected_ = nullptr;
      Changed(Aspect::ItemIndex);
      return;
    }
    TTreeNode* next = node.getNextSibling();
    if (!next) next = node.getPrevSibling();
    if (!next) next = node.Parent();
    // The node is going whatever OnChanging says.
    selected_ = next;
    Changed(Aspect::ItemIndex);
    if (OnChange) OnChange(this, next);
  }
}

void TTreeView::NodeChanged(TTreeNode& node, Aspect aspect) {
  if (items_ && items_->Updating()) return;
  if (auto* peer = dynamic_cast<TreeViewPeer*>(Peer())) peer->NodeChanged(node, aspect);
}

// Acts as a click on the node's row, so hidden nodes are refused. If the focus cannot be taken,
// nothing is selected. If OnChanging refuses, the click event still fires but the result is false.
bool TTreeView::ChooseNode(TTreeNode* node) {
  if (!node || node->TreeView() != this || !node->IsVisible()) return false;
  bool chosen = false;
  bool reachable = UserVerb([&] {
    if (!FocusForClick()) return;
    chosen = Select(node);
    TWinControl::DoClick();
  });
  return reachable && chosen;
}

// Runs in the order of a real double click: selection, click, OnDblClick, and then the node opens
// or closes. A refused selection leaves out this last step.
bool TTreeView::DblClickNode(TTreeNode* node) {
  if (!node || node->TreeView() != this || !node->IsVisible()) return false;
  bool chosen = false;
  bool reachable = UserVerb([&] {
    if (!FocusForClick()) return;
    chosen = Select(node);
    TWinControl::DoClick();
    if (OnDblClick) OnDblClick(this);
    if (chosen && node->HasChildren()) node->SetExpanded(!node->Expanded());
  });
  return reachable && chosen;
}

bool TTreeView::ToggleNode(TTreeNode* node) {
  if (!node || node->TreeView() != this || !node->IsVisible() || !node->HasChildren()) return false;
  return UserVerb([node] { node->SetExpanded(!node->Expanded()); });
}

void TTreeView::KeyDownDefault(Word& key, TShiftState) {
  TTreeNode* cur = selected_;
  TTreeNode* target = nullptr;
  switch (key) {
    case VK_DOWN:
      target = cur ? cur->GetNextVisible() : items_->GetFirstNode();
      break;
    case VK_UP:
      target = cur ? cur->GetPrevVisible() : nullptr;
      break;
    case VK_HOME:
      target = items_->GetFirstNode();
      break;
    case VK_END: {
      TTreeNode* n = items_->GetFirstNode();
      while (n && n->GetNextVisible()) n = n->GetNextVisible();
      target = n;
      break;
    }
    case VK_RIGHT:
      if (!cur) break;
      if (!cur->Expanded() && cur->HasChildren()) {
        cur->SetExpanded(true);
      } else {
        target = cur->getFirstChild();
      }
      break;
    case VK_LEFT:
      if (!cur) break;
      if (cur->Expanded()) {
        cur->SetExpanded(false);
      } else {
        target = cur->Parent();
      }
      break;
    default:
      break;
  }
  if (target) Select(target);
}

bool TTreeView::WantsKey(Word key, TShiftState) const {
  return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
}

void TTreeView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  if (component == state_images_) state_images_ = nullptr;
}

// --------------------------------------------------------- TDateTimePicker

namespace {

// The fraction is the time of day whatever the sign of the day count: both 1.25 and -1.25 give
// 0.25, which is 06:00.
double TimeFraction(DateTime value) {
  double whole = std::trunc(value.value);
  return std::fabs(value.value - whole);
}

// A day and a time of day, by the convention of negative day counts.
DateTime Compose(DateTime day, double time) {
  // Before day 0 the time is subtracted to push the fraction away from zero. Day -2 at 06:00 is
  // -2.25; adding would give -1.75, which reads as day -1 at 18:00.
  double whole = std::trunc(day.value);
  return DateTime(whole >= 0 ? whole + time : whole - time);
}

// A limit of 0 means no limit. Only days are compared, so each time of day on the first and the
// last allowed day is in range.
bool OutOfRange(DateTime date, DateTime min, DateTime max) {
  DateTime day = date.DayPart();
  if (min.value != 0 && day < min.DayPart()) return true;
  if (max.value != 0 && day > max.DayPart()) return true;
  return false;
}

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner)
    : TWinControl(AOwner), date_time_(Application().Clock().Now()) {
  SetBounds(0, 0, 186, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TDateTimePicker::FindProperty(std::string_view name) const {
  auto self = [](const TComponent& c) -> const TDateTimePicker& {
    return static_cast<const TDateTimePicker&>(c);
  };
  auto me = [](TComponent& c) -> TDateTimePicker& { return static_cast<TDateTimePicker&>(c); };
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("ShowCheckbox", &TDateTimePicker::ShowCheckbox,
                  &TDateTimePicker::SetShowCheckbox),
      props::Make("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked),
      props::MakeText("Format", &TDateTimePicker::Format, &TDateTimePicker::SetFormat),
      {"Date",
       [=](const TComponent& c) { return Variant(self(c).Date()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDate(v.AsDate()); },
       {},
       {}},
      {"DateTime",
       [=](const TComponent& c) { return Variant(self(c).GetDateTime()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDateTime(v.AsDate()); },
       {},
       {}},
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TDateTimePicker::SetDate(DateTime date) {
  // Takes the day from the argument and keeps the time already set; SetTime does the opposite.
  SetDateTime(Compose(date, TimeFraction(date_time_)));
}

DateTime TDateTimePicker::Time() const {
  return DateTime(TimeFraction(date_time_));
}

void TDateTimePicker::SetTime(DateTime time) {
  SetDateTime(Compose(date_time_, TimeFraction(time)));
}

// Stores the value as given, without testing the limits or firing OnChange; SetDateByUser does
// both for input from the user.
void TDateTimePicker::SetDateTime(DateTime value) {
  if (date_time_ == value) return;
  date_time_ = value;
  Changed(Aspect::Date);
}

void TDateTimePicker::SetShowCheckbox(bool value) {
  if (show_checkbox_ == value) return;
  show_checkbox_ = value;
  Changed(Aspect::Style);
}

void TDateTimePicker::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  Changed(Aspect::Checked);
}

void TDateTimePicker::SetFormat(std::string_view format) {
  if (format_ == format) return;
  format_ = format;
  Changed(Aspect::Format);
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  Changed(Aspect::Format);
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
  if (date_format_ == value) return;
  date_format_ = value;
  Changed(Aspect::Format);
}

// A format of its own comes before kind and date format. For 5 March 2024 the short form gives
// 2024-03-05 and the long one 2024年3月5日; the quotes keep the characters between the fields
// literal.
std::string TDateTimePicker::DisplayText() const {
  std::string format = format_;
  if (format.empty()) {
    if (kind_ == dtkTime) {
      format = "HH:mm:ss";
    } else {
      format = date_format_ == dfShort ? "yyyy-MM-dd" : "yyyy'年'M'月'd'日'";
    }
  }
  return FormatPickerDateTime(format, date_time_);
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

// False when there is no checkbox, when it already has this state or when the user cannot change
// the control. OnChange fires after the new state is set.
bool TDateTimePicker::Tick(bool checked) {
  if (!show_checkbox_ || checked_ == checked) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    SetChecked(checked);
    done = true;
    Change();
  });
  return reachable && done;
}

bool TDateTimePicker::SetDateByUser(DateTime date) {
  if (OutOfRange(date, min_date_, max_date_)) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    if (OnDropDown) OnDropDown(this);
    // Computed after OnDropDown, so a date or time set by that handler is taken into account. A
    // time picker replaces only the time; otherwise the day is replaced and the time is kept.
    DateTime value = kind_ == dtkTime ? Compose(date_time_, TimeFraction(date))
                                      : Compose(date, TimeFraction(date_time_));
    // Choosing the date already shown still counts as a change when it ticks an empty checkbox.
    bool changed = value != date_time_ || (show_checkbox_ && !checked_);
    SetDateTime(value);
    if (show_checkbox_) SetChecked(true);
    done = true;
    // Both the value and the tick are in place before OnChange runs. OnCloseUp follows in any
    // case, as the counterpart of OnDropDown.
    if (changed) Change();
    if (OnCloseUp) OnCloseUp(this);
  });
  return reachable && done;
}

void TDateTimePicker::KeyPressDefault(char32_t& key) {
  // The space bar toggles the box, but only when it is shown and the user may change the control;
  // other keys have no effect here.
  if (key == ' ' && show_checkbox_ && UserCanChange()) {
    SetChecked(!checked_);
    Change();
  }
}

std::string FormatPickerDateTime(std::string_view format, DateTime value) {
  kx::data::Ymd ymd = value.ToYmd();
  kx::data::Hms hms = value.ToHms();
  auto pad = [](int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
  };
  static const char* kWeekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '\'') {
      // Quoted text; "''" inside or outside quotes is one quote.
      ++i;
      while (i < format.size()) {
        if (format[i] == '\'') {
          if (i + 1 < format.size() && format[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += format[i++];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'y':
        if (run == 1)
          out += std::to_string(ymd.year % 10);
        else if (run == 2)
          out += pad(ymd.year % 100, 2);
        else
          out += pad(ymd.year, 4);
        break;
      case 'M':
        if (run <= 2)
          out += pad(ymd.month, static_cast<int>(run));
        else
          out += std::to_string(ymd.month) + "月";
        break;
      case 'd':
        if (run <= 2) {
          out += pad(ymd.day, static_cast<int>(run));
        } else {
          out += (run == 3 ? "周" : "星期");
          out += kWeekdays[value.IsoWeekday() - 1];
        }
        break;
      case 'H':
        out += pad(hms.hour, run >= 2 ? 2 : 1);
        break;
      case 'h': {
        int h = hms.hour % 12;
        if (h == 0) h = 12;
        out += pad(h, run >= 2 ? 2 : 1);
        break;
      }
      case 'm':
        out += pad(hms.minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += pad(hms.second, run >= 2 ? 2 : 1);
        break;
      case 't':
        if (run == 1)
          out += hms.hour < 12 ? "A" : "P";
        else
          out += hms.hour < 12 ? "上午" : "下午";
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

// ---------------------------------------------------------- TMonthCalendar

TMonthCalendar::TMonthCalendar(TComponent* AOwner)
    : TWinControl(AOwner), date_(Application().Clock().Today()) {
  SetBounds(0, 0, 191, 154);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TMonthCalendar::FindProperty(std::string_view name) const {
  auto self = [](const TComponent& c) -> const TMonthCalendar& {
    return static_cast<const TMonthCalendar&>(c);
  };
  auto me = [](TComponent& c) -> TMonthCalendar& { return static_cast<TMonthCalendar&>(c); };
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropParentFont,
      {"Date",
       [=](const TComponent& c) { return Variant(self(c).Date()); },
       [=](TComponent& c, const Variant& v) { me(c).SetDate(v.AsDate()); },
       {},
       {}},
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TMonthCalendar::SetDate(DateTime date) {
  // Only the day is kept, so two times on the same day count as equal and cause no report.
  date = date.DayPart();
  if (date_ == date) return;
  date_ = date;
  Changed(Aspect::Date);
}

void TMonthCalendar::Change() {
  if (OnChange) OnChange(this);
}

// Choosing the day already shown succeeds and fires the click, but not OnChange. Days outside the
// limits are refused before focus or events come into play. The date is stored before OnChange, so
// its handler reads the new one.
bool TMonthCalendar::ChooseDate(DateTime date) {
  if (OutOfRange(date, min_date_, max_date_)) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChange() || !FocusForClick()) return;
    DateTime day = date.DayPart();
    bool changed = day != date_;
    SetDate(day);
    done = true;
    if (changed) Change();
    TWinControl::DoClick();
  });
  return reachable && done;
}

}  // namespace tk
