/*
 * Connects a table of rows to the controls that show it. TDataSet keeps a cursor over rows_, a
 * list of the record-set indexes that are visible, and moves it by position in that list. Changes
 * leave through Notify, pass from the attached TDataSource objects to their TDataLinks, and can be
 * held back by DisableControls. Code that reorders or removes records must rebuild or repair rows_
 * before anyone is notified. A filter that cannot be applied leaves all rows visible, and its
 * error is thrown only after the events have gone out.
 */
#include "toolkit/db_dataset.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace tk {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

namespace {

// Gives StoredValueAt something lasting to refer to when there is no row.
const Variant kNull;

std::vector<std::string> SplitFieldNames(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  // Runs one step past the end so the last name is closed like the others; the size test comes
  // first and keeps text[i] in range. "id; name," gives id and name, as empty parts are dropped.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';' || text[i] == ',') {
      std::string_view part = text.substr(start, i - start);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
      if (!part.empty()) names.emplace_back(part);
      start = i + 1;
    }
  }
  return names;
}

bool StartsWith(std::string_view text, std::string_view prefix, bool caseInsensitive) {
  if (prefix.size() > text.size()) return false;
  text = text.substr(0, prefix.size());
  return caseInsensitive ? kx::data::EqualsIgnoreCase(text, prefix) : text == prefix;
}

}  // namespace

// ---- TDataLink ----------------------------------------------------------------------------

// Detaches without telling the link itself: its derived part is already gone.
TDataLink::~TDataLink() {
  if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source_ == source) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  // Sent after both sources are updated, so the link already reads the new one when it hears of
  // the switch.
  DataEvent(TDataEvent::ActiveChanged);
}

TDataSet* TDataLink::DataSet() const {
  // A disabled source looks to its links like one with no data set.
  return source_ && source_->Enabled() ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active();
}

// ---- TDataSource --------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  if (data_set_) {
    data_set_->DetachSource(this);
    data_set_->RemoveFreeNotification(this);
  }
  data_set_ = nullptr;
  // Loops over a copy because a link may react by changing the list. source_ is cleared before the
  // event, so the link finds no data set and does not call back into this source later.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    link->source_ = nullptr;
    link->DataEvent(TDataEvent::ActiveChanged);
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (data_set_ == dataSet) return;
  if (data_set_) {
    data_set_->DetachSource(this);
    data_set_->RemoveFreeNotification(this);
  }
  data_set_ = dataSet;
  if (data_set_) {
    data_set_->AttachSource(this);
    data_set_->FreeNotification(this);
  }
  Broadcast(TDataEvent::ActiveChanged);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Links read the source's state themselves, so they hear of the switch either way.
  for (TDataLink* link : std::vector<TDataLink*>(links_))
    link->DataEvent(TDataEvent::ActiveChanged);
  if (OnStateChange) OnStateChange(this);
}

TDataSetState TDataSource::State() const {
  return data_set_ && enabled_ ? data_set_->State() : dsInactive;
}

void TDataSource::DataSetEvent(TDataEvent event) {
  if (enabled_) Broadcast(event);
}

void TDataSource::Broadcast(TDataEvent event) {
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    // An earlier handler may have removed a later link, whose pointer is still in the copy, so it
    // is checked against the live list before use.
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event);
  }
  if (event == TDataEvent::ActiveChanged && OnStateChange) OnStateChange(this);
  // On ActiveChanged only a source that now reads as browsing reports data, so opening raises
  // OnDataChange and closing does not.
  if (OnDataChange && (event != TDataEvent::ActiveChanged || State() == dsBrowse))
    OnDataChange(this, nullptr);
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(links_, link);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == data_set_) {
    data_set_ = nullptr;
    Broadcast(TDataEvent::ActiveChanged);
  }
}

// ---- TDataSet -----------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // Quietly: handlers may belong to an owner that is already going away.
  for (TField* field : fields_) delete field;
  fields_.clear();
  // Sources let go while this is still a whole data set, so their links ask nothing of a
  // half-destroyed one.
  for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->SetDataSet(nullptr);
}

void TDataSet::Open() {
  if (Active()) return;
  // Runs before the test for data, so a handler can still supply the rows.
  Fire(BeforeOpen);
  if (!data_) throw EDatabaseError("The data set has no rows to open on");
  CreateFields();
  state_ = dsBrowse;
  // The error is kept, not thrown, so that the cursor is set and the events are sent first; the
  // data set is already open when the exception arrives.
  std::string filterError = RebuildRows();
  position_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  Notify(TDataEvent::ActiveChanged);
  Fire(AfterOpen);
  Fire(AfterScroll);
  if (!filterError.empty()) throw EDatabaseError(filterError);
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // Field objects last only while the data set is open, so pointers to them must not be kept
  // across a close or reopen.
  for (TField* field : fields_) delete field;
  fields_.clear();
  rows_.clear();
  position_ = -1;
  bof_ = eof_ = true;
  state_ = dsInactive;
  Notify(TDataEvent::ActiveChanged);
  Fire(AfterClose);
}

void TDataSet::CreateFields() {
  for (TField* field : fields_) delete field;
  fields_.clear();
  const auto& defs = data_->Fields();
  // i is handed to the field as its column number; Locate reads the record set by the field's
  // Index.
  for (int i = 0; i < static_cast<int>(defs.size()); ++i) {
    const auto& def = defs[static_cast<size_t>(i)];
    TField* field = nullptr;
    switch (def.type) {
      case FieldType::Integer:
        field = new TIntegerField(this, def, i);
        break;
      case FieldType::Float:
        field = new TFloatField(this, def, i);
        break;
      case FieldType::Decimal:
        field = DecimalsAsBCD() ? static_cast<TField*>(new TBCDField(this, def, i))
                                : new TFloatField(this, def, i);
        break;
      case FieldType::Text:
        field = new TStringField(this, def, i);
        break;
      case FieldType::Date:
        field = new TDateTimeField(this, def, i);
        break;
      case FieldType::Boolean:
        field = new TBooleanField(this, def, i);
        break;
    }
    fields_.push_back(field);
  }
}

// Fills rows_ in ascending order, which the binary search in PositionOfRow depends on, and returns
// an empty text on success. The caller must set the position afterwards, since the old one may lie
// past the new end.
std::string TDataSet::RebuildRows() {
  rows_.clear();
  if (!data_) return {};
  if (filtered_ && !filter_.empty()) {
    kx::data::FilterRows matched = data_->Filter(filter_);
    if (matched.ok) {
      rows_ = std::move(matched.rows);
      return {};
    }
    rows_.resize(static_cast<size_t>(data_->RowCount()));
    std::iota(rows_.begin(), rows_.end(), 0);
    return "Filter \"" + filter_ + "\" cannot be applied: " + matched.error;
  }
  rows_.resize(static_cast<size_t>(data_->RowCount()));
  std::iota(rows_.begin(), rows_.end(), 0);
  return {};
}

void TDataSet::ScrollTo(int position, bool bof, bool eof) {
  // The flags change even when the position does not: Next on the last row sets eof_ without any
  // event, which is what ends a loop that reads until the end.
  bof_ = bof;
  eof_ = eof;
  if (position == position_) return;
  Fire(BeforeScroll);
  position_ = position;
  Notify(TDataEvent::Scrolled);
  Fire(AfterScroll);
}

void TDataSet::SetRecNo(int recNo) {
  // Record numbers start at 1, so number 3 is position 2; a number out of range is ignored.
  if (!Active() || recNo < 1 || recNo > RecordCount()) return;
  ScrollTo(recNo - 1, false, false);
}

void TDataSet::First() {
  if (!Active()) return;
  ScrollTo(IsEmpty() ? -1 : 0, true, IsEmpty());
}

void TDataSet::Last() {
  if (!Active()) return;
  ScrollTo(RecordCount() - 1, IsEmpty(), true);
}

void TDataSet::Next() {
  MoveBy(1);
}
void TDataSet::Prior() {
  MoveBy(-1);
}

int TDataSet::MoveBy(int distance) {
  if (!Active()) return 0;
  if (IsEmpty()) {
    bof_ = eof_ = true;
    return 0;
  }
  // With five rows and the cursor at position 3, MoveBy(4) is clamped to 4 and moves 1; falling
  // short sets eof. MoveBy(1) also lands on 4 but moves its full distance, so eof stays false
  // until a further step.
  long target =
      std::clamp(static_cast<long>(position_) + distance, 0L, static_cast<long>(RecordCount()) - 1);
  int moved = static_cast<int>(target - position_);
  bool eof = distance > 0 && moved < distance;
  bool bof = distance < 0 && moved > distance;
  ScrollTo(static_cast<int>(target), bof, eof);
  return moved;
}

TField* TDataSet::Fields(int index) const {
  return index >= 0 && index < FieldCount() ? fields_[static_cast<size_t>(index)] : nullptr;
}

TField* TDataSet::FindField(std::string_view name) const {
  for (TField* field : fields_)
    if (kx::data::EqualsIgnoreCase(field->FieldName(), name)) return field;
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name)) return field;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

// Searches the visible rows from the top, wherever the cursor stands, and leaves it alone if
// nothing matches. An unknown field name throws from FieldByName, while several names with a
// different number of values return false.
bool TDataSet::Locate(std::string_view fields, const Variant& values, TLocateOptions options) {
  if (!Active()) return false;
  std::vector<std::string> names = SplitFieldNames(fields);
  if (names.empty()) return false;
  struct Key {
    int col;
    Variant value;  // converted to the column's type where it converts
    bool prefix;    // partial text match
  };
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  std::vector<Key> keys;
  for (size_t i = 0; i < names.size(); ++i) {
    TField* field = FieldByName(names[i]);
    if (names.size() > 1 && values.Size() != names.size()) return false;
    Variant value = names.size() == 1 && !values.IsArray() ? values : values[i];
    // Partial matching needs a text key; a number is compared whole even with loPartialKey.
    bool prefix = (options & loPartialKey) && value.IsText();
    if (!prefix && !value.IsNull()) {
      // A value that does not convert is kept as given and left to Equals.
      if (auto converted = kx::data::ConvertForField(value, field->Def())) value = *converted;
    }
    keys.push_back({field->Index(), std::move(value), prefix});
  }
  for (int pos = 0; pos < RecordCount(); ++pos) {
    int row = rows_[static_cast<size_t>(pos)];
    bool all = std::all_of(keys.begin(), keys.end(), [&](const Key& key) {
      const Variant& stored = data_->Value(row, key.col);
      // A null key finds only null cells, and a null cell matches no other key.
      if (key.value.IsNull()) return stored.IsNull();
      if (stored.IsNull()) return false;
      if (key.prefix) return StartsWith(stored.AsText(), *key.value.TextPtr(), caseInsensitive);
      return kx::data::Equals(stored, key.value, {caseInsensitive});
    });
    if (all) {
      ScrollTo(pos, false, false);
      return true;
    }
  }
  return false;
}

void TDataSet::SetFilter(std::string_view filter) {
  if (filter_ == filter) return;
  filter_ = filter;
  if (Active() && filtered_) FilterChanged();
}

void TDataSet::SetFiltered(bool filtered) {
  if (filtered_ == filtered) return;
  filtered_ = filtered;
  if (Active() && !filter_.empty()) FilterChanged();
}

void TDataSet::FilterChanged() {
  std::string error = RebuildRows();
  // Goes to the first row; unlike Resync, it does not look for the record that was current.
  position_ = IsEmpty() ? -1 : 0;
  bof_ = true;
  eof_ = IsEmpty();
  Notify(TDataEvent::DataSetChanged);
  Fire(AfterScroll);
  if (!error.empty()) throw EDatabaseError(error);
}

void TDataSet::Delete() {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (IsEmpty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  Fire(BeforeDelete);
  // A handler may have moved or emptied the data set.
  if (IsEmpty()) return;
  // Read after BeforeDelete, so if the handler moved the cursor, the row it moved to is deleted.
  int row = rows_[static_cast<size_t>(position_)];
  kx::data::Status status = data_->DeleteRow(row);
  if (!status) throw EDatabaseError(status.error);
  rows_.erase(rows_.begin() + position_);
  // The record set closes the gap, so later indexes drop by one: with rows_ {1, 4, 6}, deleting
  // record 4 leaves {1, 5}.
  for (int& r : rows_)
    if (r > row) --r;
  // After the last row is deleted the cursor steps back to the new last one, or to -1 when none is
  // left.
  if (position_ >= RecordCount()) position_ = RecordCount() - 1;
  bof_ = eof_ = IsEmpty();
  Notify(TDataEvent::DataSetChanged);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

int TDataSet::DeleteWhere(const std::function<bool(int position)>& remove) {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  // Rows are collected first, so the positions passed to remove stay valid throughout. Rows hidden
  // by a filter are not offered, and BeforeDelete and AfterDelete are not fired.
  std::vector<int> doomed;
  for (int position = 0; position < RecordCount(); ++position)
    if (remove(position)) doomed.push_back(rows_[static_cast<size_t>(position)]);
  if (doomed.empty()) return 0;
  const TBookmark current = GetBookmark();
  kx::data::Status status = data_->DeleteRows(doomed);
  if (!status) throw EDatabaseError(status.error);
  Resync(current);
  Fire(AfterScroll);
  return static_cast<int>(doomed.size());
}

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || IsEmpty()) return {};
  // Stores the row's id, not its index, so the bookmark can follow the row through sorts and
  // deletions.
  return {data_->RowId(rows_[static_cast<size_t>(position_)]), true};
}

int TDataSet::PositionOfRow(int row) const {
  // Visible rows are always in ascending record-set order: all of them, or a filter's.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
  // The search stops at the first index not below row: in {1, 4, 6}, row 5 stops at 6, differs,
  // and yields -1.
  return it != rows_.end() && *it == row ? static_cast<int>(it - rows_.begin()) : -1;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  if (!bookmark || !Active()) return false;
  int row = data_->FindRowId(bookmark.id);
  return row >= 0 && PositionOfRow(row) >= 0;
}

bool TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (!bookmark || !Active()) return false;
  int row = data_->FindRowId(bookmark.id);
  int pos = row >= 0 ? PositionOfRow(row) : -1;
  if (pos < 0) return false;
  ScrollTo(pos, false, false);
  return true;
}

void TDataSet::DisableControls() {
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  // Whatever was held back is reported as one event, and an opening or closing outranks the rest.
  // It is sent even when nothing happened in between.
  TDataEvent event =
      pending_active_change_ ? TDataEvent::ActiveChanged : TDataEvent::DataSetChanged;
  // Cleared before Notify, so a handler that disables controls again starts afresh.
  pending_active_change_ = false;
  Notify(event);
}

void TDataSet::Notify(TDataEvent event) {
  if (disable_count_ > 0) {
    if (event == TDataEvent::ActiveChanged) pending_active_change_ = true;
    return;
  }
  for (TDataSource* source : std::vector<TDataSource*>(sources_)) {
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
      source->DataSetEvent(event);
  }
}

const Variant& TDataSet::StoredValueAt(int position, int fieldNo) const {
  int row = RecordIndexAt(position);
  return row >= 0 ? data_->Value(row, fieldNo) : kNull;
}

int TDataSet::RecordIndexAt(int position) const {
  if (!Active() || position < 0 || position >= RecordCount()) return -1;
  return rows_[static_cast<size_t>(position)];
}

void TDataSet::AttachSource(TDataSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void TDataSet::DetachSource(TDataSource* source) {
  std::erase(sources_, source);
}

void TDataSet::SetData(std::shared_ptr<RecordSet> data) {
  bool reopen = Active();
  // Closes while the old rows are still in place, so the close handlers can read them.
  Close();
  data_ = std::move(data);
  if (reopen && data_) Open();
}

void TDataSet::Resync(std::optional<TBookmark> keep) {
  std::string error = RebuildRows();
  int row = keep && *keep ? data_->FindRowId(keep->id) : -1;
  int pos = row >= 0 ? PositionOfRow(row) : -1;
  position_ = pos >= 0 ? pos : (IsEmpty() ? -1 : 0);
  // A kept row leaves bof_ false even if it is now first; falling back to the first row sets it.
  bof_ = IsEmpty() || (pos < 0);
  eof_ = IsEmpty();
  // No scroll events are sent here; DeleteWhere fires AfterScroll itself.
  Notify(TDataEvent::DataSetChanged);
  if (!error.empty()) throw EDatabaseError(error);
}

// ---- TADODataSet --------------------------------------------------------------------------

void TADODataSet::SetRecordset(std::shared_ptr<RecordSet> recordset) {
  SetData(std::move(recordset));
  // SetData reopens only a data set that was open; this opens one that was closed.
  if (Data() && !Active()) Open();
}

std::string TADODataSet::Sort() const {
  return Data() ? Data()->SortText() : std::string();
}

void TADODataSet::SetSort(std::string_view sortText) {
  if (!Active()) return;
  // Sorting changes the record indexes, so the current row is remembered by id and found again in
  // Resync. A failed sort throws before the cursor is touched.
  TBookmark current = GetBookmark();
  kx::data::Status status = Data()->Sort(sortText);
  if (!status) throw EDatabaseError(status.error);
  Resync(current);
}

// Returns -1 without data or without such a column, and 0 for a column that is not decimal.
int TADODataSet::RecordsetFieldScale(std::string_view name) const {
  if (!Data()) return -1;
  int col = Data()->FieldIndex(name);
  if (col < 0) return -1;
  const auto& def = Data()->Field(col);
  return def.type == FieldType::Decimal ? def.scale : 0;
}

// ---- TMemDataSet --------------------------------------------------------------------------

void TMemDataSet::LoadFrom(const RecordSet& rows) {
  SetData(std::make_shared<RecordSet>(rows.Clone(false)));
  // Returns at once if SetData has already reopened the data set.
  Open();
}

}  // namespace tk
