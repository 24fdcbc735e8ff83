/*
 * Keeps the grid's columns and turns field values into the text their cells show. A setter that
 * affects the display stores its value and reports through the collection, which tells the grid at
 * once or, inside a BeginUpdate/EndUpdate bracket, holds one report until the bracket closes.
 * Fields are looked up by name on each use, so a column keeps no pointer into a data set that may
 * be closed or replaced.
 */
#include "toolkit/dbgrid_columns.h"

#include <algorithm>

#include "toolkit/dbgrid.h"

namespace tk {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string TColumnTitleEh::Caption() const {
  if (!caption_.empty()) return caption_;
  if (TField* field = column_->Field()) return field->DisplayLabel();
  return column_->FieldName();
}

void TColumnTitleEh::SetCaption(std::string_view caption) {
  column_->Update(caption_, caption);
}

void TColumnTitleEh::SetAlignment(TAlignment alignment) {
  column_->Update(alignment_, alignment);
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh marker) {
  column_->Update(sort_marker_, marker);
}

void TColumnTitleEh::SetTitleButton(bool value) {
  column_->Update(title_button_, value);
}

TColumnEh::TColumnEh(TColumnsEh* owner) : owner_(owner), grid_(owner->Grid()) {
  // Edits to either list are reported like a setter's. Capturing this works because a column
  // cannot be copied and is held by pointer, so its address survives a Move.
  key_list_.OnChange = [this] { Changed(); };
  pick_list_.OnChange = [this] { Changed(); };
}

void TColumnEh::Changed() {
  owner_->Changed();
}

void TColumnEh::SetFieldName(std::string_view name) {
  Update(field_name_, name);
}

TField* TColumnEh::Field() const {
  TDataSet* ds = grid_->DataSet();
  return ds && !field_name_.empty() ? ds->FindField(field_name_) : nullptr;
}

void TColumnEh::SetWidth(int width) {
  if (min_width_ > 0) width = std::max(width, min_width_);
  // The maximum is applied last and wins if the limits cross: with minimum 50 and maximum 40, a
  // request for 60 gives 40.
  if (max_width_ > 0) width = std::min(width, max_width_);
  width = std::max(width, 0);
  if (width_ == width) return;
  width_ = width;
  Changed();
}

void TColumnEh::SetMinWidth(int width) {
  min_width_ = std::max(width, 0);
  SetWidth(width_);
  // The new limit is reported even when the width already fits it, where SetWidth stays silent.
  Changed();
}

void TColumnEh::SetMaxWidth(int width) {
  max_width_ = std::max(width, 0);
  SetWidth(width_);
  Changed();
}

void TColumnEh::SetAlignment(TAlignment alignment) {
  Update(alignment_, alignment);
}

void TColumnEh::SetWordWrap(bool value) {
  Update(word_wrap_, value);
}

void TColumnEh::SetCheckboxes(bool value) {
  Update(checkboxes_, value);
}

void TColumnEh::SetVisible(bool visible) {
  Update(visible_, visible);
}

void TColumnEh::SetAutoFitColWidth(bool value) {
  Update(auto_fit_, value);
}

int TColumnEh::Index() const {
  return owner_->IndexOf(this);
}

void TColumnEh::SetIndex(int index) {
  if (index < 0 || index >= owner_->Count()) return;
  owner_->Move(Index(), index);
}

std::string TColumnEh::DisplayTextAt(int position) const {
  const TField* field = Field();
  return field ? DisplayTextAt(*field, position) : std::string();
}

std::string TColumnEh::DisplayTextAt(const TField& field, int position) const {
  kx::data::Variant value = field.ValueAt(position);
  if (!key_list_.Empty() && !value.IsNull()) {
    std::string code = field.TextOf(value, false);
    for (int i = 0; i < key_list_.Count(); ++i) {
      // The first match wins, and spaces are trimmed from the key only. With keys "1" and " 2 "
      // but the single label "Open", code "2" matches at i = 1, has no label there and shows as
      // "2".
      if (Trimmed(key_list_[i]) == code) return i < pick_list_.Count() ? pick_list_[i] : code;
    }
  }
  return field.TextOf(value, true);
}

TColumnEh* TColumnsEh::Items(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

TColumnEh* TColumnsEh::Add() {
  return Insert(Count());
}

TColumnEh* TColumnsEh::Insert(int index) {
  index = std::clamp(index, 0, Count());
  auto it = items_.insert(items_.begin() + index, std::unique_ptr<TColumnEh>(new TColumnEh(this)));
  Changed();
  return it->get();
}

void TColumnsEh::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  Changed();
}

void TColumnsEh::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

int TColumnsEh::IndexOf(const TColumnEh* column) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == column) return i;
  return -1;
}

void TColumnsEh::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  // The target counts places after the removal: moving A from 0 to 2 in A B C D leaves B C D, then
  // gives B C A D.
  items_.insert(items_.begin() + to, std::move(item));
  Changed();
}

void TColumnsEh::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, and inner brackets only count down.
  if (update_count_ == 0 || --update_count_ > 0 || !pending_) return;
  pending_ = false;
  grid_->ColumnsChanged();
}

void TColumnsEh::Changed() {
  if (update_count_ > 0) {
    pending_ = true;
    return;
  }
  grid_->ColumnsChanged();
}

}  // namespace tk
