#pragma once
// Pop-up menus and their items.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/actions.h"
#include "toolkit/component.h"
#include "toolkit/keys.h"

namespace tk {

class TPopupMenu;
class TImageList;
class MenuPeer;

// One entry. An entry whose caption is "-" is a separator. An item frees its
// sub-entries with itself, whoever owns them, so no entry outlives its parent;
// an item freed directly leaves its parent entry and its owner first.
class TMenuItem : public TComponent, public TActionClient {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  bool IsLine() const { return caption_ == "-"; }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool value) { auto_check_ = value; }
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool value) { radio_item_ = value; }
  // The entry a double click would choose; shown in bold.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut shortcut);

  // Linking an action makes the entry show all the action's values and run
  // it when chosen; a value the entry is given for itself after linking
  // stays when the action changes (see TActionLink).
  TBasicAction* Action() const { return action_link_.Action(); }
  void SetAction(TBasicAction* action);
  void ActionChanged() override;

  // Sub-entries.
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(index); }
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out of this list without freeing it.
  void Remove(TMenuItem* item);
  // Frees the sub-entry at index.
  void Delete(int index);
  void Clear();
  // Sub-entry by caption, ignoring "&" markers; null when absent.
  TMenuItem* Find(std::string_view caption) const;
  int IndexOf(const TMenuItem* item) const;
  TPopupMenu* GetParentMenu() const;

  // Runs the entry as when chosen (its action, else OnClick). Programmatic,
  // without the checks of a user verb.
  virtual void Click();

  TNotifyEvent OnClick;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TPopupMenu;
  void Changed(int aspect);
  std::string caption_;
  std::string hint_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool auto_check_ = false;
  bool radio_item_ = false;
  bool default_ = false;
  int image_index_ = -1;
  TShortCut shortcut_ = 0;
  TActionLink action_link_;
  TMenuItem* parent_ = nullptr;
  TPopupMenu* menu_ = nullptr;  // set on the root item
  std::vector<TMenuItem*> items_;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

// A menu that opens on a right click of the controls that name it, or by
// program. Its root item is owned by the menu.
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  std::string ClassName() const override { return "TPopupMenu"; }

  TMenuItem* Items() const { return items_; }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool value) { auto_popup_ = value; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment value) { alignment_ = value; }
  // The control the menu was last opened for; null when opened by program.
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* component);

  // Opens the menu at (x, y): OnPopup, then the actions of the entries are
  // updated, then the platform shows it. It stays open until an entry is
  // chosen or CloseUp.
  void Popup(int x, int y);
  bool IsOpen() const { return open_; }
  void CloseUp();

  // User verb: a person picks an entry (opening the menu first when it is
  // not open). Nothing happens for an entry that is hidden, disabled, a
  // separator, has sub-entries, or lies under a hidden or disabled entry.
  bool ChooseMenuItem(TMenuItem* item);
  // The same, naming the entry by its path of captions ("显示|合同编号").
  bool ChooseMenuItem(std::string_view captionPath);
  // The entry reached by a path of captions, "|" between levels; null if none.
  TMenuItem* FindItem(std::string_view captionPath) const;

  // Runs the visible, enabled entry with this shortcut. True when one ran.
  bool IsShortCut(TShortCut shortcut);

  TNotifyEvent OnPopup;

  // Renderer connection (see toolkit/peer.h); the menu owns its peer.
  void SetPeer(std::unique_ptr<MenuPeer> peer);
  MenuPeer* Peer() const { return peer_.get(); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TMenuItem;
  TMenuItem* items_ = nullptr;
  TImageList* images_ = nullptr;
  bool auto_popup_ = true;
  TPopupAlignment alignment_ = paLeft;
  TComponent* popup_component_ = nullptr;
  bool open_ = false;
  std::unique_ptr<MenuPeer> peer_;
};

// Strips "&" accelerator markers ("&&" keeps one "&").
std::string StripHotkey(std::string_view caption);

}  // namespace tk
