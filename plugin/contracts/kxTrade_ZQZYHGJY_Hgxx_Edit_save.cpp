// The contract editor's OK: the checks in their order, the save document with its trade
// amount, the create or edit request followed by the pledged bonds; the total-interest
// calculation; and what an abandoned new contract leaves behind.
#include <string>

#include "host/kxutils.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::BBtnOKClick(tk::TObject*) {
  // The start date is required before the date checks, since CheckDateOrder reads it without
  // testing for null. The first check that fails ends the click, leaving the dialog open with the
  // input intact.
  if (!CheckRequired({cbzt, cbbSc, cbbYwlb, edtKmbh, edthtxh, dtpCsJyr, edtCsjyje})) return;
  if (MarkedRequired(*lblGhjyr) && !CheckRequired({dtpGhjyr})) return;
  if (!CheckBusinessDays()) return;
  if (!CheckDateOrder()) return;
  if (MarkedRequired(*lblZlx) && !CheckRequired({edtZlx})) return;
  if (!CheckSegments()) return;
  saved_ = true;
  // A negative status, from a refused request or from view mode, keeps the dialog open.
  if (SaveContract() >= 0) SetModalResult(tk::mrOk);
}

bool TFrmTrade_ZQZYHGJY_Hgxx_Edit::CheckBusinessDays() {
  struct Day {
    kx::host::TkxfDateTimePicker* picker;
    const char* title;
  };
  for (const Day& day :
       {Day{dtpCsJyr, "初始交易日"}, Day{dtpGhjyr, "购回交易日"}, Day{dtpTqghr, "提前购回日"}}) {
    if (!CheckPickedTradingDay(*day.picker, day.title)) return false;
  }
  return true;
}

// Enforces start <= early buy-back <= buy-back, with equal days allowed. An unpicked optional date
// is null and never counts as before another, so its comparisons are skipped. With start 5 March,
// buy-back 12 March and early buy-back 14 March, the first two tests pass and the third reports
// the early date.
bool TFrmTrade_ZQZYHGJY_Hgxx_Edit::CheckDateOrder() {
  // The time of day is cut off; otherwise a start at 14:30 would count as later than a buy-back on
  // the same day at midnight.
  const kx::data::DateTime start = kx::host::Trunc(dtpCsJyr->GetDateTime());
  const kx::data::Variant buyBack = dtpGhjyr->GetDate();
  const kx::data::Variant early = dtpTqghr->GetDate();
  auto before = [](const kx::data::Variant& day, kx::data::DateTime other) {
    return !day.IsNull() && day.ToDate() && *day.ToDate() < other;
  };
  tk::TWinControl* focus = nullptr;
  const char* message = nullptr;
  if (before(buyBack, start)) {
    message = "初始交易日不能大于购回交易日，请重新维护";
    focus = dtpGhjyr;
  } else if (before(early, start)) {
    message = "初始交易日不能大于提前购回日，请重新维护";
    focus = dtpTqghr;
  } else if (!early.IsNull() && before(buyBack, *early.ToDate())) {
    message = "提前购回日不能大于购回交易日，请维护";
    focus = dtpTqghr;
  }
  if (message == nullptr) return true;
  kx::host::kxMsgBox(message, "提示", kMbWarning);
  FocusIfPossible(focus);
  return false;
}

bool TFrmTrade_ZQZYHGJY_Hgxx_Edit::CheckSegments() {
  // The "＊" is set by cbZlxtxfsChange only for method "2" with code "7"; in the other cases
  // SegmentsRecorded is not called at all.
  return !MarkedRequired(*lblFdzlxwh) || SegmentsRecorded(contract_no_, *tbFDLX);
}

std::string TFrmTrade_ZQZYHGJY_Hgxx_Edit::BuildContractParams(std::string_view document) {
  const std::string feeRule = TradeAmountFeeRule(AccountSet());
  const double amount = edtCsjyje->Value();
  // An amount whose control is hidden counts as 0 in the trade amount "cjje", which nobody types:
  // it is worked out here from the fee rule, direction, amount, fee and commission. The optional
  // dates below go through GetDate, which can be null, while the required start date uses Date.
  const double fee = edtSxf->Visible() ? edtSxf->Value() : 0;
  const double commission = edtYj->Visible() ? edtYj->Value() : 0;
  const std::string direction = cbbYwlb->GetValue();
  return BuildParams(document.empty() ? std::string_view("<param/>") : document,
                     {{"ItemID", contract_no_},
                      {"ztbh", cbzt->GetValue()},
                      {"sclb", cbbSc->GetValue()},
                      {"ywlb", direction},
                      {"mxkm", edtKmbh->Text()},
                      {"cjbh", edtCjbh->Text()},
                      {"xmbh", edthtxh->Text()},
                      {"csjyr", kx::host::kxDateToStr(dtpCsJyr->Date())},
                      {"ghjyr", kx::host::kxDateToStr(dtpGhjyr->GetDate())},
                      {"tqghr", kx::host::kxDateToStr(dtpTqghr->GetDate())},
                      {"xwdm", cbbXWDM->GetValue()},
                      {"qsbh", cbbqsbh->GetValue()},
                      {"gddm", cbbGDDM->GetValue()},
                      {"csje", amount},
                      {"fy", edtSxf->Value()},
                      {"yj", edtYj->Value()},
                      {"bfzh", cbbBfzh->GetValue()},
                      {"zlx", edtZlx->Value()},
                      {"L_JXFF", AmortisationCode()},
                      {"l_sfjrjg", cbSFJRJG->GetValue()},
                      {"cjje", TradeAmount(feeRule, direction, amount, fee, commission)}});
}

// The contract goes first and its bonds follow only once it was accepted, so a refused contract
// changes no bonds. The returned status is that of the contract request alone: when the bonds fail
// afterwards, the user is told but the dialog still closes as saved.
int TFrmTrade_ZQZYHGJY_Hgxx_Edit::SaveContract() {
  std::string_view request;
  const char* failureTitle = nullptr;
  if (mode_ == emNew) {
    request = method::ADD_ZQZYHG_Hgxx;
    failureTitle = "新建回购信息";
  } else if (mode_ == emEdit) {
    request = method::Edit_ZQZYHG_Hgxx;
    failureTitle = "修改回购信息";
  } else {
    return -1;
  }
  const ServiceAnswer answer =
      CallService(request, BuildContractParams(""), FailureBox::WithText(failureTitle, kMbWarning));
  if (!answer.Failed()) SendPledgedBonds();
  return answer.status;
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::SendPledgedBonds() {
  // A list that never arrived is not sent: an empty one would drop the stored bonds.
  if (!pledged_bonds_read_) return;
  // The list is tied to the contract by writing its number in as "ItemID". Without a resulting
  // document nothing is sent.
  const std::optional<std::string> document =
      RecordSetWithKey(pledged_bonds_, "ItemID", contract_no_);
  if (!document) return;
  CallService(method::Update_Zyq_Vivivod, *document,
              FailureBox::WithText("修改质押券列表", kMbWarning));
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnJsZlxClick(tk::TObject*) {
  double rate = 0, daysPerYear = 0;
  if (!AskInterestParameters(rate, daysPerYear) || daysPerYear <= 0) return;
  // Dates are day numbers, so their difference is the term in days. The rate is used as a
  // fraction: 1,000,000 over 7 days at 0.03 with 365 days a year gives 1,000,000 * 7 * 0.03 / 365,
  // about 575.34. A day count of 0 or less was turned away above, which also avoids dividing by
  // zero.
  const double days = dtpGhjyr->Date().value - dtpCsJyr->Date().value;
  edtZlx->SetValue(edtCsjyje->Value() * days * rate / daysPerYear);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::FormClose(tk::TObject*, tk::TCloseAction&) {
  DropAbandonedSegments();
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::DropAbandonedSegments() {
  // Runs on closing in whichever mode, but only a new contract can leave segments without an
  // owner: its number was handed out before the dialog showed. Existing contracts keep theirs.
  if (mode_ != emNew || saved_) return;
  CallService(method::Del_VIVIVOD_FdzlxList, FillTemplate("<Param ItemID=\"%d\"/>", contract_no_),
              FailureBox::WithText("删除分段总利息列表", kMbError));
}

}  // namespace kx::plugin
