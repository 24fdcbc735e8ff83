// Columns of the list frame: finding and making them, the column specification texts, the
// columns the frame makes itself (serial number, selection, verification) and the
// column-visibility entries of the pop-up menu.
#include <algorithm>
#include <string>

#include "data/variant.h"
#include "host/kxutils.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin {

namespace {

// The cast keeps the bytes of Chinese text from being negative where char is signed, so they are
// not taken for blanks; control characters are.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads through 64 bits, so a number outside the int range gives nullopt instead of a wrapped
// value.
std::optional<int> ReadInteger(std::string_view text) {
  const std::optional<std::int64_t> value = Variant(text).ToInt();
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// The caption is also the lookup key: VisibilityRoot finds the submenu by this text.
constexpr std::string_view kVisibilityEntry = "显示";

}  // namespace

// An unquoted entry ends at a blank as well as at the delimiter: "Title=Unit Price" gives
// TITLE=UNIT and PRICE, so an entry with blanks needs quotes around the whole of it. Upper-casing
// here lets ApplyColumnSpec compare keys and words such as CENTER directly.
std::vector<std::string> SplitColumnSpec(std::string_view spec) {
  const std::string text = kx::data::ToUpperAscii(spec);
  // One semicolon anywhere, even inside quotes, makes it the delimiter and leaves commas as
  // ordinary text: "Width=30;Title=a,b" has two entries.
  const char delimiter = text.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> entries;
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string entry;
    if (text[i] == '"') {
      // A quoted entry runs to its closing quote; two quotes stand for one.
      for (++i; i < n; ++i) {
        if (text[i] != '"') {
          entry += text[i];
        } else if (i + 1 < n && text[i + 1] == '"') {
          entry += '"';
          ++i;
        } else {
          // Steps past the closing quote; an unclosed entry instead runs to the end of the text.
          ++i;
          break;
        }
      }
    } else {
      const size_t start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != delimiter) ++i;
      entry = text.substr(start, i - start);
    }
    entries.push_back(std::move(entry));
    skipBlanks();
    // One delimiter at most is taken after an entry: "A;;B" gives A, an empty entry and B, while a
    // trailing delimiter adds nothing. An unquoted empty entry arises only at a delimiter, so this
    // step also keeps the loop moving.
    if (i < n && text[i] == delimiter) {
      ++i;
      skipBlanks();
    }
  }
  return entries;
}

// Text that is neither TRUE, FALSE nor a number gives nullopt, which ApplyColumnSpec takes as
// leaving the property unchanged.
std::optional<bool> ReadTruthText(std::string_view text) {
  text = Trim(text);
  if (kx::data::EqualsIgnoreCase(text, "TRUE")) return true;
  if (kx::data::EqualsIgnoreCase(text, "FALSE")) return false;
  if (kx::host::isNumeric(text)) return Variant(text).AsDouble() != 0;
  return std::nullopt;
}

// Brings the three separators to semicolons and drops one at each end: "|a,b|" becomes "a;b".
std::string NormalizeLookField(std::string_view value) {
  std::string text(Trim(value));
  std::replace(text.begin(), text.end(), ',', ';');
  std::replace(text.begin(), text.end(), '|', ';');
  if (!text.empty() && text.front() == ';') text.erase(0, 1);
  // Tested for empty again, since a lone separator was already removed by the line above.
  if (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

// Returns null only when the column is missing and create is false; a new column goes to the end
// of the grid until a spec gives it an Index.
tk::TColumnEh* TBaseListFrame::FindColumn(std::string_view fieldName, bool create) {
  if (tk::TColumnEh* column = DBGridEh1->FindColumnByField(fieldName)) return column;
  if (!create) return nullptr;
  tk::TColumnEh* column = DBGridEh1->Columns().Add();
  column->SetFieldName(fieldName);
  column->Title().SetAlignment(tk::taCenter);
  // A column made while sorting by title is active must get its title button here, like the
  // columns already present.
  column->Title().SetTitleButton(SortByTitleActive());
  return column;
}

// Applies the entries from left to right, so a repeated key ends with its last usable value.
// Unknown keys and unreadable values are passed by without touching the column.
void TBaseListFrame::ApplyColumnSpec(tk::TColumnEh* column, std::string_view spec) {
  if (column == nullptr || spec.empty()) return;
  for (const std::string& entry : SplitColumnSpec(spec)) {
    const size_t eq = entry.find('=');
    // An entry without "=" carries no value and is passed by, like an empty value.
    if (eq == std::string::npos) continue;
    const std::string_view key = Trim(std::string_view(entry).substr(0, eq));
    // Only the first "=" separates, so a title may contain one itself.
    const std::string_view value = Trim(std::string_view(entry).substr(eq + 1));
    if (value.empty()) continue;
    if (key == "WIDTH") {
      if (std::optional<int> width = ReadInteger(value); width && *width >= 0)
        column->SetWidth(*width);
    } else if (key == "TITLE") {
      column->Title().SetCaption(value);
    } else if (key == "ALIGNMENT" || key == "ALIGN") {
      // Looks for the word inside the value, so "left" and "taLeftJustify" both work; a value with
      // none of the three words keeps the alignment.
      if (value.find("LEFT") != std::string_view::npos)
        column->SetAlignment(tk::taLeftJustify);
      else if (value.find("RIGHT") != std::string_view::npos)
        column->SetAlignment(tk::taRightJustify);
      else if (value.find("CENTER") != std::string_view::npos)
        column->SetAlignment(tk::taCenter);
    } else if (key == "WORDWRAP") {
      if (std::optional<bool> on = ReadTruthText(value)) column->SetWordWrap(*on);
    } else if (key == "CHECKBOX" || key == "CHECKBOXS") {
      if (std::optional<bool> on = ReadTruthText(value)) column->SetCheckboxes(*on);
    } else if (key == "AUTOWIDTH") {
      if (std::optional<bool> on = ReadTruthText(value)) column->SetAutoFitColWidth(*on);
    } else if (key == "INDEX") {
      std::optional<int> index = ReadInteger(value);
      // The column is already in the grid and counted, so the highest index accepted is the last
      // existing place.
      if (index && *index >= 0 && *index < DBGridEh1->Columns().Count()) column->SetIndex(*index);
    }
  }
}

// A column that already exists is reused and specified again, so calling this twice makes no
// duplicates.
void TBaseListFrame::CreateColumns(std::span<const TListColumn> columns) {
  for (const TListColumn& spec : columns) {
    tk::TColumnEh* column = FindColumn(spec.field, true);
    ApplyColumnSpec(column, spec.spec);
    if (spec.codes != nullptr) {
      // Codes and labels are paired by position, so both texts must list their entries in the same
      // order.
      column->KeyList().SetDelimited(spec.codes, ',');
      column->PickList().SetDelimited(spec.labels, ',');
    }
  }
}

void TBaseListFrame::FillColumnDictionary(std::string_view fieldName, std::string_view dictionary) {
  if (tk::TColumnEh* column = FindColumn(fieldName, false))
    FillDictionary(dictionary, column->KeyList(), column->PickList());
}

// Each column added to the leading block calls this with 1 and its removal with -1; the count
// stops at zero.
void TBaseListFrame::ChangeFrozen(int delta) {
  DBGridEh1->SetFrozenCols(std::max(0, DBGridEh1->FrozenCols() + delta));
}

void TBaseListFrame::RemoveColumn(std::string_view fieldName) {
  if (tk::TColumnEh* column = FindColumn(fieldName, false))
    DBGridEh1->Columns().Delete(column->Index());
}

void TBaseListFrame::SetbShowSerialNO(bool value) {
  // Returning on an unchanged value also keeps the frozen count in balance, as each call below
  // shifts it by one.
  if (value == show_serial_) return;
  show_serial_ = value;
  // The next Shift click starts a new range instead of extending the old one.
  anchor_ = -1;
  if (value) {
    tk::TColumnEh* column = FindColumn(kSerialColumn, true);
    ApplyColumnSpec(column, "Width=30;Title=序号;Index=0");
    // Equal minimum and maximum hold the column at 30 pixels.
    column->SetMinWidth(30);
    column->SetMaxWidth(30);
    column->SetAlignment(tk::taCenter);
    ChangeFrozen(1);
    // The serial number takes the place of the indicator column, which returns when the number is
    // switched off.
    DBGridEh1->SetOptions(DBGridEh1->Options() & ~tk::dgIndicator);
  } else {
    RemoveColumn(kSerialColumn);
    ChangeFrozen(-1);
    DBGridEh1->SetOptions(DBGridEh1->Options() | tk::dgIndicator);
  }
  UpdateTitleButtons();
}

void TBaseListFrame::SetVerifyEnabled(bool value) {
  if (value == verify_enabled_) return;
  // Verification cannot be switched on without at least one mode set.
  if (value && verify_modes_ == 0) return;
  verify_enabled_ = value;
  if (value) {
    // The state column goes behind the selection column, else behind the serial number, else
    // first. With serial number at 0 and selection at 1 it gets index 2 and so stays in the frozen
    // block.
    int index = 0;
    if (tk::TColumnEh* select = FindColumn(kSelectColumn, false))
      index = select->Index() + 1;
    else if (tk::TColumnEh* serial = FindColumn(kSerialColumn, false))
      index = serial->Index() + 1;
    tk::TColumnEh* state = FindColumn(kStateColumn, true);
    ApplyColumnSpec(state, "Width=30;Title=状态;align=center;Index=" + std::to_string(index));
    // Six codes and six labels in step: 0 shows 未复核 and 5 shows 作废.
    state->KeyList().SetDelimited("0,1,2,3,4,5", ',');
    state->PickList().SetDelimited("未复核,复核,新增,修改,删除,作废", ',');
    tk::TColumnEh* modifier = FindColumn(kModifierColumn, true);
    // Without an Index a newly made column stays at the end, so only the state column is counted
    // as frozen below.
    ApplyColumnSpec(modifier, "Width=60;Title=修改人");
    FillDictionary("用户列表", modifier->KeyList(), modifier->PickList());
    tk::TColumnEh* verifier = FindColumn(kVerifierColumn, true);
    ApplyColumnSpec(verifier, "Width=60;Title=复核人");
    FillDictionary("用户列表", verifier->KeyList(), verifier->PickList());
    ChangeFrozen(1);
  } else {
    RemoveColumn(kStateColumn);
    RemoveColumn(kModifierColumn);
    RemoveColumn(kVerifierColumn);
    ChangeFrozen(-1);
  }
  UpdateVerifyActions();
}

void TBaseListFrame::SetVerifyModes(TVerifyModes modes) {
  modes &= (vmUndo | vmUnVerify);
  if (!verify_enabled_) {
    // While verification is off the modes keep their value.
    return;
  }
  verify_modes_ = modes;
  // Clearing the last mode switches verification off and removes its columns; SetVerifyEnabled
  // then updates the actions itself.
  if (modes == 0)
    SetVerifyEnabled(false);
  else
    UpdateVerifyActions();
}

// Verifying needs no mode bit of its own, while the other two actions need verification on and
// their bit set.
void TBaseListFrame::UpdateVerifyActions() {
  acVerify->SetVisible(verify_enabled_);
  acUndo->SetVisible(verify_enabled_ && (verify_modes_ & vmUndo) != 0);
  acUnVerify->SetVisible(verify_enabled_ && (verify_modes_ & vmUnVerify) != 0);
}

// Column visibility entries.

tk::TMenuItem* TBaseListFrame::VisibilityRoot(bool create) {
  tk::TMenuItem* items = PopupMenu1->Items();
  tk::TMenuItem* root = items->Find(kVisibilityEntry);
  if (root == nullptr && create) {
    root = new tk::TMenuItem(PopupMenu1);
    root->SetCaption(kVisibilityEntry);
    items->Add(root);
  }
  return root;
}

void TBaseListFrame::SetColVisibility(bool value) {
  // Switching on twice must stop here: the frame's own handler would be saved as the previous one
  // and then call itself without end.
  if (value == col_visibility_) return;
  col_visibility_ = value;
  if (value) {
    previous_popup_ = PopupMenu1->OnPopup;
    PopupMenu1->OnPopup = [this](tk::TObject* sender) { PopupMenuPopup(sender); };
    return;
  }
  PopupMenu1->OnPopup = previous_popup_;
  previous_popup_ = nullptr;
  if (tk::TMenuItem* root = VisibilityRoot(false)) {
    // The submenu and the line above it are hidden, not deleted, so PopupMenuPopup can show them
    // again later.
    root->SetVisible(false);
    tk::TMenuItem* items = PopupMenu1->Items();
    const int at = items->IndexOf(root);
    if (at > 0 && items->Items(at - 1)->IsLine()) items->Items(at - 1)->SetVisible(false);
  }
}

void TBaseListFrame::PopupMenuPopup(tk::TObject* sender) {
  // The earlier handler runs first and may change the menu, so the submenu and its position are
  // looked up only afterwards.
  if (previous_popup_) previous_popup_(sender);
  tk::TMenuItem* items = PopupMenu1->Items();
  tk::TMenuItem* root = VisibilityRoot(true);
  root->SetVisible(true);
  const int at = items->IndexOf(root);
  if (at > 0 && items->Items(at - 1)->IsLine()) {
    items->Items(at - 1)->SetVisible(true);
  } else {
    auto* separator = new tk::TMenuItem(PopupMenu1);
    separator->SetCaption("-");
    // Inserting at the submenu's own position pushes it down by one, which puts the line directly
    // above it.
    items->Insert(at, separator);
  }
  tk::TColumnsEh& columns = DBGridEh1->Columns();
  std::vector<tk::TMenuItem*> used;
  for (int i = 0; i < columns.Count(); ++i) {
    tk::TColumnEh* column = columns[i];
    std::string caption = column->Title().Caption();
    if (caption.empty()) caption = column->FieldName();
    tk::TMenuItem* entry = root->Find(caption);
    // Two columns may share a caption. When Find returns an entry already used in this pass, the
    // second column gets a new one, so each column has its own.
    if (entry == nullptr || std::find(used.begin(), used.end(), entry) != used.end()) {
      entry = new tk::TMenuItem(PopupMenu1);
      entry->SetCaption(caption);
      entry->OnClick = [this, entry](tk::TObject*) { ColumnVisibilityClick(entry); };
      root->Add(entry);
    }
    used.push_back(entry);
    // The tag is the column's position at this opening of the menu; it is written anew each time
    // because columns can move or go.
    entry->SetTag(i);
    entry->SetChecked(column->Visible());
  }
  // Entries of columns that are gone would toggle the wrong column.
  for (int i = root->Count() - 1; i >= 0; --i) {
    // Going from the last entry down keeps the remaining positions valid after a Delete.
    if (std::find(used.begin(), used.end(), root->Items(i)) == used.end()) root->Delete(i);
  }
}

void TBaseListFrame::ColumnVisibilityClick(tk::TMenuItem* item) {
  tk::TColumnsEh& columns = DBGridEh1->Columns();
  tk::TColumnEh* column = columns.Items(static_cast<int>(item->Tag()));
  // The tag may point past the columns if some were removed since the menu opened.
  if (column == nullptr) return;
  if (column->Visible()) {
    int visible = 0;
    for (int i = 0; i < columns.Count(); ++i) visible += columns[i]->Visible() ? 1 : 0;
    if (visible <= 1) return;  // the last visible column stays
  }
  column->SetVisible(!column->Visible());
  // The mark is read back from the column, so it shows the state the column really has.
  item->SetChecked(column->Visible());
}

}  // namespace kx::plugin
