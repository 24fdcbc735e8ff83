/*
 * Places tool buttons in a bar and handles their clicks, check state, images and drop-down menus.
 * A button joins or leaves through SetParent, which keeps the bar's buttons_ list in step with the
 * parent. Changes that affect size or position end in ArrangeButtons, which recomputes the whole
 * layout from that list. The list, the image list and the menu are plain pointers, so the button's
 * destructor and the Notification methods drop them when an object goes away.
 */
#include "toolkit/toolbar.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/imglist.h"
#include "toolkit/menus.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
  BeginDestroy();
  // The button leaves buttons_ before the bar lays itself out again, so that pass no longer
  // reaches a button being destroyed.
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
  // The button's own table is searched first, so an entry here wins over one of the same name in
  // the base class.
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

// Null without a parent or when the parent is not a tool bar, hence the check at each call.
TToolBar* TToolButton::ToolBar() const {
  return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // ToolBar() reads the current parent, so the old bar has to be told before the base call and the
  // new one after it.
  if (TToolBar* old = ToolBar()) old->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  if (TToolBar* bar = ToolBar()) bar->AddButton(this);
}

void TToolButton::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TGraphicControl::SetVisible(visible);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  if (style_ == style) return;
  style_ = style;
  // Separators keep their own width in the layout, so it must be set before the buttons are
  // arranged.
  if (style == tbsSeparator || style == tbsDivider) SetWidth(8);
  Changed(Aspect::Style);
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int index) {
  if (image_index_ == index) return;
  image_index_ = index;
  Changed(Aspect::Picture);
}

// Pressing a grouped check button releases its neighbours in both directions up to the first
// button that is ungrouped or of another style. With checks A, B, C, a separator and D, pressing C
// releases A and B but not D. The calls on neighbours pass false, which skips this block, so they
// do not spread further.
void TToolButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  // Grouped check buttons next to each other exclude each other.
  if (value && grouped_ && style_ == tbsCheck) {
    if (TToolBar* bar = ToolBar()) {
      auto& list = bar->buttons_;
      // The me + 1 below needs this button to be in the list, which SetParent sees to through
      // AddButton.
      auto me = std::find(list.begin(), list.end(), this);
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

// The returned bits say which fields of shown were filled in; Checked is reported only for a check
// button.
unsigned TToolButton::ShownActionValues(TActionValues& shown) const {
  unsigned aspects = TGraphicControl::ShownActionValues(shown) | aaImageIndex;
  shown.ImageIndex = image_index_;
  if (style_ == tbsCheck) {
    shown.Checked = down_;
    aspects |= aaChecked;
  }
  return aspects;
}

void TToolButton::ApplyActionValues(const TActionValues& values, unsigned which) {
  TGraphicControl::ApplyActionValues(values, which);
  if (which & aaImageIndex) SetImageIndex(values.ImageIndex);
  if (which & aaChecked) SetDown(values.Checked);
}

void TToolButton::DoClick() {
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  // A grouped button stays down when clicked again and comes up only through a neighbour. The
  // state changes before the handler runs, so OnClick sees the new Down.
  if (style_ == tbsCheck) SetDown(grouped_ ? true : !down_);
  // The body opens the menu only when neither a handler nor an action wants the click; otherwise
  // the menu is reached through ClickArrow.
  if (!OnClick && !Action() && dropdown_menu_) {
    TPoint at = ClientToScreen({0, Height()});
    dropdown_menu_->SetPopupComponent(this);
    dropdown_menu_->Popup(at.X, at.Y);
    return;
  }
  TGraphicControl::DoClick();
}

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
  // After this the click methods find null instead of a pointer to a menu that is gone.
  if (operation == opRemove && component == dropdown_menu_) dropdown_menu_ = nullptr;
}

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
  // The width is a minimum: with 10 set and 16 pixel images, buttons still come out at least 23
  // wide.
  button_width_ = value;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int value) {
  button_height_ = value;
  ArrangeButtons();
}

void TToolBar::AddButton(TToolButton* button) {
  // A second entry for the same button would give it two places in the row.
  if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end())
    buttons_.push_back(button);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  if (!Destroying()) ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
  // Moving buttons may lead back here, so a nested call is dropped while a pass is running.
  if (arranging_ || Destroying()) return;
  arranging_ = true;
  // Buttons share one size, wide enough for the widest caption and image.
  int w = button_width_, h = button_height_;
  int image_w = images_ ? images_->Width() : 16;
  int image_h = images_ ? images_->Height() : 16;
  // With 16 pixel images this gives 23 by 22, the default button size; 24 pixel images raise it to
  // 31 by 30.
  w = std::max(w, image_w + 7);
  h = std::max(h, image_h + 6);
  if (show_captions_) {
    // A font height may be negative, and only its size matters here.
    int text_h = std::abs(Font().Height());
    for (TToolButton* b : buttons_) {
      if (!b->Visible() || b->Style() == tbsSeparator || b->Style() == tbsDivider) continue;
      int tw = TextExtent(Font(), b->Caption()).X + 8;
      // In list mode the caption sits beside the image and the widths add up: a 40 pixel caption
      // needs 48, or 68 with a 16 pixel image. Otherwise the caption is below the image and adds
      // to the height instead.
      w = std::max(w, list_ ? tw + image_w + 4 : tw);
    }
    if (!list_) h = std::max(h, image_h + text_h + 10);
  }
  int x = 0, y = 0;
  for (TToolButton* b : buttons_) {
    // Skipped before Wrap is looked at, so a hidden button does not end a row either.
    if (!b->Visible()) continue;
    bool sep = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    int bw = sep ? b->Width() : w;
    b->SetBounds(x, y, bw, h);
    x += bw;
    // The wrap takes effect after this button, which remains the last of its row.
    if (b->Wrap()) {
      x = 0;
      y += h;
    }
  }
  arranging_ = false;
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Until another list is set, the next layout assumes 16 pixel images.
  if (operation == opRemove && component == images_) images_ = nullptr;
}

}  // namespace tk
