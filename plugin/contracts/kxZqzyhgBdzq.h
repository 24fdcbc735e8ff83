#pragma once
// The pledged bonds of a repo contract: the list dialog TFrmBdZqList over the contract's
// pledged-bond document, and ShowPledgedBonds, which the contract editor calls. Nothing is
// sent to the server from here; the contract editor sends the document when the contract is
// saved. The entry dialog TFrmBdzqSet is in kxZqzyhgBdzqSet.h.
//
// Ownership: the dialog owns its list frame, its data set and the rows it edits, which are a
// copy of the document's: cancelling discards every change, OK hands them back.
// Failures: none reach the caller; a duplicate bond is told in a warning box.
#include <memory>
#include <string>
#include <string_view>

#include "data/recordset.h"
#include "data/variant.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/db.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TFrmBdZqList : public TBaseDialogForm {
 public:
  explicit TFrmBdZqList(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TFrmBdZqList"; }

  TBaseListFrame* FramList = nullptr;
  tk::TADODataSet* adsData = nullptr;
  tk::TButton* btnAdd = nullptr;
  tk::TButton* btnEdit = nullptr;
  tk::TButton* btnDel = nullptr;

  // The market whose bonds the entry dialog offers.
  const std::string& MarketCode() const { return market_; }
  void SetMarketCode(std::string_view market) { market_ = market; }
  // Whether anything may change: rows can be selected, "新建" works and OK is offered.
  bool Editable() const { return editable_; }
  void SetEditable(bool editable);
  // Takes the rows of a pledged-bond document. A document that holds no record set, or
  // lacks some of the four columns, gives those columns with no rows in them.
  void LoadDocument(std::string_view document);
  // The rows as edited so far.
  const std::shared_ptr<kx::data::RecordSet>& Rows() const { return rows_; }

  void BBtnOKClick(tk::TObject* Sender);

 private:
  bool AddBond(kx::data::Variant& NodeID);
  bool EditBond(const kx::data::Variant& NodeID);
  bool DeleteBonds(const kx::data::Variant& NodeID);
  // The record-set row of a security, or -1.
  int FindRow(const kx::data::Variant& zqnm) const;
  // Shows the rows again after a change.
  void ShowRows();
  void WarnDuplicate();

  std::string market_;
  bool editable_ = true;
  std::shared_ptr<kx::data::RecordSet> rows_;
};

// Edits the pledged-bond document (record-set XML with l_zqnm, vc_zqdm, vc_zqjc, en_sl) of a
// contract of market `marketCode`. Returns -1 when the dialog was cancelled (a read-only one
// can only be closed that way) and leaves `document` alone; otherwise replaces `document`
// with the edited rows and returns their number.
int ShowPledgedBonds(std::string_view marketCode, std::string& document, bool editable);

}  // namespace kx::plugin
