#include "plugin/framework/repo_editor_parts.h"

#include <charconv>
#include <cmath>

#include "host/kxutils.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

constexpr std::string_view kRequiredMark = "＊";
constexpr char kNotBusinessDay[] = "选择的日期是非交易日，请重新选择";

}  // namespace

void FocusIfPossible(tk::TWinControl* control) {
  if (control->CanFocus()) control->SetFocus();
}

void SetRepoEditorTitles(TBaseDialogForm& dialog, int mode) {
  const char* title = "债券质押式回购交易－查看";
  const char* description = "查看债券质押式回购交易记录";
  if (mode == 1) {
    title = "债券质押式回购交易－新建";
    description = "维护债券质押式回购交易记录";
  } else if (mode == 2) {
    title = "债券质押式回购交易－编辑";
    description = "维护债券质押式回购交易记录";
  }
  dialog.SetCaption(title);
  dialog.LabelTitle->SetCaption(title);
  dialog.LabelDesc->SetCaption(description);
}

int ChosenAccountSet(const kx::host::TkxComboBook& chooser) {
  const std::string text = chooser.GetValue();
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

bool MarkedRequired(const tk::TLabel& label) {
  return label.Caption().find(kRequiredMark) != std::string::npos;
}

const std::string& TInterestMethod::Get(int accountSet) {
  if (!value_) {
    value_ = accountSet == 0 ? std::string("1")
                             : GetAccountSysParam(accountSet, kInterestMethodParam, "1").value;
  }
  return *value_;
}

void TAmortisationChoice::Choose(std::string_view code) {
  const int index = code.empty() ? -1 : combo_->IndexOfValue(code);
  combo_->SetItemIndex(index);
  unlisted_ = index < 0 ? std::string(code) : std::string();
}

std::string TAmortisationChoice::Code() const {
  const std::string chosen = combo_->GetValue();
  return chosen.empty() ? unlisted_ : chosen;
}

void TAmortisationChoice::LoadStored(std::string_view interestMethod, std::string_view storedCode,
                                     const std::function<void()>& loadFields) {
  // A copy: a rule that the loading starts may reset the method the caller keeps.
  const std::string method(interestMethod);
  if (method == "2") {
    Choose(storedCode == "7" ? "7" : "6");
    loadFields();
  } else {
    loadFields();
    Choose(method == "1" ? "1" : "");
  }
}

void SetTotalInterestEditable(TBaseDialogForm& dialog, tk::TCurrencyEdit& total,
                              kx::host::TkxEditButton& calculate, tk::TLabel& label, bool editable,
                              std::string_view caption) {
  if (!editable) total.SetValue(0);
  dialog.SetControlReadOnly(&total, !editable);
  dialog.SetControlReadOnly(&calculate, !editable);
  label.SetCaption(caption);
}

bool CheckTradingDay(std::string_view date) {
  const ServiceAnswer answer = CallService(method::TradeMngPlus_Check_JYR,
                                           BuildParams("<Param/>", {{"jyrlx", 1}, {"ywrq", date}}),
                                           FailureBox::WithText("获取交易日期", kMbWarning));
  return !answer.Failed() && answer.status > 0;
}

bool CheckPickedTradingDay(kx::host::TkxfDateTimePicker& picker, std::string_view title) {
  const kx::data::Variant date = picker.GetDate();
  if (date.IsNull() || CheckTradingDay(kx::host::kxDateToStr(date))) return true;
  FocusIfPossible(&picker);
  kx::host::kxMsgBox(kNotBusinessDay, title, kMbWarning);
  return false;
}

bool SegmentsRecorded(int contractNo, tk::TWinControl& segmentButton) {
  const ServiceAnswer answer =
      CallService(method::VIVIVOD_FdzlxList, FillTemplate("<Param l_bh=\"%d\"/>", contractNo),
                  FailureBox::WithText("获取回购分段总利息列表", kMbWarning));
  // A failed check does not block the save; the server checks again.
  if (answer.Failed() || !answer.rows || answer.rows->RowCount() > 0) return true;
  kx::host::kxMsgBox("请维护分段总利息", "提示", kMbWarning);
  FocusIfPossible(&segmentButton);
  return false;
}

std::string TradeAmountFeeRule(int accountSet) {
  return accountSet == 0 ? std::string("0")
                         : GetAccountSysParam(accountSet, kTradeAmountNetsFeesParam, "0").value;
}

double TradeAmount(std::string_view feeRule, std::string_view direction, double amount, double fee,
                   double commission) {
  const bool financing = direction == "1351" || direction == "1361";
  const bool lending = direction == "1353" || direction == "1363";
  if (!financing && !lending) return 0;
  double trade = amount;
  if (feeRule == "1") trade = financing ? amount - fee - commission : amount + fee + commission;
  // The fields hold cents; rounding there only drops the noise of binary arithmetic.
  return std::round(trade * 100) / 100;
}

void LoadFundAccounts(std::string_view accountSet, kx::host::TkxComboBoxValue& target) {
  target.ClearAll();
  const ServiceAnswer answer = CallService(method::kxTradeMng_VIVIVOD_GetAccountCode_List,
                                           FillTemplate("<param ztbh=\"%s\"/>", accountSet),
                                           FailureBox::WithText("获取资金账户信息", kMbError));
  if (answer.Failed() || !answer.rows) return;
  const kx::data::RecordSet& rows = *answer.rows;
  for (int r = 0; r < rows.RowCount(); ++r) {
    const std::string code = rows.Value(r, "vc_zh").AsText();
    target.AddItemValue(code + " " + rows.Value(r, "vc_mc").AsText(), code);
  }
  if (target.Items().Count() == 0) return;
  target.Values().Insert(0, "");
  target.Items().Insert(0, "");
  target.SetItemIndex(0);
}

}  // namespace kx::plugin
