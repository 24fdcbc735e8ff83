#pragma once
// Columns of the data grid: a column is bound to a field by name and says how its cells and
// its title look. The grid owns its column collection, and the collection its columns;
// every change is told to the grid (once per BeginUpdate/EndUpdate bracket).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/db.h"
#include "toolkit/strings.h"

namespace tk {

class TDBGridEh;
class TColumnEh;
class TColumnsEh;

// smUpEh marks an ascending sort, smDownEh a descending one.
enum TSortMarkerEh { smNoneEh, smUpEh, smDownEh };

class TColumnTitleEh {
 public:
  // The caption set, or else the field's DisplayLabel, or else the field name.
  std::string Caption() const;
  void SetCaption(std::string_view caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TSortMarkerEh SortMarker() const { return sort_marker_; }
  void SetSortMarker(TSortMarkerEh marker);
  // Drawn as a button (the title reacts to clicks).
  bool TitleButton() const { return title_button_; }
  void SetTitleButton(bool value);

 private:
  friend class TColumnEh;
  explicit TColumnTitleEh(TColumnEh* column) : column_(column) {}
  TColumnEh* column_;
  std::string caption_;
  TAlignment alignment_ = taLeftJustify;
  TSortMarkerEh sort_marker_ = smNoneEh;
  bool title_button_ = false;
};

// One column of the grid, owned by the grid's column collection.
class TColumnEh : public TObject {
 public:
  std::string ClassName() const override { return "TColumnEh"; }
  TColumnEh(const TColumnEh&) = delete;
  TColumnEh& operator=(const TColumnEh&) = delete;

  TDBGridEh* Grid() const { return grid_; }
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string_view name);
  // The field of the grid's open data set with that name; null when there is none.
  TField* Field() const;

  TColumnTitleEh& Title() { return title_; }
  const TColumnTitleEh& Title() const { return title_; }

  // Pixels, kept between MinWidth and MaxWidth when those are above 0.
  int Width() const { return width_; }
  void SetWidth(int width);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int width);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int width);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Takes part in fitting the columns to the grid's width (TDBGridEh::AutoFitColWidths).
  bool AutoFitColWidth() const { return auto_fit_; }
  void SetAutoFitColWidth(bool value);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  // Position in the collection; setting it moves the column (out-of-range values are
  // ignored).
  int Index() const;
  void SetIndex(int index);

  // Codes and the labels shown for them: a cell whose field text equals KeyList[i] shows
  // PickList[i]. A value without a code shows as it is.
  TStrings& KeyList() { return key_list_; }
  const TStrings& KeyList() const { return key_list_; }
  TStrings& PickList() { return pick_list_; }
  const TStrings& PickList() const { return pick_list_; }

  // The text of the visible row at a 0-based position: the label for a coded value, else
  // the field's display text; "" without a field.
  std::string DisplayTextAt(int position) const;
  // The same through `field`, the column's Field() found once by whoever reads many rows.
  std::string DisplayTextAt(const TField& field, int position) const;

 private:
  friend class TColumnsEh;
  friend class TColumnTitleEh;
  explicit TColumnEh(TColumnsEh* owner);
  void Changed();
  // Stores a new value and tells the grid, unless nothing changes.
  template <class T, class V>
  void Update(T& member, V&& value) {
    if (member == value) return;
    member = std::forward<V>(value);
    Changed();
  }
  TColumnsEh* owner_;
  TDBGridEh* grid_;
  std::string field_name_;
  TColumnTitleEh title_{this};
  int width_ = 64;
  int min_width_ = 0;
  int max_width_ = 0;
  TAlignment alignment_ = taLeftJustify;
  bool word_wrap_ = false;
  bool checkboxes_ = false;
  bool visible_ = true;
  bool auto_fit_ = false;
  intptr_t tag_ = 0;
  TStrings key_list_;
  TStrings pick_list_;
};

class TColumnsEh {
 public:
  explicit TColumnsEh(TDBGridEh* grid) : grid_(grid) {}
  TColumnsEh(const TColumnsEh&) = delete;
  TColumnsEh& operator=(const TColumnsEh&) = delete;

  TDBGridEh* Grid() const { return grid_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Null for an index out of range.
  TColumnEh* Items(int index) const;
  TColumnEh* operator[](int index) const { return Items(index); }
  TColumnEh* Add();
  // Inserts at index (clamped to 0..Count).
  TColumnEh* Insert(int index);
  void Delete(int index);
  void Clear();
  int IndexOf(const TColumnEh* column) const;
  void Move(int from, int to);

  // Several changes as one: the grid hears of them once at the last EndUpdate.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

 private:
  friend class TColumnEh;
  void Changed();
  TDBGridEh* grid_;
  std::vector<std::unique_ptr<TColumnEh>> items_;
  int update_count_ = 0;
  bool pending_ = false;
};

}  // namespace tk
