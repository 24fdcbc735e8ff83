#pragma once
// TSideTableListForm: the common body of the contract's rate and segment lists. A list frame
// under a tool bar whose buttons are the frame's add, edit, delete, refresh and close actions;
// the base dialog's head and foot bands are hidden. Each change is sent to the server at once
// by the dialog's own node handlers, so the list holds nothing the server does not.
//
// Ownership: the dialog owns its frame, tool bar and data set.
// Failures: those of the handlers, told in message boxes by them; nothing throws.
#include <string>

#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/comctrls.h"
#include "toolkit/db.h"

namespace kx::plugin {

class TSideTableListForm : public TBaseDialogForm {
 public:
  explicit TSideTableListForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TSideTableListForm"; }

  tk::TToolBar* ToolBar1 = nullptr;
  tk::TToolButton* tbAdd = nullptr;
  tk::TToolButton* tbEdit = nullptr;
  tk::TToolButton* tbDel = nullptr;
  tk::TToolButton* tbRefresh = nullptr;
  tk::TToolButton* tbClose = nullptr;
  TBaseListFrame* FramList = nullptr;
  tk::TADODataSet* adsData = nullptr;

  int ContractNo() const { return contract_no_; }
  void SetContractNo(int contractNo) { contract_no_ = contractNo; }
  // A list that may not change keeps add, edit and delete disabled (buttons, menu entries
  // and shortcuts alike); refresh and close still work.
  bool Editable() const { return editable_; }
  void SetEditable(bool editable);

 protected:
  // Asks whether the current entry is to be deleted; true for OK.
  static bool ConfirmDelete();
  // A date of the grid's current row in the server's date text; empty without a row.
  std::string CurrentDateText(const char* field) const;

 private:
  void LockWhenReadOnly(tk::TAction* action);
  int contract_no_ = 0;
  bool editable_ = true;
};

}  // namespace kx::plugin
