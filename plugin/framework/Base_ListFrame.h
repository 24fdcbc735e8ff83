#pragma once
// TBaseListFrame: the reusable list of the plug-in. A read-only grid over a data set, with a
// pop-up menu, an action list and an image list; the list screens derive from it and the
// side-table dialogs embed one. The owner contributes columns, key fields and events; the
// frame re-queries, keeps the position, sorts by title, selects several rows, colours the
// cells and runs the actions.
//
// Ownership: the frame owns its grid, data source, menu, actions and images. The data set
// belongs to whoever binds it to dsData (usually the subclass); the frame only binds it.
// Failures: an exception of the OnRefresh handler leaves the display and the mouse cursor
// restored and then propagates; exceptions of node events reach the toolkit's handler.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/variant.h"
#include "host/kxutils.h"
#include "toolkit/actions.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"
#include "toolkit/imglist.h"
#include "toolkit/menus.h"

namespace kx::plugin {

using kx::data::Variant;

class TBaseListFrame;

enum TVerifyMode : unsigned { vmUndo = 1, vmUnVerify = 2 };
using TVerifyModes = unsigned;

// ADataSet: on entry the frame's current data set, on return the one to show.
using TRefreshEvent = std::function<void(tk::TDataSet*& ADataSet)>;
// NodeID is null on entry; the handler sets the new row's key. True: a record was added.
using TAddNodeEvent = std::function<bool(Variant& NodeID)>;
// The key of the row concerned. True: something changed.
using TEditNodeEvent = std::function<bool(const Variant& NodeID)>;
// CanSelect is true on entry; false keeps the row out of the selection.
using TCanSelectEvent = std::function<void(const Variant& NodeID, bool& CanSelect)>;
// ASelects: null, or an array whose element 0 is the count n and 1..n the allowed keys.
using TMultiSelectAction =
    std::function<void(TBaseListFrame* Sender, Variant& ASelects, const std::string& act)>;

// The handler of the find action: opens the filter dialog over the frame and filters its rows.
// The find dialog's unit registers it once when the library loads; a frame whose FindEnabled
// is on runs it from acFind. Until one is registered the find action stays disabled.
// Registering from the dialog's source file keeps the frame free of the dialog's code:
//   static const bool kFindRegistered = (RegisterListFrameFindHandler(&OpenFindDialog), true);
using TFindHandler = void (*)(TBaseListFrame& frame);
void RegisterListFrameFindHandler(TFindHandler handler);
TFindHandler ListFrameFindHandler();

// Column names the frame makes itself.
inline constexpr std::string_view kSerialColumn = "_SerialNO";
inline constexpr std::string_view kSelectColumn = "_Select";
inline constexpr std::string_view kStateColumn = "state";
inline constexpr std::string_view kModifierColumn = "VC_LLR";
inline constexpr std::string_view kVerifierColumn = "VC_FHR";

// One row of a list's column table: the field, its column specification and, for a column
// that shows labels in place of stored codes, the paired comma-separated codes and labels.
struct TListColumn {
  const char* field;
  const char* spec;
  const char* codes = nullptr;
  const char* labels = nullptr;
};

class TBaseListFrame : public tk::TFrame {
 public:
  explicit TBaseListFrame(tk::TComponent* AOwner);
  ~TBaseListFrame() override;
  std::string ClassName() const override { return "TBaseListFrame"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  // Parts of the frame.
  tk::TDBGridEh* DBGridEh1 = nullptr;
  tk::TDataSource* dsData = nullptr;
  tk::TPopupMenu* PopupMenu1 = nullptr;
  tk::TActionList* ActionList1 = nullptr;
  tk::TImageList* ImageList = nullptr;

  tk::TAction* acOpen = nullptr;
  tk::TAction* acVerify = nullptr;
  tk::TAction* acAdd = nullptr;
  tk::TAction* acEdit = nullptr;
  tk::TAction* acDel = nullptr;
  tk::TAction* acUndo = nullptr;
  tk::TAction* acUnVerify = nullptr;
  tk::TAction* acRefresh = nullptr;
  tk::TAction* acFind = nullptr;
  tk::TAction* acHistory = nullptr;
  tk::TAction* acClose = nullptr;

  tk::TMenuItem* NacOpen = nullptr;
  tk::TMenuItem* NacVerify = nullptr;
  tk::TMenuItem* Nac_Sep1 = nullptr;
  tk::TMenuItem* NacAdd = nullptr;
  tk::TMenuItem* NacEdit = nullptr;
  tk::TMenuItem* NacDel = nullptr;
  tk::TMenuItem* NacUndo = nullptr;
  tk::TMenuItem* Nac_SepCheck = nullptr;
  tk::TMenuItem* NacUnVerify = nullptr;
  tk::TMenuItem* Nac_Sep2 = nullptr;
  tk::TMenuItem* NacRefresh = nullptr;
  tk::TMenuItem* NacFind = nullptr;
  tk::TMenuItem* NacHistory = nullptr;

  // Properties.
  const std::string& ID() const { return id_; }
  void SetID(std::string_view id) { id_ = id; }
  // The key fields, ";" between them ("L_BH;L_LSBH"); commas and bars are read as ";".
  const std::string& LookField() const { return look_field_; }
  void SetLookField(std::string_view value);
  const std::vector<std::string>& KeyFields() const { return key_fields_; }
  bool SortEnabled() const { return sort_enabled_; }
  void SetSortEnabled(bool value);
  bool ColVisibility() const { return col_visibility_; }
  void SetColVisibility(bool value);
  bool bShowSerialNO() const { return show_serial_; }
  void SetbShowSerialNO(bool value);
  bool MultiSelect() const { return multi_select_; }
  virtual void SetMultiSelect(bool value);
  bool MultiSelectEx() const { return multi_select_ex_; }
  void SetMultiSelectEx(bool value) { multi_select_ex_ = value; }
  // Whether the find action has its handler.
  bool FindEnabled() const;
  void SetFindEnabled(bool value);
  // What the list screens do with the find action: no handler, hidden, and without its
  // Ctrl+F, so that the key reaches the actions of the window around the list.
  void RemoveFindAction();
  bool VerifyEnabled() const { return verify_enabled_; }
  virtual void SetVerifyEnabled(bool value);
  TVerifyModes VerifyModes() const { return verify_modes_; }
  virtual void SetVerifyModes(TVerifyModes modes);

  // Events. Assigning OnOpenNode shows the view action and makes its entry the default.
  TRefreshEvent OnRefresh;
  TAddNodeEvent OnAddNode;
  TEditNodeEvent OnEditNode;
  const TEditNodeEvent& OnOpenNode() const { return on_open_node_; }
  void SetOnOpenNode(TEditNodeEvent handler);
  TEditNodeEvent OnDelNode;
  // Assigning OnHistoryNode shows the history action; it opens the current row's history and
  // changes nothing, so the list is not refreshed after it.
  const TEditNodeEvent& OnHistoryNode() const { return on_history_node_; }
  void SetOnHistoryNode(TEditNodeEvent handler);
  TEditNodeEvent OnVerifyNode;
  TEditNodeEvent OnUndoNode;
  TEditNodeEvent OnUnVerifyNode;
  TCanSelectEvent OnCanSelect;
  TMultiSelectAction MultiSelectAction;

  // Re-obtains the rows and moves to NodeID (null: stay on the current row).
  virtual void RefreshData(Variant NodeID);
  void RefreshList() { RefreshData(Variant()); }
  // The key of the current row; null without an open, non-empty data set or key fields.
  Variant CurrentKey() const;
  // The data set bound to dsData, or null.
  tk::TDataSet* DataSet() const;
  // The key of the visible row at a 0-based position, without moving the data set.
  Variant KeyAt(int position) const;

  // The grid column bound to a field (letter case ignored); with create, a missing one is
  // appended with a centred title.
  tk::TColumnEh* FindColumn(std::string_view fieldName, bool create);
  // Applies a column specification ("width=100;title=合同编号;align=left").
  void ApplyColumnSpec(tk::TColumnEh* column, std::string_view spec);
  // Makes the columns of a table in its order, each with its specification and code lists.
  void CreateColumns(std::span<const TListColumn> columns);
  // Gives a column the codes and labels of a host dictionary (account sets show
  // "code_name", users their names).
  void FillColumnDictionary(std::string_view fieldName, std::string_view dictionary);

  // Column widths. Until a refresh first brings rows, every refresh widens a data column whose
  // title or shown values do not fit in it to the widest of them; a column is never made
  // narrower than its specification's width, and one whose width the user set keeps it.
  void KeepColumnWidth(const tk::TColumnEh& column);
  // The width to remember for a column: its width, except that a width the frame widened it to
  // and the user has not changed since is remembered as the column's own width, so that the
  // next start fits it to the rows of that day.
  int LayoutWidth(const tk::TColumnEh& column) const;

  // The keys the selection provider allows for the action `act` ("delete"), in its order;
  // empty without a provider or when it allows none. A count larger than the keys it gave
  // is cut to the keys there are.
  std::vector<Variant> AllowedKeys(const std::string& act);
  // The one question before `count` rows are deleted. With multi-select on and a count other
  // than 1: "当前选择的记录有<count>条可删除，<warning>请确认是否批量删除？" titled "批量删除";
  // otherwise "<warning>请确认是否删除当前所选的记录？" titled "确认删除". OK and Cancel, Cancel
  // the default; true when the user chose OK.
  bool ConfirmDelete(int count, std::string_view warning = {}) const;

  // Multi-select: the selected keys in selection order (null while MultiSelect is off).
  const kx::host::TVariantList* SelectedKeys() const {
    return multi_select_ ? &selected_ : nullptr;
  }
  int SelectedCount() const { return multi_select_ ? selected_.Count() : 0; }
  bool IsSelected(const Variant& key) const;
  void ClearSelection();
  // The row number range selection starts from; -1 when none.
  int Anchor() const { return anchor_; }

  // Focuses the frame and puts its actions in front of those of other frames of its window.
  void BringToFront();

 protected:
  // Makes `member`, an action of the list's own in ActionList1, its hint its caption. With
  // `published` the navigation window finds it under that name; the property reads the
  // member, so it must be one of the frame's.
  void CreateListAction(tk::TAction*& member, const char* name, const char* caption,
                        tk::TNotifyEvent onExecute = {}, const char* published = nullptr);

  void Notification(tk::TComponent* component, tk::TOperation operation) override;
  // Handlers bound to the parts.
  void GridGetCellParams(tk::TObject* Sender, tk::TColumnEh* Column, tk::TCellParamsEh& Params);
  void GridTitleClick(tk::TColumnEh* Column);
  void GridMouseDown(tk::TObject* Sender, tk::TMouseButton Button, tk::TShiftState Shift, int X,
                     int Y);
  void GridDblClick(tk::TObject* Sender);
  void GridKeyDown(tk::TObject* Sender, tk::Word& Key, tk::TShiftState Shift);
  void PopupMenuPopup(tk::TObject* Sender);
  // Adds to how the list's cells are drawn (colours, fonts) after the frame's own drawing. It
  // sees no text and leaves the text as it is, so the first fill may fit the columns from the
  // field values without drawing every cell.
  void AddCellDrawing(std::function<void(tk::TCellParamsEh& Params)> draw);

 private:
  // The grid's drawing hook as the frame sets it: while the grid still has it, a data cell's
  // text is the column's text of its value.
  struct OwnCellHook {
    TBaseListFrame* frame;
    void operator()(tk::TObject* sender, tk::TColumnEh* column, tk::TCellParamsEh& params) const;
  };

  void CreateParts();
  void CreateActions();
  void UpdateTitleButtons();
  bool SortByTitleActive() const { return sort_enabled_ && !show_serial_; }
  void SortByColumn(tk::TColumnEh* column);
  void ChangeFrozen(int delta);
  void RemoveColumn(std::string_view fieldName);
  bool KeyFromRecordsetNeeded() const;
  bool LocateKey(const Variant& key);
  // Verification.
  void UpdateVerifyActions();
  // Actions.
  void UpdateRowAction(tk::TAction* action, bool hasHandler);
  std::optional<Variant> KeyForOpenOrEdit() const;
  std::optional<Variant> KeyForBatchAction() const;
  void RunNodeEvent(const TEditNodeEvent& event, const std::optional<Variant>& key);
  // Selection.
  bool CanSelect(const Variant& key) const;
  // False when the key is selected already.
  bool SelectAdd(const Variant& key);
  bool SelectRemove(const Variant& key);
  void ToggleKey(const Variant& key);
  void SelectRange(int fromRecNo, int toRecNo);
  void SelectAllOrNone();
  void PruneSelection();
  // Column visibility.
  void ColumnVisibilityClick(tk::TMenuItem* item);
  tk::TMenuItem* VisibilityRoot(bool create);
  // Widths.
  void FitColumnWidths();

  std::string id_;
  std::string look_field_;
  std::vector<std::string> key_fields_;
  bool key_from_recordset_ = false;
  bool sort_enabled_ = false;
  bool col_visibility_ = false;
  bool show_serial_ = false;
  bool multi_select_ = false;
  bool multi_select_ex_ = false;
  bool verify_enabled_ = false;
  TVerifyModes verify_modes_ = vmUnVerify;
  TEditNodeEvent on_open_node_;
  TEditNodeEvent on_history_node_;

  kx::host::TVariantList selected_;
  // Canonical form of each selected key, so that drawing and toggling need no list walk.
  std::unordered_set<std::string> selected_index_;
  int anchor_ = -1;
  tk::TNotifyEvent previous_popup_;
  // The data set whose display a running refresh suspended; cleared if it is freed meanwhile.
  tk::TDataSet* suspended_ = nullptr;
  // Widths, by upper-case field name: fitted once rows came; the columns whose width the
  // user set; and for a widened column its own width and the width it was given.
  bool widths_fitted_ = false;
  std::set<std::string> kept_widths_;
  std::map<std::string, std::pair<int, int>> widened_;
  std::vector<std::function<void(tk::TCellParamsEh&)>> cell_drawing_;
};

// The column specification text split into entries, already upper-cased: at ";" when the
// text has one, else at ","; blanks end an entry unless it is in double quotes.
std::vector<std::string> SplitColumnSpec(std::string_view spec);
// "TRUE"/"FALSE" in any case, or a number (0 false); nullopt for anything else.
std::optional<bool> ReadTruthText(std::string_view text);
// The stored form of a LookField value: trimmed, commas and bars as ";", one leading and one
// trailing ";" removed.
std::string NormalizeLookField(std::string_view value);

}  // namespace kx::plugin
