/*
 * Helpers that keep repo editors consistent: titles by mode, strict parsing of the account set, a
 * cached interest method and an amortisation code that survives having no matching entry.
 */
#include "plugin/contracts/kxRepoEditorParts.h"

#include <charconv>

#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin {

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
  // The whole text must be one number: "12" gives 12, while "1,2" stops at the comma and gives 0,
  // as does an empty text.
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

const std::string& TInterestMethod::Get(int accountSet) {
  // The cache does not remember its account set, so Reset must come before asking for another one.
  if (!value_) {
    value_ = accountSet == 0 ? std::string("1")
                             : GetAccountSysParam(accountSet, kInterestMethodParam, "1").value;
  }
  return *value_;
}

void TAmortisationChoice::Choose(std::string_view code) {
  const int index = code.empty() ? -1 : combo_->IndexOfValue(code);
  combo_->SetItemIndex(index);
  // Choosing "1" finds no entry, so it is kept here and Code returns it; choosing a listed code
  // clears it.
  unlisted_ = index < 0 ? std::string(code) : std::string();
}

std::string TAmortisationChoice::Code() const {
  const std::string chosen = combo_->GetValue();
  return chosen.empty() ? unlisted_ : chosen;
}

}  // namespace kx::plugin
