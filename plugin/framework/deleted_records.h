#pragma once
// The deleted records of an account set: the flows and interest records deleted in a range of
// days, as the server's VIVIVOD_DeletedList tells them, each of which "恢复" books again
// (VIVIVOD_Restore) under the rules a new booking meets today. The record lists open it.
//
// Ownership: the dialog owns its controls, list frame and data set; ShowDeletedRecords owns
// the dialog.
// Failures: a refused query or restore is shown in a warning box with the server's text.
#include <memory>
#include <string>
#include <vector>

#include "data/recordset.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/actions.h"
#include "toolkit/button.h"
#include "toolkit/combobox.h"
#include "toolkit/datetimepicker.h"
#include "toolkit/db.h"

namespace kx::plugin {

class TDeletedRecordsForm : public TBaseDialogForm {
 public:
  TDeletedRecordsForm(tk::TComponent* AOwner, const std::vector<std::string>& accountSets,
                      kx::data::DateTime day);
  std::string ClassName() const override { return "TDeletedRecordsForm"; }

  tk::TComboBox* cbbZtbh = nullptr;
  tk::TDateTimePicker* dtpFrom = nullptr;
  tk::TDateTimePicker* dtpTo = nullptr;
  tk::TButton* btnQuery = nullptr;
  tk::TButton* btnRestore = nullptr;
  TBaseListFrame* FramList = nullptr;
  tk::TADODataSet* adsData = nullptr;
  tk::TAction* acRestore = nullptr;

  // Asks the server for the deletions of the chosen account set and days.
  void Query();
  // Books the current row's record again; true when the server did.
  bool RestoreCurrent();
  // Whether a restore booked anything, so that the list behind it shows it.
  bool Restored() const { return restored_; }

 private:
  std::shared_ptr<kx::data::RecordSet> rows_;
  bool restored_ = false;
};

// Opens the window on the account sets `accountSets` (the first chosen) and the last week up to
// `day`; true when anything was restored.
bool ShowDeletedRecords(const std::vector<std::string>& accountSets, kx::data::DateTime day);
// The same for a FundID text ("1001,1002") and the database's date.
bool OpenDeletedRecords(const std::string& fundIds);

}  // namespace kx::plugin
