/*
 * Implements the text field's behaviour over buffer_, which holds the text and the selection.
 * Assignments from code (SetText, SetSelText) work whether or not a person may edit, while typing,
 * pasting, cutting and deleting check UserCanEdit first and set modified_ when the text changes.
 * Either way a text change is announced with Changed(Aspect::Text) before Change raises OnChange,
 * so a handler already sees the new text. Control characters and typed text arrive in
 * KeyPressDefault, caret and editing keys in KeyDownDefault.
 */
#include "toolkit/edit.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

const PropertyInfo* TCustomEdit::FindProperty(std::string_view name) const {
  // Built once, on the first call, so the returned pointers stay valid. It is searched before the
  // base class, so an entry here wins over one of the same name there.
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

// Folds only the letters a to z. Bytes of multi-byte UTF-8 characters are left alone, so "aé"
// becomes "Aé" and the byte length never changes.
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
  std::string value = ApplyCase(text);
  // Compared after case folding: in an upper-case field holding "AB", setting "ab" does nothing
  // and leaves modified_ as it was.
  if (value == buffer_.Text()) return;
  buffer_.SetText(value);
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
  // Refolds the text already there, raising OnChange if it differs. Returning to normal case does
  // not bring back the earlier letters.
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
  buffer_.SetSelection(start, 0);
  Changed(Aspect::Selection);
}

void TCustomEdit::SetSelLength(int length) {
  buffer_.SetSelection(buffer_.SelStart(), length);
  Changed(Aspect::Selection);
}

void TCustomEdit::SetSelText(std::string_view text) {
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
  // Text shown through a password character must not reach the clipboard.
  if (buffer_.SelLength() > 0 && password_char_ == 0)
    Application().SetClipboardText(buffer_.SelText());
}

void TCustomEdit::CutToClipboard() {
  if (!UserCanEdit() || buffer_.SelLength() == 0) return;
  CopyToClipboard();
  UserInsert("");
}

void TCustomEdit::PasteFromClipboard() {
  if (!UserCanEdit()) return;
  std::string text = Application().ClipboardText();
  if (AcceptsPaste(text)) UserInsert(text);
}

bool TCustomEdit::Paste(std::string_view text) {
  if (!Reachable()) return false;
  // Goes through the clipboard and the key path, as a person's paste would, so the clipboard keeps
  // this text afterwards. The result is that of PressKey, not whether text went in.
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
    // "ab\r\ncd" inserts "ab"; text starting with a line break becomes empty and can still replace
    // a selection.
    if (cut != std::string::npos) value.resize(cut);
  }
  bool had_selection = buffer_.SelLength() > 0;
  if (!buffer_.ReplaceSelection(value)) {
    if (had_selection) Changed(Aspect::Selection);
    return false;
  }
  modified_ = true;
  Changed(Aspect::Text);
  Changed(Aspect::Selection);
  Change();
  return true;
}

void TCustomEdit::KeyPressDefault(char32_t& key) {
  // These are the control codes of Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+A. They come before the
  // UserCanEdit test so that copying and selecting still work in a read-only field; paste and cut
  // make that test themselves.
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
  // Drops the remaining control characters, such as Tab (9), Enter (13) and Escape (27), which
  // would otherwise be inserted as text.
  if (key < 32 || key == 127) return;
  UserInsert(CharToUtf8(key));
}

void TCustomEdit::KeyDownDefault(Word& key, TShiftState shift) {
  switch (key) {
    case VK_DELETE:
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
      // Arrows move from the ends of the selection and collapse it: with start 3 and length 2,
      // Left goes to 2 and Right to 3 + 2 + 1 = 6.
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
  // Selects before the base class runs, so whatever it triggers already finds the text selected.
  if (auto_select_ && !MultiLine()) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::FocusedByClick() {
  // Collapses the selection to a caret after the last character.
  SetSelStart(buffer_.Length());
}

}  // namespace tk
