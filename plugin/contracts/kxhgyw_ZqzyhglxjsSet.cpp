/*
 * Asks for a rate and a day count in a modal dialog built on the shared rate entry form. OK closes
 * it only when the inherited CheckRate accepts the input.
 */
#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"

#include <memory>

namespace kx::plugin {

TZqzyhgLXJSSet::TZqzyhgLXJSSet(tk::TComponent* AOwner) : TRateEntryForm(AOwner, 44) {
  SetName("ZqzyhgLXJSSet");
  SetCaption("债券质押式回购利率");
  LabelTitle->SetCaption("债券质押式回购利率");
  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  DoCreate();
  SetActiveControl(edtLL);
}

void TZqzyhgLXJSSet::BBtnOKClick(tk::TObject*) {
  if (CheckRate()) SetModalResult(tk::mrOk);
}

bool AskInterestParameters(double& rate, double& daysPerYear) {
  std::unique_ptr<TZqzyhgLXJSSet> dialog(new TZqzyhgLXJSSet(nullptr));
  if (dialog->ShowModal() != tk::mrOk) return false;
  // The user types a percentage: 3.5 is returned as 0.035.
  rate = dialog->edtLL->Value() / 100;
  daysPerYear = dialog->edtNjxts->Value();
  return true;
}

}  // namespace kx::plugin
