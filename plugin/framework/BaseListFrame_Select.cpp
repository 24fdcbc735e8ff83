/*
 * Narrows a loaded list to the records that meet conditions the user sets on its visible columns.
 * ExecuteFind, registered with the list frame at load time, opens TSelectForm; the constructor
 * reads the grid's columns, showing the form restores the conditions kept in the ini file, and OK
 * saves them again. FilterRows then prepares the shown conditions and deletes the records that
 * fail one, so a second filter works on what the first one left. The count shown_ ties the form
 * together: it decides which editors are visible, which rows are saved and which take part in the
 * filter.
 */
#include "plugin/framework/BaseListFrame_Select.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "host/ini.h"
#include "host/kxutils.h"
#include "host/waitform.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/shell/kxPubUtils.h"
#include "toolkit/dbgrid.h"

namespace kx::plugin {
namespace {

using kx::data::Variant;

// Also the amount by which the dialog grows for each added row. With the first row at 8, the third
// one sits at 8 + 2 * 30 = 68.
constexpr int kRowPitch = 30;
constexpr int kFirstRowTop = 8;

// The frame's find action runs this dialog from the moment the library is loaded.
const bool kFindHandlerRegistered = [] {
  RegisterListFrameFindHandler(&ExecuteFind);
  return true;
}();

// The code is what the ini file stores and what ConditionMet interprets; the label is only
// displayed. Renumbering the codes would change the meaning of conditions already saved.
struct Operator {
  const char* code;
  const char* label;
};
constexpr Operator kTextOperators[] = {{"0", "等于"},   {"1", "不等于"}, {"2", "开头是"},
                                       {"3", "结尾是"}, {"4", "包含"},   {"5", "不包含"}};
// Offered for numbers and dates alike.
constexpr Operator kOrderedOperators[] = {
    {"0", "等于"}, {"1", "不等于"}, {"6", "大于"}, {"7", "小于"}};

// Strips control characters as well as spaces. The cast matters where char is signed: bytes of
// UTF-8 Chinese text would be negative and be trimmed too. The result points into the caller's
// storage.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Empty text is no number, so an empty cell does not equal 0 and is neither above nor below a
// value.
std::optional<double> ReadNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return Variant(text).ToDouble();
}

// Turns 2025-06-30 into 20250630, so that comparing dates as numbers gives calendar order.
std::string WithoutHyphens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '-') out += c;
  return out;
}

// A numeric field with a key list holds codes, for which the user sees labels. It is treated as
// text, so that the condition applies to the label.
TSelectFieldKind KindOf(const tk::TField* field, const tk::TColumnEh* column) {
  if (field->Is<tk::TDateTimeField>()) return TSelectFieldKind::Date;
  if (field->Is<tk::TNumericField>() && column->KeyList().Empty()) return TSelectFieldKind::Number;
  return TSelectFieldKind::String;
}

// One shown condition, prepared once for the whole pass over the rows.
struct PreparedCondition {
  const tk::TField* field = nullptr;
  TSelectFieldKind kind = TSelectFieldKind::String;
  std::string op;
  std::string value;
  bool coded = false;
  // For a coded column these replace op and value, which were already applied to the labels when
  // the condition was prepared.
  std::unordered_set<std::string> codes;  // of the labels that meet the condition

  std::string CellText(int position) const {
    const Variant cell = field->ValueAt(position);
    // The day alone: with a time of day the text would read as no number, and a date
    // condition could never hold on a date-time column.
    if (kind == TSelectFieldKind::Date) return WithoutHyphens(Trim(kx::host::kxDateToStr(cell)));
    return std::string(Trim(field->TextOf(cell, false)));
  }
  // A code missing from the column's key list is not in the set, so it fails even a "not equal"
  // condition. Dates are compared as digit text for equality; ConditionMet itself turns them into
  // numbers for greater and less.
  bool Met(int position) const {
    const std::string cell = CellText(position);
    if (coded) return codes.count(cell) != 0;
    return ConditionMet(op, cell, value, kind == TSelectFieldKind::Number);
  }
};

// Restores the grid's drawing and closes the wait window however the pass ends.
class FilterPassScope {
 public:
  explicit FilterPassScope(tk::TDataSet& data) : data_(data) {
    data_.DisableControls();
    kx::host::ShowWaitForm("正在努力为您筛选数据，请稍候...");
  }
  // The controls are enabled again before the wait window closes. After an exception succeeded_ is
  // still false, so no success message appears.
  ~FilterPassScope() {
    data_.EnableControls();
    if (succeeded_) kx::host::ShowWaitForm("筛选数据成功");
    kx::host::CloseWaitForm();
  }
  // A copy would enable the controls a second time and break the pairing with DisableControls.
  FilterPassScope(const FilterPassScope&) = delete;
  FilterPassScope& operator=(const FilterPassScope&) = delete;
  void Succeeded() { succeeded_ = true; }

 private:
  tk::TDataSet& data_;
  bool succeeded_ = false;
};

// The error_code overload reports a missing or unreachable path as false where the other one could
// throw. Loading and saving both stop on false, so the dialog does not create the ini file.
bool IniFileExists() {
  std::error_code error;
  return std::filesystem::is_regular_file(kx::host::IniFilename(), error);
}

}  // namespace

const char* SelectFieldKindName(TSelectFieldKind kind) {
  switch (kind) {
    case TSelectFieldKind::Number:
      return "number";
    case TSelectFieldKind::Date:
      return "date";
    case TSelectFieldKind::String:
      break;
  }
  return "string";
}

// With numbers set, "1.50" equals "1.5"; if either side is not a number, equality falls back to
// the exact text. Greater and less need numbers on both sides whatever the flag says, and fail
// otherwise. An unknown operator is met by every cell.
bool ConditionMet(std::string_view op, std::string_view cell, std::string_view value,
                  bool numbers) {
  auto equal = [&] {
    if (numbers) {
      const auto a = ReadNumber(cell), b = ReadNumber(value);
      if (a && b) return *a == *b;
    }
    return cell == value;
  };
  if (op == "0") return equal();
  if (op == "1") return !equal();
  if (op == "2") return cell.starts_with(value);
  if (op == "3") return cell.ends_with(value);
  if (op == "4") return cell.find(value) != std::string_view::npos;
  if (op == "5") return cell.find(value) == std::string_view::npos;
  if (op == "6" || op == "7") {
    const auto a = ReadNumber(cell), b = ReadNumber(value);
    if (!a || !b) return false;
    return op == "6" ? *a > *b : *a < *b;
  }
  return true;
}

TSelectForm::TSelectForm(tk::TComponent* AOwner, TBaseListFrame& frame)
    : TBaseDialogForm(AOwner), frame_(frame) {
  SetCaption("筛选条件设置");
  PanelHead->Hide();

  if (tk::TDataSet* data = frame_.DataSet(); data != nullptr && data->Active()) {
    const tk::TColumnsEh& columns = frame_.DBGridEh1->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
      const tk::TColumnEh* column = columns[i];
      // Hidden and checkbox columns are not offered, nor are those without a field in the data
      // set.
      if (!column->Visible() || column->Checkboxes()) continue;
      const tk::TField* field = data->FindField(column->FieldName());
      if (field == nullptr) continue;
      TSelectColumn offered;
      offered.field = field->FieldName();
      offered.title = column->Title().Caption();
      offered.kind = KindOf(field, column);
      // Codes and labels are parallel lists: the entry at one position in each belongs together,
      // and FilterRows pairs them that way.
      offered.codes = column->KeyList().Items();
      offered.labels = column->PickList().Items();
      columns_.push_back(std::move(offered));
    }
  }
  // All rows are created now and stay hidden until needed. This has to follow the loop above,
  // since each row's field list is filled from columns_.
  for (int i = 0; i < kMaxRows; ++i) CreateRow(i);

  ToolBar1 = Create<tk::TToolBar>();
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(PanelFoot);
  ToolBar1->SetBounds(8, 8, 110, 25);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(100);
  ToolButton1 = Create<tk::TToolButton>();
  ToolButton1->SetName("ToolButton1");
  ToolButton1->SetParent(ToolBar1);
  ToolButton1->SetCaption("新增筛选项");
  ToolButton1->OnClick = [this](tk::TObject* sender) { ToolButton1Click(sender); };

  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  OnShow = [this](tk::TObject* sender) { SelectFormShow(sender); };

  // Must be set before FieldChange, which ends in ShowRowEditors and would otherwise leave the
  // first row's editor hidden.
  shown_ = 1;
  rows_[0].zd->Show();
  rows_[0].tj->Show();
  FieldChange(0);
  SetHeight(150);
  DoCreate();
}

// Control names count from 1, so index 0 gives zd1, tj1 and so on. The three value editors share
// one position, and ShowRowEditors shows the one that suits the field.
void TSelectForm::CreateRow(int index) {
  const std::string n = std::to_string(index + 1);
  const int top = kFirstRowTop + index * kRowPitch;
  Row row;
  auto place = [&](tk::TWinControl* control, const std::string& name, int left, int width) {
    control->SetName(name);
    control->SetParent(this);
    control->SetBounds(left, top, width, 21);
    control->Hide();
  };
  row.zd = Create<kx::host::TkxComboBoxValue>();
  place(row.zd, "zd" + n, 10, 130);
  for (const TSelectColumn& column : columns_) row.zd->AddItemValue(column.title, column.field);
  // Captures the index and not the row, because rows_ may move its elements while it grows.
  row.zd->OnChange = [this, index](tk::TObject*) { FieldChange(index); };
  row.tj = Create<kx::host::TkxComboBoxValue>();
  place(row.tj, "tj" + n, 145, 80);
  row.Edit = Create<tk::TEdit>();
  place(row.Edit, "Edit" + n, 230, 185);
  row.cEdit = Create<tk::TCurrencyEdit>();
  place(row.cEdit, "cEdit" + n, 230, 185);
  row.cEdit->SetDecimalPlaces(6);
  row.cEdit->SetDisplayFormat(",0.######");
  row.dEdit = Create<tk::TDateTimePicker>();
  place(row.dEdit, "dEdit" + n, 230, 185);
  row.dEdit->SetShowCheckbox(true);
  rows_.push_back(row);
}

// The pointer refers into columns_, which is filled in the constructor and not changed afterwards.
const TSelectColumn* TSelectForm::FindColumn(std::string_view field) const {
  for (const TSelectColumn& column : columns_)
    if (kx::data::EqualsIgnoreCase(column.field, field)) return &column;
  return nullptr;
}

const TSelectColumn* TSelectForm::ColumnOf(int index) const {
  const std::string field = rows_[static_cast<size_t>(index)].zd->GetValue();
  return field.empty() ? nullptr : FindColumn(field);
}

// Rebuilds the operator list for the field's kind, which discards the previous operator and
// selects "equal". A date is reset to the default business date, while the text and number editors
// keep their content.
void TSelectForm::FieldChange(int index) {
  const Row& row = rows_[static_cast<size_t>(index)];
  const TSelectColumn* column = ColumnOf(index);
  const TSelectFieldKind kind = column != nullptr ? column->kind : TSelectFieldKind::String;
  row.tj->ClearAll();
  row.tj->AddItemValue("", kNoCondition);
  if (kind == TSelectFieldKind::String) {
    for (const Operator& op : kTextOperators) row.tj->AddItemValue(op.label, op.code);
  } else {
    for (const Operator& op : kOrderedOperators) row.tj->AddItemValue(op.label, op.code);
  }
  // A row without a field states no condition.
  row.tj->SetValue(column != nullptr ? "0" : kNoCondition);
  if (kind == TSelectFieldKind::Date) {
    row.dEdit->SetShowCheckbox(true);
    row.dEdit->SetDate(DefaultBusinessDate());
    row.dEdit->SetChecked(true);
  }
  ShowRowEditors(index);
}

// A row without a field gets the text editor. Rows at or beyond shown_ get none.
void TSelectForm::ShowRowEditors(int index) {
  const Row& row = rows_[static_cast<size_t>(index)];
  const TSelectColumn* column = ColumnOf(index);
  const TSelectFieldKind kind = column != nullptr ? column->kind : TSelectFieldKind::String;
  const bool shown = index < shown_;
  row.Edit->SetVisible(shown && kind == TSelectFieldKind::String);
  row.cEdit->SetVisible(shown && kind == TSelectFieldKind::Number);
  row.dEdit->SetVisible(shown && kind == TSelectFieldKind::Date);
}

void TSelectForm::ShowNextRow() {
  if (shown_ >= kMaxRows) return;
  // Taken before the increment, when shown_ is still the index of the first hidden row.
  const Row& row = rows_[static_cast<size_t>(shown_)];
  ++shown_;
  row.zd->Show();
  row.tj->Show();
  ShowRowEditors(shown_ - 1);
  // Growing by 30 and moving up by 15 keeps the dialog's vertical centre where it was.
  SetBounds(Left(), Top() - kRowPitch / 2, Width(), Height() + kRowPitch);
  ToolButton1->SetEnabled(shown_ < kMaxRows);
}

void TSelectForm::ToolButton1Click(tk::TObject*) {
  ShowNextRow();
}

// The date's checkbox is not considered here; FilterRows looks at it separately.
std::string TSelectForm::ValueText(int index) const {
  const Row& row = rows_[static_cast<size_t>(index)];
  const TSelectColumn* column = ColumnOf(index);
  switch (column != nullptr ? column->kind : TSelectFieldKind::String) {
    case TSelectFieldKind::Number:
      return Variant(row.cEdit->Value()).AsText();
    case TSelectFieldKind::Date:
      return kx::host::kxDateToStr(row.dEdit->Date());
    case TSelectFieldKind::String:
      break;
  }
  return row.Edit->Text();
}

void TSelectForm::SelectFormShow(tk::TObject* Sender) {
  FormShow(Sender);
  RestoreLastConditions();
}

// Conditions on fields this list does not offer are skipped and the later ones move up: with three
// saved and the second unknown, the first and third fill rows 0 and 1. An unreadable count
// restores nothing.
void TSelectForm::RestoreLastConditions() {
  if (!IniFileExists()) return;
  const kx::host::IniFile ini = kx::host::IniFile::Load(kx::host::IniFilename());
  auto read = [&](const std::string& key, std::string_view fallback) {
    return ini.Get(kIniSection, key).value_or(std::string(fallback));
  };
  const std::optional<int64_t> count = Variant(read("iCount", "0")).ToInt();
  int restored = 0;
  for (int64_t i = 1; count && i <= *count && restored < kMaxRows; ++i) {
    const std::string n = std::to_string(i);
    const TSelectColumn* column = FindColumn(read("FieldName" + n, ""));
    if (column == nullptr) continue;
    // The first condition uses the row already shown; each later one opens the next row when it is
    // needed.
    if (restored == shown_) ShowNextRow();
    const int index = restored++;
    const Row& row = rows_[static_cast<size_t>(index)];
    row.zd->SetValue(column->field);
    // Must come before the operator and value are set, since it rebuilds the operator list and
    // resets the date.
    FieldChange(index);
    const std::string op = read("FieldTJ" + n, "0");
    // A saved operator may not exist for the column's kind, such as "contains" on a number;
    // "equal" takes its place.
    row.tj->SetValue(row.tj->IndexOfValue(op) >= 0 ? op : "0");
    const std::string value = read("FieldValue" + n, "");
    switch (column->kind) {
      case TSelectFieldKind::Number:
        row.cEdit->SetValue(Variant(value).ToDouble().value_or(0));
        break;
      case TSelectFieldKind::Date:
        row.dEdit->SetDate(kx::host::kxStrToDateTime(value, DefaultBusinessDate()));
        row.dEdit->SetChecked(true);
        break;
      case TSelectFieldKind::String:
        row.Edit->SetText(value);
        break;
    }
  }
}

// One section serves all lists, so the conditions last confirmed in one are proposed in the next.
// Entries numbered above iCount may remain from a longer save; restoring stops at the count and
// does not read them.
void TSelectForm::SaveConditions() const {
  if (!IniFileExists()) return;
  const std::string path = kx::host::IniFilename();
  // Loaded first so that the file's other settings are written back along with the conditions.
  kx::host::IniFile ini = kx::host::IniFile::Load(path);
  ini.Set(kIniSection, "iCount", std::to_string(shown_));
  for (int i = 0; i < shown_; ++i) {
    const std::string n = std::to_string(i + 1);
    const Row& row = rows_[static_cast<size_t>(i)];
    ini.Set(kIniSection, "FieldName" + n, row.zd->GetValue());
    ini.Set(kIniSection, "FieldTJ" + n, row.tj->GetValue());
    ini.Set(kIniSection, "FieldValue" + n, ValueText(i));
  }
  // Remembering is a convenience: a file that cannot be written keeps its old conditions.
  ini.Save(path);
}

void TSelectForm::BBtnOKClick(tk::TObject*) {
  SaveConditions();
  SetModalResult(tk::mrOk);
}

// Returns the number of records removed. Rows without a field or operator are left out, and a
// record stays only if it meets all remaining conditions; with none left, nothing is removed.
int TSelectForm::FilterRows() {
  tk::TDataSet* data = frame_.DataSet();
  if (data == nullptr || !data->Active() || data->IsEmpty()) return 0;
  std::vector<PreparedCondition> conditions;
  for (int i = 0; i < shown_; ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    const TSelectColumn* column = ColumnOf(i);
    if (column == nullptr) continue;
    PreparedCondition c;
    c.field = data->FindField(column->field);
    if (c.field == nullptr) continue;
    c.kind = column->kind;
    c.op = row.tj->GetValue();
    // No operator is no condition, on a coded column too.
    if (c.op.size() != 1 || c.op[0] < '0' || c.op[0] > '7') continue;
    // The temporary string lives until the end of this statement, so the view from Trim is copied
    // in time.
    c.value = Trim(ValueText(i));
    if (c.kind == TSelectFieldKind::Date) {
      // An unchecked date compares as empty text, so greater and less then hold for no record.
      c.value = row.dEdit->Checked() ? WithoutHyphens(c.value) : std::string();
    }
    if (column->Coded()) {
      c.coded = true;
      // Testing the labels once leaves a set lookup per record. If codes 1 and 2 stand for 上海 and
      // 深圳, "equal 上海" keeps just code 1. Surplus entries in the longer list are ignored.
      for (size_t k = 0; k < column->labels.size() && k < column->codes.size(); ++k)
        if (ConditionMet(c.op, column->labels[k], c.value)) c.codes.insert(column->codes[k]);
    }
    conditions.push_back(std::move(c));
  }

  FilterPassScope scope(*data);
  const int removed = data->DeleteWhere([&](int position) {
    for (const PreparedCondition& c : conditions)
      if (!c.Met(position)) return true;
    return false;
  });
  // Comes before Succeeded, so a failure while moving to the first record also suppresses the
  // success message.
  data->First();
  scope.Succeeded();
  return removed;
}

// Does nothing for an inactive or empty list or a grid without columns. The dialog must outlive
// ShowModal, because FilterRows still reads the conditions from its controls.
void ExecuteFind(TBaseListFrame& frame) {
  tk::TDataSet* data = frame.DataSet();
  if (data == nullptr || !data->Active() || data->IsEmpty() ||
      frame.DBGridEh1->Columns().Count() == 0)
    return;
  auto dialog = std::make_unique<TSelectForm>(nullptr, frame);
  if (dialog->ShowModal() != tk::mrOk) return;
  dialog->FilterRows();
}

}  // namespace kx::plugin
