#pragma once
// TFrmRepoMaturityList: the contracts of one bar of the maturity ladder, opened by a click on
// the bar: each contract with its buy-back date, days left, principal and interest still to
// accrue, and the server's total in bold under them. Read-only; "关闭" closes it.
//
// Ownership: the dialog owns its controls and its data set; its creator frees it.
#include <memory>
#include <string>

#include "data/recordset.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TFrmRepoMaturityList : public tk::TForm {
 public:
  TFrmRepoMaturityList(tk::TComponent* AOwner, const std::string& caption,
                       std::shared_ptr<kx::data::RecordSet> rows);
  std::string ClassName() const override { return "TFrmRepoMaturityList"; }

  tk::TDBGridEh* grdContracts = nullptr;
  tk::TButton* btnClose = nullptr;
  tk::TADODataSet* qryContracts = nullptr;

 private:
  tk::TDataSource* dsContracts = nullptr;
};

// Asks the server for the contracts of a bucket of the ladder in one direction, on the
// filter `document` of the ladder, and shows them modally. A failed call is told in a box.
void ShowMaturityContracts(const std::string& document, long long bucket, long long ywlb,
                           const std::string& caption);

}  // namespace kx::plugin
