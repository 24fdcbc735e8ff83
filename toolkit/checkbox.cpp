#include "toolkit/checkbox.h"

#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

const PropertyInfo* TCheckBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked),
      props::Make("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state_ == state) return;
  state_ = state;
  Changed(Aspect::Checked);
  // A check box clicks itself whenever its state changes (see TCheckBox).
  TWinControl::DoClick();
}

void TCheckBox::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(allow_grayed_ ? cbGrayed : cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

bool TCheckBox::Click() {
  return UserVerb([this] {
    if (FocusForClick()) Toggle();
  });
}

bool TCheckBox::Tick(bool checked) {
  if (Checked() == checked && state_ != cbGrayed) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!FocusForClick()) return;
    SetChecked(checked);
    done = true;
  });
  return reachable && done;
}

void TCheckBox::KeyPressDefault(char32_t& key) {
  if (key == ' ') Toggle();
}

}  // namespace tk
