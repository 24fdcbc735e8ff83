#include "toolkit/groupbox.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/property_helpers.h"

namespace tk {

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 105);
}

const PropertyInfo* TGroupBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {kPropCaption, kPropColor, kPropEnabled,
                                                  kPropParentColor, kPropParentFont};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomControl::FindProperty(name);
}

TRect TGroupBox::AlignRect() const {
  int caption = std::abs(Font().Height()) + 3;
  return {2, caption, std::max(2, Width() - 2), std::max(caption, Height() - 2)};
}

}  // namespace tk
