#pragma once
// Group boxes.

#include <string>
#include <string_view>

#include "toolkit/control.h"

namespace tk {

// A framed group with a caption.
class TGroupBox : public TCustomControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  std::string ClassName() const override { return "TGroupBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

 protected:
  // Below the caption line.
  TRect AlignRect() const override;
};

}  // namespace tk
