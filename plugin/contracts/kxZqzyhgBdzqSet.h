#pragma once
// TFrmBdzqSet: the entry dialog in which one pledged bond of a contract and its quantity are
// chosen, from the bonds of the contract's market.
//
// Ownership: the caller creates, shows and frees the dialog; the dialog owns its controls.
// Failures: a failed security list is told in a warning box and leaves the list empty, so
// the required-field check then refuses OK. Nothing throws out of the dialog's operations.
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "data/variant.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

// One bond as the list and the entry dialog exchange it.
struct PledgedBond {
  kx::data::Variant zqnm;  // internal security number; null while none is chosen
  std::string code;        // vc_zqdm as the list shows it
  std::string name;        // vc_zqjc
  double quantity = 0;     // en_sl
};

// One entry of the security list: its label and the code and name shown for it once chosen.
struct SecurityEntry {
  std::string label;
  std::string code;
  std::string name;
};

// The label and parts of one row of the security list (l_zqnm, vc_isin, vc_zqdm, vc_zqmc,
// vc_scbm, l_sclb): the ISIN (or the code when there is none) padded with blanks to eight
// characters, the name, and the market suffix: "(" vc_scbm ")", else by l_sclb "(SH)",
// "(SZ)", "(YH)" or "(" l_sclb ")".
SecurityEntry MakeSecurityEntry(const kx::data::RecordSet& rows, int row);

class TFrmBdzqSet : public TBaseDialogForm {
 public:
  explicit TFrmBdzqSet(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFrmBdzqSet"; }

  tk::TLabel* lblZqdm = nullptr;
  kx::host::TkxComboBoxValue* cbZqdm = nullptr;
  tk::TLabel* lblSL = nullptr;
  tk::TCurrencyEdit* edtSL = nullptr;

  // Fills the security list with the pledgeable bonds of a market ("1", "2").
  void LoadSecurities(std::string_view marketCode);
  // Shows a bond: chooses its security (none for a null number) and its quantity.
  void SetBond(const PledgedBond& bond);
  // The bond as last confirmed with OK (or as set).
  const PledgedBond& Bond() const { return bond_; }
  const std::vector<SecurityEntry>& Entries() const { return entries_; }

  void BBtnOKClick(tk::TObject* Sender);

 private:
  std::vector<SecurityEntry> entries_;
  PledgedBond bond_;
};

// Opens the entry dialog for `bond` with the securities of `marketCode`. True when the user
// confirmed; `bond` then holds the choice. Cancel leaves it alone.
bool EditPledgedBond(std::string_view marketCode, PledgedBond& bond);

}  // namespace kx::plugin
