#pragma once
// TKxzqzyhgQueryForm: the advanced query of the navigation window. The user chooses which
// date of a repo the lists filter on (initial trade date or buy-back date) and a range; the
// window then queries with the query flag "1". The dialog checks nothing: a start after the
// end is the user's choice and goes to the server as it stands.
//
// Ownership: ShowAdvancedQuery creates the dialog and frees it before it returns. The dialog
// calls no business method besides the default business date of its hidden pickers.
#include <string>

#include "data/datetime.h"
#include "plugin/framework/Base_DlgForm.h"

namespace kx::host {
class TkxComboBook;
class TkxComboBoxValue;
class TkxfDateTimePicker;
}  // namespace kx::host

namespace kx::plugin {

class TKxzqzyhgQueryForm : public TBaseDialogForm {
 public:
  explicit TKxzqzyhgQueryForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TKxzqzyhgQueryForm"; }

  tk::TLabel* lblType = nullptr;
  kx::host::TkxComboBoxValue* Dtype = nullptr;
  tk::TLabel* lblDate = nullptr;
  kx::host::TkxfDateTimePicker* dtpDate = nullptr;
  tk::TLabel* lblTo = nullptr;
  kx::host::TkxfDateTimePicker* dtpEndDate = nullptr;
  tk::TButton* btnOk = nullptr;
  tk::TButton* btnCancel = nullptr;
  // Kept outside the visible area; they take no part in the dialog's behaviour.
  kx::host::TkxComboBook* cbztbh = nullptr;
  tk::TComboBox* cbkjqj = nullptr;
  tk::TComboBox* cbkjnd = nullptr;
  tk::TEdit* edtKmbh = nullptr;
  kx::host::TkxfDateTimePicker* dtpBegin = nullptr;
  kx::host::TkxfDateTimePicker* dtpEnd = nullptr;

  // 0 initial trade date, 1 buy-back date, from the code of Dtype.
  int DateKind() const { return date_kind_; }

  void FormCreate(tk::TObject* Sender);
  void DtypeChange(tk::TObject* Sender);
  void btnOkClick(tk::TObject* Sender);

 private:
  void CreateControls();
  void ComputeDateKind();
  int date_kind_ = 0;
};

// Opens the dialog with both pickers on `start`. Confirmed: start and end become the pickers'
// dates, kind the chosen date kind, and the answer is true. Cancelled: false, start and end
// as they came, kind 0 (initial trade date).
bool ShowAdvancedQuery(kx::data::DateTime& start, kx::data::DateTime& end, int& kind);

}  // namespace kx::plugin
