#pragma once
// TSelectForm: the filter dialog of the list frame's find action. The user states up to ten
// conditions on the frame's visible columns; on OK the rows of the frame's data set that do
// not meet all of them are removed until the list is refreshed. The last conditions are kept
// in the host's ini file (section "LastSelect") when that file exists, and come back the next
// time the dialog opens.
//
// Ownership: the dialog owns its controls; it only refers to the frame, which must outlive it.
// Failures: a data set that refuses the deletion is reported by the toolkit's error handler;
// the grid is redrawn and the wait window closed in every case.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/comctrls.h"
#include "toolkit/numedit.h"

namespace kx::plugin {

class TBaseListFrame;

enum class TSelectFieldKind { String, Number, Date };

// The kind names the dialog uses for its fields.
const char* SelectFieldKindName(TSelectFieldKind kind);

// A column the dialog offers: its field (the code in the field drop-downs), its title (the
// label), its kind and the code/label lists of a coded column.
struct TSelectColumn {
  std::string field;
  std::string title;
  TSelectFieldKind kind = TSelectFieldKind::String;
  std::vector<std::string> codes;
  std::vector<std::string> labels;
  bool Coded() const { return !codes.empty(); }
};

// The condition operators by code; "99" is no condition.
inline constexpr std::string_view kNoCondition = "99";

class TSelectForm : public TBaseDialogForm {
 public:
  static constexpr int kMaxRows = 10;
  inline static const std::string kIniSection = "LastSelect";

  // Offers the frame's visible, non-check-box columns whose fields are in its data set.
  TSelectForm(tk::TComponent* AOwner, TBaseListFrame& frame);
  std::string ClassName() const override { return "TSelectForm"; }

  // One condition row: field, operator, and a value editor for each kind.
  struct Row {
    kx::host::TkxComboBoxValue* zd = nullptr;
    kx::host::TkxComboBoxValue* tj = nullptr;
    tk::TEdit* Edit = nullptr;
    tk::TCurrencyEdit* cEdit = nullptr;
    tk::TDateTimePicker* dEdit = nullptr;
  };
  // Row 1 is Rows(0).
  const Row& Rows(int index) const { return rows_.at(static_cast<size_t>(index)); }
  int ShownRows() const { return shown_; }
  const std::vector<TSelectColumn>& OfferedColumns() const { return columns_; }

  tk::TToolBar* ToolBar1 = nullptr;
  tk::TToolButton* ToolButton1 = nullptr;

  // Handlers.
  void ToolButton1Click(tk::TObject* Sender);
  void BBtnOKClick(tk::TObject* Sender);
  void SelectFormShow(tk::TObject* Sender);
  // Shows the value editor and the operators of the field chosen in row `index`.
  void FieldChange(int index);

  // Removes from the frame's data set every row that fails a shown condition, in one pass,
  // behind the wait window and with the grid's redrawing suspended. Gives how many went.
  int FilterRows();

 private:
  void CreateRow(int index);
  void ShowNextRow();
  void ShowRowEditors(int index);
  const TSelectColumn* ColumnOf(int index) const;
  const TSelectColumn* FindColumn(std::string_view field) const;
  std::string ValueText(int index) const;
  void RestoreLastConditions();
  void SaveConditions() const;

  TBaseListFrame& frame_;
  std::vector<TSelectColumn> columns_;
  std::vector<Row> rows_;
  int shown_ = 0;
};

// The find action of a list frame: with an open, non-empty data set and grid columns, opens
// the filter dialog and filters on OK. Registered as the list frame's find handler.
void ExecuteFind(TBaseListFrame& frame);

// One condition test on texts, as the dialog applies it to a cell (and to the labels of a
// coded column): "0" equal, "1" different, "2" begins with, "3" ends with, "4" contains,
// "5" does not contain, "6"/"7" greater/smaller as numbers (never met when either is not a
// number); any other code is always met. With `numbers`, "0" and "1" compare two texts that
// both read as numbers by value.
bool ConditionMet(std::string_view op, std::string_view cell, std::string_view value,
                  bool numbers = false);

}  // namespace kx::plugin
