/*
 * Fills a contract drop-down from one service call, with the caller's label function making the
 * text of each row.
 */
#include "plugin/framework/contract_choices.h"

#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

std::optional<int> LoadContractChoices(kx::host::TkxComboBoxValue& combo,
                                       const std::string& accountSet, ContractChoiceLabel label) {
  if (accountSet.empty()) return std::nullopt;
  // Cleared before the call, so contracts of the previous account set cannot remain when the
  // lookup fails.
  combo.ClearAll();
  const ServiceAnswer answer =
      CallService(method::Get_Htbhlist, FillTemplate("<Param ztbh=\"%s\"/>", accountSet),
                  FailureBox::WithText("获取合同编号数据列表", kMbError));
  if (answer.Failed()) return std::nullopt;
  for (int r = 0; r < answer.RowCount(); ++r)
    combo.AddItemValue(label(answer.rows->Value(r, "vc_xmbh"), answer.rows->Value(r, "d_sdate")),
                       answer.rows->Value(r, "l_bh").AsText());
  // Zero is a successful answer without contracts, distinct from nullopt.
  return answer.RowCount();
}

}  // namespace kx::plugin
