/*
 * Combo boxes whose entries pair a label in Items() with a code at the same index in values_. The
 * base class keeps the two lists and the selection in step. The derived class fills them from a
 * candidate record set and searches it while the user types, either with a local filter or by
 * asking OnQuery. Two flags mark changes made by program: syncing_ keeps ValuesChanged from
 * reacting to half-updated lists, and setting_value_ is raised while the code itself moves the
 * selection.
 */
#include "plugin/framework/kxComboBoxValueEn.h"

#include <algorithm>

#include "plugin/framework/flag_scope.h"
#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"
#include "toolkit/textbuffer.h"

namespace kx::plugin {
namespace {

// Control characters as key presses deliver them: Ctrl with a letter gives the letter's place in
// the alphabet, so Ctrl+C is 3, Ctrl+V 22 and Ctrl+X 24.
constexpr char32_t kCopyChar = 3;
constexpr char32_t kBackspaceChar = 8;
constexpr char32_t kTabChar = 9;
constexpr char32_t kPasteChar = 22;
constexpr char32_t kCutChar = 24;

int IndexOfExact(const tk::TStrings& list, std::string_view text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == text) return i;
  return -1;
}

}  // namespace

// Builds the text for a `like '...'` filter that finds `text` anywhere. A quote is doubled so it
// cannot end the literal, and a wildcard is bracketed so it stands for itself: a'b%c becomes
// %a''b[%]c%.
std::string LiteralContainsPattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    switch (c) {
      case '\'':
        pattern += "''";
        break;
      case '%':
      case '*':
      case '[':
        pattern += '[';
        pattern += c;
        pattern += ']';
        break;
      default:
        pattern += c;
    }
  }
  pattern += '%';
  return pattern;
}

// --- TkxComboBoxValueW ---------------------------------------------------------------

TkxComboBoxValueW::TkxComboBoxValueW(tk::TComponent* AOwner) : tk::TComboBox(AOwner) {
  SetStyle(tk::csDropDownList);
  SetDropDownCount(16);
  values_.OnChange = [this] { ValuesChanged(); };
}

const tk::PropertyInfo* TkxComboBoxValueW::FindProperty(std::string_view name) const {
  using W = TkxComboBoxValueW;
  static const std::vector<tk::PropertyInfo> table = {
      tk::props::Make("ReadOnly", &W::ReadOnly, &W::SetReadOnly),
      tk::props::Make("DropDownAutoWidth", &W::DropDownAutoWidth, &W::SetDropDownAutoWidth),
  };
  if (const tk::PropertyInfo* p = FindIn(table, name)) return p;
  return tk::TComboBox::FindProperty(name);
}

void TkxComboBoxValueW::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  if (value && DroppedDown()) SetDroppedDown(false);
  Changed(tk::Aspect::ReadOnly);
}

bool TkxComboBoxValueW::LoadItems(std::string_view) {
  return true;
}

// An entry with a missing or empty code answers with its label, so a list filled with labels alone
// still works by value. An index outside both lists gives an empty string.
std::string TkxComboBoxValueW::GetValueAt(int index) const {
  if (index >= 0 && index < values_.Count() && !values_[index].empty()) return values_[index];
  if (index >= 0 && index < Items().Count()) return Items()[index];
  return {};
}

// With an edit part the text decides, not the selection: text that matches no label has no value.
// Unlike GetValueAt, this does not fall back to the label.
std::string TkxComboBoxValueW::GetValue() const {
  int index = -1;
  if (!HasEditPart()) {
    index = ItemIndex();
  } else if (const std::string text = GetText(); !text.empty()) {
    const int selected = ItemIndex();
    // Labels may repeat with different codes, so the selected entry is preferred when its label
    // matches; searching by text would give the first one.
    index = selected >= 0 && selected < Items().Count() && Items()[selected] == text
                ? selected
                : IndexOfExact(Items(), text);
  }
  return index >= 0 && index < values_.Count() ? values_[index] : std::string();
}

// Selects the first entry with this code, or none when no entry has it. Change is called once at
// most, and not when the selection already stood there.
void TkxComboBoxValueW::SetValue(std::string_view code) {
  if (GetValueAt(ItemIndex()) == code) return;
  int wanted = -1;
  for (int i = 0; i < Items().Count() && wanted < 0; ++i)
    if (GetValueAt(i) == code) wanted = i;
  const int before = ItemIndex();
  {
    // The inner scope ends before Change, so this call's flag is already lowered when the change
    // is announced.
    FlagScope guard(setting_value_);
    SetItemIndex(wanted);
  }
  if (ItemIndex() != before) Change();
}

void TkxComboBoxValueW::Clear() {
  // Between the two clears the labels have no codes; the flag keeps ValuesChanged from choosing an
  // entry in that state.
  FlagScope guard(syncing_);
  values_.Clear();
  tk::TComboBox::Clear();
}

// Runs when the code list is edited from outside and chooses the entry again by its value. The
// flag stops a further change of the list from starting this again.
void TkxComboBoxValueW::ValuesChanged() {
  if (syncing_) return;
  FlagScope guard(syncing_);
  SetValue(GetValue());
}

// Both vectors must run in parallel: codes[i] belongs to labels[i]. Selection and edit text are
// lost, so a caller that needs the text must save it first, as SearchTypedText does.
void TkxComboBoxValueW::ReplaceEntries(const std::vector<std::string>& labels,
                                       const std::vector<std::string>& codes) {
  FlagScope guard(syncing_);
  {
    FlagScope setting(setting_value_);
    // Deselected while the old entries still exist, so the index never points into an emptied
    // list.
    SetItemIndex(-1);
  }
  values_.BeginUpdate();
  Items().BeginUpdate();
  values_.Clear();
  Items().Clear();
  for (const std::string& code : codes) values_.Add(code);
  for (const std::string& label : labels) Items().Add(label);
  Items().EndUpdate();
  values_.EndUpdate();
  if (HasEditPart() && !GetText().empty()) {
    edit_.SetText("");
    Changed(tk::Aspect::Text);
  }
}

void TkxComboBoxValueW::InsertEntry(int index, std::string_view label, std::string_view code) {
  FlagScope guard(syncing_);
  FlagScope setting(setting_value_);
  const int selected = ItemIndex();
  const std::string text = GetText();
  // The code list may be shorter than the label list, so its insert position is capped at its end.
  values_.Insert(std::min(index, values_.Count()), code);
  Items().Insert(index, label);
  // The chosen entry moved down by one; it stays chosen, and the edit keeps its text.
  if (selected >= index) SetItemIndex(selected + 1);
  if (HasEditPart() && GetText() != text) {
    // Moving the selection may have replaced the text in the edit, so the saved text is put back.
    edit_.SetText(text);
    Changed(tk::Aspect::Text);
  }
}

void TkxComboBoxValueW::UserChose(int index) {
  // With repeated codes the first entry of the code is the one chosen.
  const std::string code = GetValueAt(index);
  // With codes A, B, A, choosing index 2 selects index 0, the same entry SetValue("A") would find.
  int first = index;
  for (int i = 0; i < index; ++i)
    if (GetValueAt(i) == code) {
      first = i;
      break;
    }
  tk::TComboBox::UserChose(first);
}

void TkxComboBoxValueW::DoDropDown() {
  if (lazy_load_ && Items().Empty()) {
    // Lowered before loading, so the load on opening is not repeated when it yields nothing.
    // SearchTypedText raises it again after each search.
    lazy_load_ = false;
    LoadItems("");
  }
  UpdateDroppedWidth();
  tk::TComboBox::DoDropDown();
}

void TkxComboBoxValueW::UpdateDroppedWidth() {
  int widest = 0;
  if (drop_down_auto_width_)
    for (const std::string& label : Items().Items())
      widest = std::max(widest, tk::TextExtent(Font(), label).X + 10);
  // The list is at least as wide as the control. In a box 120 wide, a longest label of 150 gives
  // 150 + 10 = 160; without automatic width it stays 120.
  const int width = std::max(Width(), widest);
  if (width == dropped_width_) return;
  dropped_width_ = width;
  Changed(tk::Aspect::DroppedDown);
}

void TkxComboBoxValueW::KeyPressDefault(char32_t& key) {
  if (read_only_) {
    // Only copying works.
    if (key == kCopyChar) {
      // Copies the selected part, or the whole text when nothing is selected.
      const std::string text = HasEditPart() && SelLength() > 0 ? SelText() : GetText();
      if (!text.empty()) tk::Application().SetClipboardText(text);
    }
    key = 0;
    return;
  }
  tk::TComboBox::KeyPressDefault(key);
}

void TkxComboBoxValueW::KeyDownDefault(tk::Word& key, tk::TShiftState shift) {
  if (read_only_) {
    key = 0;
    return;
  }
  tk::TComboBox::KeyDownDefault(key, shift);
}

bool TkxComboBoxValueW::Click() {
  return !read_only_ && tk::TComboBox::Click();
}

bool TkxComboBoxValueW::DblClick() {
  return !read_only_ && tk::TComboBox::DblClick();
}

// --- TkxComboBoxValueEn --------------------------------------------------------------

TkxComboBoxValueEn::TkxComboBoxValueEn(tk::TComponent* AOwner) : TkxComboBoxValueW(AOwner) {
  SetStyle(tk::csDropDown);
  candidates_ = Create<tk::TADODataSet>();
}

const tk::PropertyInfo* TkxComboBoxValueEn::FindProperty(std::string_view name) const {
  using E = TkxComboBoxValueEn;
  static const std::vector<tk::PropertyInfo> table = {
      tk::props::Make("ConnecttDBQuery", &E::ConnecttDBQuery, &E::SetConnecttDBQuery),
      tk::props::Make("ViewRecordCount", &E::ViewRecordCount, &E::SetViewRecordCount),
  };
  if (const tk::PropertyInfo* p = FindIn(table, name)) return p;
  return TkxComboBoxValueW::FindProperty(name);
}

void TkxComboBoxValueEn::SetCandidates(std::shared_ptr<kx::data::RecordSet> candidates) {
  // A filter of the old candidates may name fields the new ones lack.
  candidates_->SetFiltered(false);
  candidates_->SetFilter("");
  // Has to be read before the pointer is moved away in the next line.
  loaded_ = candidates != nullptr;
  candidates_->SetRecordset(std::move(candidates));
}

std::string TkxComboBoxValueEn::CandidateFilter() const {
  return candidates_->Filtered() ? candidates_->Filter() : std::string();
}

// When the server does the searching, the candidates are already its result and no local filter is
// set. Otherwise each display field is tested: fields `a` and `b` with text x give (a like '%x%')
// or (b like '%x%'). Without an active candidate set the entries stay as they are.
bool TkxComboBoxValueEn::LoadItems(std::string_view text) {
  if (!candidates_->Active()) return true;
  if (!connect_db_query_) {
    std::string filter;
    if (!text.empty()) {
      const std::string pattern = LiteralContainsPattern(text);
      for (const std::string& field : display_fields_) {
        if (field.empty()) continue;
        filter += filter.empty() ? "(" : " or (";
        filter += field + " like '" + pattern + "')";
      }
    }
    try {
      // The old filter is switched off before its text changes, so the new one takes effect in a
      // single step.
      candidates_->SetFiltered(false);
      candidates_->SetFilter(filter);
      candidates_->SetFiltered(true);
    } catch (const tk::EDatabaseError&) {
      // Display fields the candidates lack: nothing can match.
      ReplaceEntries({}, {});
      return true;
    }
  }
  RebuildEntries();
  return true;
}

std::string TkxComboBoxValueEn::KeyTextAt(int position) const {
  const tk::TField* field = candidates_->FindField(key_field_);
  return field != nullptr ? field->TextOf(field->ValueAt(position), false) : std::string();
}

// Joins the display fields with single spaces, so 1001 and Bond give "1001 Bond". A named field
// the candidates lack adds no text, yet its separating space remains.
std::string TkxComboBoxValueEn::DisplayTextAt(int position) const {
  std::string text;
  bool first = true;
  for (const std::string& name : display_fields_) {
    if (name.empty()) continue;
    const tk::TField* field = candidates_->FindField(name);
    if (!first) text += ' ';
    first = false;
    if (field != nullptr) text += field->TextOf(field->ValueAt(position), false);
  }
  return text;
}

int TkxComboBoxValueEn::FindCandidate(std::string_view code) const {
  for (int p = 0; p < candidates_->RecordCount(); ++p)
    if (KeyTextAt(p) == code) return p;
  return -1;
}

void TkxComboBoxValueEn::RebuildEntries() {
  std::vector<std::string> labels, codes;
  // The list shows at most view_record_count_ candidates. One beyond that can still be chosen by
  // code, because SetValue inserts it.
  const int count = std::min(candidates_->RecordCount(), view_record_count_);
  for (int p = 0; p < count; ++p) {
    codes.push_back(KeyTextAt(p));
    labels.push_back(DisplayTextAt(p));
  }
  ReplaceEntries(labels, codes);
}

// Chooses by code even when the entry is not listed: the candidate is looked up, put at the top
// and then selected by the base method. An empty code is ignored and does not clear the selection.
// With a server query, OnQuery first replaces the candidates, while the listed entries stay.
void TkxComboBoxValueEn::SetValue(std::string_view code) {
  if (code.empty()) return;
  if (!connect_db_query_) {
    if (!loaded_ || !candidates_->Active() || candidates_->IsEmpty()) return;
  } else if (OnQuery) {
    SetCandidates(OnQuery(std::string(code), kLookUpCode));
  }
  if (candidates_->Active() && IndexOfExact(Values(), code) < 0) {
    int found = FindCandidate(code);
    if (found < 0 && candidates_->Filtered()) {
      // The code may lie outside the last typed search; every candidate counts.
      candidates_->SetFiltered(false);
      found = FindCandidate(code);
    }
    if (found >= 0) InsertEntry(0, DisplayTextAt(found), code);
  }
  // A code found nowhere leaves no entry selected.
  TkxComboBoxValueW::SetValue(code);
}

// Refills the list for the typed text and leaves the edit as the user had it. `ask_server` false
// searches the candidates at hand without a new query.
void TkxComboBoxValueEn::SearchTypedText(bool ask_server) {
  // Saved first, because rebuilding the entries empties the edit and selecting the first match may
  // change it.
  const std::string text = GetText();
  const int sel_start = SelStart(), sel_length = SelLength();
  if (connect_db_query_ && OnQuery && ask_server) SetCandidates(OnQuery(text, kSearchByText));
  if (!LoadItems(text)) return;
  // The list shows this search's result, not a reload of the first candidates.
  lazy_load_ = false;
  if (DroppedDown()) {
    UpdateDroppedWidth();
  } else {
    SetDroppedDown(true);
  }
  lazy_load_ = true;
  if (!text.empty() && Items().Count() > 0) {
    FlagScope setting(setting_value_);
    // The first match is marked while the edit keeps the typed text; Enter then takes it over in
    // KeyDownDefault.
    SetItemIndex(0);
  }
  edit_.SetText(text);
  edit_.SetSelection(sel_start, sel_length);
  Changed(tk::Aspect::Text);
  Changed(tk::Aspect::Selection);
}

// Typing is handled here so that each change of the text leads to a search. Read-only boxes, those
// without an edit part and the remaining control characters go to the base class.
void TkxComboBoxValueEn::KeyPressDefault(char32_t& key) {
  if (ReadOnly() || !HasEditPart()) {
    TkxComboBoxValueW::KeyPressDefault(key);
    return;
  }
  if (key == kPasteChar || key == kCutChar) {
    // The base class does the paste or cut; comparing the text avoids a search when nothing
    // changed.
    const std::string before = GetText();
    TkxComboBoxValueW::KeyPressDefault(key);
    if (GetText() != before) SearchTypedText(key == kPasteChar);
    return;
  }
  if (key == kTabChar) {
    if (auto_drop_down_ && DroppedDown()) SetDroppedDown(false);
    return;
  }
  if (key != kBackspaceChar && key < 32) {
    TkxComboBoxValueW::KeyPressDefault(key);
    return;
  }
  // Quotes would only ever reach a search as part of its text; they are not typed at all.
  if (key == '"' || key == '\'') {
    key = 0;
    return;
  }
  // A typed character replaces the selection. Backspace at the start of the text changes nothing
  // and ends here without a search.
  const bool changed =
      key == kBackspaceChar ? edit_.DeleteBackward() : edit_.ReplaceSelection(tk::CharToUtf8(key));
  if (!changed) return;
  Changed(tk::Aspect::Text);
  Changed(tk::Aspect::Selection);
  if (auto_drop_down_ && !DroppedDown()) SetDroppedDown(true);
  // Announced before the search, so handlers see the new text while the list still shows the
  // earlier entries.
  Change();
  SearchTypedText(true);
}

void TkxComboBoxValueEn::KeyDownDefault(tk::Word& key, tk::TShiftState shift) {
  const int index = ItemIndex();
  // Enter in an open list accepts the marked entry when the edit still shows something else, such
  // as "bo" typed with "1001 Bond" marked. If the texts already agree, the base class handles the
  // key.
  if (!ReadOnly() && key == tk::VK_RETURN && DroppedDown() && index >= 0 &&
      index < Items().Count() && Items()[index] != GetText()) {
    edit_.SetText(Items()[index]);
    edit_.SelectAll();
    Changed(tk::Aspect::Text);
    SetValue(GetValueAt(index));
    SetDroppedDown(false);
    // Needed here because SetValue returns without Change when the marked entry already carries
    // the code, as it does after a search.
    Change();
    return;
  }
  TkxComboBoxValueW::KeyDownDefault(key, shift);
}

}  // namespace kx::plugin
