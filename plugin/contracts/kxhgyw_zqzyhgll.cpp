/*
 * Lists the repo rates of one contract and connects the list frame's add, edit and delete to the
 * rate dialogs and the delete request. Rows are found by the hidden VC_DATE column, and the node
 * id is passed on as the date that names a rate within its contract. ShowRateList sets the
 * contract number before the first RefreshList, because QueryList sends it.
 */
#include "plugin/contracts/kxhgyw_zqzyhgll.h"

#include <memory>

#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

using kx::data::Variant;

TZqzyhgLLFrm::TZqzyhgLLFrm(tk::TComponent* AOwner) : TSideTableListForm(AOwner) {
  SetName("ZqzyhgLLFrm");
  SetCaption("回购利率设置");
  // With BCD off, ADO data sets present decimal columns as floating-point fields. Field types are
  // settled when the data set opens, so this comes before any rows are loaded.
  adsData->SetEnableBCD(false);
  // VC_DATE is the lookup key and stays hidden; the user sees D_DATE under the same title.
  tk::TColumnEh* key = FramList->FindColumn("VC_DATE", true);
  FramList->ApplyColumnSpec(key, "title=调整日期");
  key->SetVisible(false);
  FramList->ApplyColumnSpec(FramList->FindColumn("D_DATE", true),
                            "width=120;title=调整日期;align=center");
  FramList->ApplyColumnSpec(FramList->FindColumn("EN_LL", true),
                            "width=93;title=利率(%);align=right");
  FramList->ApplyColumnSpec(FramList->FindColumn("l_jxnts", true),
                            "width=100;title=年计息天数;align=right");
  FramList->SetLookField("VC_DATE");
  FramList->acFind->SetVisible(false);
  FramList->OnRefresh = [this](tk::TDataSet*& dataSet) { QueryList(dataSet); };
  FramList->OnAddNode = [this](Variant& node) { return AddNode(node); };
  FramList->OnEditNode = [this](const Variant& node) { return EditNode(node); };
  FramList->OnDelNode = [this](const Variant& node) { return DelNode(node); };
  DoCreate();
}

void TZqzyhgLLFrm::QueryList(tk::TDataSet*& dataSet) {
  const ServiceAnswer answer =
      CallService(method::GetZqzyhg_hgllList, FillTemplate("<Param l_bh=\"%d\"/>", ContractNo()),
                  FailureBox::WithText("获取回购利率列表", kMbWarning));
  if (answer.Failed()) {
    // Rows that may no longer be the server's are not left on show.
    adsData->Close();
    return;
  }
  // An answer that succeeds without a record set changes nothing, unlike a failure, which closes
  // the data set above.
  if (!answer.rows) return;
  adsData->SetRecordset(answer.rows);
  // Shows two to six decimals, so a rate of 3.5 appears as 3.50.
  if (tk::TField* field = adsData->FindField("EN_LL")) field->SetDisplayFormat(",##0.00####");
  dataSet = adsData;
}

bool TZqzyhgLLFrm::AddNode(Variant& NodeID) {
  // The account set goes along when a rate is added or edited; listing and deleting use only the
  // contract number and, for a delete, the date.
  return AddRateDialog(ContractNo(), account_set_, NodeID);
}

bool TZqzyhgLLFrm::EditNode(const Variant& NodeID) {
  return EditRateDialog(ContractNo(), account_set_, NodeID.AsText());
}

bool TZqzyhgLLFrm::DelNode(const Variant& NodeID) {
  // Declining returns false before any request is sent, the same result as a failed delete.
  if (!ConfirmDelete()) return false;
  const ServiceAnswer answer =
      CallService(method::GetZqzyhg_hgllDel,
                  FillTemplate("<Param l_bh=\"%d\" d_date=\"%s\"/>", ContractNo(), NodeID.AsText()),
                  FailureBox::Always("回购利率删除条目", kMbWarning));
  return !answer.Failed();
}

bool ShowRateList(std::string_view accountSet, int contractNo, bool editable) {
  std::unique_ptr<TZqzyhgLLFrm> dialog(new TZqzyhgLLFrm(nullptr));
  dialog->SetAccountSet(accountSet);
  dialog->SetContractNo(contractNo);
  dialog->SetEditable(editable);
  dialog->FramList->RefreshList();
  return dialog->ShowModal() == tk::mrOk;
}

}  // namespace kx::plugin
