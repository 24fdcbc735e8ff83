// The flow editor's OK: the checks in their order, the save document with its trade amount
// and the create or edit request; and the total-interest calculation.
#include <string>

#include "host/kxutils.h"
#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

// The checks stop at the first failure, and hidden fields are not demanded. The dialog closes with
// mrOk only when saving returns zero or more, so after a failed request the input stays on screen.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::BBtnOKClick(tk::TObject*) {
  if (!CheckRequired({cbzt, cbbSc, cbbYwlb, cbbType, cbbHtxh, dtpYwrq})) return;
  if (edtCsjyje->Visible() && !CheckRequired({edtCsjyje})) return;
  if (dtpJxrq->Visible() && !CheckRequired({dtpJxrq})) return;
  // "JX" is named separately so that its settlement amount is demanded whatever its hidden label
  // says.
  if (edtZlx->Visible() && (MarkedRequired(*lblZlx) || cbbType->GetValue() == "JX") &&
      !CheckRequired({edtZlx}))
    return;
  if (!CheckPickedTradingDay(*dtpYwrq, "业务日期")) return;
  if (dtpJxrq->Visible() && !CheckPickedTradingDay(*dtpJxrq, "结息日期")) return;
  if (!CheckSegments()) return;
  if (SaveFlow() >= 0) SetModalResult(tk::mrOk);
}

bool TFrmTrade_ZQZYHGJY_Hgls_Edit::CheckSegments() {
  // Visibility counts as well as the mark: after a switch from "MR" to another type the label is
  // hidden, but its caption can still carry the ＊ from a segmented choice.
  if (!MarkedRequired(*lblFdzlxwh) || !lblFdzlxwh->Visible()) return true;
  return SegmentsRecorded(contract_key_, *tbFDLX);
}

std::string TFrmTrade_ZQZYHGJY_Hgls_Edit::BuildFlowParams(std::string_view document) {
  // The same rule computes cjje and is sent along in the document, so the two agree.
  const std::string feeRule = TradeAmountFeeRule(AccountSet());
  const double principal = edtCsjyje->Value();
  // A hidden field keeps the value typed under an earlier type; counting it as 0 keeps it out of
  // both the saved fee and the trade amount.
  const double fee = edtSxf->Visible() ? edtSxf->Value() : 0;
  const double commission = edtYj->Visible() ? edtYj->Value() : 0;
  const std::string direction = cbbYwlb->GetValue();
  return BuildParams(
      document.empty() ? std::string_view("<param/>") : document,
      {{"ItemID", flow_no_},
       {"ztbh", cbzt->GetValue()},
       {"HTXXID", cbbHtxh->GetValue()},
       {"ywlb", direction},
       {"ywrq", kx::host::kxDateToStr(dtpYwrq->Date())},
       {"vc_type", cbbType->GetValue()},
       {"csje", principal},
       {"sclb", cbbSc->GetValue()},
       {"fy", fee},
       {"yj", commission},
       {"bfzh", cbbBfzh->GetValue()},
       {"zlx", edtZlx->Visible() ? edtZlx->Value() : 0.0},
       {"jxrq", dtpJxrq->Visible() ? kx::host::kxDateToStr(dtpJxrq->Date()) : std::string()},
       {"L_JXFF", AmortisationCode()},
       {"cjje", TradeAmount(feeRule, direction, principal, fee, commission)},
       {"vivivodjxsfhbfy", feeRule}});
}

// Returns the service's status, which the OK handler tests for being negative. In a mode other
// than new or edit nothing is sent and the result is -1.
int TFrmTrade_ZQZYHGJY_Hgls_Edit::SaveFlow() {
  if (mode_ == emNew) {
    const ServiceAnswer answer = CallService(method::Add_ZQZYHG_HgLS, BuildFlowParams(""),
                                             FailureBox::WithText("新建回购流水", kMbWarning));
    // For a new flow the status doubles as its number, kept only when the call succeeded.
    if (!answer.Failed()) flow_no_ = answer.status;
    return answer.status;
  }
  if (mode_ == emEdit) {
    return CallService(method::Edit_ZQZYHG_HgLS, BuildFlowParams(""),
                       FailureBox::WithText("修改回购流水", kMbWarning))
        .status;
  }
  return -1;
}

// Fills in principal × days × rate / days per year. The rate is not scaled here: 1,000,000 for 7
// days at 0.0365 over 365 days gives 700. A cancelled dialog or a failed call leaves the field
// unchanged.
void TFrmTrade_ZQZYHGJY_Hgls_Edit::btnJsZlxClick(tk::TObject*) {
  const std::string contract = cbbHtxh->GetValue();
  if (contract.empty()) {
    kx::host::kxMsgBox("合同编号不存在或不正确,请先维护合同编号！", "提示", kMbWarning);
    if (cbbHtxh->CanFocus()) cbbHtxh->SetFocus();
    return;
  }
  double rate = 0, daysPerYear = 0;
  // A year length of zero or less is refused here because it is the divisor below.
  if (!AskInterestParameters(rate, daysPerYear) || daysPerYear <= 0) return;
  const ServiceAnswer answer = CallService(method::kxTradMng_ZQZYHG_GetZQZYHGLSJXTS,
                                           FillTemplate("<Param ItemID=\"%s\"/>", contract),
                                           FailureBox::WithText("获取计息天数", kMbError));
  if (answer.Failed()) return;
  const kx::data::Variant& days = answer.First("days");
  // Missing days count as 0, which makes the interest 0.
  const long double termDays = days.IsNull() ? 0 : static_cast<long double>(days.AsInt(0));
  // The cast on the first factor keeps the whole product in long double; it is narrowed once, when
  // stored, and not rounded to cents here.
  const long double interest =
      static_cast<long double>(edtCsjyje->Value()) * termDays * rate / daysPerYear;
  edtZlx->SetValue(static_cast<double>(interest));
}

}  // namespace kx::plugin
