#pragma once
// A tree view and its nodes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control.h"

namespace tk {

class TImageList;

class TTreeView;
class TTreeNodes;

// A node of a tree view. The tree owns its nodes; derive from TTreeNode for
// a node with fields of its own and create it through TTreeNodes'
// templates or TTreeView::OnCreateNodeClass.
class TTreeNode : public TObject {
 public:
  explicit TTreeNode(TTreeNodes* owner);
  ~TTreeNode() override;
  std::string ClassName() const override { return "TTreeNode"; }

  TTreeNodes* Owner() const { return owner_; }
  TTreeView* TreeView() const;
  const std::string& Text() const { return text_; }
  void SetText(std::string_view text);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  int SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int index);
  int StateIndex() const { return state_index_; }
  void SetStateIndex(int index);

  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;
  bool HasChildren() const { return !children_.empty() || has_children_; }
  void SetHasChildren(bool value) { has_children_ = value; }
  int Index() const;
  int Level() const;
  int AbsoluteIndex() const;
  TTreeNode* getFirstChild() const;
  TTreeNode* GetLastChild() const;
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;
  // Next node depth first (children, then siblings, then up); null at the end.
  TTreeNode* GetNext() const;
  // Next node a person sees: skips the children of collapsed nodes.
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;
  bool HasAsParent(const TTreeNode* node) const;
  // All parents expanded.
  bool IsVisible() const;

  bool Expanded() const { return expanded_; }
  // Through OnExpanding/OnCollapsing, which may refuse.
  void SetExpanded(bool value);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  void MakeVisible();
  bool Selected() const;
  void SetSelected(bool value);
  bool Focused() const { return Selected(); }

  // Frees the node and its children.
  void Delete();
  void DeleteChildren();

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  void Notify(int aspect);
  TTreeNodes* owner_;
  TTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> children_;
  std::string text_;
  void* data_ = nullptr;
  int image_index_ = -1;
  int selected_index_ = -1;
  int state_index_ = -1;
  bool expanded_ = false;
  bool has_children_ = false;
};

enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

// The nodes of one tree view.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  TTreeView* Owner() const { return owner_; }
  // Every node, counted depth first.
  int Count() const;
  // Node at a depth-first position; null when out of range.
  TTreeNode* Item(int index) const;
  TTreeNode* GetFirstNode() const;
  int RootCount() const { return static_cast<int>(roots_.size()); }
  TTreeNode* Root(int index) const;

  // Adds after the last sibling of `sibling` (at the top level when null).
  TTreeNode* Add(TTreeNode* sibling, std::string_view text);
  TTreeNode* AddFirst(TTreeNode* sibling, std::string_view text);
  TTreeNode* AddObject(TTreeNode* sibling, std::string_view text, void* data);
  TTreeNode* AddChild(TTreeNode* parent, std::string_view text);
  TTreeNode* AddChildFirst(TTreeNode* parent, std::string_view text);
  TTreeNode* AddChildObject(TTreeNode* parent, std::string_view text, void* data);
  // Before `sibling` (at the end of the top level when null).
  TTreeNode* Insert(TTreeNode* sibling, std::string_view text);
  // With a node made by the caller (any TTreeNode subclass owned by these
  // nodes); `relative` and `mode` say where it goes.
  TTreeNode* AddNode(std::unique_ptr<TTreeNode> node, TTreeNode* relative, std::string_view text,
                     void* data, TNodeAttachMode mode);
  template <class N, class... Args>
  N* AddChildT(TTreeNode* parent, std::string_view text, Args&&... args) {
    auto node = std::make_unique<N>(this, std::forward<Args>(args)...);
    N* raw = node.get();
    AddNode(std::move(node), parent, text, nullptr, naAddChild);
    return raw;
  }
  template <class N, class... Args>
  N* AddT(TTreeNode* sibling, std::string_view text, Args&&... args) {
    auto node = std::make_unique<N>(this, std::forward<Args>(args)...);
    N* raw = node.get();
    AddNode(std::move(node), sibling, text, nullptr, naAdd);
    return raw;
  }

  void Delete(TTreeNode* node);
  void Clear();
  // While an update is under way the peer is told once at EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return update_count_ > 0; }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  std::unique_ptr<TTreeNode> MakeNode();
  std::vector<std::unique_ptr<TTreeNode>>& SiblingsOf(TTreeNode* parent);
  TTreeView* owner_;
  std::vector<std::unique_ptr<TTreeNode>> roots_;
  int update_count_ = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

// A tree of nodes. Selecting a node, by program or by a person, raises
// OnChanging (which may refuse) and OnChange. Deleting the selected node
// selects its next sibling, else the previous one, else its parent.
class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* AOwner);
  ~TTreeView() override;
  std::string ClassName() const override { return "TTreeView"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TTreeNodes& Items() { return *items_; }
  const TTreeNodes& Items() const { return *items_; }
  TTreeNode* Selected() const { return selected_; }
  void SetSelected(TTreeNode* node);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  TImageList* StateImages() const { return state_images_; }
  void SetStateImages(TImageList* images);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  bool ShowRoot() const { return show_root_; }
  void SetShowRoot(bool value);
  bool ShowLines() const { return show_lines_; }
  void SetShowLines(bool value);
  bool ShowButtons() const { return show_buttons_; }
  void SetShowButtons(bool value);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool value);
  bool RowSelect() const { return row_select_; }
  void SetRowSelect(bool value);
  bool AutoExpand() const { return auto_expand_; }
  void SetAutoExpand(bool value) { auto_expand_ = value; }
  int Indent() const { return indent_; }
  void SetIndent(int value);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int value);
  void FullExpand();
  void FullCollapse();

  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVExpandedEvent OnDeletion;
  // Makes the nodes the tree creates for Add/AddChild (a custom node class).
  std::function<std::unique_ptr<TTreeNode>(TTreeNodes& owner)> OnCreateNodeClass;

  // User verbs.
  // Clicks a node: focuses the tree, selects the node, then OnClick.
  bool ChooseNode(TTreeNode* node);
  // Double-clicks a node: chooses it, OnDblClick, then toggles expansion.
  bool DblClickNode(TTreeNode* node);
  // Clicks the expand button of a node.
  bool ToggleNode(TTreeNode* node);

 protected:
  void KeyDownDefault(Word& key, TShiftState shift) override;
  bool WantsKey(Word key, TShiftState shift) const override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  bool Select(TTreeNode* node);
  void NodeInserted(TTreeNode& node);
  void NodeDeleting(TTreeNode& node);
  void NodeChanged(TTreeNode& node, Aspect aspect);
  std::unique_ptr<TTreeNodes> items_;
  TTreeNode* selected_ = nullptr;
  TImageList* images_ = nullptr;
  TImageList* state_images_ = nullptr;
  bool read_only_ = false;
  bool show_root_ = true;
  bool show_lines_ = true;
  bool show_buttons_ = true;
  bool hide_selection_ = true;
  bool row_select_ = false;
  bool auto_expand_ = false;
  int indent_ = 19;
  int item_height_ = 16;
  bool clearing_ = false;
};

}  // namespace tk
