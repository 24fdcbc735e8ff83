#pragma once
// Thgyw_ZqzyhglxSetForm: the modal dialog in which one accrued-interest record of a repo
// contract (the amount booked for one contract on one business day) is created, edited or
// viewed, and the entry points the interest list opens it through.
//
// The contract drop-down lists the contracts of the chosen account set and follows every
// change of it, keeping the chosen contract when it is still listed; the direction is the
// contract's and cannot be changed. Editing changes the amount alone: contract, account set
// and day are the record's key.
//
// Ownership: the entry functions create, show and free the dialog; the dialog owns its
// controls. Failures: a failed call is told in a message box where it happens and the
// operation stops; a failed save keeps the dialog open with the user's input.
#include <string>
#include <string_view>

#include "data/variant.h"
#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class Thgyw_ZqzyhglxSetForm : public TBaseDialogForm {
 public:
  enum TEditMode { emNew = 1, emEdit = 2, emView = 3 };

  explicit Thgyw_ZqzyhglxSetForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "Thgyw_ZqzyhglxSetForm"; }

  // Controls, each with the label that names it.
  tk::TLabel* lblFund = nullptr;
  kx::host::TkxComboBook* cbFund = nullptr;
  tk::TLabel* lblHtxh = nullptr;
  kx::host::TkxComboBoxValue* cbbHtxh = nullptr;
  tk::TLabel* lblYWLB = nullptr;
  kx::host::TkxComboBoxValue* cbYWLB = nullptr;
  tk::TLabel* lblKSRQ = nullptr;
  kx::host::TkxfDateTimePicker* dtpKSRQ = nullptr;
  tk::TLabel* lblLX = nullptr;
  tk::TCurrencyEdit* edtLX = nullptr;
  // The currency shown beside the amount.
  tk::TEdit* edtJsbz = nullptr;

  // The saved record's history; hidden for a new one.
  tk::TButton* btnHistory = nullptr;

  int Mode() const { return mode_; }
  // Sets the caption (also into LabelTitle), the account sets offered and, for viewing,
  // the buttons.
  void SetMode(int mode);
  // Fills the fields from the record of `key` (contract, day). False, after a warning box,
  // when the server refused with a text; a refusal without one loads nothing and is no
  // failure.
  bool LoadInterest(const kx::data::Variant& key);

  // Rebuilds the contract drop-down from the chosen account set's contracts.
  void LoadContractList();

  // Handlers.
  void cbFundChange(tk::TObject* Sender);
  void cbbHtxhChange(tk::TObject* Sender);
  void BtnOkClick(tk::TObject* Sender);

 private:
  void CreateControls();

  int mode_ = emNew;
};

// Opens the dialog for a new record of account set `accountSet`; true when it was saved.
bool NewInterest(std::string_view accountSet);
// Opens the record of `key` (an array of the contract's serial number and the day) for
// editing its amount; true when it was saved.
bool EditInterest(const kx::data::Variant& key);
// Shows the record of `key` read-only; true only when the dialog closed with OK, which viewing
// does not offer.
bool ViewInterest(const kx::data::Variant& key);

}  // namespace kx::plugin
