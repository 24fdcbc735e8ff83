/*
 * Enters one dated repo rate of a contract in a modal dialog and sends it to the server when OK is
 * pressed. AddRateDialog and EditRateDialog create the dialog, call Prepare to set mode, contract
 * and account set, and only then load or show it, because both the load request and the saved
 * document are built from what Prepare stored. The OK handler checks the two amounts, sends the
 * document and closes the dialog only when the server accepts.
 */
#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"

#include <cstdio>
#include <memory>

#include "host/kxutils.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"
#include "toolkit/numberformat.h"

namespace kx::plugin {

using kx::data::Variant;

namespace {

// The server's answer when the date already has a rate.
constexpr char kDateTaken[] = "-2";

// The form is passed as owner, so the label is not freed here. A 12-pixel label placed 4 below
// `top` is centred on a 20-pixel field that starts at `top`.
tk::TLabel* FieldLabel(TBaseDialogForm* form, const char* name, const char* caption, int top) {
  auto* label = new tk::TLabel(form);
  label->SetName(name);
  label->SetParent(form);
  label->SetCaption(caption);
  label->SetBounds(40, top + 4, 72, 12);
  return label;
}

// The one upper bound of 999.9999 serves both uses: a percent rate such as 2.5 and a day count
// such as 365 lie below it.
tk::TCurrencyEdit* AmountField(TBaseDialogForm* form, const char* name, int top, int decimals,
                               const char* format) {
  auto* edit = new tk::TCurrencyEdit(form);
  edit->SetName(name);
  edit->SetParent(form);
  edit->SetBounds(124, top, 150, 20);
  edit->SetDecimalPlaces(decimals);
  edit->SetDisplayFormat(format);
  edit->SetMaxLength(12);
  edit->SetMaxValue(999.9999);
  return edit;
}

// Text of a server field read as a number; 0 when it is not one.
double NumberOf(const Variant& value) {
  // Reading through text treats a numeric column and a text column alike. An unreadable value
  // becomes 0, which CheckRate then refuses.
  return Variant(value.AsText()).AsDouble(0);
}

}  // namespace

TRateEntryForm::TRateEntryForm(tk::TComponent* AOwner, int top) : TBaseDialogForm(AOwner) {
  // The second field ends at top + 48, which leaves 52 pixels below it.
  SetClientHeight(top + 100);
  LabelDesc->SetCaption("债券质押式回购利率信息");
  lblLL = FieldLabel(this, "lblLL", "＊利率(%)", top);
  edtLL = AmountField(this, "edtLL", top, 6, ",0.00######");
  lblNjxts = FieldLabel(this, "lblNjxts", "＊年计息天数", top + 28);
  edtNjxts = AmountField(this, "edtNjxts", top + 28, 0, ",0");
  UseEditorKeys();
}

// Stops at the first amount that fails, so one box appears at a time and the focus lands on the
// field it speaks of.
bool TRateEntryForm::CheckRate() {
  if (!(edtLL->Value() > 0)) {
    kx::host::kxMsgBox("请输入回购利率", "提示", kMbWarning);
    edtLL->SetFocus();
    return false;
  }
  if (!(edtNjxts->Value() > 0)) {
    kx::host::kxMsgBox("请输入年计息天数", "提示", kMbWarning);
    edtNjxts->SetFocus();
    return false;
  }
  return true;
}

// The shared fields start at 72, one 28-pixel row below the date field at 44.
TZqzyhgLLSet::TZqzyhgLLSet(tk::TComponent* AOwner) : TRateEntryForm(AOwner, 72) {
  SetName("ZqzyhgLLSet");
  lblKsrq = FieldLabel(this, "lblKsrq", "＊调整日期", 44);
  dtpksrq = new kx::host::TkxfDateTimePicker(this);
  dtpksrq->SetName("dtpksrq");
  dtpksrq->SetParent(this);
  dtpksrq->SetBounds(124, 44, 150, 20);
  dtpksrq->SetDate(DefaultBusinessDate());
  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  DoCreate();
  // Gives the dialog a defined state with contract 0; the real number comes from the caller's own
  // Prepare before the dialog is shown.
  Prepare(kNew, 0, "");
}

// May be called again: each call resets the caption and the date's lock for the given mode. The
// account set's text is copied, so the view need not outlive the call.
void TZqzyhgLLSet::Prepare(Mode mode, int contractNo, std::string_view accountSet) {
  mode_ = mode;
  contract_no_ = contractNo;
  account_set_ = accountSet;
  const char* caption = mode == kNew ? "债券质押式回购利率_新建" : "债券质押式回购利率_编辑";
  SetCaption(caption);
  LabelTitle->SetCaption(caption);
  // The server entry is found by its date, so an edited rate has to be saved under the date it was
  // loaded by.
  SetControlReadOnly(dtpksrq, mode == kEdit);
  SetActiveControl(dtpksrq);
}

// Returns before touching a control when the request fails or gives no row.
bool TZqzyhgLLSet::LoadRate(std::string_view key) {
  const ServiceAnswer answer =
      CallService(method::GetZqzyhg_hgllItem,
                  FillTemplate("<Param l_bh=\"%d\" d_date=\"%s\" />", contract_no_, key));
  if (answer.Failed() || answer.RowCount() == 0) return false;
  dtpksrq->SetDate(answer.First("d_date"));
  edtLL->SetValue(NumberOf(answer.First("EN_LL")));
  edtNjxts->SetValue(NumberOf(answer.First("L_JXNTS")));
  // A null account set keeps the one given to Prepare, so the save still has one to send.
  const Variant& ztbh = answer.First("l_ztbh");
  if (!ztbh.IsNull()) account_set_ = ztbh.AsText();
  return true;
}

// Both modes send the same document and differ only in the method called. The rate goes out in
// percent as typed: 2.5 stays 2.5 and is not divided by 100.
void TZqzyhgLLSet::BBtnOKClick(tk::TObject*) {
  if (!CheckRate()) return;
  const std::string document = FillTemplate(
      "<Param l_bh=\"%d\" d_date=\"%s\" l_ztbh=\"%s\" en_ll=\"%s\" en_njxts=\"%s\"/>", contract_no_,
      kx::host::kxDateToStr(dtpksrq->Date()), std::string_view(account_set_),
      tk::FloatToStr(edtLL->Value()), tk::FloatToStr(edtNjxts->Value()));
  const ServiceAnswer answer =
      CallService(mode_ == kNew ? method::GetZqzyhg_hgllAdd : method::GetZqzyhg_hgllEdit, document);
  if (!answer.Failed()) {
    SetModalResult(tk::mrOk);
    return;
  }
  // The code is put into words only for a new rate, since an edited one keeps its date. Other
  // error texts are shown as the server sent them.
  if (mode_ == kNew && answer.error == kDateTaken) {
    kx::host::kxMsgBox("该日期的利率已存在！", "提示", kMbWarning);
  } else if (!answer.error.empty()) {
    kx::host::kxMsgBox(answer.error, Caption(), kMbWarning);
  }
}

// Zero padding keeps the text at eight characters: 16 June 2025 gives "20250616", so text order is
// also date order.
std::string RateKeyText(kx::data::DateTime day) {
  const kx::data::Ymd ymd = day.ToYmd();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", ymd.year, ymd.month, ymd.day);
  return text;
}

// `key` is written only after a save; on cancel the caller's value stays as it was. The date is
// read while the dialog still exists, as closing it does not free it.
bool AddRateDialog(int contractNo, std::string_view accountSet, Variant& key) {
  std::unique_ptr<TZqzyhgLLSet> dialog(new TZqzyhgLLSet(nullptr));
  dialog->Prepare(TZqzyhgLLSet::kNew, contractNo, accountSet);
  if (dialog->ShowModal() != tk::mrOk) return false;
  key = Variant(RateKeyText(dialog->dtpksrq->Date()));
  return true;
}

// LoadRate follows Prepare also because it may replace the account set that Prepare stored.
bool EditRateDialog(int contractNo, std::string_view accountSet, std::string_view key) {
  std::unique_ptr<TZqzyhgLLSet> dialog(new TZqzyhgLLSet(nullptr));
  dialog->Prepare(TZqzyhgLLSet::kEdit, contractNo, accountSet);
  dialog->LoadRate(key);
  return dialog->ShowModal() == tk::mrOk;
}

}  // namespace kx::plugin
