// Selecting several rows of the list frame: check boxes, Ctrl, Shift and plain clicks, the
// select-all title click, and keeping the selection valid across refreshes.
#include <algorithm>
#include <unordered_set>

#include "host/kxutils.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/framework/Base_ListFrame_keys.h"
#include "toolkit/platform.h"

namespace kx::plugin {

using kx::data::Variant;

namespace detail {

// Holds plain pointers to the data set and its record set without owning them, so a reader must
// not outlive either; the callers here build one for a single pass.
KeyReader::KeyReader(tk::TDataSet* dataSet, const std::vector<std::string>& keyFields,
                     bool fromRecordset)
    : data_set_(dataSet) {
  if (dataSet == nullptr || !dataSet->Active() || keyFields.empty()) return;
  auto* ado = dynamic_cast<tk::TADODataSet*>(dataSet);
  // Without an ADO data set that has a record set, the request falls back to the fields.
  if (fromRecordset && ado != nullptr && ado->Recordset()) {
    recordset_ = ado->Recordset().get();
    // A name that is not found keeps its place, as a negative column here or a null field below,
    // and At reads it as null, so the parts of a key never shift.
    for (const std::string& name : keyFields) columns_.push_back(recordset_->FieldIndex(name));
  } else {
    for (const std::string& name : keyFields) fields_.push_back(dataSet->FindField(name));
  }
  valid_ = true;
}

// Positions count the visible rows from 0; one outside them gives null.
Variant KeyReader::At(int position) const {
  if (!valid_ || position < 0 || position >= data_set_->RecordCount()) return {};
  auto value = [&](size_t i) -> Variant {
    if (recordset_ != nullptr) {
      // A visible position is not a record-set row once rows are filtered out, so it is translated
      // first.
      const int row = data_set_->RecordIndexAt(position);
      return columns_[i] < 0 ? Variant() : recordset_->Value(row, columns_[i]);
    }
    return fields_[i] == nullptr ? Variant() : fields_[i]->ValueAt(position);
  };
  const size_t count = recordset_ != nullptr ? columns_.size() : fields_.size();
  // A single value is not wrapped in an array, since CanonicalKey gives the two forms different
  // texts.
  if (count == 1) return value(0);
  kx::data::VariantArray values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) values.push_back(value(i));
  return Variant(std::move(values));
}

// The leading mark keeps kinds apart: the number 1 becomes "#1" and the text "1" becomes "S1".
std::string CanonicalKey(const Variant& key, bool ignoreCase) {
  using kx::data::VariantKind;
  switch (key.Kind()) {
    case VariantKind::Null:
      return "N";
    case VariantKind::Int:
      return "#" + std::to_string(*key.IntPtr());
    case VariantKind::Decimal:
      // Every number as its shortest exact decimal text, so 1, 1.0 and 1.00 agree.
      return "#" + key.DecimalPtr()->Normalized().ToString();
    case VariantKind::Float:
      if (std::optional<kx::data::Decimal> d = kx::data::Decimal::Parse(key.AsText()))
        return "#" + d->Normalized().ToString();
      // A float that does not parse as a decimal keeps its plain text.
      return "#" + key.AsText();
    case VariantKind::Text:
      return "S" + (ignoreCase ? kx::data::ToUpperAscii(*key.TextPtr()) : *key.TextPtr());
    case VariantKind::Date:
      return "D" + key.AsText();
    case VariantKind::Bool:
      return *key.BoolPtr() ? "B1" : "B0";
    case VariantKind::Array: {
      std::string text = "[";
      for (const Variant& element : key.Elements()) {
        std::string part = CanonicalKey(element, ignoreCase);
        // The length before each part keeps element borders clear: "ab","c" gives [3:Sab2:Sc] and
        // "a","bc" gives [2:Sa3:Sbc]. Without it, texts containing the marks could run together
        // into equal keys.
        text += std::to_string(part.size()) + ":" + part;
      }
      return text + "]";
    }
  }
  return {};
}

}  // namespace detail

// The selection.

bool TBaseListFrame::IsSelected(const Variant& key) const {
  if (!multi_select_ || key.IsNull()) return false;
  return selected_index_.count(detail::CanonicalKey(key, false)) > 0;
}

// The selection lives twice: selected_ holds the keys in order, selected_index_ their canonical
// texts for quick lookup. Both must change together; the insert into the index also rejects
// duplicates.
bool TBaseListFrame::SelectAdd(const Variant& key) {
  if (!selected_index_.insert(detail::CanonicalKey(key, false)).second) return false;
  selected_.Add(key);
  return true;
}

bool TBaseListFrame::SelectRemove(const Variant& key) {
  const std::string canonical = detail::CanonicalKey(key, false);
  if (selected_index_.erase(canonical) == 0) return false;
  for (int i = 0; i < selected_.Count(); ++i) {
    // Compares canonical texts, so a key given as 1 also removes one stored as 1.0.
    if (detail::CanonicalKey(selected_.Get(i), false) == canonical) {
      selected_.Delete(i);
      break;
    }
  }
  return true;
}

void TBaseListFrame::ClearSelection() {
  selected_.Clear();
  selected_index_.clear();
  DBGridEh1->Invalidate();
}

// The handler answers with an array of a count followed by the keys; no handler or any other
// answer means no keys.
std::vector<Variant> TBaseListFrame::AllowedKeys(const std::string& act) {
  if (!MultiSelectAction) return {};
  Variant selection;
  MultiSelectAction(this, selection, act);
  if (!selection.IsArray() || selection.Elements().empty()) return {};
  const kx::data::VariantArray& answer = selection.Elements();
  // The count is capped by the keys really there: [2, a, b, c] gives a and b, while [5, a] gives
  // only a.
  const std::int64_t count =
      std::min<std::int64_t>(answer[0].AsInt(0), static_cast<std::int64_t>(answer.size()) - 1);
  if (count < 1) return {};
  return std::vector<Variant>(answer.begin() + 1, answer.begin() + 1 + count);
}

// The batch wording appears only with multi-selection on and a count other than 1. Any answer but
// OK means no.
bool TBaseListFrame::ConfirmDelete(int count, std::string_view warning) const {
  const bool batch = multi_select_ && count != 1;
  const std::string question = batch ? "当前选择的记录有" + std::to_string(count) + "条可删除，" +
                                           std::string(warning) + "请确认是否批量删除？"
                                     : std::string(warning) + "请确认是否删除当前所选的记录？";
  constexpr unsigned kOkCancelQuestion = 0x121;  // Cancel is the default button
  return kx::host::kxMsgBox(question, batch ? "批量删除" : "确认删除", kOkCancelQuestion) ==
         tk::IDOK;
}

// A null key is refused before the handler is asked; without a handler every other key may be
// selected.
bool TBaseListFrame::CanSelect(const Variant& key) const {
  if (key.IsNull()) return false;
  bool can = true;
  if (OnCanSelect) OnCanSelect(key, can);
  return can;
}

void TBaseListFrame::ToggleKey(const Variant& key) {
  // SelectRemove returns false when the key was not selected, and only then is it added.
  if (!SelectRemove(key)) SelectAdd(key);
}

void TBaseListFrame::SetMultiSelect(bool value) {
  if (value == multi_select_) return;
  multi_select_ = value;
  anchor_ = -1;
  selected_.Clear();
  selected_index_.clear();
  if (value) {
    // Leaves index 0 to the serial number if that column is present.
    const int index = FindColumn(kSerialColumn, false) != nullptr ? 1 : 0;
    tk::TColumnEh* column = FindColumn(kSelectColumn, true);
    ApplyColumnSpec(column, "Width=30;Title=选择;Checkbox=true;Index=" + std::to_string(index));
    ChangeFrozen(1);
    const Variant key = CurrentKey();
    // Starts with the current row selected, unless its key is null or refused.
    if (CanSelect(key)) SelectAdd(key);
  } else {
    RemoveColumn(kSelectColumn);
    ChangeFrozen(-1);
  }
  DBGridEh1->Invalidate();
}

void TBaseListFrame::GridMouseDown(tk::TObject*, tk::TMouseButton button, tk::TShiftState shift,
                                   int x, int y) {
  if (!multi_select_) return;
  tk::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return;
  const tk::TGridCoord cell = DBGridEh1->MouseCoord(x, y);
  const int recNo = DBGridEh1->RecNoAt(cell.Y);
  tk::TColumnEh* column = DBGridEh1->ColumnAt(cell.X);
  // The title row and the indicator column are not rows to select.
  if (recNo <= 0 || column == nullptr) return;
  const bool inSelectColumn = tk::SameText(column->FieldName(), kSelectColumn);
  const bool left = button == tk::mbLeft;
  // Record numbers count from 1, key positions from 0.
  const Variant key = KeyAt(recNo - 1);
  // The tick column toggles with any button, so a right click there ticks the row before the
  // menu opens over the selection; elsewhere only the left button selects.
  if (inSelectColumn || (left && (shift & tk::ssCtrl) != 0)) {
    // Ticking a box leaves the Shift anchor where it was; a Ctrl click elsewhere moves it.
    if (!inSelectColumn) anchor_ = recNo;
    if (CanSelect(key)) ToggleKey(key);
  } else if (!left) {
    // Another button outside the tick column keeps the selection and only forgets the anchor.
    anchor_ = -1;
    return;
  } else if ((shift & tk::ssShift) != 0) {
    // Without an anchor a Shift click selects nothing and only sets one. The anchor stays after a
    // range, so with anchor 3, clicks on 7 and then 5 select 3 to 7 and then 3 to 5.
    if (anchor_ < 0)
      anchor_ = recNo;
    else
      SelectRange(anchor_, recNo);
  } else {
    anchor_ = recNo;
    // A refused row leaves the earlier selection standing, though the anchor has already moved.
    if (CanSelect(key)) {
      // In this mode a plain click toggles its row and keeps the others; otherwise it replaces the
      // whole selection.
      if (multi_select_ex_) {
        ToggleKey(key);
      } else {
        selected_.Clear();
        selected_index_.clear();
        SelectAdd(key);
      }
    }
  }
  DBGridEh1->Invalidate();
}

// Replaces the selection with the rows between the two numbers, in either order. The data set must
// be present, which GridMouseDown has checked; repainting is left to the caller.
void TBaseListFrame::SelectRange(int fromRecNo, int toRecNo) {
  selected_.Clear();
  selected_index_.clear();
  const int first = std::min(fromRecNo, toRecNo);
  const int last = std::max(fromRecNo, toRecNo);
  tk::TDataSet* ds = DataSet();
  // Keys are read by position: neither the current row nor the display moves.
  const detail::KeyReader reader(ds, key_fields_, key_from_recordset_);
  // The anchor may be older than the rows now shown, so the range is cut to them: anchor 12 and a
  // click on 4 with 9 rows select 4 to 9.
  for (int recNo = std::max(first, 1); recNo <= std::min(last, ds->RecordCount()); ++recNo) {
    const Variant key = reader.At(recNo - 1);
    if (CanSelect(key)) SelectAdd(key);
  }
}

void TBaseListFrame::SelectAllOrNone() {
  anchor_ = -1;
  // Even a partial selection is cleared first; a second call then selects all.
  if (selected_.Count() > 0) {
    ClearSelection();
    return;
  }
  tk::TDataSet* ds = DataSet();
  if (ds != nullptr && ds->Active()) {
    // The rows the data set shows: rows hidden by its filter are not selected.
    const detail::KeyReader reader(ds, key_fields_, key_from_recordset_);
    for (int position = 0; position < ds->RecordCount(); ++position) {
      const Variant key = reader.At(position);
      if (CanSelect(key)) SelectAdd(key);
    }
  }
  DBGridEh1->Invalidate();
}

void TBaseListFrame::PruneSelection() {
  if (!multi_select_ || selected_.Count() == 0) return;
  tk::TDataSet* ds = DataSet();
  // Without an open data set or key fields no key can be matched to a row, so nothing stays
  // selected.
  if (ds == nullptr || !ds->Active() || key_fields_.empty()) {
    ClearSelection();
    return;
  }
  std::unordered_set<std::string> present;
  const detail::KeyReader reader(ds, key_fields_, key_from_recordset_);
  present.reserve(static_cast<size_t>(ds->RecordCount()));
  // Hashing the rows once means each selected key needs one lookup instead of a search through all
  // rows. ASCII case is folded here, so a key whose letters only changed case still counts as
  // present.
  for (int position = 0; position < ds->RecordCount(); ++position)
    present.insert(detail::CanonicalKey(reader.At(position), true));
  // OnCanSelect is asked from the last selected key to the first; the order stays.
  std::vector<bool> keep(static_cast<size_t>(selected_.Count()));
  for (int i = selected_.Count() - 1; i >= 0; --i) {
    const Variant& key = selected_.Get(i);
    // The handler is asked only about keys still present among the rows.
    keep[static_cast<size_t>(i)] =
        present.count(detail::CanonicalKey(key, true)) > 0 && (!OnCanSelect || CanSelect(key));
  }
  // The copy is needed because the list is emptied and then refilled from it.
  const std::vector<Variant> before = selected_.Items();
  selected_.Clear();
  selected_index_.clear();
  for (size_t i = 0; i < before.size(); ++i) {
    // Refilling through SelectAdd keeps the list and its index in step, in the old order.
    if (keep[i]) SelectAdd(before[i]);
  }
  DBGridEh1->Invalidate();
}

}  // namespace kx::plugin
