// The contract editor's fields and layout, its three modes, the entry points that open it and
// the buttons that open the side tables.
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"

#include <memory>

#include "host/kxutils.h"
#include "plugin/contracts/kxZqzyhgBdzq.h"
#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxhgyw_zqzyhgll.h"
#include "plugin/framework/dialog_grid.h"
#include "plugin/framework/kxPosKeyPress.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// Applies to the deal number and the contract number; the account code field gets no limit from
// it.
constexpr int kCodeMaxLength = 50;
constexpr std::string_view kDateFormat = "yyyy-MM-dd";

using Grid = TDialogGrid;

}  // namespace

// The order matters: CreateControls makes the controls that the handlers and Prepare use, and
// Prepare comes last to fill in the starting values. The mode, contract number and data are set
// afterwards by the entry points.
TFrmTrade_ZQZYHGJY_Hgxx_Edit::TFrmTrade_ZQZYHGJY_Hgxx_Edit(tk::TComponent* AOwner)
    : TBaseDialogForm(AOwner) {
  SetName("FrmTrade_ZQZYHGJY_Hgxx_Edit");
  SetCaption("债券质押式回购交易");
  SetClientWidth(640);
  SetClientHeight(Grid::RowTop(12) + 45);
  CreateControls();
  OnClose = [this](tk::TObject* sender, tk::TCloseAction& action) { FormClose(sender, action); };
  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  // The lambda reads the number and the contract text when the button is pressed, so it is right
  // even though both are filled in after construction.
  btnHistory = AddHistoryButton(*this, [this] {
    return HistoryOf{"hgxx", contract_no_, "", "合同 " + edthtxh->Text()};
  });
  DoCreate();
  Prepare();
}

// The two numbers passed to the grid helpers are row and column, both from 0, with two fields to a
// row. A field's label and control must carry the same pair.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::CreateControls() {
  Grid grid(*this);
  constexpr int kControlWidth = Grid::kControlWidth;
  constexpr int kSmallButtonWidth = Grid::kSmallButtonWidth;
  constexpr int kAmountWidth = Grid::kAmountWidth;
  constexpr const int* kControlLeft = Grid::kControlLeft;

  lblZt = grid.Label("lblZt", "＊账    套", 0, 0);
  cbzt = grid.AccountSetChooser("cbzt", 0, 0);
  lblSc = grid.Label("lblSc", "＊交易市场", 0, 1);
  cbbSc = grid.Combo("cbbSc", 0, 1);
  cbbSc->SetHint("编辑科目编号");

  lblYwlb = grid.Label("lblYwlb", "＊回购方向", 1, 0);
  cbbYwlb = grid.Combo("cbbYwlb", 1, 0);
  lblKmbh = grid.Label("lblKmbh", "＊科目编号", 1, 1);
  // The edit gives up the button's width plus a gap of 2, and the button ends at the column's
  // right edge. With a control width of 150 and a button of 20, the edit would be 128 wide and the
  // button would start 130 from the column's left.
  edtKmbh = grid.Edit("edtKmbh", 1, 1, kControlWidth - kSmallButtonWidth - 2);
  btnKmbh = grid.SmallButton("btnKmbh", 1, 1, kControlLeft[1] + kControlWidth - kSmallButtonWidth);

  lblCjbh = grid.Label("lblCjbh", "成交编号", 2, 0);
  edtCjbh = grid.Edit("edtCjbh", 2, 0);
  edtCjbh->SetMaxLength(kCodeMaxLength);
  lblHtxh = grid.Label("lblHtxh", "＊合同编号", 2, 1);
  edthtxh = grid.Edit("edthtxh", 2, 1);
  edthtxh->SetMaxLength(kCodeMaxLength);

  lblCsJyr = grid.Label("lblCsJyr", "＊初始交易日", 3, 0);
  dtpCsJyr = grid.Date("dtpCsJyr", 3, 0, false);
  lblGhjyr = grid.Label("lblGhjyr", "购回交易日", 3, 1);
  dtpGhjyr = grid.Date("dtpGhjyr", 3, 1, true);

  lblTqghr = grid.Label("lblTqghr", "提前购回日", 4, 0);
  dtpTqghr = grid.Date("dtpTqghr", 4, 0, true);
  lblSFJRJG = grid.Label("lblSFJRJG", "是否为金融机构", 4, 1);
  cbSFJRJG = grid.Combo("cbSFJRJG", 4, 1);
  cbSFJRJG->SetItemsValues("0,1", "否,是");

  lblXWDM = grid.Label("lblXWDM", "席位代码", 5, 0);
  cbbXWDM = grid.Combo("cbbXWDM", 5, 0);
  lblqsbh = grid.Label("lblqsbh", "执行券商", 5, 1);
  cbbqsbh = grid.Combo("cbbqsbh", 5, 1);

  lblGDDM = grid.Label("lblGDDM", "股东代码", 6, 0);
  cbbGDDM = grid.Combo("cbbGDDM", 6, 0);
  lblBfzh = grid.Label("lblBfzh", "资金账户", 6, 1);
  cbbBfzh = grid.Combo("cbbBfzh", 6, 1);

  lblCsjyje = grid.Label("lblCsjyje", "＊初始交易金额", 7, 0);
  edtCsjyje = grid.Amount("edtCsjyje", "edtBz1", edtBz1, 7, 0, ",0.00;-,0.00");
  lblSxf = grid.Label("lblSxf", "手续费", 7, 1);
  edtSxf = grid.Amount("edtSxf", "edtBz2", edtBz2, 7, 1, "#,##0.00");

  lblYj = grid.Label("lblYj", "佣金", 8, 0);
  edtYj = grid.Amount("edtYj", "edtBz3", edtBz3, 8, 0, ",0.00;-,0.00");
  lblZlx = grid.Label("lblZlx", "＊总利息", 8, 1);
  edtZlx = grid.Amount("edtZlx", "edtBz4", edtBz4, 8, 1, "#,##0.00");
  // Narrowed after creation to make room for the calculate button, which sits at the right end of
  // the normal amount width.
  edtZlx->SetWidth(kAmountWidth - kSmallButtonWidth - 2);
  btnJsZlx = grid.SmallButton("btnJsZlx", 8, 1, kControlLeft[1] + kAmountWidth - kSmallButtonWidth);
  btnJsZlx->SetHint("计算总利息");

  lblZlxtxfs = grid.Label("lblZlxtxfs", "＊总利息摊销方式", 9, 0);
  cbZlxtxfs = grid.Combo("cbZlxtxfs", 9, 0);
  // The codes stored are "6" and "7"; the rate-table code "1" has no entry here on purpose and is
  // carried by TAmortisationChoice.
  cbZlxtxfs->SetItemsValues("6,7", "开始日至到期日摊销,分段摊销");
  lblFdzlxwh = grid.Label("lblFdzlxwh", "＊分段总利息维护", 9, 1);
  tbFDLX = grid.Button("tbFDLX", "分段总利息维护", 9, 1);

  lblZqlb = grid.Label("lblZqlb", "质押证券", 10, 0);
  btnZQLB = grid.Button("btnZQLB", "证券列表", 10, 0);
  lblNll = grid.Label("lblNll", "＊回购利率", 10, 1);
  btnNll = grid.Button("btnNll", "回购利率设置", 10, 1);

  // Handlers are attached once every control exists, because a change in one field may touch
  // others.
  cbzt->OnChange = [this](tk::TObject* s) { cbztChange(s); };
  cbbSc->OnChange = [this](tk::TObject* s) { cbbScChange(s); };
  cbbYwlb->OnChange = [this](tk::TObject* s) { cbbYwlbChange(s); };
  cbbXWDM->OnChange = [this](tk::TObject* s) { cbbXWDMChange(s); };
  cbZlxtxfs->OnChange = [this](tk::TObject* s) { cbZlxtxfsChange(s); };
  btnKmbh->OnClick = [this](tk::TObject* s) { btnKmbhClick(s); };
  btnJsZlx->OnClick = [this](tk::TObject* s) { btnJsZlxClick(s); };
  btnNll->OnClick = [this](tk::TObject* s) { btnNllClick(s); };
  btnZQLB->OnClick = [this](tk::TObject* s) { btnZQLBClick(s); };
  tbFDLX->OnClick = [this](tk::TObject* s) { tbFDLXClick(s); };
  for (tk::TEdit* code : {edtKmbh, edtCjbh, edthtxh})
    code->OnKeyPress = [this](tk::TObject* s, char32_t& key) { CodeKeyPress(s, key); };
  // Both events lead to the same handler. It derives the format from the check box alone, so
  // running twice for one action gives the same result.
  for (kx::host::TkxfDateTimePicker* optional : {dtpGhjyr, dtpTqghr}) {
    optional->OnClick = [this](tk::TObject* s) { OptionalDateChange(s); };
    optional->OnChange = [this](tk::TObject* s) { OptionalDateChange(s); };
  }
}

// What every new dialog starts with, before a mode is set.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::Prepare() {
  other_record_count_ = 0;
  dtpTqghr->SetChecked(false);
  cbbSc->SetItemsValues("1,2", "上海,深圳");
  cbbSc->SetItemIndex(0);
  cbbYwlb->SetItemsValues("1351,1353", "融资,融券");
  cbbYwlb->SetItemIndex(0);
  // ValueAt(0) is "6", start to maturity, so a new dialog begins with a listed code.
  ChooseAmortisation(cbZlxtxfs->ValueAt(0));
  for (tk::TEdit* currency : {edtBz1, edtBz2, edtBz3, edtBz4}) currency->SetText("CNY");
  // One ceiling for all four amounts, set here so that it holds in every mode.
  for (tk::TCurrencyEdit* amount : {edtCsjyje, edtSxf, edtYj, edtZlx})
    amount->SetMaxValue(kMaxRepoAmount);
  SetControlsReadOnly({edtBz1, edtBz2, edtBz3, edtBz4, cbSFJRJG}, true);
  saved_ = false;
}

// Sets what may be changed in each mode. It is called once on a freshly prepared dialog, as the
// branches only add to that state and do not undo one another.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::SetMode(int mode) {
  mode_ = mode;
  // A new contract has no saved record yet, so there is no history to show.
  btnHistory->SetVisible(mode != emNew);
  SetRepoEditorTitles(*this, mode);
  switch (mode) {
    case emView:
      BBtnOK->Hide();
      BBtnCancel->SetCaption("关闭");
      // Locks the whole form first; the exceptions below must follow it, or the bond button would
      // be locked again. The account code button stays locked because its click would make the
      // code field editable.
      SetFormReadOnly();
      SetControlReadOnly(btnKmbh, true);
      // The pledged bonds can still be looked at.
      SetControlReadOnly(btnZQLB, false);
      cbzt->SetEntryID(0);
      break;
    case emNew:
      // The account code starts locked for new and edited contracts alike; btnKmbh unlocks it for
      // typing by hand.
      SetControlReadOnly(edtKmbh, true);
      cbzt->SetEntryID(1);
      break;
    case emEdit:
      // The account set and market of an existing contract stay fixed. OpenExisting has already
      // set the contract number when this branch runs.
      SetControlsReadOnly({cbzt, cbbSc, edtKmbh}, true);
      LoadOtherRecordCount();
      cbzt->SetEntryID(1);
      break;
  }
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnKmbhClick(tk::TObject*) {
  // Each press flips the lock, so a second press protects the code again.
  SetControlReadOnly(edtKmbh, !edtKmbh->ReadOnly());
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnNllClick(tk::TObject*) {
  // Rates are kept under the contract number, not in this dialog, which is why a new contract
  // needs its number before the editor is shown. The last argument allows changes except in view
  // mode.
  ShowRateList(cbzt->GetValue(), contract_no_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnZQLBClick(tk::TObject*) {
  // Without this check, a list that could not be read would look like a contract with no pledged
  // bonds.
  if (!pledged_bonds_read_) {
    kx::host::kxMsgBox(kPledgedBondsUnread, "质押证券", kMbWarning);
    return;
  }
  // The bonds come from the editor's own list, unlike rates and segments, which are opened by
  // contract number.
  ShowPledgedBonds(cbbSc->GetValue(), pledged_bonds_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::tbFDLXClick(tk::TObject*) {
  ShowSegments(AccountSet(), contract_no_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::CodeKeyPress(tk::TObject*, char32_t& Key) {
  FilterKey(Key);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::OptionalDateChange(tk::TObject* Sender) {
  auto* picker = dynamic_cast<kx::host::TkxfDateTimePicker*>(Sender);
  // The event carries a plain TObject; a sender that is not a date picker is ignored.
  if (picker == nullptr) return;
  // An unchecked picker still holds a date, so the blank format is what keeps it from looking like
  // a chosen one.
  picker->SetFormat(picker->Checked() ? kDateFormat : kBlankDateFormat);
}

// Entry points.

namespace {

using Editor = TFrmTrade_ZQZYHGJY_Hgxx_Edit;

// Drops the rates recorded under the number of a new contract that was not saved.
void DropAbandonedRates(const Editor& editor, int contractNo) {
  // For contract 57 the request is <Param l_bh="57" />.
  CallService(method::GetZqzyhg_Deletell, FillTemplate("<Param l_bh=\"%d\" />", contractNo),
              FailureBox::WithText(editor.Caption(), kMbWarning));
}

// A fresh number for a new contract; 0 when the server gives none.
int ReserveContractNumber() {
  const ServiceAnswer answer =
      CallService(method::GetZqzyhg_ID, "", FailureBox::WithText("获取流水编号", kMbWarning));
  if (answer.Failed()) return 0;
  const kx::data::Variant& id = answer.First("l_id");
  // A missing number and a failed call both end as 0, which NewContract takes as no number.
  return id.IsNull() ? 0 : static_cast<int>(id.AsInt(0));
}

bool OpenExisting(int contractNo, int mode) {
  // The editor has no owner, so the unique_ptr alone frees it on return.
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetContractNo(contractNo);
  editor->SetMode(mode);
  // Loading comes last, once the number says which contract and the mode has set the locks. The
  // result is true only when the dialog closes with OK.
  editor->LoadContract();
  return editor->ShowModal() == tk::mrOk;
}

}  // namespace

// Fills in the defaults, reserves a number and shows the editor. contractNo is written only on
// success, so the caller must not use it after false.
bool NewContract(std::string_view accountSet, int& contractNo) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetMode(Editor::emNew);
  editor->ChooseAccountSet(accountSet);
  const kx::data::DateTime today = DefaultBusinessDate();
  editor->dtpCsJyr->SetDate(today);
  editor->dtpGhjyr->SetDate(kx::data::Variant(today));
  editor->dtpTqghr->SetDate(today);
  // The early buy-back date is preset to today but left unchecked: ticking it offers a sensible
  // date. The handler is called directly so that the blank format is in place before the dialog
  // appears.
  editor->dtpTqghr->SetChecked(false);
  editor->OptionalDateChange(editor->dtpTqghr);
  editor->RefreshLookups(Editor::lcAccountSet);
  editor->LoadContract();
  // Reserved before ShowModal, so that rates entered while the dialog is open already have a
  // number to be stored under.
  const int number = ReserveContractNumber();
  editor->SetContractNo(number);
  if (editor->ShowModal() == tk::mrOk) {
    // Without a reserved number there is no row the list could select, so even OK counts as not
    // added.
    if (number <= 0) return false;
    contractNo = number;
    return true;
  }
  // On cancel the contract itself was not saved, but its rates may have been; they would otherwise
  // remain under a number no contract uses.
  DropAbandonedRates(*editor, number);
  return false;
}

bool EditContract(int contractNo) {
  return OpenExisting(contractNo, Editor::emEdit);
}

bool ViewContract(int contractNo) {
  return OpenExisting(contractNo, Editor::emView);
}

}  // namespace kx::plugin
