#pragma once
// TFrmTrade_ZQZYHGJY_Hgls_Edit: the modal dialog in which one repo flow is viewed, created or
// edited, and the entry points the flow list opens it through.
//
// A flow belongs to a contract of the chosen account set, whose direction and market it takes.
// Its business type decides the layout: which amounts it carries ("ZJ" additional principal,
// "JX" interest settlement with its end date, "HK" buy-back with fees, commission and the
// optional buy-back interest, "MR" the initial trade with its total interest). The initial
// trade follows the account set's interest-calculation method ("VIVIVODLXJSFS"), which is
// read once per pass of the rules, so a failing lookup is told once and not by every rule.
// New flows are of the last three types only; the initial trade comes with its contract.
//
// Ownership: the entry functions create, show and free the dialog; the dialog owns its
// controls. Failures: every failed call is told in a message box where it happens and the
// operation stops; nothing throws out of a handler.
#include <string>
#include <string_view>

#include "data/variant.h"
#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/repo_editor_parts.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TFrmTrade_ZQZYHGJY_Hgls_Edit : public TBaseDialogForm {
 public:
  enum TEditMode { emView = 0, emNew = 1, emEdit = 2 };
  // The reasons RefreshFlowLookups reapplies the rules.
  enum TFlowChange : unsigned { fcAccountSet = 1, fcMarket = 2, fcDirection = 4, fcType = 8 };

  explicit TFrmTrade_ZQZYHGJY_Hgls_Edit(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFrmTrade_ZQZYHGJY_Hgls_Edit"; }

  // Controls, each with the label that names it.
  tk::TLabel* lblZt = nullptr;
  kx::host::TkxComboBook* cbzt = nullptr;
  tk::TLabel* lblYwrq = nullptr;
  kx::host::TkxfDateTimePicker* dtpYwrq = nullptr;
  tk::TLabel* lblHtxh = nullptr;
  kx::host::TkxComboBoxValue* cbbHtxh = nullptr;
  tk::TLabel* lblType = nullptr;
  kx::host::TkxComboBoxValue* cbbType = nullptr;
  tk::TLabel* lblYwlb = nullptr;
  kx::host::TkxComboBoxValue* cbbYwlb = nullptr;
  tk::TLabel* lblSc = nullptr;
  kx::host::TkxComboBoxValue* cbbSc = nullptr;
  tk::TLabel* lbl3 = nullptr;  // the principal's caption, by type
  tk::TCurrencyEdit* edtCsjyje = nullptr;
  tk::TLabel* lblBfzh = nullptr;
  kx::host::TkxComboBoxValue* cbbBfzh = nullptr;
  tk::TLabel* lblYj = nullptr;
  tk::TCurrencyEdit* edtYj = nullptr;
  tk::TLabel* lbl2 = nullptr;  // "手续费"
  tk::TCurrencyEdit* edtSxf = nullptr;
  tk::TLabel* lbl5 = nullptr;  // "＊结息截止日期"
  kx::host::TkxfDateTimePicker* dtpJxrq = nullptr;
  tk::TLabel* lblZlx = nullptr;
  tk::TCurrencyEdit* edtZlx = nullptr;
  kx::host::TkxEditButton* btnJsZlx = nullptr;
  // The currency shown beside the principal, fees, commission and interest.
  tk::TEdit* edtBz1 = nullptr;
  tk::TEdit* edtBz2 = nullptr;
  tk::TEdit* edtBz3 = nullptr;
  tk::TEdit* edtBz4 = nullptr;
  tk::TLabel* LabelZlxtxfs = nullptr;
  kx::host::TkxComboBoxValue* cbZlxtxfs = nullptr;
  tk::TLabel* lblFdzlxwh = nullptr;
  tk::TButton* tbFDLX = nullptr;

  // State.
  // The saved flow's history; hidden for a new one.
  tk::TButton* btnHistory = nullptr;

  int Mode() const { return mode_; }
  // Sets the title, the description, what the mode allows and the business types offered.
  void SetMode(int mode);
  int FlowNo() const { return flow_no_; }
  void SetFlowNo(int number) { flow_no_ = number; }
  int ContractKey() const { return contract_key_; }
  void SetContractKey(int number) { contract_key_ = number; }
  bool Loading() const { return loading_; }
  // The amortisation code of cbZlxtxfs; under the rate-table method the code "1", which no
  // entry carries, is kept and reported until an entry is chosen.
  std::string AmortisationCode() const { return amortisation_.Code(); }

  // Chooses the account set by program, without the change a person's choice starts.
  void ChooseAccountSet(std::string_view accountSet);

  // Loading and the rules that keep the fields consistent.
  bool LoadFlow();
  void RefreshFlowLookups(unsigned changes);
  void LoadContractList();
  void ApplyFlowType();
  void ApplyFlowInterestMethod();

  // Saving.
  std::string BuildFlowParams(std::string_view document);
  // The status of the create or edit request; -1 when none was sent (view mode).
  int SaveFlow();

  // Handlers.
  void cbztChange(tk::TObject* Sender);
  void cbbScChange(tk::TObject* Sender);
  void cbbYwlbChange(tk::TObject* Sender);
  void cbbTypeChange(tk::TObject* Sender);
  void cbbHtxhChange(tk::TObject* Sender);
  void cbZlxtxfsChange(tk::TObject* Sender);
  void btnJsZlxClick(tk::TObject* Sender);
  void tbFDLXClick(tk::TObject* Sender);
  void BBtnOKClick(tk::TObject* Sender);

 private:
  void CreateControls();
  void Prepare();
  // The chosen account set as a number; 0 when none is chosen.
  int AccountSet() const { return ChosenAccountSet(*cbzt); }
  const std::string& InterestMethod() { return interest_method_.Get(AccountSet()); }
  // Sets the window height the layout of the chosen type needs.
  void FitHeight();
  void OnUserChange(unsigned change);
  bool CheckSegments();

  int mode_ = emView;
  int flow_no_ = 0;
  int contract_key_ = 0;
  bool loading_ = false;
  TInterestMethod interest_method_;
  TAmortisationChoice amortisation_{cbZlxtxfs};
  // Where the interest field stands when it is not in the principal's place.
  tk::TRect interest_bounds_{};
};

// Opens the dialog for a new flow of account set `accountSet`. True when the user saved it
// under a number greater than 0; then `nodeKey` is the list key [null, new flow number].
bool NewFlow(std::string_view accountSet, kx::data::Variant& nodeKey);
// Opens the flow of a list key [L_BH, L_LSBH] for editing; true when the user saved it.
bool EditFlow(const kx::data::Variant& key);
// Shows the flow of a list key read-only; true only when the dialog closed with OK, which
// viewing does not offer.
bool ViewFlow(const kx::data::Variant& key);

}  // namespace kx::plugin
