/*
 * Implements the standard controls: labels, edits, memos, buttons, check boxes, group boxes and
 * combo boxes. Setters store the new state and then call Changed so that the peer reads it again;
 * many return early on an equal value. A person's actions arrive as verbs such as Click and
 * ChooseItem or as keys, and end in the same state changes followed by the events. Edits and the
 * combo's edit part hold their text and selection in a buffer, and a memo also keeps a list of
 * lines in step with it.
 */
#include "toolkit/stdctrls.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

// ------------------------------------------------------------------ TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

const PropertyInfo* TLabel::FindProperty(std::string_view name) const {
  // Built once, on the first call, and shared by all labels. The class's own entries are searched
  // before those of the base, so an entry here wins over one of the same name there. The other
  // controls follow the same pattern.
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
      props::Make("Transparent", &TLabel::Transparent, &TLabel::SetTransparent),
      props::Make("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TGraphicControl::FindProperty(name);
}

void TLabel::SetText(std::string_view text) {
  TGraphicControl::SetText(text);
  // Must follow the base call, because the new size is measured from the stored caption.
  AdjustSize();
}

void TLabel::SetAutoSize(bool value) {
  auto_size_ = value;
  AdjustSize();
}

void TLabel::AdjustSize() {
  // A wrapped label keeps the bounds it was given. Otherwise the label takes the measured size of
  // its text with its top left corner fixed, so it grows to the right and downwards.
  if (!auto_size_ || word_wrap_) return;
  TPoint ext = TextExtent(Font(), Caption());
  SetBounds(Left(), Top(), ext.X, ext.Y);
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

void TLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Changed(Aspect::Alignment);
}

void TLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  Changed(Aspect::Style);
}

void TLabel::SetWordWrap(bool value) {
  if (word_wrap_ == value) return;
  word_wrap_ = value;
  Changed(Aspect::Alignment);
  // Matters when wrapping is turned off: an auto-sized label then fits its text again. When it is
  // turned on, AdjustSize returns at once.
  AdjustSize();
}

void TLabel::SetFocusControl(TWinControl* control) {
  Observe(focus_control_, control);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Without this the label would keep a dangling pointer after its focus target is destroyed.
  if (operation == opRemove && component == focus_control_) focus_control_ = nullptr;
}

// ------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TCustomEdit::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropText,
      kPropParentColor,
      kPropParentFont,
      props::Make("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly),
      props::Make("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength),
      props::Make("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

// Only ASCII letters change. The bytes of multi-byte UTF-8 characters are all 0x80 or above, so
// they pass through untouched and the length stays the same.
std::string TCustomEdit::ApplyCase(std::string_view text) const {
  std::string out(text);
  if (char_case_ == ecUpperCase) {
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  } else if (char_case_ == ecLowerCase) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void TCustomEdit::SetText(std::string_view text) {
  // The case is applied before the comparison: with ecUpperCase, setting "abc" over "ABC" changes
  // nothing and raises no OnChange.
  std::string value = ApplyCase(text);
  if (value == buffer_.Text()) return;
  buffer_.SetText(value);
  // Text set by code counts as unmodified. The flag is cleared before Change so that an OnChange
  // handler already sees it cleared; an equal text returns above and leaves the flag as it was.
  modified_ = false;
  Changed(Aspect::Text);
  Change();
}

void TCustomEdit::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  Changed(Aspect::ReadOnly);
}

void TCustomEdit::SetMaxLength(int value) {
  buffer_.SetMaxLength(value);
  Changed(Aspect::MaxLength);
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  if (char_case_ == value) return;
  char_case_ = value;
  // Brings the present text into the new case. If that alters it, this counts as a text set by
  // code: modified_ is cleared and OnChange is raised.
  SetText(buffer_.Text());
}

void TCustomEdit::SetPasswordChar(char32_t ch) {
  if (password_char_ == ch) return;
  password_char_ = ch;
  Changed(Aspect::Style);
}

void TCustomEdit::SetBorderStyle(TBorderStyle style) {
  if (border_style_ == style) return;
  border_style_ = style;
  Changed(Aspect::Style);
}

void TCustomEdit::SetSelStart(int start) {
  // Moving the start drops the selection, so code that selects a range must set SelStart first and
  // SelLength second; the other order loses the length.
  buffer_.SetSelection(start, 0);
  Changed(Aspect::Selection);
}

void TCustomEdit::SetSelLength(int length) {
  buffer_.SetSelection(buffer_.SelStart(), length);
  Changed(Aspect::Selection);
}

void TCustomEdit::SetSelText(std::string_view text) {
  // This is the path for code: it does not ask UserCanEdit and leaves modified_ alone, unlike
  // UserInsert. Change runs only if the buffer reports a changed text.
  if (buffer_.ReplaceSelection(ApplyCase(text))) {
    Changed(Aspect::Text);
    Change();
  }
  Changed(Aspect::Selection);
}

void TCustomEdit::SelectAll() {
  buffer_.SelectAll();
  Changed(Aspect::Selection);
}

void TCustomEdit::ClearSelection() {
  SetSelText("");
}

void TCustomEdit::CopyToClipboard() {
  // A password field copies nothing, so its text does not reach the clipboard from here.
  if (buffer_.SelLength() > 0 && password_char_ == 0)
    Application().SetClipboardText(buffer_.SelText());
}

void TCustomEdit::CutToClipboard() {
  if (!UserCanEdit() || buffer_.SelLength() == 0) return;
  CopyToClipboard();
  // Inserting an empty text removes the selection by the same path as typing, so modified_, the
  // peer and OnChange are all handled there.
  UserInsert("");
}

void TCustomEdit::PasteFromClipboard() {
  if (!UserCanEdit()) return;
  std::string text = Application().ClipboardText();
  // AcceptsPaste gets the text by reference, so an override can rewrite it as well as refuse it.
  if (AcceptsPaste(text)) UserInsert(text);
}

bool TCustomEdit::Paste(std::string_view text) {
  // Checked first so that a paste into an unreachable field leaves the clipboard as it was. After
  // that the text replaces the clipboard and takes the same key route as a person's Ctrl+V.
  if (!Reachable()) return false;
  Application().SetClipboardText(text);
  return PressKey('V', ssCtrl);
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

bool TCustomEdit::UserInsert(std::string_view text) {
  if (!UserCanEdit()) return false;
  std::string value = ApplyCase(text);
  if (!MultiLine()) {
    // A single-line field takes pasted text up to its first line break.
    size_t cut = value.find_first_of("\r\n");
    // "ab\r\ncd" becomes "ab". A text that begins with a break becomes empty and then only removes
    // the selection.
    if (cut != std::string::npos) value.resize(cut);
  }
  // Read before ReplaceSelection, which may alter the selection. If the text stays the same, the
  // peer hears about the selection only when there was one.
  bool had_selection = buffer_.SelLength() > 0;
  if (!buffer_.ReplaceSelection(value)) {
    if (had_selection) Changed(Aspect::Selection);
    return false;
  }
  modified_ = true;
  Changed(Aspect::Text);
  Changed(Aspect::Selection);
  // Comes last because a handler may set the text again; by then the buffer, modified_ and the
  // peer already agree.
  Change();
  return true;
}

void TCustomEdit::KeyPressDefault(char32_t& key) {
  // The control characters are Ctrl+C (3), Ctrl+V (22), Ctrl+X (24) and Ctrl+A (1). They are
  // handled before the UserCanEdit test so that a read-only field can still be selected and
  // copied; cutting and pasting make that test themselves.
  switch (key) {
    case 3:
      CopyToClipboard();
      return;
    case 22:
      PasteFromClipboard();
      return;
    case 24:
      CutToClipboard();
      return;
    case 1:
      SelectAll();
      return;
    default:
      break;
  }
  if (!UserCanEdit()) return;
  if (key == 8) {
    if (buffer_.DeleteBackward()) {
      modified_ = true;
      Changed(Aspect::Text);
      Change();
    }
    return;
  }
  // The remaining control characters and DEL insert nothing. A memo therefore has to handle Enter
  // and Tab before it passes a key on to this method.
  if (key < 32 || key == 127) return;
  UserInsert(CharToUtf8(key));
}

void TCustomEdit::KeyDownDefault(Word& key, TShiftState shift) {
  switch (key) {
    case VK_DELETE:
      // Shift+Delete is a cut and nothing else: without a selection it does not fall back to
      // deleting the next character.
      if (shift & ssShift) {
        CutToClipboard();
      } else if (UserCanEdit() && buffer_.DeleteForward()) {
        modified_ = true;
        Changed(Aspect::Text);
        Change();
      }
      break;
    case VK_INSERT:
      if (shift & ssShift) PasteFromClipboard();
      if (shift & ssCtrl) CopyToClipboard();
      break;
    case VK_LEFT:
      // SetSelStart also drops the selection: if it starts at 2, Left puts the caret at 1. At the
      // start of the text the caret stays at 0.
      SetSelStart(std::max(0, buffer_.SelStart() - 1));
      break;
    case VK_RIGHT:
      SetSelStart(buffer_.SelStart() + buffer_.SelLength() + 1);
      break;
    case VK_HOME:
      SetSelStart(0);
      break;
    case VK_END:
      SetSelStart(buffer_.Length());
      break;
    default:
      break;
  }
}

bool TCustomEdit::WantsKey(Word key, TShiftState) const {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

void TCustomEdit::DoEnter() {
  // A memo is left out, since typing would then replace all its lines. The base call follows, so
  // whatever it does to the selection stands.
  if (auto_select_ && !MultiLine()) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::FocusedByClick() {
  // Puts the caret after the last character and drops any selection, such as one made by
  // auto-select.
  SetSelStart(buffer_.Length());
}

// ------------------------------------------------------------- TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  SetBounds(0, 0, 185, 89);
  // The buffer holds the real text and lines_ is a copy of it. A change to the lines is joined,
  // "a" and "b" giving "a\r\nb", and stored as the text; the Change that follows rebuilds the
  // lines from it. syncing_ keeps that rebuild from coming back in here and setting the text
  // again.
  lines_.OnChange = [this] {
    if (syncing_) return;
    std::string joined;
    for (int i = 0; i < lines_.Count(); ++i) {
      if (i) joined += "\r\n";
      joined += lines_[i];
    }
    TCustomEdit::SetText(joined);
  };
}

const PropertyInfo* TCustomMemo::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns),
      props::Make("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs),
      props::Make("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomEdit::FindProperty(name);
}

void TCustomMemo::SetText(std::string_view text) {
  TCustomEdit::SetText(text);
}

void TCustomMemo::SyncLinesFromText() {
  // A text ending in a line break has an empty last line, so lines and text
  // give each other back unchanged.
  const std::string& text = buffer_.Text();
  syncing_ = true;
  lines_.BeginUpdate();
  lines_.Clear();
  // An empty text gives no lines at all, not one empty line.
  if (!text.empty()) {
    size_t start = 0;
    for (;;) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) {
        // After a final break start equals the size of the text. substr accepts that position and
        // gives the empty last line.
        lines_.Add(std::string_view(text).substr(start));
        break;
      }
      lines_.Add(std::string_view(text).substr(start, end - start));
      // For "a\r\nb" the break is found at 1, so start becomes 2 and then 3, past the \n. A lone
      // \r or a lone \n ends a line too.
      start = end + 1;
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  }
  lines_.EndUpdate();
  // Reset only after EndUpdate, because ending the update may raise the OnChange held back until
  // then.
  syncing_ = false;
}

void TCustomMemo::Change() {
  // SetText, SetSelText, typing and deleting all end in Change, so this one override keeps the
  // lines in step. They are rebuilt before the event so that an OnChange handler reads lines that
  // match the text.
  SyncLinesFromText();
  Changed(Aspect::Items);
  TCustomEdit::Change();
}

bool TCustomMemo::WantsKey(Word key, TShiftState shift) const {
  // With want_returns_ off, plain Enter is not claimed, but Ctrl+Enter still is and can make a
  // line break.
  if (key == VK_RETURN) return want_returns_ || (shift & ssCtrl);
  if (key == VK_TAB) return want_tabs_;
  return TCustomEdit::WantsKey(key, shift);
}

void TCustomMemo::KeyPressDefault(char32_t& key) {
  if (key == 13) {
    // Uses the same two-character break as the joining of lines. The base class would drop
    // character 13 as a control character.
    UserInsert("\r\n");
    return;
  }
  if (key == 9) {
    if (want_tabs_) UserInsert("\t");
    return;
  }
  TCustomEdit::KeyPressDefault(key);
}

void TCustomMemo::SetWordWrap(bool value) {
  if (word_wrap_ == value) return;
  word_wrap_ = value;
  Changed(Aspect::Alignment);
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  if (scroll_bars_ == value) return;
  scroll_bars_ = value;
  Changed(Aspect::Style);
}

void TCustomMemo::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

TRichEdit::TRichEdit(TComponent* AOwner) : TCustomMemo(AOwner) {}

const PropertyInfo* TRichEdit::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("PlainText", &TRichEdit::PlainText, &TRichEdit::SetPlainText),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomMemo::FindProperty(name);
}

// ----------------------------------------------------------------- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

const PropertyInfo* TButton::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropEnabled,
      kPropParentFont,
      props::Make("Default", &TButton::Default, &TButton::SetDefault),
      props::Make("Cancel", &TButton::Cancel, &TButton::SetCancel),
      props::Make("ModalResult", &TButton::ModalResult, &TButton::SetModalResult),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  Changed(Aspect::Default);
}

void TButton::SetCancel(bool value) {
  if (cancel_ == value) return;
  cancel_ = value;
  Changed(Aspect::Default);
}

bool TButton::Click() {
  return UserVerb([this] {
    // A refused focus change also stops the button's action.
    if (FocusForClick()) DoClick();
  });
}

void TButton::DoClick() {
  // Set before the base handles the click, so that an OnClick handler can still change it, for
  // example back to mrNone to keep a dialog open. The button's own mrNone is written too and
  // replaces an earlier result.
  if (TForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  TWinControl::DoClick();
}

void TButton::KeyPressDefault(char32_t& key) {
  if (key == ' ') DoClick();
}

bool TButton::WantsKey(Word, TShiftState) const {
  return false;
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetGlyph(TBitmap glyph) {
  glyph_ = std::move(glyph);
  Changed(Aspect::Picture);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  struct KindInfo {
    const char* caption;
    TModalResult result;
    bool is_default;
    bool is_cancel;
  };
  // Indexed by the number of the kind, so the rows must stay in the order of TBitBtnKind.
  static const KindInfo kinds[] = {
      {"", mrNone, false, false},      {"确定", mrOk, true, false},
      {"取消", mrCancel, false, true}, {"帮助", mrNone, false, false},
      {"是", mrYes, true, false},      {"否", mrNo, false, true},
      {"关闭", mrNone, false, false},  {"中止", mrAbort, false, false},
      {"重试", mrRetry, false, false}, {"忽略", mrIgnore, false, false},
      {"全部", mrAll, false, false},
  };
  // A custom button keeps the caption, result and flags it has.
  if (kind == bkCustom) return;
  const KindInfo& k = kinds[kind];
  // These calls overwrite what was set before, so a caption or result of one's own must be set
  // after the kind.
  SetCaption(k.caption);
  SetModalResult(k.result);
  SetDefault(k.is_default);
  SetCancel(k.is_cancel);
  Changed(Aspect::Style);
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  Changed(Aspect::Style);
}

void TBitBtn::DoClick() {
  // A close button only closes its form. It returns before TButton::DoClick, so its modal_result_
  // is not passed to the form.
  if (kind_ == bkClose) {
    if (TForm* form = GetParentForm(this)) form->Close();
    return;
  }
  TButton::DoClick();
}

// --------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

const PropertyInfo* TCheckBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropCaption,
      kPropColor,
      kPropEnabled,
      kPropParentColor,
      kPropParentFont,
      props::Make("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked),
      props::Make("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TCheckBox::SetState(TCheckBoxState state) {
  // Also ends recursion: state_ is stored before the click is raised, so a click handler that sets
  // the same state again stops here.
  if (state_ == state) return;
  state_ = state;
  Changed(Aspect::Checked);
  // A check box clicks itself whenever its state changes (see TCheckBox).
  TWinControl::DoClick();
}

void TCheckBox::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

void TCheckBox::Toggle() {
  // The cycle is unchecked, checked, unchecked; with allow_grayed_ it is unchecked, checked,
  // grayed, unchecked.
  switch (state_) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(allow_grayed_ ? cbGrayed : cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

bool TCheckBox::Click() {
  return UserVerb([this] {
    if (FocusForClick()) Toggle();
  });
}

bool TCheckBox::Tick(bool checked) {
  // A box already in the wanted state is not clicked, and the result is false. A grayed box goes
  // on for either wanted value, since it is neither ticked nor clear.
  if (Checked() == checked && state_ != cbGrayed) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!FocusForClick()) return;
    SetChecked(checked);
    // Set inside the verb because a refused focus change leaves the body early, which the result
    // of UserVerb alone would not tell. The combo box verbs do the same.
    done = true;
  });
  return reachable && done;
}

void TCheckBox::KeyPressDefault(char32_t& key) {
  if (key == ' ') Toggle();
}

// --------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 105);
}

const PropertyInfo* TGroupBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {kPropCaption, kPropColor, kPropEnabled,
                                                  kPropParentColor, kPropParentFont};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomControl::FindProperty(name);
}

TRect TGroupBox::AlignRect() const {
  // abs is needed because a font height may be negative. With a height of -12 and the default size
  // of 185 by 105, the caption takes 15 and the area is 2, 15, 183, 103. The max calls keep a very
  // small box from giving a right or bottom edge before the left or top.
  int caption = std::abs(Font().Height()) + 3;
  return {2, caption, std::max(2, Width() - 2), std::max(caption, Height() - 2)};
}

// --------------------------------------------------------------- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  SetTabStop(true);
  items_.OnChange = [this] { ItemsChanged(); };
}

const PropertyInfo* TComboBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropText,
      kPropParentColor,
      kPropParentFont,
      props::Make("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex),
      props::Make("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount),
      props::MakeEnum("Style", &TComboBox::Style, &TComboBox::SetStyle),
      props::Make("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TComboBox::ItemsChanged() {
  if (sorted_) SortItems();
  // Only an index past the end is dropped: with index 3 and a list cut down to 3 items it becomes
  // -1.
  if (item_index_ >= items_.Count()) {
    item_index_ = -1;
    if (HasEditPart()) edit_.SetText("");
    Changed(Aspect::ItemIndex);
  }
  Changed(Aspect::Items);
}

void TComboBox::SortItems() {
  std::vector<std::pair<std::string, TObject*>> entries;
  for (int i = 0; i < items_.Count(); ++i) entries.emplace_back(items_[i], items_.Objects(i));
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  auto sorted = entries;
  // Compares without regard to ASCII case. The sort is stable, so items that differ only in case
  // keep their order, and each object moves along with its string.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  if (sorted == entries) return;
  // The hook is taken off while the list is refilled. Otherwise Clear and the AddObject calls
  // would each run ItemsChanged, which sorts again and would drop the index while the list is
  // empty.
  auto hook = std::move(items_.OnChange);
  items_.Clear();
  for (auto& e : sorted) items_.AddObject(e.first, e.second);
  items_.OnChange = std::move(hook);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  // Without an edit part the shown text comes from the chosen item, so typed text is discarded.
  // When an edit part appears, it starts with the chosen item's text.
  if (!HasEditPart()) edit_.SetText("");
  if (HasEditPart() && item_index_ >= 0) edit_.SetText(items_[item_index_]);
  Changed(Aspect::Style);
  Changed(Aspect::Text);
}

void TComboBox::SetItemIndex(int index) {
  // Anything outside the list means no choice: with 3 items, both 3 and -5 become -1. Setting the
  // index from code tells the peer but raises neither OnSelect nor OnChange.
  if (index < -1 || index >= items_.Count()) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  if (HasEditPart()) edit_.SetText(index >= 0 ? items_[index] : std::string());
  Changed(Aspect::ItemIndex);
  Changed(Aspect::Text);
}

std::string TComboBox::GetText() const {
  if (HasEditPart()) return edit_.Text();
  return item_index_ >= 0 ? items_[item_index_] : std::string();
}

void TComboBox::SetText(std::string_view text) {
  if (!HasEditPart()) {
    // A list-only combo can show nothing but its items, so a text that is not in the list leaves
    // no item chosen.
    SetItemIndex(items_.IndexOf(text));
    return;
  }
  if (edit_.Text() != text) {
    edit_.SetText(text);
    Changed(Aspect::Text);
  }
  // The index follows the text. The match is exact and the first of several equal items wins; a
  // text that is no item stays in the edit part with index -1.
  int match = -1;
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == text) {
      match = i;
      break;
    }
  if (match != item_index_) {
    item_index_ = match;
    Changed(Aspect::ItemIndex);
  }
}

void TComboBox::SetDroppedDown(bool value) {
  if (dropped_down_ == value) return;
  // Stored before the events, so a handler that sets the same value again returns at once.
  dropped_down_ = value;
  Changed(Aspect::DroppedDown);
  if (value) {
    DoDropDown();
  } else {
    DoCloseUp();
  }
}

void TComboBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  if (sorted_) SortItems();
}

void TComboBox::SetSelection(int start, int length) {
  edit_.SetSelection(start, length);
  Changed(Aspect::Selection);
}

void TComboBox::Clear() {
  items_.Clear();
  SetItemIndex(-1);
  // If no item was chosen, SetItemIndex returns early, and typed text that matched no item would
  // remain; it is cleared here.
  if (HasEditPart() && !edit_.Text().empty()) {
    edit_.SetText("");
    Changed(Aspect::Text);
  }
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::Select() {
  // OnChange stands in for a missing OnSelect; with both assigned, a choice from the list raises
  // only OnSelect.
  if (OnSelect) {
    OnSelect(this);
  } else {
    Change();
  }
}

void TComboBox::DoDropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::DoCloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TComboBox::UserChose(int index) {
  // Choosing the current item again raises no events.
  if (index < 0 || index >= items_.Count() || index == item_index_) return;
  SetItemIndex(index);
  if (HasEditPart()) {
    edit_.SelectAll();
    Changed(Aspect::Selection);
  }
  // The index and text are already set, so handlers read the new choice. The click comes first,
  // then OnSelect or OnChange.
  TWinControl::DoClick();
  Select();
}

bool TComboBox::DropDown() {
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChoose() || !FocusForClick()) return;
    SetDroppedDown(true);
    done = true;
  });
  return reachable && done;
}

bool TComboBox::CloseUp() {
  if (!dropped_down_) return false;
  return UserVerb([&] { SetDroppedDown(false); });
}

bool TComboBox::ChooseItem(int index) {
  if (index < 0 || index >= items_.Count()) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChoose() || !FocusForClick()) return;
    // Plays the whole sequence of a person's choice, so OnDropDown comes before the choice and
    // OnCloseUp after it. An OnDropDown handler may refill the list, which is why UserChose checks
    // the index against the count once more.
    SetDroppedDown(true);
    UserChose(index);
    SetDroppedDown(false);
    done = true;
  });
  return reachable && done;
}

bool TComboBox::ChooseText(std::string_view text) {
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == text) return ChooseItem(i);
  return false;
}

bool TComboBox::Paste(std::string_view text) {
  if (!Reachable()) return false;
  Application().SetClipboardText(text);
  return PressKey('V', ssCtrl);
}

void TComboBox::KeyPressDefault(char32_t& key) {
  // Copying changes nothing, so a locked combo still lets its text be copied.
  if (key == 3 && HasEditPart()) {
    if (edit_.SelLength() > 0) Application().SetClipboardText(edit_.SelText());
    return;
  }
  if (!UserCanChoose()) return;
  if (!HasEditPart()) {
    // A list-only combo jumps to the next entry starting with the letter.
    if (key < 32 || items_.Empty()) return;
    std::string typed = CharToUtf8(key);
    int count = items_.Count();
    for (int step = 1; step <= count; ++step) {
      // The search starts after the current item and wraps, so pressing a letter again steps
      // through its matches. With 3 items, an index of -1 or 2 gives the order 0, 1, 2. The
      // current item comes last, and if it is the only match UserChose does nothing.
      int i = (item_index_ + step + count) % count;
      std::string_view item = items_[i];
      if (item.size() >= typed.size() && SameText(item.substr(0, typed.size()), typed)) {
        UserChose(i);
        return;
      }
    }
    return;
  }
  bool changed = false;
  if (key == 22) {
    std::string text = Application().ClipboardText();
    size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    changed = edit_.ReplaceSelection(text);
  } else if (key == 24) {
    // Returns before the clipboard is written, so a cut without a selection does not empty it.
    if (edit_.SelLength() == 0) return;
    Application().SetClipboardText(edit_.SelText());
    changed = edit_.ReplaceSelection("");
  } else if (key == 8) {
    changed = edit_.DeleteBackward();
  } else if (key >= 32 && key != 127) {
    std::string text = CharToUtf8(key);
    if (char_case_ == ecUpperCase && key >= 'a' && key <= 'z') text = CharToUtf8(key - 'a' + 'A');
    if (char_case_ == ecLowerCase && key >= 'A' && key <= 'Z') text = CharToUtf8(key - 'A' + 'a');
    changed = edit_.ReplaceSelection(text);
  }
  if (!changed) return;
  // With items "a" and "ab", typing b after "a" moves the index from 0 to 1; one more letter makes
  // it -1. This is settled before Change, so an OnChange handler finds an index that fits the
  // text.
  int match = -1;
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == edit_.Text()) {
      match = i;
      break;
    }
  if (match != item_index_) {
    item_index_ = match;
    Changed(Aspect::ItemIndex);
  }
  Changed(Aspect::Text);
  Change();
}

void TComboBox::KeyDownDefault(Word& key, TShiftState shift) {
  if (!UserCanChoose()) return;
  // Must be tested before the plain arrows below, or Alt+Down would move to the next item instead
  // of opening the list.
  if (key == VK_F4 || (key == VK_DOWN && (shift & ssAlt))) {
    SetDroppedDown(!dropped_down_);
    return;
  }
  if ((key == VK_RETURN || key == VK_ESCAPE) && dropped_down_) {
    SetDroppedDown(false);
    return;
  }
  if (key == VK_DOWN || key == VK_UP) {
    int next = item_index_ + (key == VK_DOWN ? 1 : -1);
    // From no choice, Down gives 0, but Up would give -2, so it is sent to the first item as well.
    // At either end next falls outside the list and the choice stays.
    if (item_index_ < 0 && key == VK_UP) next = 0;
    if (next >= 0 && next < items_.Count()) UserChose(next);
    return;
  }
  if (key == VK_DELETE && HasEditPart()) {
    if (edit_.DeleteForward()) {
      Changed(Aspect::Text);
      Change();
    }
  }
}

void TComboBox::DoExit() {
  // Closed before the base handles the exit, so the list does not stay open once the focus has
  // gone.
  if (dropped_down_) SetDroppedDown(false);
  TWinControl::DoExit();
}

bool TComboBox::WantsKey(Word key, TShiftState) const {
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) return true;
  // Claimed only while the list is open, the same condition under which KeyDownDefault uses them
  // to close it.
  if (key == VK_RETURN || key == VK_ESCAPE) return dropped_down_;
  return false;
}

}  // namespace tk
