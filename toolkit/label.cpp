#include "toolkit/label.h"

#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

const PropertyInfo* TLabel::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
      props::Make("Transparent", &TLabel::Transparent, &TLabel::SetTransparent),
      props::Make("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

void TLabel::SetText(std::string_view text) {
  TGraphicControl::SetText(text);
  AdjustSize();
}

void TLabel::SetAutoSize(bool value) {
  auto_size_ = value;
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!auto_size_ || word_wrap_) return;
  TPoint ext = TextExtent(Font(), Caption());
  SetBounds(Left(), Top(), ext.X, ext.Y);
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

void TLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Changed(Aspect::Alignment);
}

void TLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  Changed(Aspect::Style);
}

void TLabel::SetWordWrap(bool value) {
  if (word_wrap_ == value) return;
  word_wrap_ = value;
  Changed(Aspect::Alignment);
  AdjustSize();
}

void TLabel::SetFocusControl(TWinControl* control) {
  Observe(focus_control_, control);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}

}  // namespace tk
