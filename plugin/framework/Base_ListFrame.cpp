// The list frame: its parts, properties, re-query, row keys, sorting by title, cell colours
// and the grid's mouse and keyboard handling.
#include "plugin/framework/Base_ListFrame.h"

#include <algorithm>
#include <array>
#include <optional>

#include "plugin/framework/Base_ListFrame_keys.h"
#include "plugin/shell/display_block.h"
#include "plugin/shell/stock_images.h"
#include "toolkit/application.h"

namespace kx::plugin {

using kx::data::Variant;

namespace {

TFindHandler& FindHandlerSlot() {
  static TFindHandler handler = nullptr;
  return handler;
}

tk::TColor BlockColor(DisplayColor which) {
  return static_cast<tk::TColor>(DisplayBlockColor(which) & 0x00FFFFFF);
}

// A published property read and written through the frame's getter and setter; `read` turns
// the written variant into the setter's argument.
template <class Getter, class Setter, class Read>
tk::PropertyInfo FrameProperty(std::string name, Getter get, Setter set, Read read) {
  tk::PropertyInfo info;
  info.name = std::move(name);
  info.get = [get](const tk::TComponent& c) {
    return Variant((static_cast<const TBaseListFrame&>(c).*get)());
  };
  info.set = [set, read](tk::TComponent& c, const Variant& v) {
    (static_cast<TBaseListFrame&>(c).*set)(read(v));
  };
  return info;
}

template <class Getter, class Setter>
tk::PropertyInfo BoolProperty(std::string name, Getter get, Setter set) {
  return FrameProperty(std::move(name), get, set, [](const Variant& v) { return v.AsBool(); });
}

template <class Getter, class Setter>
tk::PropertyInfo TextProperty(std::string name, Getter get, Setter set) {
  return FrameProperty(std::move(name), get, set, [](const Variant& v) { return v.AsText(); });
}

// VerifyModes in a form description is a set text such as "[vmUndo,vmUnVerify]" ("[]" for
// none); a number is read as the bits. Any other text leaves the modes as they are.
std::optional<TVerifyModes> ReadVerifyModes(const Variant& value) {
  if (!value.IsText()) return static_cast<TVerifyModes>(value.AsInt());
  // The names hold no blanks, so blanks anywhere are only layout.
  std::string text;
  for (char c : *value.TextPtr())
    if (c != ' ' && c != '\t') text += c;
  if (!text.empty() && text.front() != '[') {
    if (std::optional<std::int64_t> bits = value.ToInt()) return static_cast<TVerifyModes>(*bits);
    return std::nullopt;
  }
  if (text.size() < 2 || text.back() != ']') return std::nullopt;
  TVerifyModes modes = 0;
  std::string_view rest = std::string_view(text).substr(1, text.size() - 2);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (tk::SameText(name, "vmUndo"))
      modes |= vmUndo;
    else if (tk::SameText(name, "vmUnVerify"))
      modes |= vmUnVerify;
    else
      return std::nullopt;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return modes;
}

tk::PropertyInfo VerifyModesProperty() {
  tk::PropertyInfo info;
  info.name = "VerifyModes";
  info.get = [](const tk::TComponent& c) {
    const TVerifyModes modes = static_cast<const TBaseListFrame&>(c).VerifyModes();
    std::string text = "[";
    if ((modes & vmUndo) != 0) text += "vmUndo";
    if ((modes & vmUnVerify) != 0) text += text.size() > 1 ? ",vmUnVerify" : "vmUnVerify";
    return Variant(text + "]");
  };
  info.set = [](tk::TComponent& c, const Variant& v) {
    if (std::optional<TVerifyModes> modes = ReadVerifyModes(v))
      static_cast<TBaseListFrame&>(c).SetVerifyModes(*modes);
  };
  return info;
}

const std::vector<tk::PropertyInfo>& FrameProperties() {
  using F = TBaseListFrame;
  static const std::vector<tk::PropertyInfo> table = {
      TextProperty("ID", &F::ID, &F::SetID),
      TextProperty("LookField", &F::LookField, &F::SetLookField),
      BoolProperty("SortEnabled", &F::SortEnabled, &F::SetSortEnabled),
      BoolProperty("ColVisibility", &F::ColVisibility, &F::SetColVisibility),
      BoolProperty("bShowSerialNO", &F::bShowSerialNO, &F::SetbShowSerialNO),
      BoolProperty("MultiSelect", &F::MultiSelect, &F::SetMultiSelect),
      BoolProperty("MultiSelectEx", &F::MultiSelectEx, &F::SetMultiSelectEx),
      BoolProperty("FindEnabled", &F::FindEnabled, &F::SetFindEnabled),
      BoolProperty("VerifyEnabled", &F::VerifyEnabled, &F::SetVerifyEnabled),
      VerifyModesProperty(),
  };
  return table;
}

}  // namespace

void RegisterListFrameFindHandler(TFindHandler handler) {
  FindHandlerSlot() = handler;
}
TFindHandler ListFrameFindHandler() {
  return FindHandlerSlot();
}

TBaseListFrame::TBaseListFrame(tk::TComponent* AOwner) : tk::TFrame(AOwner) {
  SetShowHint(true);
  CreateParts();
  CreateActions();
  SetFindEnabled(true);
}

TBaseListFrame::~TBaseListFrame() {
  // The grid goes with the frame; its handlers must not reach a half-destroyed frame.
  DBGridEh1->OnGetCellParams = nullptr;
  DBGridEh1->OnTitleClick = nullptr;
  DBGridEh1->OnMouseDown = nullptr;
  DBGridEh1->OnDblClick = nullptr;
  DBGridEh1->OnKeyDown = nullptr;
}

const tk::PropertyInfo* TBaseListFrame::FindProperty(std::string_view name) const {
  if (const tk::PropertyInfo* info = FindIn(FrameProperties(), name)) return info;
  return tk::TFrame::FindProperty(name);
}

void TBaseListFrame::CreateParts() {
  ImageList = new tk::TImageList(this);
  ImageList->SetName("ImageList");
  ImageList->SetSize(36, 34);
  // Every image number the actions use, with its picture.
  LoadStockImages(*ImageList, StockImageSet::Actions);

  dsData = new tk::TDataSource(this);
  dsData->SetName("dsData");

  PopupMenu1 = new tk::TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->SetImages(ImageList);

  DBGridEh1 = new tk::TDBGridEh(this);
  DBGridEh1->SetName("DBGridEh1");
  DBGridEh1->SetParent(this);
  DBGridEh1->SetAlign(tk::alClient);
  DBGridEh1->SetReadOnly(true);
  DBGridEh1->SetOptions(tk::dgTitles | tk::dgIndicator | tk::dgColumnResize | tk::dgColLines |
                        tk::dgRowLines | tk::dgRowSelect | tk::dgAlwaysShowSelection |
                        tk::dgTitleClick);
  DBGridEh1->SetDataSource(dsData);
  DBGridEh1->SetPopupMenu(PopupMenu1);
  tk::TFont font;
  font.SetName("宋体");
  font.SetHeight(-13);
  font.SetCharset(tk::GB2312_CHARSET);
  DBGridEh1->SetFont(font);
  DBGridEh1->OnGetCellParams = OwnCellHook{this};
  DBGridEh1->OnTitleClick = [this](tk::TColumnEh* column) { GridTitleClick(column); };
  DBGridEh1->OnMouseDown = [this](tk::TObject* sender, tk::TMouseButton button,
                                  tk::TShiftState shift, int x,
                                  int y) { GridMouseDown(sender, button, shift, x, y); };
  DBGridEh1->OnDblClick = [this](tk::TObject* sender) { GridDblClick(sender); };
  DBGridEh1->OnKeyDown = [this](tk::TObject* sender, tk::Word& key, tk::TShiftState shift) {
    GridKeyDown(sender, key, shift);
  };
}

// Properties.

void TBaseListFrame::SetLookField(std::string_view value) {
  if (value == look_field_) return;
  std::string text = NormalizeLookField(value);
  look_field_ = text;
  key_fields_.clear();
  if (!text.empty()) {
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find(';', start), text.size());
      key_fields_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  tk::TDataSet* ds = DataSet();
  key_from_recordset_ = ds && ds->Active() && KeyFromRecordsetNeeded();
}

void TBaseListFrame::SetSortEnabled(bool value) {
  if (value == sort_enabled_) return;
  sort_enabled_ = value;
  UpdateTitleButtons();
}

void TBaseListFrame::UpdateTitleButtons() {
  const bool buttons = SortByTitleActive();
  tk::TColumnsEh& columns = DBGridEh1->Columns();
  for (int i = 0; i < columns.Count(); ++i) columns[i]->Title().SetTitleButton(buttons);
}

bool TBaseListFrame::FindEnabled() const {
  return static_cast<bool>(acFind->OnExecute);
}

void TBaseListFrame::SetFindEnabled(bool value) {
  if (value == FindEnabled()) return;
  if (value) {
    acFind->OnExecute = [this](tk::TObject*) {
      if (TFindHandler handler = ListFrameFindHandler()) handler(*this);
    };
  } else {
    acFind->OnExecute = nullptr;
  }
}

void TBaseListFrame::RemoveFindAction() {
  SetFindEnabled(false);
  acFind->SetVisible(false);
  acFind->SetShortCut(0);
}

// Row keys.

tk::TDataSet* TBaseListFrame::DataSet() const {
  return dsData->DataSet();
}

bool TBaseListFrame::KeyFromRecordsetNeeded() const {
  auto* ado = dynamic_cast<tk::TADODataSet*>(DataSet());
  if (ado == nullptr || !ado->Active() || !ado->Recordset()) return false;
  auto fixedPointBeyondFour = [&](tk::TField* field) {
    return field != nullptr && field->DataType() == tk::ftBCD &&
           ado->RecordsetFieldScale(field->FieldName()) > tk::TBCDField::kScale;
  };
  if (key_fields_.empty()) return ado->FieldCount() > 0 && fixedPointBeyondFour(ado->Fields(0));
  for (const std::string& name : key_fields_) {
    tk::TField* field = ado->FindField(name);
    // A column the record set has but the data set shows no field for.
    if (field == nullptr && ado->RecordsetFieldScale(name) >= 0) return true;
    if (fixedPointBeyondFour(field)) return true;
  }
  return false;
}

Variant TBaseListFrame::KeyAt(int position) const {
  return detail::KeyReader(DataSet(), key_fields_, key_from_recordset_).At(position);
}

Variant TBaseListFrame::CurrentKey() const {
  tk::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty() || key_fields_.empty()) return {};
  return KeyAt(ds->RecNo() - 1);
}

namespace {

// A key value of a row against a wanted one. A wanted text against a date is read as a date,
// so that a key built from date texts (the new row of a side table keyed by its dates) finds
// its row; everything else compares as Equals does, texts without regard to letter case.
bool KeyValueMatches(const Variant& row, const Variant& wanted) {
  if (row.IsArray() && wanted.IsArray()) {
    if (row.Size() != wanted.Size()) return false;
    for (size_t i = 0; i < row.Size(); ++i)
      if (!KeyValueMatches(row[i], wanted[i])) return false;
    return true;
  }
  if (row.DatePtr() != nullptr && wanted.IsText()) {
    const std::optional<kx::data::DateTime> date = wanted.ToDate();
    return date && *date == *row.DatePtr();
  }
  return kx::data::Equals(row, wanted, kx::data::CompareOptions{true});
}

}  // namespace

bool TBaseListFrame::LocateKey(const Variant& key) {
  tk::TDataSet* ds = DataSet();
  if (key.IsNull() || ds == nullptr || !ds->Active()) return false;
  const detail::KeyReader reader(ds, key_fields_, key_from_recordset_);
  if (!reader.Valid()) return false;
  for (int position = 0; position < ds->RecordCount(); ++position) {
    if (KeyValueMatches(reader.At(position), key)) {
      ds->SetRecNo(position + 1);
      return true;
    }
  }
  return false;
}

// Re-query.

void TBaseListFrame::Notification(tk::TComponent* component, tk::TOperation operation) {
  tk::TFrame::Notification(component, operation);
  if (operation == tk::opRemove && component == suspended_) suspended_ = nullptr;
}

void TBaseListFrame::RefreshData(Variant NodeID) {
  if (!OnRefresh) return;
  tk::TDataSet* before = DataSet();
  // Only one suspension is tracked; a nested refresh leaves the outer one alone.
  tk::TDataSet* suspendedHere = nullptr;
  if (before && before->Active() && suspended_ == nullptr) {
    before->DisableControls();
    before->FreeNotification(this);
    suspended_ = suspendedHere = before;
  }
  tk::TApplication& app = tk::Application();
  const tk::TCursor cursor = app.Cursor();
  app.SetCursor(tk::crHourGlass);
  struct Restore {
    TBaseListFrame& frame;
    tk::TDataSet* suspendedHere;
    tk::TCursor cursor;
    ~Restore() {
      if (suspendedHere != nullptr && frame.suspended_ == suspendedHere) {
        frame.suspended_ = nullptr;
        suspendedHere->RemoveFreeNotification(&frame);
        suspendedHere->EnableControls();
      }
      tk::Application().SetCursor(cursor);
    }
  } restore{*this, suspendedHere, cursor};

  std::optional<int> fallback;
  if (NodeID.IsNull()) {
    NodeID = CurrentKey();
  } else if (before && before->Active()) {
    fallback = before->RecNo();
  }

  std::string sortText;
  if (sort_enabled_) {
    if (auto* ado = dynamic_cast<tk::TADODataSet*>(before); ado && ado->Active())
      sortText = ado->Sort();
  }
  tk::TDataSet* shown = before;
  OnRefresh(shown);
  if (!sortText.empty()) {
    if (auto* ado = dynamic_cast<tk::TADODataSet*>(shown); ado && ado->Active()) {
      try {
        ado->SetSort(sortText);
      } catch (const tk::EDatabaseError&) {
        // The new rows lack the sorted field: they show unsorted, and no marker says
        // otherwise.
        for (int i = 0; i < DBGridEh1->Columns().Count(); ++i)
          DBGridEh1->Columns()[i]->Title().SetSortMarker(tk::smNoneEh);
      }
    }
  }
  if (shown != dsData->DataSet()) dsData->SetDataSet(shown);
  if (shown && shown->Active()) key_from_recordset_ = KeyFromRecordsetNeeded();
  PruneSelection();
  if (shown && shown->Active() && !widths_fitted_) FitColumnWidths();
  if (shown && shown->Active()) {
    if (look_field_.empty()) {
      if (shown->FieldCount() > 0) SetLookField(shown->Fields(0)->FieldName());
      return;
    }
    if (!NodeID.IsNull() && !shown->IsEmpty() && !LocateKey(NodeID) && fallback)
      shown->SetRecNo(std::min(*fallback, shown->RecordCount()));
  }
}

// Sorting by title.

void TBaseListFrame::GridTitleClick(tk::TColumnEh* column) {
  if (column == nullptr) return;
  if (multi_select_ && tk::SameText(column->FieldName(), kSelectColumn)) {
    SelectAllOrNone();
    return;
  }
  if (SortByTitleActive()) SortByColumn(column);
}

void TBaseListFrame::SortByColumn(tk::TColumnEh* column) {
  tk::TDataSet* ds = DataSet();
  if (ds == nullptr || column->Field() == nullptr) return;
  const Variant key = CurrentKey();
  tk::TSortMarkerEh direction = tk::smUpEh;
  tk::TColumnsEh& columns = DBGridEh1->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TSortMarkerEh marker = columns[i]->Title().SortMarker();
    if (marker == tk::smNoneEh) continue;
    if (columns[i] == column) marker = marker == tk::smUpEh ? tk::smDownEh : tk::smUpEh;
    direction = marker;
  }
  auto* ado = dynamic_cast<tk::TADODataSet*>(ds);
  if (ado != nullptr && ado->Active()) {
    ado->SetSort(column->FieldName() + (direction == tk::smUpEh ? " ASC" : " DESC"));
    for (int i = 0; i < columns.Count(); ++i)
      columns[i]->Title().SetSortMarker(columns[i] == column ? direction : tk::smNoneEh);
  }
  if (!key.IsNull()) LocateKey(key);
}

// Drawing.

void TBaseListFrame::OwnCellHook::operator()(tk::TObject* sender, tk::TColumnEh* column,
                                             tk::TCellParamsEh& params) const {
  frame->GridGetCellParams(sender, column, params);
  if (frame->cell_drawing_.empty()) return;
  std::string text = std::move(params.Text);
  for (const auto& draw : frame->cell_drawing_) {
    params.Text.clear();
    draw(params);
  }
  params.Text = std::move(text);
}

void TBaseListFrame::AddCellDrawing(std::function<void(tk::TCellParamsEh& Params)> draw) {
  if (draw) cell_drawing_.push_back(std::move(draw));
}

void TBaseListFrame::GridGetCellParams(tk::TObject*, tk::TColumnEh* column,
                                       tk::TCellParamsEh& params) {
  tk::TDataSet* ds = DataSet();
  const bool open = ds != nullptr && ds->Active() && !ds->IsEmpty();
  const int position = params.RecNo - 1;
  const bool serial = tk::SameText(column->FieldName(), kSerialColumn);
  const bool selectColumn = tk::SameText(column->FieldName(), kSelectColumn);

  bool selected = false;
  Variant key;
  if (multi_select_) {
    key = KeyAt(position);
    selected = !key.IsNull() && IsSelected(key);
  } else {
    const bool drawnSelected =
        (params.State & tk::gdSelected) != 0 ||
        (DBGridEh1->HasOption(tk::dgRowSelect) && (params.State & tk::gdCurrentRow) != 0);
    selected = drawnSelected && open;
  }

  params.Background = BlockColor(DisplayColor::Row);
  if (selected) {
    params.Background = BlockColor(DisplayColor::SelectedRow);
    if (serial) params.Font.SetBold(true);
  } else if (params.RecNo % 2 == 0) {
    params.Background = BlockColor(DisplayColor::EvenRow);
  }

  tk::TColor text = tk::clBlack;
  if (verify_enabled_ && ds != nullptr) {
    if (tk::TField* state = ds->FindField(kStateColumn)) {
      const std::optional<std::int64_t> code = state->ValueAt(position).ToInt();
      if (code && (*code == 0 || (*code >= 2 && *code <= 5)))
        text = BlockColor(DisplayColor::UnverifiedText);
    }
  }
  params.Font.SetColor(text);

  if (serial) params.Text = ds != nullptr && ds->Active() ? std::to_string(params.RecNo) : "";
  if (selectColumn && multi_select_) {
    if (!key.IsNull() && !CanSelect(key)) {
      params.CheckState = tk::csUncheckedEh;
      params.CheckEnabled = false;
    } else {
      params.CheckState = selected ? tk::csCheckedEh : tk::csUncheckedEh;
    }
  }
}

// Mouse and keyboard.

namespace {

// Runs a menu entry as a person choosing it would: its action, else its click handler, else
// the action it stands for. False when nothing ran (a disabled action refuses).
bool RunEntry(tk::TMenuItem* entry, tk::TAction* fallback) {
  if (tk::TBasicAction* action = entry->Action()) return action->Execute();
  if (entry->OnClick) {
    entry->OnClick(entry);
    return true;
  }
  return fallback->Execute();
}

}  // namespace

void TBaseListFrame::GridDblClick(tk::TObject*) {
  const tk::TPoint mouse = DBGridEh1->MousePos();
  const tk::TGridCoord cell = DBGridEh1->MouseCoord(mouse.X, mouse.Y);
  if (DBGridEh1->RecNoAt(cell.Y) <= 0) return;
  // Edit where editing is possible, otherwise view: one double click opens one dialog.
  bool ran = false;
  if (NacEdit->Visible()) ran = RunEntry(NacEdit, acEdit);
  if (!ran && NacOpen->Visible()) RunEntry(NacOpen, acOpen);
}

void TBaseListFrame::GridKeyDown(tk::TObject*, tk::Word& key, tk::TShiftState shift) {
  if (key == 'C' && (shift & tk::ssCtrl) != 0 && (shift & (tk::ssAlt | tk::ssShift)) == 0) {
    tk::Application().SetClipboardText(DBGridEh1->CurrentCellText());
    key = 0;
  }
}

void TBaseListFrame::BringToFront() {
  tk::TFrame::BringToFront();
  if (CanFocus()) SetFocus();
  tk::TForm* form = tk::GetParentForm(this);
  if (form == nullptr) return;
  std::vector<tk::TActionList*> lists;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* list = dynamic_cast<tk::TActionList*>(Components(i))) lists.push_back(list);
  }
  form->BringActionListsToFront(lists);
}

}  // namespace kx::plugin
