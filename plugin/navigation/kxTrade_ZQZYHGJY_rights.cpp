// What the user may do in the navigation window: the enabling rules of the tool-bar actions
// and the selection provider that tells the frames which rows may be edited or deleted.
#include <unordered_map>

#include "host/combobook.h"
#include "host/grants.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/framework/Base_ListFrame_keys.h"
#include "plugin/navigation/kxTrade_ZQZYHGJY.h"
#include "toolkit/component.h"
#include "toolkit/db.h"

namespace kx::plugin {

namespace {

using kx::data::Variant;
using kx::data::VariantArray;

// Whether the data has this column decides where rights come from: per row from the account set if
// it is there, otherwise one right for the whole form.
constexpr char kAccountSetField[] = "L_ZTBH";

bool HasRows(const tk::TDataSet* data) {
  return data != nullptr && data->Active() && !data->IsEmpty();
}

bool HasRows(const TBaseListFrame* frame) {
  return frame != nullptr && HasRows(frame->DataSet());
}

// Multi-select on means the row actions need exactly one ticked row.
bool OneRowChosen(const TBaseListFrame& frame) {
  return !frame.MultiSelect() || frame.SelectedCount() == 1;
}

// The act is compared without regard to case. An unknown act gives 0, which FrameMultiSelectAction
// turns into an empty selection.
int NeededGrant(const std::string& act) {
  if (tk::SameText(act, "edit")) return kx::host::kGrantEdit;
  if (tk::SameText(act, "delete")) return kx::host::kGrantDelete;
  return 0;
}

}  // namespace

// True also guarantees that the chosen frame is not null; the callers test it first and rely on
// that when they dereference the frame.
bool TFrmTrade_ZQZYHGJY::ActionOfChosenFrame(const tk::TComponent* action) const {
  const TBaseListFrame* frame = ChosenFrame();
  return frame != nullptr && action != nullptr && action->Owner() == frame;
}

void TFrmTrade_ZQZYHGJY::UpdateOpen(tk::TAction* action) {
  const TBaseListFrame* frame = ChosenFrame();
  action->SetEnabled(ActionOfChosenFrame(action) && HasRows(frame) && OneRowChosen(*frame));
}

// Adding needs no row, so only the right on the account set chosen in the filter bar counts.
void TFrmTrade_ZQZYHGJY::UpdateAdd(tk::TAction* action) {
  action->SetEnabled(ActionOfChosenFrame(action) &&
                     (cbztbh->BookGrant() & kx::host::kGrantEdit) != 0);
}

void TFrmTrade_ZQZYHGJY::UpdateEdit(tk::TAction* action) {
  TBaseListFrame* frame = ChosenFrame();
  // Both tests are needed: with two rows ticked and only one of them editable, AllowedCount is 1,
  // but OneRowChosen still disables the action.
  action->SetEnabled(ActionOfChosenFrame(action) && AllowedCount(frame, "edit") == 1 &&
                     OneRowChosen(*frame));
}

void TFrmTrade_ZQZYHGJY::UpdateDel(tk::TAction* action) {
  // One deletable row is enough. With five ticked and three allowed the action is enabled, and the
  // provider hands over just those three keys.
  action->SetEnabled(ActionOfChosenFrame(action) && AllowedCount(ChosenFrame(), "delete") >= 1);
}

void TFrmTrade_ZQZYHGJY::UpdateOutput(tk::TAction* action) {
  // The window's own print and export work on the chosen frame's grid themselves; a frame's
  // action needs its handler.
  const bool own = action->Owner() == this;
  const bool usable = own ? ChosenFrame() != nullptr
                          : ActionOfChosenFrame(action) && static_cast<bool>(action->OnExecute);
  action->SetEnabled(usable && HasRows(ChosenFrame()));
}

void TFrmTrade_ZQZYHGJY::UpdateImport(tk::TAction* action) {
  const TYwlbNode* node = ChosenNode();
  action->SetEnabled(ActionOfChosenFrame(action) && static_cast<bool>(action->OnExecute) &&
                     node != nullptr && node->Category == kFlowsCategory &&
                     (cbztbh->BookGrant() & kx::host::kGrantEdit) != 0);
}

// Asks the same provider the frames use, so the enabling of a button and the rows later acted on
// follow one rule.
int TFrmTrade_ZQZYHGJY::AllowedCount(TBaseListFrame* frame, const std::string& act) {
  if (frame == nullptr) return 0;
  Variant selection;
  FrameMultiSelectAction(frame, selection, act);
  if (!selection.IsArray() || selection.Elements().empty()) return 0;
  return static_cast<int>(selection.Elements()[0].AsInt(0));
}

// The position counts from 0, while RecNo counts from 1; hence the subtraction at the single-row
// call.
int TFrmTrade_ZQZYHGJY::RowGrant(tk::TDataSet& data, int position) {
  tk::TField* field = data.FindField(kAccountSetField);
  if (field == nullptr) return kx::host::GetFormGrantFunc(ClassName());
  return cbztbh->GetBookGrant(field->ValueAt(position).AsText());
}

const std::unordered_map<std::string, int>& TFrmTrade_ZQZYHGJY::RowGrants(
    const std::shared_ptr<kx::data::RecordSet>& source, const std::vector<std::string>& keyFields) {
  GrantCache& cache = grant_cache_;
  // The weak pointer does not keep a closed record set alive; once it has expired, lock gives null
  // and the map is rebuilt. The row count catches rows added to or removed from the same record
  // set.
  if (cache.rows.lock() == source && cache.count == source->RowCount()) return cache.grants;
  cache.grants.clear();
  const kx::data::RecordSet rows = source->Clone(true);
  std::vector<int> columns;
  for (const std::string& name : keyFields) columns.push_back(rows.FieldIndex(name));
  const int accountSet = rows.FieldIndex(kAccountSetField);
  const int formGrant = accountSet < 0 ? kx::host::GetFormGrantFunc(ClassName()) : 0;
  for (int row = 0; row < rows.RowCount(); ++row) {
    VariantArray parts;
    // A key field missing from the record set contributes an empty value, so the remaining parts
    // keep their positions.
    for (int column : columns) parts.push_back(column >= 0 ? rows.Value(row, column) : Variant());
    // A one-field key is stored bare and a longer one as an array; the lookup works only if the
    // frame's selected keys have the same shape.
    const Variant key = parts.size() == 1 ? parts[0] : Variant(parts);
    const int grant =
        accountSet < 0 ? formGrant : cbztbh->GetBookGrant(rows.Value(row, accountSet).AsText());
    cache.grants.emplace(detail::CanonicalKey(key, true), grant);
  }
  cache.rows = source;
  cache.count = source->RowCount();
  return cache.grants;
}

void TFrmTrade_ZQZYHGJY::FrameMultiSelectAction(TBaseListFrame* Sender, Variant& ASelects,
                                                const std::string& act) {
  // Cleared first, so every early return below means that nothing is allowed.
  ASelects = Variant();
  const TYwlbNode* node = ChosenNode();
  if (node == nullptr || Sender == nullptr || node->Frame != Sender) return;
  tk::TDataSet* data = Sender->DataSet();
  if (!HasRows(data)) return;
  if (Sender->MultiSelect() && Sender->SelectedCount() == 0) return;
  const int needed = NeededGrant(act);
  if (needed == 0) return;

  if (!Sender->MultiSelect()) {
    if ((RowGrant(*data, data->RecNo() - 1) & needed) != 0)
      ASelects = Variant(VariantArray{Variant(1), Sender->CurrentKey()});
    return;
  }

  // Each selected key's row is found through the rows of the record set (filtered-out rows
  // included); without a record set, among the rows the data set shows.
  std::unordered_map<std::string, int> shown;
  // A pointer avoids copying the cached map, which stays valid until the next RowGrants call.
  const std::unordered_map<std::string, int>* grants = &shown;
  auto* ado = dynamic_cast<tk::TADODataSet*>(data);
  if (ado != nullptr && ado->Recordset()) {
    grants = &RowGrants(ado->Recordset(), Sender->KeyFields());
  } else {
    for (int position = 0; position < data->RecordCount(); ++position)
      shown.emplace(detail::CanonicalKey(Sender->KeyAt(position), true), RowGrant(*data, position));
  }

  const std::vector<Variant>& selected = Sender->SelectedKeys()->Items();
  VariantArray allowed;
  int count = 0;
  for (const Variant& key : selected) {
    const auto found = grants->find(detail::CanonicalKey(key, true));
    if (found == grants->end() || (found->second & needed) == 0) continue;
    // Sized for the case that all keys are allowed. With three selected and two allowed there are
    // four elements: the count 2, two keys and an empty one, so readers must go by element 0 and
    // not by the length.
    if (allowed.empty()) allowed.resize(selected.size() + 1);
    allowed[static_cast<std::size_t>(++count)] = key;
  }
  if (count == 0) return;
  allowed[0] = Variant(count);
  ASelects = Variant(std::move(allowed));
}

}  // namespace kx::plugin
