// The flow editor's fields and layout, its three modes and the entry points that open it.
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"

#include <memory>

#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/framework/dialog_grid.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin {

namespace {

constexpr char kPlainAmount[] = ",0.00;-,0.00";
constexpr char kGroupedAmount[] = "#,##0.00";

using Grid = TDialogGrid;

}  // namespace

TFrmTrade_ZQZYHGJY_Hgls_Edit::TFrmTrade_ZQZYHGJY_Hgls_Edit(tk::TComponent* AOwner)
    : TBaseDialogForm(AOwner) {
  SetName("FrmTrade_ZQZYHGJY_Hgls_Edit");
  SetCaption("债券质押式回购交易");
  SetClientWidth(640);
  CreateControls();
  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  // The number is fetched through a callback because it is not known yet: OpenExisting calls
  // SetFlowNo only after the constructor has finished.
  btnHistory = AddHistoryButton(*this, [this] {
    return HistoryOf{"hgls", flow_no_, "", "流水 " + std::to_string(flow_no_)};
  });
  DoCreate();
  Prepare();
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::CreateControls() {
  // The last two numbers of a call are row and column, both from 0: lblType at 1, 1 stands in the
  // second row, right-hand column.
  Grid grid(*this);
  lblZt = grid.Label("lblZt", "＊账    套", 0, 0);
  cbzt = grid.AccountSetChooser("cbzt", 0, 0);
  lblYwrq = grid.Label("lblYwrq", "＊业务日期", 0, 1);
  dtpYwrq = grid.Date("dtpYwrq", 0, 1, false);

  lblHtxh = grid.Label("lblHtxh", "＊合同编号", 1, 0);
  cbbHtxh = grid.Combo("cbbHtxh", 1, 0);
  lblType = grid.Label("lblType", "＊业务类别", 1, 1);
  cbbType = grid.Combo("cbbType", 1, 1);

  lblYwlb = grid.Label("lblYwlb", "＊回购方向", 2, 0);
  cbbYwlb = grid.Combo("cbbYwlb", 2, 0);
  lblSc = grid.Label("lblSc", "＊交易市场", 2, 1);
  cbbSc = grid.Combo("cbbSc", 2, 1);

  lbl3 = grid.Label("lbl3", "＊追加本金", 3, 0);
  // Each Amount call also creates the currency box beside the field and stores it in the edtBz
  // pointer passed in, which Prepare needs when it fills the boxes.
  edtCsjyje = grid.Amount("edtCsjyje", "edtBz1", edtBz1, 3, 0, kPlainAmount);
  lblBfzh = grid.Label("lblBfzh", "资金账户", 3, 1);
  cbbBfzh = grid.Combo("cbbBfzh", 3, 1);

  lblYj = grid.Label("lblYj", "佣金", 4, 0);
  edtYj = grid.Amount("edtYj", "edtBz3", edtBz3, 4, 0, kPlainAmount);
  // Fees and the settlement end date share a place: no business type carries both.
  lbl2 = grid.Label("lbl2", "手续费", 4, 1);
  edtSxf = grid.Amount("edtSxf", "edtBz2", edtBz2, 4, 1, kGroupedAmount);
  lbl5 = grid.Label("lbl5", "＊结息截止日期", 4, 1);
  dtpJxrq = grid.Date("dtpJxrq", 4, 1, false);

  lblZlx = grid.Label("lblZlx", "＊总利息", 5, 0);
  edtZlx = grid.Amount("edtZlx", "edtBz4", edtBz4, 5, 0, kGroupedAmount);
  edtZlx->SetMaxLength(0);
  // The field gives up room at its right end for the calculate button, with a gap of 2 between
  // them. If the amount width were 120 and the button 20, the field would be 98 wide and the
  // button would start at 100.
  edtZlx->SetWidth(Grid::kAmountWidth - Grid::kSmallButtonWidth - 2);
  btnJsZlx = grid.SmallButton("btnJsZlx", 5, 0,
                              Grid::kControlLeft[0] + Grid::kAmountWidth - Grid::kSmallButtonWidth);
  btnJsZlx->SetHint("计算总利息");
  btnJsZlx->SetShowHint(true);
  // Taken after the width is reduced, so that a field put back to these bounds still leaves room
  // for the button.
  interest_bounds_ = edtZlx->BoundsRect();

  LabelZlxtxfs = grid.Label("LabelZlxtxfs", "＊总利息摊销方式", 6, 0);
  cbZlxtxfs = grid.Combo("cbZlxtxfs", 6, 0);
  cbZlxtxfs->SetItemsValues("6,7", "开始日至到期日摊销,分段摊销");
  lblFdzlxwh = grid.Label("lblFdzlxwh", "＊分段总利息维护", 6, 1);
  tbFDLX = grid.Button("tbFDLX", "分段总利息维护", 6, 1);

  edtSxf->SetMaxLength(0);

  // The handlers are connected once the fields above exist, as a handler may touch any of them.
  // Prepare and SetMode run later, with the handlers already in place.
  cbzt->OnChange = [this](tk::TObject* s) { cbztChange(s); };
  cbbSc->OnChange = [this](tk::TObject* s) { cbbScChange(s); };
  cbbYwlb->OnChange = [this](tk::TObject* s) { cbbYwlbChange(s); };
  cbbType->OnChange = [this](tk::TObject* s) { cbbTypeChange(s); };
  cbbHtxh->OnChange = [this](tk::TObject* s) { cbbHtxhChange(s); };
  cbZlxtxfs->OnChange = [this](tk::TObject* s) { cbZlxtxfsChange(s); };
  btnJsZlx->OnClick = [this](tk::TObject* s) { btnJsZlxClick(s); };
  tbFDLX->OnClick = [this](tk::TObject* s) { tbFDLXClick(s); };
}

// What every new dialog starts with, before a mode is set.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::Prepare() {
  for (tk::TEdit* currency : {edtBz1, edtBz2, edtBz3, edtBz4}) currency->SetText("CNY");
  cbbSc->ClearAll();
  cbbSc->SetItemsValues("1,2", "上海,深圳");
  cbbYwlb->ClearAll();
  cbbYwlb->SetItemsValues("1351,1353", "融资,融券");
  for (tk::TCurrencyEdit* amount : {edtCsjyje, edtSxf, edtYj, edtZlx})
    amount->SetMaxValue(kMaxRepoAmount);
  // Direction and market stay locked even for a new flow, because they follow from the contract
  // and are not the user's choice.
  SetControlsReadOnly({cbbYwlb, cbbSc, edtBz1, edtBz2, edtBz3, edtBz4}, true);
  // The first entry is code 6. It is chosen through amortisation_ and not on the combo box
  // directly, since AmortisationCode reports what amortisation_ holds.
  amortisation_.Choose(cbZlxtxfs->ValueAt(0));
}

// Call this once per dialog, before LoadFlow or RefreshFlowLookups, as both entry paths do: it
// fills the list of business types that a loaded flow's type must be found in.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::SetMode(int mode) {
  mode_ = mode;
  btnHistory->SetVisible(mode != emNew);
  SetRepoEditorTitles(*this, mode);
  switch (mode) {
    case emView:
      BBtnOK->Hide();
      SetControlReadOnly(btnJsZlx, true);
      BBtnCancel->SetCaption("关闭");
      SetFormReadOnly();
      cbzt->SetEntryID(0);
      break;
    case emNew:
      cbzt->SetEntryID(1);
      break;
    case emEdit:
      // The contract is part of the flow's key and the type decides which amounts it carries, so
      // an edit may change neither.
      SetControlsReadOnly({cbzt, cbbSc, cbbYwlb, cbbHtxh, cbbType}, true);
      cbzt->SetEntryID(1);
      break;
  }
  cbbType->ClearAll();
  // MR is offered only for existing flows, where a loaded initial trade needs an entry to show. A
  // new flow starts as ZJ.
  if (mode == emNew) {
    cbbType->SetItemsValues("ZJ,JX,HK", "追加本金,回购结息,回购购回");
    cbbType->SetValue("ZJ");
  } else {
    cbbType->SetItemsValues("MR,ZJ,JX,HK", "初始交易,追加本金,回购结息,回购购回");
  }
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::tbFDLXClick(tk::TObject*) {
  ShowSegments(AccountSet(), contract_key_, mode_ == emNew || mode_ == emEdit);
}

// Entry points.

namespace {

using Editor = TFrmTrade_ZQZYHGJY_Hgls_Edit;

// The number and contract key are set before LoadFlow, which takes no arguments and so depends on
// the dialog's own state. The key must have two parts: [12, 57] opens flow 57 of contract 12. If
// loading fails, the dialog is not shown and the result is false, the same as for a cancelled
// edit.
bool OpenExisting(const kx::data::Variant& key, int mode) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetFlowNo(static_cast<int>(key[1].AsInt(0)));
  editor->SetContractKey(static_cast<int>(key[0].AsInt(0)));
  editor->SetMode(mode);
  if (!editor->LoadFlow()) return false;
  return editor->ShowModal() == tk::mrOk;
}

}  // namespace

// ChooseAccountSet does not start the change a user's choice would, so the lookups are refreshed
// explicitly, after the account set and dates are in place. The flow number starts at 0; unless
// the dialog closes with OK and a number above 0, nodeKey is left untouched. A flow saved as 57
// gives [null, 57].
bool NewFlow(std::string_view accountSet, kx::data::Variant& nodeKey) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetMode(Editor::emNew);
  editor->ChooseAccountSet(accountSet);
  const kx::data::DateTime today = DefaultBusinessDate();
  editor->dtpYwrq->SetDate(today);
  editor->dtpJxrq->SetDate(today);
  editor->RefreshFlowLookups(Editor::fcAccountSet);
  if (editor->ShowModal() != tk::mrOk || editor->FlowNo() <= 0) return false;
  nodeKey = kx::data::Variant::Array({kx::data::Variant(), kx::data::Variant(editor->FlowNo())});
  return true;
}

bool EditFlow(const kx::data::Variant& key) {
  return OpenExisting(key, Editor::emEdit);
}

bool ViewFlow(const kx::data::Variant& key) {
  return OpenExisting(key, Editor::emView);
}

}  // namespace kx::plugin
