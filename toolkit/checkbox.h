#pragma once
// A check box.

#include <string>
#include <string_view>

#include "toolkit/control.h"

namespace tk {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Setting Checked raises OnClick, also when a program sets it, so that handlers
// that keep other controls in step with the box run however its state changed.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  // User verb: a click moves to the next state (unchecked, checked, grayed
  // when allowed).
  bool Click() override;
  // User verb: ticks or unticks; nothing when already so.
  bool Tick(bool checked);

 protected:
  void KeyPressDefault(char32_t& key) override;
  // Unchecked, checked, then grayed when allowed.
  void Toggle();

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

}  // namespace tk
