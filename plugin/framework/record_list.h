#pragma once
// TRecordListFrame: what the record lists the navigation window shows (contracts, flows,
// interest) share above the list frame: the data set qryData behind the grid, the export and
// print actions, the query parameters the list was made with and the QueryFlag of the last
// document that could be read. Each list adds its columns, key fields, handlers and texts.
//
// Ownership: the frame owns its data set and actions; its owner frees it.
#include <optional>
#include <string>

#include "plugin/framework/Base_ListFrame.h"
#include "plugin/framework/deleted_records.h"
#include "plugin/framework/list_export.h"
#include "plugin/shell/query_params.h"
#include "plugin/shell/service.h"
#include "toolkit/db.h"
#include "toolkit/menus.h"

namespace kx::plugin {

class TRecordListFrame : public TBaseListFrame {
 public:
  tk::TADODataSet* qryData = nullptr;
  // Published as acExcel.
  tk::TAction* actExcel = nullptr;
  // Has no handler of its own; the navigation window prints the list it shows.
  tk::TAction* actPrint = nullptr;
  // The deleted records of the list's account sets, with their restore; in the pop-up menu.
  tk::TAction* actDeleted = nullptr;
  tk::TMenuItem* NacDeleted = nullptr;

  const QueryParams& Params() const { return params_; }
  void SetParams(QueryParams params) { params_ = params; }
  // QueryFlag of the last parameter document that could be read; empty at first.
  const std::string& QueryFlag() const { return query_flag_; }

 protected:
  TRecordListFrame(tk::TComponent* AOwner, QueryParams params)
      : TBaseListFrame(AOwner), params_(params) {}

  // What a record list does in its constructor, in the order it has to run: qryData behind
  // the grid, read without BCD so that amounts are floats; the list's columns; its key
  // fields; the frame's handlers FrameRefresh, FrameAddNode, FrameEditNode, FrameOpenNode,
  // FrameDelNode and, for a list that has it, FrameHistoryNode; no serial numbers, which unfreezes
  // the column they held, so the columns must exist first; multi-select; the list's own actions; no
  // find action.
  struct RecordListSetUp {
    const char* name;
    const char* lookField;
    bool multiSelect;
  };
  template <class Frame>
  void SetUpRecordList(Frame& frame, const RecordListSetUp& setUp, void (Frame::*createColumns)(),
                       void (Frame::*createOutputActions)()) {
    SetName(setUp.name);
    qryData = new tk::TADODataSet(this);
    qryData->SetName("qryData");
    qryData->SetEnableBCD(false);
    dsData->SetDataSet(qryData);
    (frame.*createColumns)();
    SetLookField(setUp.lookField);
    OnRefresh = [&frame](tk::TDataSet*& ds) { frame.FrameRefresh(ds); };
    OnAddNode = [&frame](Variant& node) { return frame.FrameAddNode(node); };
    OnEditNode = [&frame](const Variant& node) { return frame.FrameEditNode(node); };
    SetOnOpenNode([&frame](const Variant& node) { return frame.FrameOpenNode(node); });
    OnDelNode = [&frame](const Variant& node) { return frame.FrameDelNode(node); };
    SetbShowSerialNO(false);
    SetMultiSelect(setUp.multiSelect);
    (frame.*createOutputActions)();
    // A list of business records (not a report) has their history and their deleted records.
    if constexpr (requires { frame.FrameHistoryNode(Variant()); }) {
      SetOnHistoryNode([&frame](const Variant& node) { return frame.FrameHistoryNode(node); });
      CreateDeletedRecordsAction();
    }
    RemoveFindAction();
  }

  // "已删除记录…": the window of deleted records of the account sets the list shows; the list
  // is read again when anything was restored.
  void CreateDeletedRecordsAction() {
    CreateListAction(actDeleted, "actDeleted", "已删除记录", [this](tk::TObject*) {
      const std::optional<std::string> document = params_.Fetch();
      if (!document) return;
      if (OpenDeletedRecords(ParamValue(*document, "FundID"))) RefreshList();
    });
    NacDeleted = new tk::TMenuItem(PopupMenu1);
    NacDeleted->SetName("NacDeleted");
    PopupMenu1->Items()->Add(NacDeleted);
    NacDeleted->SetAction(actDeleted);
  }

  // Hands the grid to the host's export component under the list's texts.
  void ExportRecords(const ListExportTexts& texts) {
    ExportList(this, DBGridEh1, params_, texts, query_flag_);
  }

  QueryParams params_;
  std::string query_flag_;
};

}  // namespace kx::plugin
