/*
 * Turns a click or a typed space into the button's effect: DoClick hands the button's result to
 * its form and then runs the inherited click. Click puts the focus step and the UserVerb wrapper
 * around that path. TBitBtn adds a kind that presets the button's properties and, for bkClose,
 * replaces the click with closing the form.
 */
#include "toolkit/button.h"

#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

const PropertyInfo* TButton::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropEnabled,
      kPropParentFont,
      props::Make("Default", &TButton::Default, &TButton::SetDefault),
      props::Make("Cancel", &TButton::Cancel, &TButton::SetCancel),
      props::Make("ModalResult", &TButton::ModalResult, &TButton::SetModalResult),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  Changed(Aspect::Default);
}

void TButton::SetCancel(bool value) {
  if (cancel_ == value) return;
  cancel_ = value;
  Changed(Aspect::Default);
}

bool TButton::Click() {
  return UserVerb([this] {
    if (FocusForClick()) DoClick();
  });
}

void TButton::DoClick() {
  // Set before the inherited click, so a handler run from there can still replace the result.
  if (TForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  TWinControl::DoClick();
}

void TButton::KeyPressDefault(char32_t& key) {
  if (key == ' ') DoClick();
}

bool TButton::WantsKey(Word, TShiftState) const {
  return false;
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetGlyph(TBitmap glyph) {
  glyph_ = std::move(glyph);
  Changed(Aspect::Picture);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  struct KindInfo {
    const char* caption;
    TModalResult result;
    bool is_default;
    bool is_cancel;
  };
  // Indexed by the TBitBtnKind value, so the rows must follow the enum's order: bkCancel is 2 and
  // picks the third row. The bkCustom row only holds its place.
  static const KindInfo kinds[] = {
      {"", mrNone, false, false},      {"确定", mrOk, true, false},
      {"取消", mrCancel, false, true}, {"帮助", mrNone, false, false},
      {"是", mrYes, true, false},      {"否", mrNo, false, true},
      {"关闭", mrNone, false, false},  {"中止", mrAbort, false, false},
      {"重试", mrRetry, false, false}, {"忽略", mrIgnore, false, false},
      {"全部", mrAll, false, false},
  };
  // A custom kind keeps the caption, result and flags the button already has.
  if (kind == bkCustom) return;
  const KindInfo& k = kinds[kind];
  SetCaption(k.caption);
  SetModalResult(k.result);
  // Both flags are written each time, so changing from bkOK to bkCancel also clears Default.
  SetDefault(k.is_default);
  SetCancel(k.is_cancel);
  Changed(Aspect::Style);
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  Changed(Aspect::Style);
}

void TBitBtn::DoClick() {
  if (kind_ == bkClose) {
    if (TForm* form = GetParentForm(this)) form->Close();
    return;
  }
  TButton::DoClick();
}

}  // namespace tk
