#pragma once
// Numeric edit with a display format (amounts) and an edit with an
// ellipsis button.

#include <string>
#include <string_view>

#include "data/decimal.h"
#include "toolkit/stdctrls.h"

namespace tk {

using kx::data::Decimal;

// An amount field. While it has the focus it shows the plain number for
// typing; otherwise the value in DisplayFormat. Typing accepts digits, one
// decimal point (when DecimalPlaces > 0) and no more decimals than
// DecimalPlaces, and a leading minus when negative values are allowed
// (MinValue < 0, or no range); pasted text must read as a number. The typed
// text is the value (Value reads it while the field is being edited). With
// MinValue != MaxValue the value is kept within them. A click into the field
// selects its number, so typing replaces it.
class TCurrencyEdit : public TCustomEdit {
 public:
  explicit TCurrencyEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TCurrencyEdit"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  // The number, read from the typed text when it has changed.
  double Value() const;
  void SetValue(double value);
  // The value as an exact decimal at DecimalPlaces.
  Decimal DecimalValue() const;
  void SetDecimalValue(const Decimal& value);
  // ",0.00" style; empty shows the value with DecimalPlaces decimals.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string_view format);
  int DecimalPlaces() const { return decimal_places_; }
  void SetDecimalPlaces(int value);
  double MaxValue() const { return max_value_; }
  void SetMaxValue(double value);
  double MinValue() const { return min_value_; }
  void SetMinValue(double value);
  // Shows nothing instead of 0 when not focused.
  bool ZeroEmpty() const { return zero_empty_; }
  void SetZeroEmpty(bool value);
  bool FormatOnEditing() const { return format_on_editing_; }
  void SetFormatOnEditing(bool value) { format_on_editing_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // What a person sees now: the typing text when focused, else the
  // formatted value.
  std::string DisplayText() const;

  // The text of a field is its formatted value when it is not being edited.
  std::string GetText() const override;
  // Reads a number from the text ("1,234.50" included); non-numbers give 0. An empty text
  // while the field is being edited leaves it empty (value 0) for the next typing.
  void SetText(std::string_view text) override;

 protected:
  void KeyPressDefault(char32_t& key) override;
  bool AcceptsPaste(std::string& text) const override;
  void DoEnter() override;
  void DoExit() override;
  void FocusedByClick() override;

 private:
  double Clamp(double value) const;
  bool AcceptsText(const std::string& text) const;
  std::string EditingText() const;
  std::string display_format_ = ",0.00";
  int decimal_places_ = 2;
  double max_value_ = 0;
  double min_value_ = 0;
  bool zero_empty_ = false;
  bool format_on_editing_ = false;
  TAlignment alignment_ = taRightJustify;
  void ShowText(const std::string& text);
  double value_ = 0;
  bool editing_ = false;
};

// An edit with a small button at its right end ("..."). Clicking the
// button raises OnButtonClick; Alt+Down does the same from the keyboard. The
// button works also while the edit is read-only.
class TComboEdit : public TCustomEdit {
 public:
  explicit TComboEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TComboEdit"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  const std::string& ButtonHint() const { return button_hint_; }
  void SetButtonHint(std::string_view hint);
  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int value);
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap glyph);
  // Typing into the edit part is off; only the button works.
  bool DirectInput() const { return direct_input_; }
  void SetDirectInput(bool value);
  bool ButtonEnabled() const { return button_enabled_; }
  void SetButtonEnabled(bool value);

  TNotifyEvent OnButtonClick;

  // User verb: clicks the button.
  bool ClickButton();

 protected:
  virtual void ButtonClick();
  // Without DirectInput a person changes the text only through the button.
  bool UserCanEdit() const override { return TCustomEdit::UserCanEdit() && direct_input_; }
  void KeyDownDefault(Word& key, TShiftState shift) override;

 private:
  std::string button_hint_;
  int button_width_ = 21;
  TBitmap glyph_;
  bool direct_input_ = true;
  bool button_enabled_ = true;
};

}  // namespace tk
