#pragma once
// The segments of a contract's total interest: the list dialog TFdzlxFrm and ShowSegments,
// which the contract and flow editors call. Every change goes to the server at once under the
// contract number, also for a new contract not saved yet. The entry dialog TFdzlxSet is in
// kxZqzyhgFdzlxSet.h.
//
// Failures: told in warning boxes where they happen; the grid keeps its rows when a reload
// fails.
#include <string>

#include "data/variant.h"
#include "plugin/contracts/side_table_list.h"

namespace kx::plugin {

class TFdzlxFrm : public TSideTableListForm {
 public:
  explicit TFdzlxFrm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFdzlxFrm"; }

  // Carried along for the caller; no request uses it.
  int AccountSet() const { return account_set_; }
  void SetAccountSet(int accountSet) { account_set_ = accountSet; }

 private:
  void QueryList(tk::TDataSet*& dataSet);
  bool AddNode(kx::data::Variant& NodeID);
  bool EditNode(const kx::data::Variant& NodeID);
  bool DelNode(const kx::data::Variant& NodeID);
  int account_set_ = 0;
};

// Shows the segment list of contract `contractNo` modally; new, edit and delete are offered
// only when `editable`. True when the dialog closed with OK.
bool ShowSegments(int accountSet, int contractNo, bool editable);

}  // namespace kx::plugin
