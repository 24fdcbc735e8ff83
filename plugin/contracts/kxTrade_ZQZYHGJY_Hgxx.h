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

#include "plugin/framework/Base_ListFrame.h"
#include "plugin/shell/query_params.h"
#include "toolkit/db.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hgxx : public TBaseListFrame {
  public:
    TFramTrade_ZQZYHGJY_Hgxx(tk::TComponent* AOwner, QueryParams params = {});
    std::string ClassName() const override { return "TFramTrade_ZQZYHGJY_Hgxx"; }

    tk::TADODataSet* qryData = nullptr;
    // Published as acExcel.
    tk::TAction* actExcel = nullptr;
    // Has no handler of its own; the navigation window prints the list it shows.
    tk::TAction* actPrint = nullptr;

    const QueryParams& Params() const { return params_; }
    void SetParams(QueryParams params) { params_ = params; }
    // QueryFlag of the last parameter document that could be read; empty at first.
    const std::string& QueryFlag() const { return query_flag_; }

    // Handlers.
    void FrameRefresh(tk::TDataSet*& ADataSet);
    bool FrameAddNode(Variant& NodeID);
    bool FrameEditNode(const Variant& NodeID);
    bool FrameOpenNode(const Variant& NodeID);
    bool FrameDelNode(const Variant& NodeID);
    void actExcelExecute(tk::TObject* Sender);

  private:
    void CreateColumns();
    void CreateOutputActions();

    QueryParams params_;
    std::string query_flag_;
};

}  // namespace kx::plugin
