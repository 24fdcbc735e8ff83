#pragma once
// TFdzlxSet: the entry dialog of one segment of a contract's total interest (start date, end
// date, total interest of the period). OK checks the input and sends the segment to the
// server at once; the dialog closes with OK only when the server took it.
//
// Ownership: the caller creates, shows and frees the dialog; the dialog owns its controls.
// Failures: refused input and a failed save are told in warning boxes and keep the dialog
// open with the user's input; a failed load in edit mode is silent (the defaults stay).
#include <string>
#include <string_view>

#include "data/variant.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TFdzlxSet : public TBaseDialogForm {
 public:
  enum Mode { kNew = 1, kEdit = 2 };

  explicit TFdzlxSet(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFdzlxSet"; }

  tk::TLabel* lblKsrq = nullptr;
  kx::host::TkxfDateTimePicker* dtpksrq = nullptr;
  tk::TLabel* lblJsrq = nullptr;
  kx::host::TkxfDateTimePicker* dtpjsrq = nullptr;
  tk::TLabel* lblZlx = nullptr;
  tk::TCurrencyEdit* edtZlx = nullptr;

  // Sets the mode and the contract, with the mode's caption; the dates of a segment being
  // edited are its key, so they become read-only.
  void Prepare(Mode mode, int contractNo);
  // Edit mode: fills the fields from the server's segment; false (fields untouched) when
  // the server gave none.
  bool LoadSegment(std::string_view sdate, std::string_view edate);
  Mode DialogMode() const { return mode_; }

  void BBtnOKClick(tk::TObject* Sender);

 private:
  Mode mode_ = kNew;
  int contract_no_ = 0;
};

// Opens the entry dialog for a new segment of `contractNo`. True when it was saved; `key` is
// then the segment's start and end date as the server's date texts.
bool AddSegmentDialog(int contractNo, kx::data::Variant& key);
// Opens the entry dialog on the segment `sdate`..`edate` of `contractNo`. True when saved.
bool EditSegmentDialog(int contractNo, std::string_view sdate, std::string_view edate);

}  // namespace kx::plugin
