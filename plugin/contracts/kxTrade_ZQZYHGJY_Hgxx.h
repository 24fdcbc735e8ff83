#pragma once
// TFramTrade_ZQZYHGJY_Hgxx: the list of repo contracts. A list frame with the contract
// columns, the query (plain or advanced by the remembered QueryFlag), delete of the rows the
// selection provider allows, and the contract editor for new, edit and view. Export hands the
// grid to the host's export component under a title of account set and query dates.
//
// Ownership: the frame owns its data set and actions; its owner (the host's container or the
// navigation window) frees it. Failures: a failed query or delete is told in a message box;
// the grid keeps what it showed.
#include <string>

#include "plugin/framework/record_list.h"
#include "plugin/shell/query_params.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hgxx : public TRecordListFrame {
 public:
  TFramTrade_ZQZYHGJY_Hgxx(tk::TComponent* AOwner, QueryParams params = {});
  std::string ClassName() const override { return "TFramTrade_ZQZYHGJY_Hgxx"; }

  // Handlers.
  void FrameRefresh(tk::TDataSet*& ADataSet);
  bool FrameAddNode(Variant& NodeID);
  bool FrameEditNode(const Variant& NodeID);
  bool FrameOpenNode(const Variant& NodeID);
  bool FrameDelNode(const Variant& NodeID);
  bool FrameHistoryNode(const Variant& NodeID);
  void actExcelExecute(tk::TObject* Sender);

 private:
  void CreateColumns();
  void CreateOutputActions();
};

}  // namespace kx::plugin
