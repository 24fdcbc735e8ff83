#pragma once
// A text on a form, which may be clicked as a link.

#include <string>
#include <string_view>

#include "toolkit/control.h"

namespace tk {

// A text on the form. Not windowed: it never takes the focus, but it can be
// clicked (a link). With AutoSize it takes the size of its text.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TLabel"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  void SetText(std::string_view text) override;
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* control);

 protected:
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AdjustSize();
  bool auto_size_ = true;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
  bool word_wrap_ = false;
  TWinControl* focus_control_ = nullptr;
};

}  // namespace tk
