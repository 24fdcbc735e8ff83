#pragma once
// TZqzyhgLLSet, the entry of one dated rate of a contract's rate table (sent to the server at
// once), and TRateEntryForm, the rate in percent and days per year that it shares with
// TZqzyhgLXJSSet (kxhgyw_ZqzyhglxjsSet.h).
//
// Ownership: the caller creates, shows and frees a dialog; a dialog owns its controls.
// Failures: refused input and a failed save are told in warning boxes and keep the dialog
// open with the user's input; a failed load in edit mode is silent.
#include <string>
#include <string_view>

#include "data/variant.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

// The rate in percent and the days per year, as both rate dialogs ask for them.
class TRateEntryForm : public TBaseDialogForm {
 public:
  // The two fields start at `top` (client coordinates).
  TRateEntryForm(tk::TComponent* AOwner, int top);
  std::string ClassName() const override { return "TRateEntryForm"; }

  tk::TLabel* lblLL = nullptr;
  tk::TCurrencyEdit* edtLL = nullptr;
  tk::TLabel* lblNjxts = nullptr;
  tk::TCurrencyEdit* edtNjxts = nullptr;

 protected:
  // Both greater than 0; otherwise the warning is shown and the field focused.
  bool CheckRate();
};

class TZqzyhgLLSet : public TRateEntryForm {
 public:
  enum Mode { kNew = 1, kEdit = 2 };

  explicit TZqzyhgLLSet(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TZqzyhgLLSet"; }

  tk::TLabel* lblKsrq = nullptr;
  kx::host::TkxfDateTimePicker* dtpksrq = nullptr;

  // Mode, contract and account set, with the mode's caption; a rate being edited keeps its
  // date, which becomes read-only.
  void Prepare(Mode mode, int contractNo, std::string_view accountSet);
  // Edit mode: fills date, rate and days from the server's entry for the date text `key`
  // ("yyyymmdd" as the list gives it) and takes its account set. False when none came.
  bool LoadRate(std::string_view key);
  Mode DialogMode() const { return mode_; }
  const std::string& AccountSet() const { return account_set_; }

  void BBtnOKClick(tk::TObject* Sender);

 private:
  Mode mode_ = kNew;
  int contract_no_ = 0;
  std::string account_set_;
};

// A date as the rate list keys its rows: "yyyymmdd".
std::string RateKeyText(kx::data::DateTime day);

// Opens the entry dialog for a new rate of `contractNo`. True when saved; `key` is then the
// rate's date as "yyyymmdd".
bool AddRateDialog(int contractNo, std::string_view accountSet, kx::data::Variant& key);
// Opens the entry dialog on the rate of date text `key`. True when saved.
bool EditRateDialog(int contractNo, std::string_view accountSet, std::string_view key);

}  // namespace kx::plugin
