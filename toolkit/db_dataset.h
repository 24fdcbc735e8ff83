#pragma once
// Data sets over data/'s record sets, and data sources that connect them to grids.
//
// A data set shows the rows of one record set in the record set's order, optionally narrowed
// by a filter. It keeps a vector of row indexes, not a copy of the rows: filtering,
// navigation and bookmarks cost no row copies, and sorting re-orders the record set itself
// (so that clones of the record set see the new order).
// The data set shares the record set with whoever gave it; deleting a row deletes it there.
//
// Failures are raised as EDatabaseError (unknown field,
// deleting from an empty data set, a filter or sort that cannot be applied); the operation
// leaves the data set as it was. Navigation on a closed or empty data set does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "toolkit/db_field.h"

namespace tk {

class TDataSet;
class TDataSource;

enum TDataSetState { dsInactive, dsBrowse };

enum TLocateOptionBits : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// What a data set tells the controls linked to it.
enum class TDataEvent {
  ActiveChanged,   // opened or closed: fields and rows are new
  DataSetChanged,  // rows, their order or their display changed
  Scrolled,        // the current row moved
};

// A row that stays the same row through sorting, filtering and deleting other rows.
struct TBookmark {
  std::uint32_t id = 0;
  bool valid = false;
  explicit operator bool() const { return valid; }
  friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

// A control's connection to a data source (the grid has one). The link does not own the
// source; the source tells its links when it goes away by calling DataSourceGone.
class TDataLink {
 public:
  virtual ~TDataLink();
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  // The data set behind the source, when the source is enabled; else null.
  TDataSet* DataSet() const;
  bool Active() const;

  virtual void DataEvent(TDataEvent event) = 0;

 private:
  friend class TDataSource;
  TDataSource* source_ = nullptr;
};

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return data_set_; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source shows its links no data set.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TDataSetState State() const;

  // Rows changed or the current row moved (Field is always null here).
  TDataChangeEvent OnDataChange;
  // The data set opened or closed, or the source was connected elsewhere.
  TNotifyEvent OnStateChange;

  // Called by the data set and by links.
  void DataSetEvent(TDataEvent event);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Broadcast(TDataEvent event);
  TDataSet* data_set_ = nullptr;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // Opening without rows to show raises EDatabaseError.
  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  bool IsEmpty() const { return RecordCount() == 0; }
  // Visible rows (after the filter); 0 when closed.
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // 1-based number of the current row; 0 when closed or empty.
  int RecNo() const { return position_ + 1; }
  // Moves to a 1-based row; a number outside 1..RecordCount leaves the position.
  void SetRecNo(int recNo);
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves by `distance` rows, stopping at either end; returns the rows actually moved.
  int MoveBy(int distance);
  // Bof after First, Open, or Prior on the first row; Eof after Next on the last row.
  // Both are true on an empty data set.
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  // Letter case ignored. FindField gives null for an unknown name; FieldByName raises.
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;

  // Moves to the first row (in the current order) whose fields equal the values. `fields` is
  // one name or several separated by ";" (or ","); `values` is one value, or an array with
  // one element per field. Values are compared with the stored (exact) values of the record
  // set; loCaseInsensitive folds ASCII letter case, loPartialKey lets a text value match the
  // beginning of a field's text. False (and no move) when there is no such row. An unknown
  // field raises.
  bool Locate(std::string_view fields, const kx::data::Variant& values, TLocateOptions options = 0);

  // The row filter in record-set filter syntax (data/filter.h). It takes effect while
  // Filtered is on. A text that cannot be applied to the rows raises; the filter is then not
  // in force and every row is visible. Changing the filter moves to the first row.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string_view filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);

  // Deletes the current row from the record set. The data set stays on the row that took its
  // place, or on the new last row when the last row was deleted. Raises when the data set is
  // closed or empty or the record set refuses the change.
  void Delete();
  // Deletes, in one pass over the record set, every visible row for which `remove` (given the
  // row's 0-based position) is true, and gives how many went. Linked controls hear of it once;
  // no per-row BeforeDelete/AfterDelete. The data set stays on its current row when that is
  // kept, else goes to the first row. Raises, deleting nothing, when the data set is closed or
  // the record set refuses the change.
  int DeleteWhere(const std::function<bool(int position)>& remove);

  TBookmark GetBookmark() const;
  // False (and no move) when the row is gone or hidden by the filter.
  bool GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;

  // While disabled (the calls nest) linked controls are not told of changes; the last
  // EnableControls tells them once that everything may have changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeScroll, AfterScroll, BeforeDelete, AfterDelete;

  // For grids and renderers: the stored value of field `fieldNo` in the visible row at a
  // 0-based position (null outside), and the record-set row behind that position (-1).
  const kx::data::Variant& StoredValueAt(int position, int fieldNo) const;
  int RecordIndexAt(int position) const;
  // The stored value of the current row.
  const kx::data::Variant& StoredValue(int fieldNo) const {
    return StoredValueAt(position_, fieldNo);
  }

  // Data sources register themselves here.
  void AttachSource(TDataSource* source);
  void DetachSource(TDataSource* source);
  // Tells the linked controls that the display of the rows changed (a field's format).
  void DisplayChanged() { Notify(TDataEvent::DataSetChanged); }

 protected:
  // The rows to show; set by the kind of data set before it opens. A change while open
  // re-opens the data set.
  void SetData(std::shared_ptr<kx::data::RecordSet> data);
  const std::shared_ptr<kx::data::RecordSet>& Data() const { return data_; }
  // Whether decimal columns become fixed-point (TBCDField) or floating-point fields.
  virtual bool DecimalsAsBCD() const { return true; }
  // Re-reads the visible rows after the record set changed order; stays on the bookmarked
  // row when it is still visible, else goes to the first row.
  void Resync(std::optional<TBookmark> keep);
  int Position() const { return position_; }

 private:
  void CreateFields();
  // Fills rows_ from the record set and the filter; the error text when the filter could
  // not be applied (every row is then visible).
  std::string RebuildRows();
  void FilterChanged();
  // Position of a record-set row among the visible rows, or -1.
  int PositionOfRow(int row) const;
  void ScrollTo(int position, bool bof, bool eof);
  void Notify(TDataEvent event);
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

  std::shared_ptr<kx::data::RecordSet> data_;
  TDataSetState state_ = dsInactive;
  std::vector<int> rows_;
  int position_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  std::vector<TField*> fields_;
  std::string filter_;
  bool filtered_ = false;
  int disable_count_ = 0;
  bool pending_active_change_ = false;
  std::vector<TDataSource*> sources_;
};

// A data set over a record set handed to it, as the screens load a business method's
// answer. Assigning a record set opens the data set on it (null closes it).
class TADODataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;
  std::string ClassName() const override { return "TADODataSet"; }

  void SetRecordset(std::shared_ptr<kx::data::RecordSet> recordset);
  const std::shared_ptr<kx::data::RecordSet>& Recordset() const { return Data(); }

  // Decimal columns as fixed-point fields (the default) or floating-point fields. Takes
  // effect the next time the data set opens.
  bool EnableBCD() const { return enable_bcd_; }
  void SetEnableBCD(bool enable) { enable_bcd_ = enable; }

  // The record set's sort text ("L_BH ASC, D_DATE DESC"); re-orders the rows stably and stays
  // on the current row. Empty clears the remembered sort without moving rows. A text the
  // record set refuses raises and changes nothing. Does nothing while closed.
  std::string Sort() const;
  void SetSort(std::string_view sortText);

  // The scale of a decimal column as the record set has it (0 for other types); -1 when
  // there is no such column.
  int RecordsetFieldScale(std::string_view name) const;
  // The record-set row of the current row, or -1.
  int RecordIndex() const { return RecordIndexAt(Position()); }

 protected:
  bool DecimalsAsBCD() const override { return enable_bcd_; }

 private:
  bool enable_bcd_ = true;
};

// A data set over rows it holds itself, for lists a screen builds in code. It is not
// record-set based: code that treats record-set data sets specially passes it by.
class TMemDataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;
  std::string ClassName() const override { return "TMemDataSet"; }
  // Copies the rows and opens on them.
  void LoadFrom(const kx::data::RecordSet& rows);
};

}  // namespace tk
