#pragma once
// TFramTrade_ZQZYHGJY_Hgls: the list of repo flows, one row per flow booked against a contract
// (initial trade, additional principal, interest settlement, buy-back). A list frame with the
// flow columns, the query (plain or advanced by the remembered QueryFlag), delete of the rows
// the selection provider allows, and the flow editor for new, edit and view. A flow is keyed
// by its contract and its own number: "L_BH,L_LSBH".
//
// The export (acExcel) hands the grid to the host's export component under a title of account
// set and query dates. The settlement import (acImport) runs the function its own unit
// defines; a library built without it tells the user so instead of doing nothing.
//
// Ownership: the frame owns its data set and actions; its owner (the host's container or the
// navigation window) frees it. Failures: a failed query or delete is told in a message box;
// the grid keeps what it showed.
#include <memory>
#include <string>

#include "plugin/framework/list_totals.h"
#include "plugin/framework/record_list.h"
#include "plugin/shell/query_params.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hgls : public TRecordListFrame {
 public:
  TFramTrade_ZQZYHGJY_Hgls(tk::TComponent* AOwner, QueryParams params = {});
  std::string ClassName() const override { return "TFramTrade_ZQZYHGJY_Hgls"; }

  // Published as acImport.
  tk::TAction* actImport = nullptr;

  // A new flow's key carries only its flow number (the contract part is null); flow numbers
  // are unique, so the row is found by that number alone.
  void RefreshData(Variant NodeID) override;

  // Handlers.
  void FrameRefresh(tk::TDataSet*& ADataSet);
  bool FrameAddNode(Variant& NodeID);
  bool FrameEditNode(const Variant& NodeID);
  bool FrameOpenNode(const Variant& NodeID);
  bool FrameDelNode(const Variant& NodeID);
  bool FrameHistoryNode(const Variant& NodeID);
  void actExcelExecute(tk::TObject* Sender);
  void actImportExecute(tk::TObject* Sender);

 private:
  std::unique_ptr<TListTotals> totals_;
  void CreateColumns();
  void CreateOutputActions();
};

}  // namespace kx::plugin
