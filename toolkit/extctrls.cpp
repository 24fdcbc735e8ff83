#include "toolkit/extctrls.h"

#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

// ------------------------------------------------------------------ TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetParentColor(false);
}

const PropertyInfo* TPanel::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      kPropTabStop,
      props::MakeEnum("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter),
      props::MakeEnum("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner),
      props::Make("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth),
      props::Make("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomControl::FindProperty(name);
}

// Bevels and borders alter both the look and the inset of AlignRect, so the children must be laid
// out again. SetAlignment does without this because AlignRect ignores the alignment.
void TPanel::Restyle() {
  Changed(Aspect::Style);
  Realign();
}

void TPanel::SetBevelOuter(TPanelBevel value) {
  if (bevel_outer_ == value) return;
  bevel_outer_ = value;
  Restyle();
}

void TPanel::SetBevelInner(TPanelBevel value) {
  if (bevel_inner_ == value) return;
  bevel_inner_ = value;
  Restyle();
}

void TPanel::SetBevelWidth(int value) {
  if (bevel_width_ == value) return;
  bevel_width_ = value;
  Restyle();
}

void TPanel::SetBorderWidth(int value) {
  if (border_width_ == value) return;
  border_width_ = value;
  Restyle();
}

void TPanel::SetBorderStyle(TBorderStyle value) {
  if (border_style_ == value) return;
  border_style_ = value;
  Restyle();
}

void TPanel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

TRect TPanel::AlignRect() const {
  // With a border width of 2, both bevels at width 1 and a single border, the inset is 2 + 1 + 1 +
  // 1 = 5, so a client area of 0,0,185,41 becomes 5,5,180,36.
  int inset = border_width_;
  if (bevel_outer_ != bvNone) inset += bevel_width_;
  if (bevel_inner_ != bvNone) inset += bevel_width_;
  if (border_style_ == bsSingle) inset += 1;
  TRect r = ClientRect();
  r.Left += inset;
  r.Top += inset;
  // A panel smaller than its insets gets an empty area, not an inverted one: with inset 5 and a
  // client width of 8, Right would be 3 and is raised to 5.
  r.Right = std::max(r.Left, r.Right - inset);
  r.Bottom = std::max(r.Top, r.Bottom - inset);
  return r;
}

// ------------------------------------------------------------------ TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 50, 50);
}

const PropertyInfo* TBevel::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::MakeEnum("Shape", &TBevel::Shape, &TBevel::SetShape),
      props::MakeEnum("Style", &TBevel::Style, &TBevel::SetStyle),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

void TBevel::SetShape(TBevelShape value) {
  if (shape_ == value) return;
  shape_ = value;
  Changed(Aspect::Style);
}

void TBevel::SetStyle(TBevelStyle value) {
  if (style_ == value) return;
  style_ = value;
  Changed(Aspect::Style);
}

// ---------------------------------------------------------- TPicture/TImage

void TPicture::Assign(TBitmap bitmap) {
  bitmap_ = std::move(bitmap);
  // The old bitmap is not compared, so assigning an equal one still notifies.
  if (OnChange) OnChange();
}

bool TPicture::LoadFromResourceName(std::string_view name) {
  const TBitmap* found = Application().FindBitmapResource(name);
  // An unknown name leaves the current picture in place and sends no notification.
  if (!found) return false;
  Assign(*found);
  return true;
}

void TPicture::LoadFromFile(std::string_view path) {
  TBitmap b;
  // Nothing is opened here, so a missing file goes unnoticed at this point.
  b.Source = path;
  Assign(std::move(b));
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
  // This is the image's only link to its picture: replacing OnChange from outside would stop both
  // the automatic sizing and the report of a new picture.
  picture_.OnChange = [this] { PictureChanged(); };
}

const PropertyInfo* TImage::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropEnabled,
      props::Make("Stretch", &TImage::Stretch, &TImage::SetStretch),
      props::Make("Transparent", &TImage::Transparent, &TImage::SetTransparent),
      props::Make("Center", &TImage::Center, &TImage::SetCenter),
      props::Make("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

void TImage::PictureChanged() {
  // A bitmap whose width is not known leaves the control at its present size instead of collapsing
  // it.
  if (auto_size_ && !picture_.Empty() && picture_.Width() > 0)
    SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
  Changed(Aspect::Picture);
}

void TImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  Changed(Aspect::Style);
}

void TImage::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  Changed(Aspect::Style);
}

void TImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  Changed(Aspect::Style);
}

void TImage::SetProportional(bool value) {
  if (proportional_ == value) return;
  proportional_ = value;
  Changed(Aspect::Style);
}

void TImage::SetAutoSize(bool value) {
  // There is no early return: setting true again reapplies the picture's size, for example after
  // the bounds were changed by hand. Setting false keeps the current size.
  auto_size_ = value;
  if (value) PictureChanged();
}

// ------------------------------------------------------------ TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

const PropertyInfo* TSpeedButton::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropEnabled,
      kPropParentFont,
      props::Make("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat),
      props::Make("Down", &TSpeedButton::Down, &TSpeedButton::SetDown),
      props::Make("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

void TSpeedButton::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  Changed(Aspect::Style);
}

void TSpeedButton::SetGlyph(TBitmap glyph) {
  glyph_ = std::move(glyph);
  Changed(Aspect::Picture);
}

void TSpeedButton::SetDown(bool value) {
  // A button outside a group cannot stay down, so a request to press it becomes a request to raise
  // it.
  if (group_index_ == 0) value = false;
  if (down_ == value) return;
  down_ = value;
  // Buttons of one group in one parent exclude each other.
  if (value && Parent()) {
    // The siblings are raised with SetDown(false), which skips this block, so the calls go no
    // deeper than one level.
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
      if (other && other != this && other->group_index_ == group_index_) other->SetDown(false);
    }
  }
  Changed(Aspect::Checked);
}

// In a group, a click presses a raised button; one that is already down is raised only with
// AllowAllUp and otherwise stays down, like a radio button. The state is settled first, so that
// the base class's click handling sees the new value.
void TSpeedButton::DoClick() {
  if (group_index_ != 0) {
    if (!down_) {
      SetDown(true);
    } else if (allow_all_up_) {
      down_ = false;
      Changed(Aspect::Checked);
    }
  }
  TGraphicControl::DoClick();
}

}  // namespace tk
