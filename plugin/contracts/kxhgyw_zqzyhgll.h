#pragma once
// The repo rates of a contract: the rate list TZqzyhgLLFrm and ShowRateList, which the
// contract editor calls. Rate entries go to the server at once under the contract number; the
// entry dialog TZqzyhgLLSet is in kxhgyw_zqzyhgllSet.h.
//
// Failures: told in warning boxes where they happen; a failed reload leaves the grid empty.
#include <string>
#include <string_view>

#include "data/variant.h"
#include "plugin/contracts/side_table_list.h"

namespace kx::plugin {

class TZqzyhgLLFrm : public TSideTableListForm {
 public:
  explicit TZqzyhgLLFrm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TZqzyhgLLFrm"; }

  // The account set new rates are recorded for.
  const std::string& AccountSet() const { return account_set_; }
  void SetAccountSet(std::string_view accountSet) { account_set_ = accountSet; }

 private:
  void QueryList(tk::TDataSet*& dataSet);
  bool AddNode(kx::data::Variant& NodeID);
  bool EditNode(const kx::data::Variant& NodeID);
  bool DelNode(const kx::data::Variant& NodeID);
  std::string account_set_;
};

// Shows the rate list of contract `contractNo` of account set `accountSet` modally; add, edit
// and delete are offered only when `editable`. True when the dialog closed with OK.
bool ShowRateList(std::string_view accountSet, int contractNo, bool editable);

}  // namespace kx::plugin
