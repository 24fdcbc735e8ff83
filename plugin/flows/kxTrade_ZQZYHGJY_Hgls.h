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
#include <string>

#include "plugin/framework/Base_ListFrame.h"
#include "plugin/shell/query_params.h"
#include "toolkit/db.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hgls : public TBaseListFrame {
  public:
    TFramTrade_ZQZYHGJY_Hgls(tk::TComponent* AOwner, QueryParams params = {});
    std::string ClassName() const override { return "TFramTrade_ZQZYHGJY_Hgls"; }

    tk::TADODataSet* qryData = nullptr;
    // Published as acExcel and acImport.
    tk::TAction* actExcel = nullptr;
    tk::TAction* actImport = nullptr;
    // Has no handler of its own; the navigation window prints the list it shows.
    tk::TAction* actPrint = nullptr;

    const QueryParams& Params() const { return params_; }
    // QueryFlag of the last parameter document that could be read; empty at first.
    const std::string& QueryFlag() const { return query_flag_; }

    // A new flow's key carries only its flow number (the contract part is null); flow numbers
    // are unique, so the row is found by that number alone.
    void RefreshData(Variant NodeID) override;

    // Handlers.
    void FrameRefresh(tk::TDataSet*& ADataSet);
    bool FrameAddNode(Variant& NodeID);
    bool FrameEditNode(const Variant& NodeID);
    bool FrameOpenNode(const Variant& NodeID);
    bool FrameDelNode(const Variant& NodeID);
    void actExcelExecute(tk::TObject* Sender);
    void actImportExecute(tk::TObject* Sender);

  private:
    void CreateColumns();
    void CreateOutputActions();

    QueryParams params_;
    std::string query_flag_;
};

}  // namespace kx::plugin
