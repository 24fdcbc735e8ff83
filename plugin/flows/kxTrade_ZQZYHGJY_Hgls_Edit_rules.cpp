// The flow editor's loading and the rules that keep its fields consistent: the lists that
// depend on the account set, the contract that fixes direction and market, the layout of each
// business type, the interest-calculation method and the amortisation choice.
#include <optional>
#include <string>
#include <vector>

#include "host/kxutils.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/framework/contract_choices.h"
#include "plugin/framework/flag_scope.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// The leading ＊ is part of the rules: the OK handler asks MarkedRequired about the labels that
// carry such captions, so changing a caption can change which fields are demanded.
constexpr char kInterestCaption[] = "＊总利息";
// This text also works as state. ApplyFlowInterestMethod compares the label's caption with it to
// recognise the "HK" layout, so it must stay different from the other interest captions.
constexpr char kBuyBackInterestCaption[] = "购回利息";

// The layout of one business type (the interest rows of "MR" follow the interest method).
struct FlowLayout {
  const char* type;
  const char* principalCaption;
  bool principal;
  bool fees;
  bool commissionEditable;
  bool settlementDate;
  const char* interestCaption;
  int height;  // "MR": with the interest field shown; 25 less without it
};

// "JX" has no principal field; its settlement amount is entered in edtZlx, and the principal's
// label carries the caption for it.
constexpr FlowLayout kLayouts[] = {
    {"MR", "＊初始交易金额", true, true, true, false, kInterestCaption, 365},
    {"ZJ", "＊追加本金", true, false, false, false, kInterestCaption, 315},
    {"JX", "＊结息金额", false, false, false, true, kInterestCaption, 315},
    {"HK", "＊购回本金", true, true, true, false, kBuyBackInterestCaption, 345},
};

void PlaceAt(tk::TControl& control, const tk::TRect& bounds) {
  control.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

// A contract's entry: its number text and, in brackets, its initial trade date (a date as
// yyyy-mm-dd; nothing for a start that reads as no date).
std::string ContractLabel(const kx::data::Variant& number, const kx::data::Variant& start) {
  return number.AsText() + "(" + kx::host::kxDateToStr(start) + ")";
}

// Returns nullptr for an empty or unknown type; the callers then leave the form as it stands.
const FlowLayout* LayoutOf(std::string_view type) {
  for (const FlowLayout& layout : kLayouts)
    if (type == layout.type) return &layout;
  return nullptr;
}

}  // namespace

void TFrmTrade_ZQZYHGJY_Hgls_Edit::ChooseAccountSet(std::string_view accountSet) {
  // With loading_ raised, a change event from this assignment is ignored by OnUserChange, so the
  // dependent lists are not refreshed from here.
  FlagScope programmatic(loading_);
  cbzt->SetValue(accountSet);
}

// Loads in two passes: first the fields the rules read, then, after the rules have run, the full
// record over whatever the rules wrote. An answer without rows still counts as loaded and leaves
// the controls untouched.
bool TFrmTrade_ZQZYHGJY_Hgls_Edit::LoadFlow() {
  if (flow_no_ == 0) return false;
  const ServiceAnswer record = CallService(
      method::View_ZQZYHG_HgLS,
      BuildParams("<Params/>",
                  {{"ItemID", flow_no_}, {"ActionName", mode_ == emEdit ? "esEdit" : ""}}),
      FailureBox::WithText("获取债券质押式回购交易记录", kMbWarning));
  if (record.Failed() || !record.rows) return false;
  if (record.RowCount() == 0) return true;

  {
    FlagScope loading(loading_);
    // These come first because the lists are filled from the account set and the layout is chosen
    // by the type.
    LoadControls(record.rows, {"l_ztbh", "d_date", "l_sclb", "l_ywlb", "vc_type"},
                 {cbzt, dtpYwrq, cbbSc, cbbYwlb, cbbType});
    // loading_ silences the change handlers, so the rules are called directly here.
    RefreshFlowLookups(fcAccountSet | fcMarket | fcDirection | fcType);

    // Names and controls pair up by position, so both lists must keep the same order and length.
    // Loading the five key fields again matters: an empty contract list blanks market and
    // direction, and a "ZJ" or "JX" layout sets the commission to 0.
    const std::vector<std::string> fields = {"l_ztbh", "d_date",  "vc_type", "l_ywlb",
                                             "l_sclb", "en_bjbd", "vc_bfzh", "en_fy",
                                             "en_yj",  "d_jxrq",  "en_lxbd"};
    const std::vector<tk::TComponent*> controls = {
        cbzt, dtpYwrq, cbbType, cbbYwlb, cbbSc, edtCsjyje, cbbBfzh, edtSxf, edtYj, dtpJxrq, edtZlx};
    auto loadFields = [&] { LoadControls(record.rows, fields, controls); };
    // Only the initial trade carries the contract's amortisation.
    if (cbbType->GetValue() == "MR") {
      amortisation_.LoadStored(InterestMethod(), record.First("L_JXFF").AsText(), loadFields);
    } else {
      loadFields();
    }
    // Runs after the stored values are in, because what may be edited depends on the amortisation
    // choice finally loaded.
    cbZlxtxfsChange(cbZlxtxfs);
  }
  // Set last, once LoadContractList has filled the list for this account set.
  cbbHtxh->SetValue(record.First("l_bh").AsText());
  return true;
}

// Market and direction bits trigger no rule of their own beyond the date's read-only state. The
// type is handled after the account set, so its layout has the final say on what is shown.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::RefreshFlowLookups(unsigned changes) {
  if (changes & fcAccountSet) {
    // A new pass of the rules for this account set: its method is asked again, once.
    interest_method_.Reset();
    LoadContractList();
    LoadFundAccounts(cbzt->GetValue(), *cbbBfzh);
    ApplyFlowInterestMethod();
    // Has to follow ApplyFlowInterestMethod, which sets the amortisation choice this call reads.
    cbZlxtxfsChange(cbZlxtxfs);
  }
  if (changes & fcType) ApplyFlowType();
  if (changes != 0) SetControlReadOnly(dtpYwrq, mode_ == emView);
}

// The common gate of the change handlers: values set while loading, or in view mode, do not start
// the rules.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::OnUserChange(unsigned change) {
  if (!loading_ && (mode_ == emNew || mode_ == emEdit)) RefreshFlowLookups(change);
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbztChange(tk::TObject*) {
  OnUserChange(fcAccountSet);
}
void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbbScChange(tk::TObject*) {
  OnUserChange(fcMarket);
}
void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbbYwlbChange(tk::TObject*) {
  OnUserChange(fcDirection);
}
void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbbTypeChange(tk::TObject*) {
  OnUserChange(fcType);
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::LoadContractList() {
  // Remembered before the list is refilled, so the selection can be put back if the new list still
  // offers it.
  const std::string chosen = cbbHtxh->GetValue();
  const std::optional<int> count = LoadContractChoices(*cbbHtxh, cbzt->GetValue(), ContractLabel);
  // No count means the list could not be loaded; direction and market then stay as they are.
  if (!count) return;
  // Direction and market come from the contract, so without contracts to choose from they are
  // emptied.
  if (*count == 0) {
    cbbYwlb->SetValue("");
    cbbSc->SetValue("");
    return;
  }
  if (!chosen.empty() && cbbHtxh->IndexOfValue(chosen) >= 0) cbbHtxh->SetValue(chosen);
}

// Does not look at loading_, so it also asks the service when a contract is set by code. An empty
// contract or an answer without rows keeps the current direction and market.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbbHtxhChange(tk::TObject*) {
  const std::string contract = cbbHtxh->GetValue();
  if (contract.empty()) return;
  const ServiceAnswer answer = CallService(
      method::kxTradeMng_ZQZYHG_GetXMXX, FillTemplate("<Param XMXXBH=\"%s\"/>", contract),
      FailureBox::WithText("获取合同回购方向及交易市场信息", kMbError));
  if (answer.RowCount() == 0) return;
  cbbYwlb->SetValue(answer.First("l_ywlb").AsText());
  cbbSc->SetValue(answer.First("l_sclb").AsText());
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::ApplyFlowType() {
  const FlowLayout* layout = LayoutOf(cbbType->GetValue());
  if (layout == nullptr) return;
  const bool view = mode_ == emView;
  lbl3->SetCaption(layout->principalCaption);
  edtCsjyje->SetVisible(layout->principal);
  // The settlement amount stands in the principal's place, under its caption.
  PlaceAt(*edtZlx, layout->principal ? interest_bounds_ : edtCsjyje->BoundsRect());
  for (tk::TControl* fee : std::initializer_list<tk::TControl*>{edtSxf, lbl2, edtBz2})
    fee->SetVisible(layout->fees);
  // The field stays visible for these types and BuildFlowParams reads it, so a commission typed
  // under another type would otherwise be saved.
  if (!layout->commissionEditable) edtYj->SetValue(0);
  SetControlReadOnly(edtYj, !layout->commissionEditable);
  lbl5->SetVisible(layout->settlementDate);
  dtpJxrq->SetVisible(layout->settlementDate);
  // Must precede ApplyFlowInterestMethod below: with the caption of "HK" still in place, a switch
  // to "MR" would return early there and leave the interest row unchanged.
  lblZlx->SetCaption(layout->interestCaption);
  for (tk::TControl* amortisation :
       std::initializer_list<tk::TControl*>{cbZlxtxfs, LabelZlxtxfs, tbFDLX, lblFdzlxwh})
    amortisation->SetVisible(layout->type == std::string_view("MR"));

  const std::string_view type = layout->type;
  if (type == "MR") {
    ApplyFlowInterestMethod();
  } else {
    // "ZJ" shows no interest, "JX" shows the field without its own label, and "HK" shows field and
    // label.
    const bool interest = type != "ZJ";
    lblZlx->SetVisible(type == "HK");
    edtZlx->SetVisible(interest);
    edtBz4->SetVisible(type == "HK");
    btnJsZlx->SetVisible(false);
    // Clears a lock that the interest method may have left on the field while the type was "MR".
    if (interest) SetControlReadOnly(edtZlx, view);
  }
  // Comes after the layout's own setting, which unlocks the commission for "MR" and "HK" whatever
  // the mode.
  if (view) SetControlReadOnly(edtYj, true);
  FitHeight();
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::ApplyFlowInterestMethod() {
  // The buy-back interest row does not depend on the interest method, so an account set change
  // leaves it alone.
  if (lblZlx->Caption() == kBuyBackInterestCaption) return;
  if (cbbType->GetValue() != "MR") {
    for (tk::TControl* part : std::initializer_list<tk::TControl*>{lblZlx, edtBz4, btnJsZlx})
      part->Hide();
    // For "JX" this field holds the settlement amount and has to stay visible.
    if (cbbType->GetValue() != "JX") edtZlx->Hide();
    FitHeight();
    return;
  }
  for (tk::TControl* part : std::initializer_list<tk::TControl*>{lblZlx, edtZlx, edtBz4, btnJsZlx})
    part->Show();
  const std::string& interestMethod = InterestMethod();
  // Only method "2" leaves the choice to the user, starting at the list's first entry. Otherwise
  // the list is locked: "3" gives an empty choice, and another value such as "1" gives "1".
  if (interestMethod == "2") {
    SetControlReadOnly(cbZlxtxfs, false);
    LabelZlxtxfs->SetCaption("＊总利息摊销方式");
    amortisation_.Choose(cbZlxtxfs->ValueAt(0));
  } else {
    SetControlReadOnly(cbZlxtxfs, true);
    LabelZlxtxfs->SetCaption("总利息摊销方式");
    amortisation_.Choose(interestMethod == "3" ? "" : "1");
  }
  FitHeight();
}

// Reads the interest field's visibility, so call it after that is settled. "MR" without the field
// gives 365 - 25 = 340.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::FitHeight() {
  const FlowLayout* layout = LayoutOf(cbbType->GetValue());
  if (layout == nullptr) return;
  const bool lessInterest = layout->type == std::string_view("MR") && !edtZlx->Visible();
  SetHeight(layout->height - (lessInterest ? 25 : 0));
}

void TFrmTrade_ZQZYHGJY_Hgls_Edit::cbZlxtxfsChange(tk::TObject*) {
  // The label is shown only for "MR"; for other types the interest field is left as their layout
  // set it.
  if (!LabelZlxtxfs->Visible()) return;
  auto interest = [this](bool editable, const char* caption) {
    SetTotalInterestEditable(*this, *edtZlx, *btnJsZlx, *lblZlx, editable, caption);
  };
  // Under method "2", choice "7" locks the total and opens and marks the segment control instead;
  // another choice does the reverse. Under other methods both are locked.
  const bool segmented = InterestMethod() == "2" && cbZlxtxfs->GetValue() == "7";
  if (InterestMethod() != "2") {
    interest(false, "总利息");
  } else {
    interest(!segmented, segmented ? "总利息" : kInterestCaption);
  }
  SetControlReadOnly(tbFDLX, !segmented);
  lblFdzlxwh->SetCaption(segmented ? "＊分段总利息维护" : "分段总利息维护");
  // Has to come last, since the steps above may have unlocked these controls.
  if (mode_ == emView) SetControlsReadOnly({edtZlx, btnJsZlx, cbZlxtxfs}, true);
}

}  // namespace kx::plugin
