/*
 * Keeps a tree of nodes in nested vectors of owning pointers, walks and edits it, and tells the
 * view's peer what changed. Nodes enter through AddNode and leave through TTreeNodes::Delete; both
 * report to the view, which passes the news to its peer unless an update is under way, when a
 * single Changed at the outermost EndUpdate stands in for it. Expansion goes through SetExpanded
 * and selection through Select, and both let a handler refuse before any state changes; only
 * deletion and destruction move the selection directly. Positions are not stored, so a node finds
 * its place by scanning its sibling list.
 */
#include "toolkit/treeview.h"

#include <algorithm>
#include <cstddef>

#include "toolkit/imglist.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner) {}

TTreeNode::~TTreeNode() = default;

// Null for a node without an owner and also once the view has detached its nodes, as its
// destructor does. Callers take null to mean that there is nobody to tell.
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

// A linear scan, so the cost grows with the number of siblings. Gives -1 for a node that AddNode
// has not yet put in a list, and needs a non-null owner_.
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

// Counts depth-first steps from the first root, collapsed nodes included. With roots A and C, and
// B under A, C is at 2. Each step may scan sibling lists, so avoid calling this in a loop over a
// large tree.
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

TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front().get();
  // Climbs until some ancestor has a next sibling. With A holding B, B holding C, and D after A,
  // the step from C finds nothing beside C or B and returns D, the sibling of A.
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

TTreeNode* TTreeNode::GetNextVisible() const {
  // The only difference from GetNext: children count only when this node is expanded, otherwise
  // the walk goes straight to the climb.
  if (expanded_ && !children_.empty()) return children_.front().get();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNextVisible: the row above is the last open descendant of the previous
// sibling, or the parent when there is no previous sibling. The first root therefore gives null.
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

// The node's own expansion does not matter here, and a root is visible even when collapsed.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->expanded_) return false;
  return true;
}

void TTreeNode::SetExpanded(bool value) {
  if (expanded_ == value) return;
  TTreeView* tree = TreeView();
  if (value) {
    // HasChildren is also true when only the has_children_ flag is set, so a node can be opened
    // while still empty and OnExpanding can add its children on demand. Without children or flag
    // the request is dropped and no event is raised.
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
  // Must be cleared before the Select below: Select opens only the ancestors of the node it is
  // given, so this one stays collapsed. OnCollapsed comes last and sees the selection already
  // moved, unless OnChanging refused the move.
  expanded_ = false;
  Notify(static_cast<int>(Aspect::Expanded));
  // A selection hidden by the collapse moves up to the collapsed node.
  if (tree && tree->selected_ && tree->selected_->HasAsParent(this)) tree->Select(this);
  if (tree && tree->OnCollapsed) tree->OnCollapsed(tree, this);
}

// Opens this node before its children, so that children added by OnExpanding are part of the
// recursion. A refusal here does not stop the descendants from being expanded.
void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse)
    for (auto& c : children_) c->Expand(true);
}

// Works from the bottom up, so a hidden selection climbs one level at a time. With A holding B
// holding C, A and B open and C selected, B is selected first and then A, with OnChanging and
// OnChange for each step.
void TTreeNode::Collapse(bool recurse) {
  if (recurse)
    for (auto& c : children_) c->Collapse(true);
  SetExpanded(false);
}

// OnExpanding may refuse for any ancestor, so the node can still be hidden afterwards.
void TTreeNode::MakeVisible() {
  for (TTreeNode* p = parent_; p; p = p->parent_) p->SetExpanded(true);
}

bool TTreeNode::Selected() const {
  TTreeView* tree = TreeView();
  return tree && tree->Selected() == this;
}

// Passing false clears the selection only if this node holds it; another node's selection is left
// alone.
void TTreeNode::SetSelected(bool value) {
  TTreeView* tree = TreeView();
  if (!tree) return;
  if (value) {
    tree->SetSelected(this);
  } else if (tree->Selected() == this) {
    tree->SetSelected(nullptr);
  }
}

// Destroys this object, so neither the caller nor a subclass may touch the node after the call.
void TTreeNode::Delete() {
  owner_->Delete(this);
}

// Removes from the back, so no remaining sibling is shifted. If the last of three leaf children is
// selected, the selection passes to the second, the first and then this node, with OnChange each
// time.
void TTreeNode::DeleteChildren() {
  while (!children_.empty()) owner_->Delete(children_.back().get());
}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
  int n = 0;
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext()) ++n;
  return n;
}

// Walks from the first node on every call, so looping over all positions costs quadratic time;
// step with GetNext instead.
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

// A null parent stands for the top level. The reference is to the live vector, so an insertion or
// removal invalidates iterators taken from it.
std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::SiblingsOf(TTreeNode* parent) {
  return parent ? parent->children_ : roots_;
}

std::unique_ptr<TTreeNode> TTreeNodes::MakeNode() {
  if (owner_ && owner_->OnCreateNodeClass) {
    // A handler may return null to decline, and a plain TTreeNode is made instead.
    if (auto node = owner_->OnCreateNodeClass(*this)) return node;
  }
  return std::make_unique<TTreeNode>(this);
}

TTreeNode* TTreeNodes::AddNode(std::unique_ptr<TTreeNode> node, TTreeNode* relative,
                               std::string_view text, void* data, TNodeAttachMode mode) {
  if (!node) return nullptr;
  // A relative from another tree is treated as null, which puts the new node at the top level in
  // every mode.
  if (relative && relative->owner_ != this) relative = nullptr;
  // The fields are set directly rather than through SetText, so the peer hears of the node first
  // through NodeInserted. The data pointer is only stored; the node never frees it.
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
      // Inserting before a sibling at index 2 puts the new node at 2 and moves that sibling to 3.
      pos = relative ? static_cast<size_t>(relative->Index()) : SiblingsOf(parent).size();
      break;
  }
  node->parent_ = parent;
  TTreeNode* raw = node.get();
  auto& siblings = SiblingsOf(parent);
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(pos), std::move(node));
  // Comes after the insertion, so that the peer can already ask the node for its index, parent and
  // neighbours.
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
  // Must run while the node is still linked: the handlers and the peer can then read its place,
  // and the choice of a new selection looks at its siblings and parent.
  if (owner_) owner_->NodeDeleting(*node);
  auto& siblings = SiblingsOf(node->parent_);
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [node](const std::unique_ptr<TTreeNode>& p) { return p.get() == node; });
  // Reached for a node that was constructed with this owner but never handed to AddNode; it stays
  // with whoever holds it.
  if (it == siblings.end()) return;
  // Taking ownership first lets the vector be tidy before the node and its subtree are destroyed
  // at the end of the function.
  std::unique_ptr<TTreeNode> doomed = std::move(*it);
  siblings.erase(it);
}

void TTreeNodes::Clear() {
  // With this flag NodeDeleting sets the selection to null instead of passing it between nodes
  // that are all about to go, and OnChange is not raised. OnDeletion still runs for each node.
  if (owner_) owner_->clearing_ = true;
  BeginUpdate();
  while (!roots_.empty()) Delete(roots_.back().get());
  if (owner_) owner_->clearing_ = false;
  EndUpdate();
}

void TTreeNodes::BeginUpdate() {
  ++update_count_;
}

// Updates nest. After two BeginUpdate calls the first EndUpdate only lowers the count from 2 to 1,
// and the second sends Changed. A call without a matching BeginUpdate is ignored.
void TTreeNodes::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && owner_) owner_->Changed(Aspect::Nodes);
}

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
  // From here TreeView() gives null for every node, so nothing a node does while being destroyed
  // reaches the view.
  items_->owner_ = nullptr;
  items_.reset();
}

// The table is built on the first call and shared by all tree views. Names not in it fall through
// to the base class.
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
  if (node && node->TreeView() != this) return;
  Select(node);
}

// Returns whether the node is now the selection, so selecting the current one again gives true
// without any event. A null node clears the selection and can be refused too.
bool TTreeView::Select(TTreeNode* node) {
  if (node == selected_) return true;
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  if (!allow) return false;
  selected_ = node;
  // Opening the ancestors may raise OnExpanding and OnExpanded. Those handlers already see the new
  // selection, but run before OnChange.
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

// The root count is read again on each pass, so roots that a handler appends are expanded as well.
void TTreeView::FullExpand() {
  for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Expand(true);
}

void TTreeView::FullCollapse() {
  for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Collapse(true);
}

// The cast gives null when there is no peer or it is of another kind, and the call is then
// skipped.
void TTreeView::NodeInserted(TTreeNode& node) {
  if (items_->Updating()) return;
  if (auto* peer = dynamic_cast<TreeViewPeer*>(Peer())) peer->NodeInserted(node);
}

// Visits the whole subtree before anything is unlinked. For A with children B and C, OnDeletion is
// raised for C, B and then A.
void TTreeView::NodeDeleting(TTreeNode& node) {
  // Children first, as they go before their parent.
  for (int i = node.Count() - 1; i >= 0; --i) NodeDeleting(*node.Item(i));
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

// The click is delivered even when OnChanging refuses the selection, but the result is then false.
// It is also false if the focus cannot be taken, since the lambda returns before setting chosen.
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

bool TTreeView::DblClickNode(TTreeNode* node) {
  if (!node || node->TreeView() != this || !node->IsVisible()) return false;
  bool chosen = false;
  bool reachable = UserVerb([&] {
    if (!FocusForClick()) return;
    chosen = Select(node);
    TWinControl::DoClick();
    if (OnDblClick) OnDblClick(this);
    // Runs after OnDblClick, so the handler sees the old expansion state. A refused selection
    // leaves the expansion alone.
    if (chosen && node->HasChildren()) node->SetExpanded(!node->Expanded());
  });
  return reachable && chosen;
}

// Neither focuses the tree nor selects the node, though collapsing may move a hidden selection up.
// The result is that of UserVerb and does not tell whether a handler refused the change.
bool TTreeView::ToggleNode(TTreeNode* node) {
  if (!node || node->TreeView() != this || !node->IsVisible() || !node->HasChildren()) return false;
  return UserVerb([node] { node->SetExpanded(!node->Expanded()); });
}

void TTreeView::KeyDownDefault(Word& key, TShiftState) {
  TTreeNode* cur = selected_;
  TTreeNode* target = nullptr;
  switch (key) {
    case VK_DOWN:
      // With nothing selected, Down starts at the first node, while Up does nothing.
      target = cur ? cur->GetNextVisible() : items_->GetFirstNode();
      break;
    case VK_UP:
      target = cur ? cur->GetPrevVisible() : nullptr;
      break;
    case VK_HOME:
      target = items_->GetFirstNode();
      break;
    case VK_END: {
      // Steps through the open rows to the last one. With A open over B, followed by a collapsed
      // C, it ends at C.
      TTreeNode* n = items_->GetFirstNode();
      while (n && n->GetNextVisible()) n = n->GetNextVisible();
      target = n;
      break;
    }
    case VK_RIGHT:
      if (!cur) break;
      // The first press opens a collapsed node and the next moves to its first child. On a leaf
      // the target stays null and nothing happens.
      if (!cur->Expanded() && cur->HasChildren()) {
        cur->SetExpanded(true);
      } else {
        target = cur->getFirstChild();
      }
      break;
    case VK_LEFT:
      if (!cur) break;
      // The mirror of Right: close first, then move to the parent. A collapsed root has no parent,
      // so the selection stays.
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
  // Two separate tests, as one image list may serve both roles and both pointers must then be
  // dropped.
  if (component == images_) images_ = nullptr;
  if (component == state_images_) state_images_ = nullptr;
}

}  // namespace tk
