#pragma once
// Standard controls: labels, edits, memos, rich text, push buttons, check
// boxes, group boxes and combo boxes.

#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/forms.h"
#include "toolkit/strings.h"
#include "toolkit/textbuffer.h"

namespace tk {

// A text on the form. Not windowed: it never takes the focus, but it can be
// clicked (a link). With AutoSize it takes the size of its text.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TLabel"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  void SetText(std::string_view text) override;
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* control);

 protected:
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AdjustSize();
  bool auto_size_ = true;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
  bool word_wrap_ = false;
  TWinControl* focus_control_ = nullptr;
};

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

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text field. Lines and Text are two views of one text; lines
// are joined by CR LF. Enter inserts a line break when WantReturns is on.
class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomMemo"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  void SetText(std::string_view text) override;
  // The lines; changing them changes the text.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  bool WantReturns() const { return want_returns_; }
  void SetWantReturns(bool value) { want_returns_ = value; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value) { want_tabs_ = value; }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

 protected:
  void Change() override;
  bool WantsKey(Word key, TShiftState shift) const override;
  void KeyPressDefault(char32_t& key) override;
  bool MultiLine() const override { return true; }

 private:
  void SyncLinesFromText();
  TStrings lines_;
  bool syncing_ = false;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
  TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
  std::string ClassName() const override { return "TMemo"; }
};

// Rich text shown as its lines; the screens use it read-only for
// instructions. Paragraph looks are left to the renderer.
class TRichEdit : public TCustomMemo {
 public:
  explicit TRichEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TRichEdit"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;
  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool value) { plain_text_ = value; }

 private:
  bool plain_text_ = false;
};

// Push buttons. A click sets the form's ModalResult to the button's (also
// mrNone, which keeps a modal form open), then runs OnClick or the action.
// Enter presses the form's Default button and Escape its Cancel button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult value) { modal_result_ = value; }

  // User verb: focuses the button (a person's click does) and clicks it.
  bool Click() override;

 protected:
  void DoClick() override;
  void KeyPressDefault(char32_t& key) override;
  bool WantsKey(Word key, TShiftState shift) const override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modal_result_ = mrNone;
};

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A push button with a picture.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  std::string ClassName() const override { return "TBitBtn"; }

  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap glyph);
  // A kind sets the usual caption, result and Default/Cancel flags.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  int NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(int value) { num_glyphs_ = value; }
  int Margin() const { return margin_; }
  void SetMargin(int value) { margin_ = value; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int value) { spacing_ = value; }

 protected:
  void DoClick() override;

 private:
  TBitmap glyph_;
  TBitBtnKind kind_ = bkCustom;
  TButtonLayout layout_ = blGlyphLeft;
  int num_glyphs_ = 1;
  int margin_ = -1;
  int spacing_ = 4;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Setting Checked raises OnClick, also when a program sets it, so that handlers
// that keep other controls in step with the box run however its state changed.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  // User verb: a click moves to the next state (unchecked, checked, grayed
  // when allowed).
  bool Click() override;
  // User verb: ticks or unticks; nothing when already so.
  bool Tick(bool checked);

 protected:
  void KeyPressDefault(char32_t& key) override;
  // Unchecked, checked, then grayed when allowed.
  void Toggle();

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A framed group with a caption.
class TGroupBox : public TCustomControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  std::string ClassName() const override { return "TGroupBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

 protected:
  // Below the caption line.
  TRect AlignRect() const override;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A drop-down list, with an edit part except in csDropDownList style.
// A program setting ItemIndex or Text raises no event. A person choosing
// an entry raises OnClick, then OnSelect (or OnChange when there is no
// OnSelect); typing into the edit part raises OnChange.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  std::string ClassName() const override { return "TComboBox"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return item_index_; }
  // -1 or out of range clears the choice.
  void SetItemIndex(int index);
  std::string GetText() const override;
  // In csDropDownList style: chooses the entry with that text (ignoring
  // ASCII case), or none. Otherwise sets the edit text and chooses the entry
  // equal to it, if any.
  void SetText(std::string_view text) override;
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int value) { drop_down_count_ = value; }
  bool DroppedDown() const { return dropped_down_; }
  // By program; raises OnDropDown / OnCloseUp like the user's opening does.
  void SetDroppedDown(bool value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int MaxLength() const { return edit_.MaxLength(); }
  void SetMaxLength(int value) { edit_.SetMaxLength(value); }
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase value) { char_case_ = value; }
  int SelStart() const { return edit_.SelStart(); }
  int SelLength() const { return edit_.SelLength(); }
  void SetSelection(int start, int length);
  std::string SelText() const { return edit_.SelText(); }
  void SelectAll() { edit_.SelectAll(); }
  void Clear();
  bool HasEditPart() const { return style_ == csDropDown || style_ == csSimple; }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  // User verbs.
  bool DropDown();
  bool CloseUp();
  // Opens the list, picks entry `index` and closes the list.
  bool ChooseItem(int index);
  // The same for the first entry with this text; false when there is none.
  bool ChooseText(std::string_view text);
  bool Paste(std::string_view text);

 protected:
  virtual void Change();
  virtual void Select();
  virtual void DoDropDown();
  virtual void DoCloseUp();
  // Whether a person may open the list or choose from it (a read-only
  // descendant says no).
  virtual bool UserCanChoose() const { return true; }
  // A person picked entry `index` from the list.
  virtual void UserChose(int index);
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(Word& key, TShiftState shift) override;
  bool WantsKey(Word key, TShiftState shift) const override;
  // An open list closes when the focus leaves the combo box.
  void DoExit() override;
  TextBuffer edit_;

 private:
  void ItemsChanged();
  void SortItems();
  TStrings items_;
  TComboBoxStyle style_ = csDropDown;
  int item_index_ = -1;
  int drop_down_count_ = 8;
  bool dropped_down_ = false;
  bool sorted_ = false;
  TEditCharCase char_case_ = ecNormal;
};

}  // namespace tk
