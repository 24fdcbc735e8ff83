#pragma once
// A tool bar and the buttons it places.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control.h"

namespace tk {

class TImageList;
class TPopupMenu;
class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button of a tool bar. Its parent should be a TToolBar, which places it.
class TToolButton : public TGraphicControl {
 public:
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;
  std::string ClassName() const override { return "TToolButton"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle style);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool value) { grouped_ = value; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool value);
  TPopupMenu* DropdownMenu() const { return dropdown_menu_; }
  void SetDropdownMenu(TPopupMenu* menu);
  TToolBar* ToolBar() const;
  void SetParent(TWinControl* parent) override;
  void SetVisible(bool visible) override;

  // User verb: the arrow of a drop-down button (or any button with a
  // drop-down menu) opens the menu below the button.
  bool ClickArrow();

 protected:
  void DoClick() override;
  void Notification(TComponent* component, TOperation operation) override;
  // A tool button shows its action's image too, and a check button its check.
  unsigned ShownActionValues(TActionValues& shown) const override;
  void ApplyActionValues(const TActionValues& values, unsigned which) override;

 private:
  TToolButtonStyle style_ = tbsButton;
  int image_index_ = -1;
  bool down_ = false;
  bool grouped_ = false;
  bool wrap_ = false;
  TPopupMenu* dropdown_menu_ = nullptr;
};

// A row of tool buttons placed left to right in the order they joined;
// hidden buttons take no room.
class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* AOwner);
  std::string ClassName() const override { return "TToolBar"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int index) const { return buttons_.at(index); }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool ShowCaptions() const { return show_captions_; }
  void SetShowCaptions(bool value);
  bool List() const { return list_; }
  void SetList(bool value);
  int ButtonWidth() const { return button_width_; }
  int ButtonHeight() const { return button_height_; }
  void SetButtonWidth(int value);
  void SetButtonHeight(int value);
  // Places the buttons again (after visibility or size changes).
  void ArrangeButtons();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TToolButton;
  void AddButton(TToolButton* button);
  void RemoveButton(TToolButton* button);
  std::vector<TToolButton*> buttons_;
  TImageList* images_ = nullptr;
  bool flat_ = false;
  bool show_captions_ = false;
  bool list_ = false;
  int button_width_ = 23;
  int button_height_ = 22;
  bool arranging_ = false;
};

}  // namespace tk
