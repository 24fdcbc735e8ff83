#pragma once
// TZqzyhgLXJSSet, the small dialog that asks for a rate and a number of days per year for a
// total-interest calculation, and AskInterestParameters, through which the contract and flow
// editors use it.
//
// Ownership: AskInterestParameters creates, shows and frees the dialog.
// Failures: refused input is told in a warning box and keeps the dialog open.
#include <string>

#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"

namespace kx::plugin {

class TZqzyhgLXJSSet : public TRateEntryForm {
 public:
  explicit TZqzyhgLXJSSet(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TZqzyhgLXJSSet"; }

  void BBtnOKClick(tk::TObject* Sender);
};

// Asks for a rate in percent and a number of days per year, both greater than 0. True when
// the user confirmed; then `rate` is the entered rate divided by 100 and `daysPerYear` the
// entered day count. Both are left alone when the user cancelled.
bool AskInterestParameters(double& rate, double& daysPerYear);

}  // namespace kx::plugin
