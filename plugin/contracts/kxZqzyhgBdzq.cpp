/*
 * Lets the user view or edit the pledged bonds of one repo contract as an in-memory list, taking
 * them in and giving them back as record-set XML. ShowPledgedBonds sets market and editability,
 * loads the document into rows_ and runs the dialog; the list frame's add, edit and delete
 * callbacks then work directly on rows_, which adsData displays. Bonds are identified by "l_zqnm",
 * and adding or editing refuses a value another row already holds. Nothing reaches the caller's
 * document until OK is pressed and the rows have been turned back into XML.
 */
#include "plugin/contracts/kxZqzyhgBdzq.h"

#include <unordered_set>

#include "host/kxutils.h"
#include "host/xml.h"
#include "plugin/contracts/kxZqzyhgBdzqSet.h"
#include "plugin/shell/service.h"
#include "toolkit/platform.h"

namespace kx::plugin {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

namespace {

constexpr char kDuplicateText[] = "证券重复，选择的证券已经存在于质押券列表中，请重新录入。";
constexpr char kQuantityFormat[] = ",##0";

tk::TButton* FootButton(TBaseDialogForm* form, const char* name, int left, tk::TAction* action) {
  auto* button = new tk::TButton(form);
  button->SetName(name);
  button->SetParent(form->PanelFoot);
  button->SetBounds(left, 8, 75, 25);
  // Caption, click and enabled state come from the shared action, so the button follows the
  // OnUpdate rules set on the frame's actions.
  button->SetAction(action);
  return button;
}

// Together with WriteBond this maps a row to the entry dialog's data and back. Both count on the
// four columns LoadDocument guarantees; a field added to one has to be added to the other.
PledgedBond BondOfRow(const RecordSet& rows, int row) {
  PledgedBond bond;
  bond.zqnm = rows.Value(row, "l_zqnm");
  bond.code = rows.Value(row, "vc_zqdm").AsText();
  bond.name = rows.Value(row, "vc_zqjc").AsText();
  bond.quantity = rows.Value(row, "en_sl").AsDouble();
  return bond;
}

void WriteBond(RecordSet& rows, int row, const PledgedBond& bond) {
  rows.SetValue(row, "l_zqnm", bond.zqnm);
  rows.SetValue(row, "vc_zqdm", Variant(bond.code));
  rows.SetValue(row, "vc_zqjc", Variant(bond.name));
  rows.SetValue(row, "en_sl", Variant(bond.quantity));
}

}  // namespace

TFrmBdZqList::TFrmBdZqList(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("FrmBdZqList");
  SetCaption("质押证券");
  SetClientWidth(520);
  SetClientHeight(340);
  LabelTitle->SetCaption("质押证券");
  LabelDesc->SetCaption("维护回购质押证券");

  FramList = new TBaseListFrame(this);
  FramList->SetName("FramList");
  FramList->SetParent(this);
  FramList->SetAlign(tk::alClient);
  adsData = new tk::TADODataSet(this);
  adsData->SetName("adsData");
  adsData->SetEnableBCD(false);
  FramList->dsData->SetDataSet(adsData);
  FramList->ApplyColumnSpec(FramList->FindColumn("VC_ZQDM", true),
                            "width=100;title=证券代码;align=left");
  FramList->ApplyColumnSpec(FramList->FindColumn("VC_ZQJC", true),
                            "width=200;title=证券名称;align=left");
  FramList->ApplyColumnSpec(FramList->FindColumn("EN_SL", true), "width=120;title=证券数量");
  // The frame's node keys are therefore "l_zqnm" values, which is what EditBond looks up and
  // DeleteBonds collects.
  FramList->SetLookField("l_zqnm");
  FramList->SetSortEnabled(true);
  // The rows live only in this dialog: a refresh has nothing to fetch.
  FramList->OnRefresh = [](tk::TDataSet*&) {};
  FramList->OnAddNode = [this](Variant& node) { return AddBond(node); };
  FramList->OnEditNode = [this](const Variant& node) { return EditBond(node); };
  FramList->OnDelNode = [this](const Variant& node) { return DeleteBonds(node); };
  // With selection refused in read-only mode, the selected count stays 0 and the edit action,
  // which needs exactly one row, stays disabled.
  FramList->OnCanSelect = [this](const Variant&, bool& can) { can = editable_; };
  FramList->NacOpen->SetEnabled(false);
  FramList->SetFindEnabled(false);
  FramList->acFind->SetVisible(false);
  FramList->acRefresh->SetVisible(false);

  FramList->acAdd->OnUpdate = [this](tk::TObject*) { FramList->acAdd->SetEnabled(editable_); };
  // One bond is changed at a time: exactly one row must be selected.
  FramList->acEdit->OnUpdate = [this](tk::TObject*) {
    FramList->acEdit->SetEnabled(adsData->Active() && !adsData->IsEmpty() &&
                                 FramList->SelectedCount() == 1);
  };

  btnAdd = FootButton(this, "btnAdd", 8, FramList->acAdd);
  btnEdit = FootButton(this, "btnEdit", 88, FramList->acEdit);
  btnDel = FootButton(this, "btnDel", 168, FramList->acDel);

  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  DoCreate();
}

// Call this before LoadDocument, which turns multi-select on and thereby selects the current row
// if selection is allowed. With OK hidden, a read-only dialog is left without mrOk and
// ShowPledgedBonds returns -1.
void TFrmBdZqList::SetEditable(bool editable) {
  editable_ = editable;
  BBtnOK->SetVisible(editable);
  if (!editable) FramList->ClearSelection();
}

void TFrmBdZqList::LoadDocument(std::string_view document) {
  std::shared_ptr<RecordSet> rows;
  // A document that is empty or cannot be parsed starts an empty list, so the dialog still opens
  // and bonds can be added.
  if (!kx::host::XmlToRecordSet(document, rows) || !rows) rows = std::make_shared<RecordSet>();
  // Without these columns there would be nowhere to put a bond.
  const struct {
    const char* name;
    FieldType type;
  } columns[] = {{"l_zqnm", FieldType::Integer},
                 {"vc_zqdm", FieldType::Text},
                 {"vc_zqjc", FieldType::Text},
                 {"en_sl", FieldType::Float}};
  for (const auto& column : columns) {
    // Only missing columns are added; those the document brought keep their own type.
    if (rows->FieldIndex(column.name) < 0) rows->AddField({column.name, column.type});
  }
  rows->SetReadOnly(false);
  rows_ = std::move(rows);
  ShowRows();
  FramList->RefreshList();
  // Turning multi-select on selects the current row, when rows may be selected at all.
  FramList->SetMultiSelect(false);
  FramList->SetMultiSelect(true);
}

// Called again after each change to rows_, so the grid shows the new state. The format goes on
// after the record set is attached, because the field is looked up in the attached data; 1250000
// then reads 1,250,000.
void TFrmBdZqList::ShowRows() {
  adsData->SetRecordset(rows_);
  if (tk::TField* field = adsData->FindField("en_sl")) field->SetDisplayFormat(kQuantityFormat);
}

// Returns the first row with this key, or -1. A null key matches nothing, so a bond without one is
// never reported as a duplicate.
int TFrmBdZqList::FindRow(const Variant& zqnm) const {
  if (!rows_ || zqnm.IsNull()) return -1;
  const int column = rows_->FieldIndex("l_zqnm");
  for (int row = 0; row < rows_->RowCount(); ++row) {
    if (rows_->Value(row, column) == zqnm) return row;
  }
  return -1;
}

void TFrmBdZqList::WarnDuplicate() {
  kx::host::kxMsgBox(kDuplicateText, "证券重复", kMbWarning);
}

bool TFrmBdZqList::AddBond(Variant& NodeID) {
  // Declared outside the loop so that the input survives a duplicate warning. The row is added
  // only after the check passes, so cancelling leaves the list as it was.
  PledgedBond bond;
  for (;;) {
    if (!EditPledgedBond(market_, bond)) return false;
    if (FindRow(bond.zqnm) < 0) break;
    // The entry dialog opens again on the same choice.
    WarnDuplicate();
  }
  const int row = rows_->AddRow();
  if (row < 0) return false;
  WriteBond(*rows_, row, bond);
  ShowRows();
  // Hands the new row's key back to the list frame.
  NodeID = bond.zqnm;
  return true;
}

bool TFrmBdZqList::EditBond(const Variant& NodeID) {
  const int row = FindRow(NodeID);
  if (row < 0) return false;
  PledgedBond bond = BondOfRow(*rows_, row);
  for (;;) {
    if (!EditPledgedBond(market_, bond)) return false;
    const int owner = FindRow(bond.zqnm);
    // Finding the edited row itself is no duplicate. Changing only the quantity of the bond in row
    // 2 makes FindRow return 2, which equals row, and is accepted; a security already held by row
    // 5 is refused and asked for again.
    if (owner < 0 || owner == row) break;
    WarnDuplicate();
  }
  WriteBond(*rows_, row, bond);
  ShowRows();
  return true;
}

// The node passed in is ignored: the whole selection goes, after one confirmation. False means
// nothing was deleted, either because the user declined or because no row was selected.
bool TFrmBdZqList::DeleteBonds(const Variant&) {
  if (kx::host::kxMsgBox("请确认是否删除所选的证券", "确认删除", kMbOkCancelQuestion) != tk::IDOK) {
    return false;
  }
  const kx::host::TVariantList* selected = FramList->SelectedKeys();
  if (selected == nullptr || selected->Count() == 0) return false;
  std::unordered_set<std::int64_t> keys;
  // Keys are copied into a set first, so the deletion does not depend on the frame's selection
  // while rows disappear, and each row needs just one lookup. A row whose key is null or not a
  // number is kept.
  for (const Variant& key : selected->Items()) keys.insert(key.AsInt());
  const int column = rows_->FieldIndex("l_zqnm");
  rows_->DeleteRowsIf([&](int row) {
    const auto zqnm = rows_->Value(row, column).ToInt();
    return zqnm && keys.count(*zqnm) > 0;
  });
  ShowRows();
  return true;
}

void TFrmBdZqList::BBtnOKClick(tk::TObject*) {
  // Guards the result itself, not just the button's visibility: a read-only dialog cannot report
  // OK.
  if (editable_) SetModalResult(tk::mrOk);
}

// Returns the number of bonds after OK, or -1 when the dialog was left otherwise or the rows could
// not be written as XML; in those cases the document is unchanged. 0 is a valid result, meaning
// the list was confirmed empty, so callers must test for a negative value.
int ShowPledgedBonds(std::string_view marketCode, std::string& document, bool editable) {
  std::unique_ptr<TFrmBdZqList> dialog(new TFrmBdZqList(nullptr));
  dialog->SetMarketCode(marketCode);
  dialog->SetEditable(editable);
  dialog->LoadDocument(document);
  if (dialog->ShowModal() != tk::mrOk) return -1;
  std::string edited;
  if (!kx::host::RecordSetToXml(*dialog->Rows(), edited)) return -1;
  document = std::move(edited);
  return dialog->Rows()->RowCount();
}

}  // namespace kx::plugin
