/*
 * Edits one interest segment, identified by contract number, start date and end date, and saves it
 * from the OK handler. Prepare stores the mode and contract number that LoadSegment and
 * BBtnOKClick put into their requests, so it has to run before either. The two functions at the
 * end create the dialog, prepare it for adding or editing, and turn the modal result into a bool.
 */
#include "plugin/contracts/kxZqzyhgFdzlxSet.h"

#include <memory>

#include "host/kxutils.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"
#include "toolkit/numberformat.h"

namespace kx::plugin {

using kx::data::Variant;
using kx::host::kxDateToStr;

namespace {

tk::TLabel* FieldLabel(TBaseDialogForm* form, const char* name, const char* caption, int top) {
  auto* label = new tk::TLabel(form);
  label->SetName(name);
  label->SetParent(form);
  label->SetCaption(caption);
  // `top` is the top of the field beside the label. For 44 the label spans 48 to 60 and the
  // 20-high field spans 44 to 64, so both are centred on 54.
  label->SetBounds(40, top + 4, 64, 12);
  return label;
}

kx::host::TkxfDateTimePicker* DateField(TBaseDialogForm* form, const char* name, int top,
                                        kx::data::DateTime day) {
  auto* picker = new kx::host::TkxfDateTimePicker(form);
  picker->SetName(name);
  picker->SetParent(form);
  picker->SetBounds(116, top, 150, 20);
  picker->SetDate(day);
  return picker;
}

}  // namespace

TFdzlxSet::TFdzlxSet(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("FdzlxSet");
  SetClientHeight(180);
  LabelDesc->SetCaption("分段总利息信息");

  // Read once for both pickers, so a new dialog starts with equal dates, which the date check
  // accepts.
  const kx::data::DateTime day = DefaultBusinessDate();
  lblKsrq = FieldLabel(this, "lblKsrq", "＊开始日期", 44);
  dtpksrq = DateField(this, "dtpksrq", 44, day);
  lblJsrq = FieldLabel(this, "lblJsrq", "＊结束日期", 72);
  dtpjsrq = DateField(this, "dtpjsrq", 72, day);
  lblZlx = FieldLabel(this, "lblZlx", "＊总利息", 100);
  edtZlx = new tk::TCurrencyEdit(this);
  edtZlx->SetName("edtZlx");
  edtZlx->SetParent(this);
  edtZlx->SetBounds(116, 100, 150, 20);
  edtZlx->SetDecimalPlaces(2);
  edtZlx->SetDisplayFormat("#,##0.00");
  edtZlx->SetMaxValue(9999999999.99);

  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  UseEditorKeys();
  DoCreate();
  // Gives the dialog a valid mode and caption before a caller prepares it. It must follow the
  // creation of the pickers, because Prepare uses them.
  Prepare(kNew, 0);
}

void TFdzlxSet::Prepare(Mode mode, int contractNo) {
  mode_ = mode;
  contract_no_ = contractNo;
  const char* caption =
      mode == kNew ? "股票质押式回购分段总利息_新建" : "股票质押式回购分段总利息_编辑";
  SetCaption(caption);
  LabelTitle->SetCaption(caption);
  // Runs in both modes, so preparing the dialog for a new segment also unlocks dates that an
  // earlier edit locked.
  SetControlsReadOnly({dtpksrq, dtpjsrq}, mode == kEdit);
  SetActiveControl(dtpksrq);
}

bool TFdzlxSet::LoadSegment(std::string_view sdate, std::string_view edate) {
  const ServiceAnswer answer = CallService(
      method::VIVIVOD_FdzlxItem,
      FillTemplate("<Param l_bh=\"%d\" sdate=\"%s\" edate=\"%s\"/>", contract_no_, sdate, edate));
  if (answer.Failed() || answer.RowCount() == 0) return false;
  dtpksrq->SetDate(answer.First("d_sdate"));
  dtpjsrq->SetDate(answer.First("d_edate"));
  // The amount is converted from its text with 0 as the fallback; BBtnOKClick refuses 0, so the
  // user then has to enter an amount.
  edtZlx->SetValue(Variant(answer.First("en_zlx").AsText()).AsDouble(0));
  return true;
}

void TFdzlxSet::BBtnOKClick(tk::TObject*) {
  // Whole days are what the server stores, so a time of day must not decide.
  const kx::data::DateTime from = dtpksrq->Date();
  const kx::data::DateTime to = dtpjsrq->Date();
  // Equal dates pass, so a segment may start and end on the same day.
  if (to < from) {
    kx::host::kxMsgBox("结束日期不能小于开始日期", "提示", kMbWarning);
    return;
  }
  // Written as a negated comparison, this refuses zero, negative values and also NaN, which a test
  // for `<= 0` would let through.
  if (!(edtZlx->Value() > 0)) {
    kx::host::kxMsgBox("请输入回购分段总利息", "提示", kMbWarning);
    edtZlx->SetFocus();
    return;
  }
  // Add and edit send the same document and differ only in the method called. In edit mode the
  // read-only dates tell the server which segment is meant.
  const std::string document =
      FillTemplate("<Param l_bh=\"%d\" sdate=\"%s\" edate=\"%s\" en_zlx=\"%s\"/>", contract_no_,
                   kxDateToStr(from), kxDateToStr(to), tk::FloatToStr(edtZlx->Value()));
  const ServiceAnswer answer =
      CallService(mode_ == kNew ? method::VIVIVOD_FdzlxAdd : method::VIVIVOD_FdzlxEdit, document,
                  FailureBox::WithText(Caption(), kMbWarning));
  if (answer.Failed()) return;
  SetModalResult(tk::mrOk);
}

bool AddSegmentDialog(int contractNo, Variant& key) {
  std::unique_ptr<TFdzlxSet> dialog(new TFdzlxSet(nullptr));
  dialog->Prepare(TFdzlxSet::kNew, contractNo);
  if (dialog->ShowModal() != tk::mrOk) return false;
  // The pickers can still be read after the dialog closes, because the object lives until this
  // function returns. Start comes before end, matching the list's look field "d_sdate;d_edate".
  key = Variant::Array({Variant(kxDateToStr(dialog->dtpksrq->Date())),
                        Variant(kxDateToStr(dialog->dtpjsrq->Date()))});
  return true;
}

bool EditSegmentDialog(int contractNo, std::string_view sdate, std::string_view edate) {
  std::unique_ptr<TFdzlxSet> dialog(new TFdzlxSet(nullptr));
  dialog->Prepare(TFdzlxSet::kEdit, contractNo);
  dialog->LoadSegment(sdate, edate);
  return dialog->ShowModal() == tk::mrOk;
}

}  // namespace kx::plugin
