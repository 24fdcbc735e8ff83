#pragma once
// TFramTrade_ZQZYHGJY_Hglx: the list of accrued repo interest, one row per contract and
// business day. A list frame keyed by contract and day ("L_BH,D_DATE", so a row's key is the
// pair), with the interest columns, one query for the plain and the advanced filter, delete of
// the rows the selection provider allows, and the interest editor for new, edit and view. The
// export (acExcel) hands the grid to the host's export component under a title of account set
// and query dates.
//
// Ownership: the frame owns its data set and actions; its owner (the host's container or the
// navigation window) frees it. Failures: a failed query or delete is told in a message box;
// the grid keeps what it showed, and rows deleted before a failure stay deleted.
#include <memory>
#include <string>

#include "plugin/framework/list_totals.h"
#include "plugin/framework/record_list.h"
#include "plugin/shell/query_params.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hglx : public TRecordListFrame {
 public:
  TFramTrade_ZQZYHGJY_Hglx(tk::TComponent* AOwner, QueryParams params = {});
  std::string ClassName() const override { return "TFramTrade_ZQZYHGJY_Hglx"; }

  // Published as acImport; neither it nor print has a handler of its own here.
  tk::TAction* actImport = nullptr;

  // Handlers.
  void FrameRefresh(tk::TDataSet*& ADataSet);
  bool FrameAddNode(Variant& NodeID);
  bool FrameEditNode(const Variant& NodeID);
  bool FrameOpenNode(const Variant& NodeID);
  bool FrameDelNode(const Variant& NodeID);
  bool FrameHistoryNode(const Variant& NodeID);
  void actExcelExecute(tk::TObject* Sender);

 private:
  std::unique_ptr<TListTotals> totals_;
  void CreateColumns();
  void CreateOutputActions();
};

}  // namespace kx::plugin
