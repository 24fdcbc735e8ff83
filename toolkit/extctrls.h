/*
 * Declares simple visual controls that hold their settings in private fields and contain no
 * drawing code. Setters whose effect can be seen are implemented out of line, where they also send
 * change reports; the few inline ones only store a value. TPanel additionally feeds its bevels and
 * border into the layout of its children, and TImage listens to the TPicture it owns.
 */
#pragma once
// Panels, bevels, images and speed buttons.

#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/forms.h"

namespace tk {

// For the layout each value except bvNone counts the same: bvSpace also takes up BevelWidth.
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// A container band; its bevels and border narrow the client area.
class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* AOwner);
  std::string ClassName() const override { return "TPanel"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TPanelBevel BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TPanelBevel value);
  TPanelBevel BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TPanelBevel value);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int value);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

 protected:
  // Depends on both bevels, the bevel width, the border width and the border style; a setter for
  // any of these has to go through Restyle.
  TRect AlignRect() const override;

 private:
  // Call it after storing the new value, because AlignRect reads the fields.
  void Restyle();
  // The defaults leave an inset of 1: one outer bevel of width 1, no inner bevel and no border.
  TPanelBevel bevel_outer_ = bvRaised;
  TPanelBevel bevel_inner_ = bvNone;
  int bevel_width_ = 1;
  int border_width_ = 0;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Unlike a panel's, its settings affect the look alone, so no setter triggers a layout.
class TBevel : public TGraphicControl {
 public:
  explicit TBevel(TComponent* AOwner);
  std::string ClassName() const override { return "TBevel"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle value);

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// The picture of an image control: empty or one bitmap.
class TPicture {
 public:
  bool Empty() const { return bitmap_.Empty(); }
  const TBitmap& Bitmap() const { return bitmap_; }
  // Takes the bitmap by value, so a caller can move a large one in. The other ways to change the
  // picture all end here, which is why OnChange fires for each of them.
  void Assign(TBitmap bitmap);
  void Clear() { Assign(TBitmap{}); }
  // From the application's bitmap resources; false when there is none.
  bool LoadFromResourceName(std::string_view name);
  // A file the renderer loads; kept as the bitmap's Source.
  void LoadFromFile(std::string_view path);
  int Width() const { return bitmap_.Width; }
  int Height() const { return bitmap_.Height; }
  // There is room for one listener, and it may be empty. TImage takes the slot in its constructor.
  std::function<void()> OnChange;

 private:
  TBitmap bitmap_;
};

// The picture is handed out by reference, so callers change it without going through the control,
// which learns of it from OnChange.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  std::string ClassName() const override { return "TImage"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  // With AutoSize the control takes the picture's size.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);

 private:
  // Runs after each assignment to the picture and whenever AutoSize is set to true.
  void PictureChanged();
  TPicture picture_;
  bool stretch_ = false;
  bool transparent_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool auto_size_ = false;
};

// A flat button without focus; with GroupIndex it stays down.
class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  std::string ClassName() const override { return "TSpeedButton"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap glyph);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int value) { group_index_ = value; }
  bool Down() const { return down_; }
  // Does not look at AllowAllUp: code may raise the last pressed button of a group, while a click
  // may not.
  void SetDown(bool value);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool value) { allow_all_up_ = value; }
  int NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(int value) { num_glyphs_ = value; }

 protected:
  void DoClick() override;

 private:
  bool flat_ = false;
  TBitmap glyph_;
  // 0 means no group. Other values link the buttons that share both the number and the parent.
  int group_index_ = 0;
  bool down_ = false;
  // Matters only when a button that is already down is clicked.
  bool allow_all_up_ = false;
  int num_glyphs_ = 1;
};

}  // namespace tk
