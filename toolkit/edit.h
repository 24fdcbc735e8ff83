#pragma once
// Single-line text fields.

#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/forms.h"
#include "toolkit/textbuffer.h"

namespace tk {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A single-line text field. Typing respects ReadOnly (only copying works)
// and MaxLength (characters, not bytes); a program setting Text raises
// OnChange when the text differs, as the user's typing does.
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomEdit"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  std::string GetText() const override { return buffer_.Text(); }
  void SetText(std::string_view text) override;
  bool ReadOnly() const { return read_only_; }
  virtual void SetReadOnly(bool value);
  int MaxLength() const { return buffer_.MaxLength(); }
  void SetMaxLength(int value);
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase value);
  char32_t PasswordChar() const { return password_char_; }
  void SetPasswordChar(char32_t ch);
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool value) { auto_select_ = value; }
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  int SelStart() const { return buffer_.SelStart(); }
  void SetSelStart(int start);
  int SelLength() const { return buffer_.SelLength(); }
  void SetSelLength(int length);
  std::string SelText() const { return buffer_.SelText(); }
  // Replaces the selection by program; respects MaxLength, not ReadOnly.
  void SetSelText(std::string_view text);
  void SelectAll();
  void ClearSelection();
  void Clear() { SetText(""); }

  // Clipboard commands, as Ctrl+C / Ctrl+X / Ctrl+V do them.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  // User verb: puts `text` on the clipboard and presses Ctrl+V, so key
  // handlers see the paste key (22) first and may refuse it.
  bool Paste(std::string_view text);

  TNotifyEvent OnChange;

 protected:
  // Raises OnChange.
  virtual void Change();
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(Word& key, TShiftState shift) override;
  void DoEnter() override;
  void FocusedByClick() override;
  bool WantsKey(Word key, TShiftState shift) const override;
  // Whether a person may change the text (typing, pasting, cutting,
  // deleting); false while ReadOnly. Every editing path asks it, so a
  // descendant with a lock of its own overrides this one place.
  virtual bool UserCanEdit() const { return !read_only_; }
  // Text a person is about to paste (Ctrl+V, Shift+Insert); a field may
  // rewrite it or refuse it by returning false.
  virtual bool AcceptsPaste(std::string& /*text*/) const { return true; }
  // Inserts typed or pasted text at the caret; false when nothing changed
  // or the person may not edit.
  bool UserInsert(std::string_view text);
  // Multi-line edits keep line breaks in typed and pasted text.
  virtual bool MultiLine() const { return false; }
  TextBuffer buffer_;

 private:
  std::string ApplyCase(std::string_view text) const;
  bool read_only_ = false;
  TEditCharCase char_case_ = ecNormal;
  char32_t password_char_ = 0;
  bool auto_select_ = true;
  TBorderStyle border_style_ = bsSingle;
  bool modified_ = false;
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
  std::string ClassName() const override { return "TEdit"; }
};

}  // namespace tk
