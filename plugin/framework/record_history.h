#pragma once
// The history window of a record: every change of it (for a contract also of its pledged bonds,
// rates, segments, flows and interest), oldest first, one row per changed field, as the server's
// VIVIVOD_History tells it. The lists' and the editors' 历史 open it.
//
// Ownership: the dialog owns its list frame and data set; ShowRecordHistory owns the dialog.
// Failures: a refused call is shown in a warning box and no window opens.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "data/recordset.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/button.h"
#include "toolkit/db.h"

namespace kx::plugin {

class TRecordHistoryForm : public TBaseDialogForm {
 public:
  explicit TRecordHistoryForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TRecordHistoryForm"; }

  TBaseListFrame* FramList = nullptr;
  tk::TADODataSet* adsData = nullptr;

  // Shows the rows of the answer under `description` ("合同 HG001").
  void Load(std::shared_ptr<kx::data::RecordSet> rows, const std::string& description);

 private:
  std::shared_ptr<kx::data::RecordSet> rows_;
};

// What a history is asked for: "hgxx" with the contract's number, "hgls" with the flow's,
// "hglx" with the contract's number and the interest record's day (yyyy-mm-dd).
struct HistoryOf {
  std::string kind;
  long long number = 0;
  std::string day;
  std::string description;
};

// Asks the server and shows the history in a modal window; false when the call was refused.
bool ShowRecordHistory(const HistoryOf& record);

// A list filling `form` over a new data set `data`, with `columns`, whose rows nobody adds,
// edits or deletes there: the history's and the deleted records' windows.
TBaseListFrame* AddRowsList(TBaseDialogForm& form, tk::TADODataSet*& data,
                            std::span<const TListColumn> columns);

// A "历史" button at the left of an editor's foot, which stays usable when the editor is read
// only; `record` names the record the editor shows. The editor hides it for a new record.
tk::TButton* AddHistoryButton(TBaseDialogForm& form, std::function<HistoryOf()> record);

}  // namespace kx::plugin
