#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx_Edit.h"

#include <cstdlib>
#include <memory>

#include "host/kxutils.h"
#include "plugin/framework/contract_choices.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"
#include "toolkit/numberformat.h"

namespace kx::plugin {

using kx::data::Variant;

namespace {

// With thousands separators this reads 9,999,999,999.99, which is exactly the 16 characters
// allowed below; raising one limit calls for raising the other.
constexpr double kMaxInterest = 9999999999.99;
constexpr int kAmountMaxLength = 16;

// One column of label and control, a row every 30 pixels below the head band.
constexpr int kRowTop = 52;
constexpr int kRowPitch = 30;
constexpr int kLabelLeft = 48;
constexpr int kControlLeft = 136;
constexpr int kControlWidth = 220;
constexpr int kControlHeight = 20;
constexpr int kCurrencyWidth = 32;

int RowTop(int row) {
  return kRowTop + row * kRowPitch;
}

const char* ModeCaption(int mode) {
  switch (mode) {
    case Thgyw_ZqzyhglxSetForm::emEdit:
      return "债券质押式协议回购利息_编辑";
    case Thgyw_ZqzyhglxSetForm::emView:
      return "债券质押式协议回购利息_查看";
    default:
      return "债券质押式协议回购利息_新增";
  }
}

// A contract's entry: its number text and, in brackets, its initial trade date as the server
// gave it (a date as yyyy-mm-dd).
std::string ContractLabel(const Variant& number, const Variant& start) {
  const std::string date =
      start.Kind() == kx::data::VariantKind::Date ? kx::host::kxDateToStr(start) : start.AsText();
  return number.AsText() + "(" + date + ")";
}

}  // namespace

Thgyw_ZqzyhglxSetForm::Thgyw_ZqzyhglxSetForm(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("hgyw_ZqzyhglxSetForm");
  SetCaption("债券质押式协议回购利息");
  SetClientWidth(429);
  SetClientHeight(RowTop(5) + 45);
  LabelDesc->SetCaption("维护债券质押式协议回购利息记录");
  CreateControls();
  BBtnOK->OnClick = [this](tk::TObject* sender) { BtnOkClick(sender); };
  btnHistory = AddHistoryButton(*this, [this] {
    const std::string day = kx::host::kxDateToStr(dtpKSRQ->Date());
    return HistoryOf{"hglx", std::atoll(cbbHtxh->GetValue().c_str()), day,
                     "合同 " + cbbHtxh->Text() + " " + day};
  });
  UseEditorKeys();
  DoCreate();
  SetControlReadOnly(edtJsbz, true);
  dtpKSRQ->SetDate(Variant(DefaultBusinessDate()));
  SetControlReadOnly(cbYWLB, true);
  LoadContractList();
}

void Thgyw_ZqzyhglxSetForm::CreateControls() {
  auto label = [this](const char* name, const char* caption, int row) {
    auto* l = Create<tk::TLabel>();
    l->SetName(name);
    l->SetParent(this);
    l->SetCaption(caption);
    l->SetBounds(kLabelLeft, RowTop(row) + 4, 80, 12);
    return l;
  };
  auto place = [this](tk::TControl* control, const char* name, int row, int width = kControlWidth) {
    control->SetName(name);
    control->SetParent(this);
    control->SetBounds(kControlLeft, RowTop(row), width, kControlHeight);
  };

  lblFund = label("lblFund", "账套", 0);
  cbFund = Create<kx::host::TkxComboBook>();
  place(cbFund, "cbFund", 0);
  cbFund->SetBookType(kx::host::kBookTypeUser);
  cbFund->SetMultiSelect(false);
  cbFund->SetEntryID(1);

  lblHtxh = label("lblHtxh", "＊合同序号", 1);
  cbbHtxh = Create<kx::host::TkxComboBoxValue>();
  place(cbbHtxh, "cbbHtxh", 1);

  lblYWLB = label("lblYWLB", "＊业务类别", 2);
  cbYWLB = Create<kx::host::TkxComboBoxValue>();
  place(cbYWLB, "cbYWLB", 2);
  cbYWLB->SetItemsValues("1353,1351", "融券,融资");

  lblKSRQ = label("lblKSRQ", "＊日    期", 3);
  dtpKSRQ = Create<kx::host::TkxfDateTimePicker>();
  place(dtpKSRQ, "dtpKSRQ", 3);

  lblLX = label("lblLX", "＊应计利息", 4);
  edtLX = Create<tk::TCurrencyEdit>();
  place(edtLX, "edtLX", 4, kControlWidth - kCurrencyWidth - 2);
  edtLX->SetDisplayFormat("#,##0.00");
  edtLX->SetMaxValue(kMaxInterest);
  edtLX->SetMaxLength(kAmountMaxLength);
  edtJsbz = Create<tk::TEdit>();
  place(edtJsbz, "edtJsbz", 4, kCurrencyWidth);
  edtJsbz->SetLeft(kControlLeft + kControlWidth - kCurrencyWidth);
  edtJsbz->SetText("CNY");

  cbFund->OnChange = [this](tk::TObject* s) { cbFundChange(s); };
  cbbHtxh->OnChange = [this](tk::TObject* s) { cbbHtxhChange(s); };
}

void Thgyw_ZqzyhglxSetForm::SetMode(int mode) {
  mode_ = mode;
  btnHistory->SetVisible(mode != emNew);
  const char* caption = ModeCaption(mode);
  SetCaption(caption);
  LabelTitle->SetCaption(caption);
  // Viewing may show a record of any account set the user can see; adding and editing
  // offer only those the user may change.
  cbFund->SetEntryID(mode == emView ? 0 : 1);
  if (mode == emView) {
    BBtnOK->Hide();
    BBtnCancel->SetCaption("关闭");
  }
}

bool Thgyw_ZqzyhglxSetForm::LoadInterest(const Variant& key) {
  const ServiceAnswer answer =
      CallService(method::GetZqzyhglx_Item,
                  FillTemplate("<Param l_bh=\"%d\" d_date=\"%s\" />", key[0].AsInt(0),
                               kx::host::kxDateToStr(key[1])),
                  FailureBox::WithText("获取债券质押式回购利息记录", kMbWarning));
  if (answer.Failed() && !answer.error.empty()) return false;
  if (answer.RowCount() > 0) {
    // The chooser's change reloads the contracts before the record's one is chosen.
    cbFund->SetValue(answer.First("l_ztbh").AsText());
    cbbHtxh->SetValue(answer.First("l_bh").AsText());
    dtpKSRQ->SetDate(answer.First("d_date"));
    edtLX->SetValue(VariantToAmount(answer.First("en_lx")));
    cbYWLB->SetValue(answer.First("l_ywlb").AsText());
  }
  SetControlsReadOnly({cbbHtxh, cbFund, dtpKSRQ, cbYWLB}, true);
  if (mode_ == emView) SetControlReadOnly(edtLX, true);
  return true;
}

void Thgyw_ZqzyhglxSetForm::LoadContractList() {
  const std::string chosen = cbbHtxh->GetValue();
  const std::optional<int> count = LoadContractChoices(*cbbHtxh, cbFund->GetValue(), ContractLabel);
  if (!count) return;
  if (*count == 0) cbYWLB->SetItemIndex(-1);
  cbbHtxh->SetItemIndex(cbbHtxh->Items().Count() > 0 ? 0 : -1);
  if (const int kept = cbbHtxh->IndexOfValue(chosen); !chosen.empty() && kept >= 0)
    cbbHtxh->SetItemIndex(kept);
  cbbHtxhChange(cbbHtxh);
}

void Thgyw_ZqzyhglxSetForm::cbFundChange(tk::TObject*) {
  LoadContractList();
}

void Thgyw_ZqzyhglxSetForm::cbbHtxhChange(tk::TObject*) {
  const std::string contract = cbbHtxh->GetValue();
  if (contract.empty()) return;
  const ServiceAnswer answer =
      CallService(method::GetGpzyhglx_GetXMXX, FillTemplate("<Param XMXXBH=\"%s\"/>", contract),
                  FailureBox::WithText("获取合同回购方向", kMbError));
  if (answer.RowCount() > 0) cbYWLB->SetValue(answer.First("l_ywlb").AsText());
}

void Thgyw_ZqzyhglxSetForm::BtnOkClick(tk::TObject*) {
  const std::string contract = cbbHtxh->GetValue();
  if (contract.empty()) {
    kx::host::kxMsgBox("请选择合同序号", "提示", kMbWarning);
    cbbHtxh->SetFocus();
    return;
  }
  const std::string day = kx::host::kxDateToStr(dtpKSRQ->GetDate());
  const std::string amount = tk::FloatToStr(edtLX->Value());
  const std::string direction = cbYWLB->GetValue();
  const bool adding = mode_ == emNew;
  const std::string document =
      adding ? FillTemplate(
                   "<Param l_bh=\"%s\" l_ztbh=\"%s\" d_date=\"%s\"  en_lx=\"%s\" "
                   "ywlb=\"%s\"></Param>",
                   contract, cbFund->GetValue(), day, amount, direction)
             : FillTemplate("<Param l_bh=\"%s\" d_date=\"%s\"  en_lx=\"%s\" ywlb=\"%s\"></Param>",
                            contract, day, amount, direction);
  const ServiceAnswer answer =
      CallService(adding ? method::GetZqzyhglx_Insert : method::GetZqzyhglx_Edit, document,
                  FailureBox::WithText(adding ? "新增记录" : "编辑记录", kMbWarning));
  if (!answer.Failed()) SetModalResult(tk::mrOk);
}

// Entry points.

namespace {

using Editor = Thgyw_ZqzyhglxSetForm;

bool OpenExisting(const Variant& key, int mode) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetMode(mode);
  if (!editor->LoadInterest(key)) return false;
  return editor->ShowModal() == tk::mrOk;
}

}  // namespace

bool NewInterest(std::string_view accountSet) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->SetMode(Editor::emNew);
  editor->cbFund->SetValue(accountSet);
  editor->dtpKSRQ->SetDate(Variant(DefaultBusinessDate()));
  return editor->ShowModal() == tk::mrOk;
}

bool EditInterest(const Variant& key) {
  return OpenExisting(key, Editor::emEdit);
}

bool ViewInterest(const Variant& key) {
  return OpenExisting(key, Editor::emView);
}

}  // namespace kx::plugin
