#pragma once
// A drop-down list, with or without an edit part.

#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/edit.h"
#include "toolkit/strings.h"
#include "toolkit/textbuffer.h"

namespace tk {

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A drop-down list, with an edit part except in csDropDownList style.
// A program setting ItemIndex or Text raises no event. A person choosing
// an entry raises OnClick, then OnSelect (or OnChange when there is no
// OnSelect); typing into the edit part raises OnChange.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  std::string ClassName() const override { return "TComboBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return item_index_; }
  // -1 or out of range clears the choice.
  void SetItemIndex(int index);
  std::string GetText() const override;
  // In csDropDownList style: chooses the entry with that text (ignoring
  // ASCII case), or none. Otherwise sets the edit text and chooses the entry
  // equal to it, if any.
  void SetText(std::string_view text) override;
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int value) { drop_down_count_ = value; }
  bool DroppedDown() const { return dropped_down_; }
  // By program; raises OnDropDown / OnCloseUp like the user's opening does.
  void SetDroppedDown(bool value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int MaxLength() const { return edit_.MaxLength(); }
  void SetMaxLength(int value) { edit_.SetMaxLength(value); }
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase value) { char_case_ = value; }
  int SelStart() const { return edit_.SelStart(); }
  int SelLength() const { return edit_.SelLength(); }
  void SetSelection(int start, int length);
  std::string SelText() const { return edit_.SelText(); }
  void SelectAll() { edit_.SelectAll(); }
  void Clear();
  bool HasEditPart() const { return style_ == csDropDown || style_ == csSimple; }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  // User verbs.
  bool DropDown();
  bool CloseUp();
  // Opens the list, picks entry `index` and closes the list.
  bool ChooseItem(int index);
  // The same for the first entry with this text; false when there is none.
  bool ChooseText(std::string_view text);
  bool Paste(std::string_view text);

 protected:
  virtual void Change();
  virtual void Select();
  virtual void DoDropDown();
  virtual void DoCloseUp();
  // Whether a person may open the list or choose from it (a read-only
  // descendant says no).
  virtual bool UserCanChoose() const { return true; }
  // A person picked entry `index` from the list.
  virtual void UserChose(int index);
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(Word& key, TShiftState shift) override;
  bool WantsKey(Word key, TShiftState shift) const override;
  // An open list closes when the focus leaves the combo box.
  void DoExit() override;
  TextBuffer edit_;

 private:
  void ItemsChanged();
  void SortItems();
  TStrings items_;
  TComboBoxStyle style_ = csDropDown;
  int item_index_ = -1;
  int drop_down_count_ = 8;
  bool dropped_down_ = false;
  bool sorted_ = false;
  TEditCharCase char_case_ = ecNormal;
};

}  // namespace tk
