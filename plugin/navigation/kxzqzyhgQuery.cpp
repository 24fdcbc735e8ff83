/*
 * Builds the query dialog in code, runs it modally and hands the chosen range and date kind to the
 * caller. The constructor creates the controls before it connects OnCreate and calls DoCreate,
 * because FormCreate reads Dtype and fills pickers. The date kind is state shared by the handlers:
 * it is recomputed from Dtype at creation, on a change and on OK. ShowAdvancedQuery reads the
 * pickers and that kind only after a confirmed run.
 */
#include "plugin/navigation/kxzqzyhgQuery.h"

#include <memory>

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin {

namespace {

// The hidden controls sit this far above the client area.
constexpr int kHiddenTop = -200;

tk::TLabel* AddLabel(tk::TForm* form, const char* name, const char* caption, int left, int top) {
  auto* label = new tk::TLabel(form);
  label->SetName(name);
  label->SetParent(form);
  label->SetCaption(caption);
  label->SetLeft(left);
  label->SetTop(top);
  return label;
}

template <class T>
T* AddControl(tk::TForm* form, const char* name, int left, int top, int width, int height) {
  auto* control = new T(form);
  control->SetName(name);
  control->SetParent(form);
  control->SetBounds(left, top, width, height);
  return control;
}

tk::TButton* AddButton(tk::TForm* form, const char* name, const char* caption, int left) {
  auto* button = AddControl<tk::TButton>(form, name, left, 124, 75, 25);
  button->SetCaption(caption);
  return button;
}

}  // namespace

TKxzqzyhgQueryForm::TKxzqzyhgQueryForm(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("KxzqzyhgQueryForm");
  SetCaption("查询条件");
  SetBorderStyle(tk::bsDialog);
  SetPosition(tk::poMainFormCenter);
  SetClientWidth(287);
  SetClientHeight(165);
  CreateControls();
  OnCreate = [this](tk::TObject* sender) { FormCreate(sender); };
  DoCreate();
}

void TKxzqzyhgQueryForm::CreateControls() {
  lblType = AddLabel(this, "lblType", "类型：", 12, 28);
  Dtype = AddControl<kx::host::TkxComboBoxValue>(this, "Dtype", 78, 24, 196, 20);
  Dtype->SetStyle(tk::csDropDownList);
  // Codes and captions pair up by position, so a new entry must go into both lists at the same
  // place.
  Dtype->SetItemsValues("1,2", "初始交易日,购回交易日");
  // Chosen before OnChange is connected, so DtypeChange does not run here; FormCreate computes the
  // first date kind.
  Dtype->SetItemIndex(0);
  Dtype->OnChange = [this](tk::TObject* sender) { DtypeChange(sender); };

  lblDate = AddLabel(this, "lblDate", "选择日期：", 12, 72);
  dtpDate = AddControl<kx::host::TkxfDateTimePicker>(this, "dtpDate", 78, 68, 94, 20);
  lblTo = AddLabel(this, "lblTo", "－", 175, 72);
  dtpEndDate = AddControl<kx::host::TkxfDateTimePicker>(this, "dtpEndDate", 188, 68, 94, 20);

  btnOk = AddButton(this, "btnOk", "确定", 96);
  btnOk->SetDefault(true);
  btnOk->OnClick = [this](tk::TObject* sender) { btnOkClick(sender); };
  btnCancel = AddButton(this, "btnCancel", "取消", 189);
  btnCancel->SetCancel(true);
  // Cancel has no click handler: its modal result alone ends the run, and ShowAdvancedQuery then
  // returns false.
  btnCancel->SetModalResult(tk::mrCancel);

  // The offsets must keep each row above the client area: the lowest starts at -200 + 90 = -110
  // and, 20 high, ends at -90.
  cbztbh = AddControl<kx::host::TkxComboBook>(this, "cbztbh", 24, kHiddenTop, 150, 20);
  cbkjqj = AddControl<tk::TComboBox>(this, "cbkjqj", 24, kHiddenTop + 30, 80, 20);
  cbkjnd = AddControl<tk::TComboBox>(this, "cbkjnd", 110, kHiddenTop + 30, 80, 20);
  edtKmbh = AddControl<tk::TEdit>(this, "edtKmbh", 24, kHiddenTop + 60, 150, 20);
  dtpBegin =
      AddControl<kx::host::TkxfDateTimePicker>(this, "dtpBegin", 24, kHiddenTop + 90, 80, 20);
  dtpEnd = AddControl<kx::host::TkxfDateTimePicker>(this, "dtpEnd", 110, kHiddenTop + 90, 80, 20);
}

void TKxzqzyhgQueryForm::FormCreate(tk::TObject* Sender) {
  TBaseDialogForm::FormCreate(Sender);
  ComputeDateKind();
  PanelHead->Hide();
  PanelFoot->Hide();
  const kx::data::DateTime today = DefaultBusinessDate();
  dtpBegin->SetDate(today);
  dtpEnd->SetDate(today);
}

void TKxzqzyhgQueryForm::ComputeDateKind() {
  // Any value other than "1", an empty one included, counts as kind 1.
  date_kind_ = Dtype->GetValue() == "1" ? 0 : 1;
}

void TKxzqzyhgQueryForm::DtypeChange(tk::TObject*) {
  ComputeDateKind();
}

void TKxzqzyhgQueryForm::btnOkClick(tk::TObject*) {
  ComputeDateKind();
  SetModalResult(tk::mrOk);
}

bool ShowAdvancedQuery(kx::data::DateTime& start, kx::data::DateTime& end, int& kind) {
  auto dialog = std::make_unique<TKxzqzyhgQueryForm>(nullptr);
  dialog->dtpDate->SetDate(start);
  dialog->dtpEndDate->SetDate(start);
  // Set before the dialog runs, so a caller that came in with 1 from an earlier query gets 0 back
  // on cancel.
  kind = 0;
  if (dialog->ShowModal() != tk::mrOk) return false;
  // Read while the dialog still exists; the unique_ptr frees it, pickers included, on return.
  start = dialog->dtpDate->Date();
  end = dialog->dtpEndDate->Date();
  kind = dialog->DateKind();
  return true;
}

}  // namespace kx::plugin
