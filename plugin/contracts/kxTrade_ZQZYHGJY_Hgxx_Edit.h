#pragma once
// TFrmTrade_ZQZYHGJY_Hgxx_Edit: the modal dialog in which one bond pledged repo contract is
// viewed, created or edited, and the entry points the contract list opens it through.
//
// The dialog keeps its lists consistent with the chosen account set, market, direction and
// the account set's interest-calculation method ("VIVIVODLXJSFS": "1" rate table, "2" total
// interest amortised from start to maturity ("6") or by segments ("7"), "3" neither), locks
// the terms once other records hang on the contract, checks the input on OK and saves the
// contract and then its pledged bonds. A new contract gets its number before the dialog shows,
// so its rates and segments can be recorded meanwhile; when it is abandoned they are dropped.
//
// Ownership: the entry functions create, show and free the dialog; the dialog owns its
// controls. Failures: every failed call is told in a message box at the place it happens and
// the operation stops; nothing throws out of a handler.
#include <string>
#include <string_view>

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/repo_editor_parts.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

// Told when the server could not give a contract's pledged bonds and gave no reason of its own.
inline constexpr char kPledgedBondsUnread[] =
    "未能读取本合同的质押证券列表，本次不能查看或修改质押证券";

class TFrmTrade_ZQZYHGJY_Hgxx_Edit : public TBaseDialogForm {
 public:
  enum TEditMode { emView = 0, emNew = 1, emEdit = 2 };
  // The reasons RefreshLookups rebuilds the dependent lists.
  enum TLookupChange : unsigned { lcAccountSet = 1, lcMarket = 2 };

  explicit TFrmTrade_ZQZYHGJY_Hgxx_Edit(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFrmTrade_ZQZYHGJY_Hgxx_Edit"; }

  // Controls, each with the label that names it.
  tk::TLabel* lblZt = nullptr;
  kx::host::TkxComboBook* cbzt = nullptr;
  tk::TLabel* lblSc = nullptr;
  kx::host::TkxComboBoxValue* cbbSc = nullptr;
  tk::TLabel* lblYwlb = nullptr;
  kx::host::TkxComboBoxValue* cbbYwlb = nullptr;
  tk::TLabel* lblKmbh = nullptr;
  tk::TEdit* edtKmbh = nullptr;
  kx::host::TkxEditButton* btnKmbh = nullptr;
  tk::TLabel* lblCjbh = nullptr;
  tk::TEdit* edtCjbh = nullptr;
  tk::TLabel* lblHtxh = nullptr;
  tk::TEdit* edthtxh = nullptr;
  tk::TLabel* lblCsJyr = nullptr;
  kx::host::TkxfDateTimePicker* dtpCsJyr = nullptr;
  tk::TLabel* lblGhjyr = nullptr;
  kx::host::TkxfDateTimePicker* dtpGhjyr = nullptr;
  tk::TLabel* lblTqghr = nullptr;
  kx::host::TkxfDateTimePicker* dtpTqghr = nullptr;
  tk::TLabel* lblSFJRJG = nullptr;
  kx::host::TkxComboBoxValue* cbSFJRJG = nullptr;
  tk::TLabel* lblXWDM = nullptr;
  kx::host::TkxComboBoxValue* cbbXWDM = nullptr;
  tk::TLabel* lblqsbh = nullptr;
  kx::host::TkxComboBoxValue* cbbqsbh = nullptr;
  tk::TLabel* lblGDDM = nullptr;
  kx::host::TkxComboBoxValue* cbbGDDM = nullptr;
  tk::TLabel* lblBfzh = nullptr;
  kx::host::TkxComboBoxValue* cbbBfzh = nullptr;
  tk::TLabel* lblCsjyje = nullptr;
  tk::TCurrencyEdit* edtCsjyje = nullptr;
  tk::TLabel* lblSxf = nullptr;
  tk::TCurrencyEdit* edtSxf = nullptr;
  tk::TLabel* lblYj = nullptr;
  tk::TCurrencyEdit* edtYj = nullptr;
  tk::TLabel* lblZlx = nullptr;
  tk::TCurrencyEdit* edtZlx = nullptr;
  kx::host::TkxEditButton* btnJsZlx = nullptr;
  // The currency shown beside each amount.
  tk::TEdit* edtBz1 = nullptr;
  tk::TEdit* edtBz2 = nullptr;
  tk::TEdit* edtBz3 = nullptr;
  tk::TEdit* edtBz4 = nullptr;
  tk::TLabel* lblZlxtxfs = nullptr;
  kx::host::TkxComboBoxValue* cbZlxtxfs = nullptr;
  tk::TLabel* lblZqlb = nullptr;
  tk::TButton* btnZQLB = nullptr;
  tk::TLabel* lblNll = nullptr;
  tk::TButton* btnNll = nullptr;
  // The saved contract's history; hidden for a new one.
  tk::TButton* btnHistory = nullptr;
  tk::TLabel* lblFdzlxwh = nullptr;
  tk::TButton* tbFDLX = nullptr;

  // State.
  int Mode() const { return mode_; }
  // Sets the title, the description and what the mode allows; edit mode also reads the
  // other-record count and locks the terms it protects.
  void SetMode(int mode);
  int ContractNo() const { return contract_no_; }
  void SetContractNo(int number) { contract_no_ = number; }
  int OtherRecordCount() const { return other_record_count_; }
  bool Saved() const { return saved_; }
  bool Loading() const { return loading_; }
  // The contract's pledged bonds as record-set XML, as loaded or as last confirmed.
  const std::string& PledgedBondDocument() const { return pledged_bonds_; }
  // False when the pledged bonds could not be read: then they are neither shown nor sent, so
  // that a list built on nothing never replaces the stored bonds.
  bool PledgedBondsRead() const { return pledged_bonds_read_; }
  // The amortisation code of cbZlxtxfs. A code none of its entries carries ("1" under the
  // rate-table method) is kept and reported until an entry is chosen.
  std::string AmortisationCode() const;

  // Chooses the account set by program; the lists are rebuilt by the caller, not by the
  // change a person's choice starts.
  void ChooseAccountSet(std::string_view accountSet);

  // Loading and the rules that keep the fields consistent.
  void LoadContract();
  void RefreshLookups(unsigned changes);
  void LoadSubjectCode();
  void LoadSeatList();
  void LoadHolderList();
  void LoadBrokerList();
  void LoadOtherRecordCount();
  void ApplyInterestMethod();

  // Saving.
  std::string BuildContractParams(std::string_view document);
  // The status of the create or edit request; -1 when none was sent (view mode).
  int SaveContract();

  // Handlers.
  void cbztChange(tk::TObject* Sender);
  void cbbScChange(tk::TObject* Sender);
  void cbbYwlbChange(tk::TObject* Sender);
  void cbbXWDMChange(tk::TObject* Sender);
  void cbZlxtxfsChange(tk::TObject* Sender);
  void btnKmbhClick(tk::TObject* Sender);
  void btnNllClick(tk::TObject* Sender);
  void btnZQLBClick(tk::TObject* Sender);
  void tbFDLXClick(tk::TObject* Sender);
  void btnJsZlxClick(tk::TObject* Sender);
  void BBtnOKClick(tk::TObject* Sender);
  void FormClose(tk::TObject* Sender, tk::TCloseAction& Action);
  void OptionalDateChange(tk::TObject* Sender);
  void CodeKeyPress(tk::TObject* Sender, char32_t& Key);

 private:
  void CreateControls();
  void Prepare();
  // The chosen account set as a number; 0 when none is chosen.
  int AccountSet() const;
  // The interest-calculation method of the chosen account set, read when this pass of the
  // rules first needs it, so a failing lookup is told once ("1" without an account set).
  const std::string& InterestMethod();
  // Chooses an amortisation code without raising the change.
  void ChooseAmortisation(std::string_view code);
  // Fills cbbXWDM ("1") or cbbGDDM ("0") from the account set's codes of the market.
  void LoadTradingCodes(kx::host::TkxComboBoxValue& target, std::string_view flag);
  // Each stops the save when it fails.
  bool CheckBusinessDays();
  bool CheckDateOrder();
  bool CheckSegments();
  // Replaces the contract's pledged bonds after a successful create or edit.
  void SendPledgedBonds();
  void DropAbandonedSegments();

  int mode_ = emView;
  int contract_no_ = 0;
  bool loading_ = false;
  int other_record_count_ = 0;
  bool saved_ = false;
  std::string pledged_bonds_;
  bool pledged_bonds_read_ = false;
  TInterestMethod interest_method_;
  TAmortisationChoice amortisation_{cbZlxtxfs};
};

// Opens the dialog for a new contract of account set `accountSet`. True when the user saved
// it under a number greater than 0, which is then in `contractNo`; otherwise the rates
// recorded under the number meanwhile are dropped.
bool NewContract(std::string_view accountSet, int& contractNo);
// Opens the contract for editing; true when the user saved it.
bool EditContract(int contractNo);
// Shows the contract read-only; true only when the dialog closed with OK, which viewing does
// not offer.
bool ViewContract(int contractNo);

}  // namespace kx::plugin
