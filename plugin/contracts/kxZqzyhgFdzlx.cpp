/*
 * Shows the interest segments of one contract and passes add, edit and delete on to the entry
 * dialog or the server. The constructor hooks these operations into the list frame as callbacks,
 * and each of them takes the contract number from the form. ShowSegments therefore sets that
 * number before it calls RefreshList, which fills the grid for the first time.
 */
#include "plugin/contracts/kxZqzyhgFdzlx.h"

#include <memory>

#include "plugin/contracts/kxZqzyhgFdzlxSet.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

using kx::data::Variant;

TFdzlxFrm::TFdzlxFrm(tk::TComponent* AOwner) : TSideTableListForm(AOwner) {
  SetName("FdzlxFrm");
  SetCaption("回购利息设置");
  FramList->ApplyColumnSpec(FramList->FindColumn("d_sdate", true),
                            "width=100;title=开始日期;align=center");
  FramList->ApplyColumnSpec(FramList->FindColumn("d_edate", true),
                            "width=100;title=结束日期;align=center");
  FramList->ApplyColumnSpec(FramList->FindColumn("en_zlx", true),
                            "width=140;title=总利息;align=right");
  FramList->FindColumn("l_bh", true)->SetVisible(false);
  // A segment is its contract's pair of dates; l_bh alone is the same on every row.
  FramList->SetLookField("d_sdate;d_edate");
  FramList->OnRefresh = [this](tk::TDataSet*& dataSet) { QueryList(dataSet); };
  FramList->OnAddNode = [this](Variant& node) { return AddNode(node); };
  FramList->OnEditNode = [this](const Variant& node) { return EditNode(node); };
  FramList->OnDelNode = [this](const Variant& node) { return DelNode(node); };
  DoCreate();
}

void TFdzlxFrm::QueryList(tk::TDataSet*& dataSet) {
  const ServiceAnswer answer =
      CallService(method::VIVIVOD_FdzlxList, FillTemplate("<Param l_bh=\"%d\"/>", ContractNo()),
                  FailureBox::WithText("获取回购分段总利息列表", kMbWarning));
  // dataSet is assigned only at the end, so on these early returns the frame's reference is left
  // as it came in.
  if (answer.Failed() || !answer.rows) return;
  adsData->SetRecordset(answer.rows);
  // Shows at least two and at most six decimals: 1234.5 appears as 1,234.50. The field is looked
  // up after the rows are set and may be absent.
  if (tk::TField* field = adsData->FindField("en_zlx")) field->SetDisplayFormat(",##0.00####");
  dataSet = adsData;
}

bool TFdzlxFrm::AddNode(Variant& NodeID) {
  return AddSegmentDialog(ContractNo(), NodeID);
}

// The node argument is not used: the key is the pair of dates, read from the current row of the
// grid.
bool TFdzlxFrm::EditNode(const Variant&) {
  const std::string from = CurrentDateText("d_sdate");
  const std::string to = CurrentDateText("d_edate");
  return EditSegmentDialog(ContractNo(), from, to);
}

bool TFdzlxFrm::DelNode(const Variant&) {
  // Both dates are read before the question is asked, so the request names the row that was
  // current when the user chose delete.
  const std::string from = CurrentDateText("d_sdate");
  const std::string to = CurrentDateText("d_edate");
  if (!ConfirmDelete()) return false;
  const ServiceAnswer answer = CallService(
      method::VIVIVOD_FdzlxDel,
      FillTemplate("<Param l_bh=\"%d\" sdate=\"%s\" edate=\"%s\"/>", ContractNo(), from, to),
      FailureBox::Always("回购分段总利息删除条目", kMbWarning));
  // False covers both a refused confirmation and a failed request; only a delete the server
  // accepted returns true.
  return !answer.Failed();
}

bool ShowSegments(int accountSet, int contractNo, bool editable) {
  std::unique_ptr<TFdzlxFrm> dialog(new TFdzlxFrm(nullptr));
  dialog->SetContractNo(contractNo);
  dialog->SetEditable(editable);
  dialog->SetAccountSet(accountSet);
  dialog->FramList->RefreshList();
  return dialog->ShowModal() == tk::mrOk;
}

}  // namespace kx::plugin
