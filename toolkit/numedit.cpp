/*
 * Two edit boxes built on TCustomEdit. TCurrencyEdit has two states: outside editing, value_ holds
 * the amount and the buffer shows it formatted; between DoEnter and DoExit, the buffer holds plain
 * digits and Value reads them from there. Typed keys and pastes are tried on a copy of the buffer
 * before they are let in. TComboEdit adds a button, whose click and Alt+Down shortcut both end in
 * ButtonClick.
 */
#include "toolkit/numedit.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/application.h"
#include "toolkit/numberformat.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

namespace {

// The number a person typed: grouping commas and blanks do not count.
std::string PlainNumber(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ',' && c != ' ') out += c;
  return out;
}

// Unfinished input such as "-" or "." counts as 0, and so does text that strtod cannot read to its
// end or that overflows to infinity. A caller cannot tell these from a typed zero.
double ParseNumber(std::string_view text) {
  std::string plain = PlainNumber(text);
  if (plain.empty() || plain == "-" || plain == "." || plain == "-.") return 0;
  char* end = nullptr;
  double value = std::strtod(plain.c_str(), &end);
  if (end != plain.c_str() + plain.size() || !std::isfinite(value)) return 0;
  return value;
}

std::string FixedFormat(int places) {
  return places > 0 ? "0." + std::string(static_cast<size_t>(places), '0') : "0";
}

}  // namespace

TCurrencyEdit::TCurrencyEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  ShowText(DisplayText());
}

const PropertyInfo* TCurrencyEdit::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("Value", &TCurrencyEdit::Value, &TCurrencyEdit::SetValue),
      props::Make("DecimalPlaces", &TCurrencyEdit::DecimalPlaces, &TCurrencyEdit::SetDecimalPlaces),
      props::Make("MaxValue", &TCurrencyEdit::MaxValue, &TCurrencyEdit::SetMaxValue),
      props::Make("MinValue", &TCurrencyEdit::MinValue, &TCurrencyEdit::SetMinValue),
      props::Make("ZeroEmpty", &TCurrencyEdit::ZeroEmpty, &TCurrencyEdit::SetZeroEmpty),
      props::MakeText("DisplayFormat", &TCurrencyEdit::DisplayFormat,
                      &TCurrencyEdit::SetDisplayFormat),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomEdit::FindProperty(name);
}

// Equal limits mean no limit at all, so a range cannot be used to pin the box to one value.
double TCurrencyEdit::Clamp(double value) const {
  if (max_value_ != min_value_) {
    if (value > max_value_) value = max_value_;
    if (value < min_value_) value = min_value_;
  }
  return value;
}

double TCurrencyEdit::Value() const {
  // While the person types, value_ may lag behind the text. With limits 0 and 10, a typed 12
  // already reads as 10 although the box still shows 12.
  if (editing_) return Clamp(ParseNumber(buffer_.Text()));
  return value_;
}

void TCurrencyEdit::SetValue(double value) {
  value_ = Clamp(value);
  // The base class call is needed: this class's own SetText parses its text and calls SetValue,
  // which would recurse without end. value_ is set first because both text builders read it.
  TCustomEdit::SetText(editing_ ? EditingText() : DisplayText());
}

Decimal TCurrencyEdit::DecimalValue() const {
  return Decimal::FromDouble(Value(), decimal_places_).value_or(Decimal{});
}

void TCurrencyEdit::SetDecimalValue(const Decimal& value) {
  SetValue(value.ToDouble());
}

void TCurrencyEdit::ShowText(const std::string& text) {
  if (buffer_.Text() == text) return;
  // Reformatting shows the same value anew: no change event.
  buffer_.SetText(text);
  Changed(Aspect::Text);
}

void TCurrencyEdit::SetDisplayFormat(std::string_view format) {
  display_format_ = format;
  // While editing, the plain digits stay; DoExit applies the new format.
  if (!editing_) ShowText(DisplayText());
  Changed(Aspect::Format);
}

void TCurrencyEdit::SetDecimalPlaces(int value) {
  decimal_places_ = std::max(0, value);
  ShowText(editing_ ? EditingText() : DisplayText());
  Changed(Aspect::Format);
}

void TCurrencyEdit::SetMaxValue(double value) {
  max_value_ = value;
  // Setting the value again applies the new limit to the present amount: with a minimum of 0,
  // lowering the maximum to 100 turns 150 into 100.
  SetValue(Value());
}

void TCurrencyEdit::SetMinValue(double value) {
  min_value_ = value;
  SetValue(Value());
}

void TCurrencyEdit::SetZeroEmpty(bool value) {
  zero_empty_ = value;
  if (!editing_) ShowText(DisplayText());
}

void TCurrencyEdit::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

// Leaves out the grouping of the display format, because AcceptsText refuses commas and would
// block further typing. With two places 1234.5 becomes "1234.50".
std::string TCurrencyEdit::EditingText() const {
  return FormatFloat(FixedFormat(decimal_places_), value_);
}

std::string TCurrencyEdit::DisplayText() const {
  if (editing_) return buffer_.Text();
  if (zero_empty_ && value_ == 0) return {};
  if (display_format_.empty()) return FormatFloat(FixedFormat(decimal_places_), value_);
  return FormatFloat(display_format_, value_);
}

std::string TCurrencyEdit::GetText() const {
  return buffer_.Text();
}

void TCurrencyEdit::SetText(std::string_view text) {
  // A box emptied while the person is in it stays empty, so the digits typed next are the
  // whole number; a "0.00" left there would take them in front of it.
  if (editing_ && PlainNumber(text).empty()) {
    value_ = 0;
    TCustomEdit::SetText("");
    return;
  }
  SetValue(ParseNumber(text));
}

// Judges the whole text as it would stand after the edit. Steps on the way to a number, such as an
// empty text, "-" or "1.", pass. The limits decide only whether a minus is allowed; Clamp applies
// them to the amount.
bool TCurrencyEdit::AcceptsText(const std::string& text) const {
  bool negative_ok = min_value_ < 0 || min_value_ == max_value_;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    if (!negative_ok) return false;
    ++i;
  }
  // -1 means no point seen yet; from the point on it counts decimals, so with two places "1.234"
  // fails at the 4.
  int decimals = -1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (decimals >= 0 || decimal_places_ == 0) return false;
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      if (decimals >= 0 && ++decimals > decimal_places_) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The stripped text goes back to the caller through the reference, so "1,234.50" comes back as
// "1234.50".
bool TCurrencyEdit::AcceptsPaste(std::string& text) const {
  // Pasted text goes in only when the result still reads as a number.
  text = PlainNumber(text);
  TextBuffer trial = buffer_;
  trial.ReplaceSelection(text);
  return AcceptsText(trial.Text());
}

void TCurrencyEdit::KeyPressDefault(char32_t& key) {
  if (ReadOnly() && key != 3) return;
  // Control characters add no text, so they skip the number test.
  if (key < 32) {
    TCustomEdit::KeyPressDefault(key);
    return;
  }
  if (key == ',') return;  // grouping is the display's business
  // The copy includes the selection, so a key is judged by its result: with "12.34" fully selected
  // and decimals allowed, a point passes because it replaces the old one.
  TextBuffer trial = buffer_;
  trial.ReplaceSelection(CharToUtf8(key));
  if (key > 127 || !AcceptsText(trial.Text())) {
    key = 0;
    return;
  }
  TCustomEdit::KeyPressDefault(key);
}

void TCurrencyEdit::DoEnter() {
  // State and text are switched before the base class runs, so whatever it calls already finds the
  // box in editing form.
  editing_ = true;
  ShowText(EditingText());
  TCustomEdit::DoEnter();
}

void TCurrencyEdit::DoExit() {
  // The order matters: the typed text must be read before ShowText replaces it, and editing_ must
  // be off before DisplayText, which otherwise returns the buffer unformatted. With ",0.00" a
  // typed "1234.5" ends as "1,234.50".
  value_ = Clamp(ParseNumber(buffer_.Text()));
  editing_ = false;
  ShowText(DisplayText());
  TCustomEdit::DoExit();
}

void TCurrencyEdit::FocusedByClick() {
  // With everything selected, the next digit typed replaces the old amount.
  SelectAll();
}

// -------------------------------------------------------------- TComboEdit

TComboEdit::TComboEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

const PropertyInfo* TComboEdit::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("DirectInput", &TComboEdit::DirectInput, &TComboEdit::SetDirectInput),
      props::Make("ButtonWidth", &TComboEdit::ButtonWidth, &TComboEdit::SetButtonWidth),
      props::MakeText("ButtonHint", &TComboEdit::ButtonHint, &TComboEdit::SetButtonHint),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomEdit::FindProperty(name);
}

void TComboEdit::SetButtonHint(std::string_view hint) {
  button_hint_ = hint;
  Changed(Aspect::Hint);
}

void TComboEdit::SetButtonWidth(int value) {
  button_width_ = value;
  Changed(Aspect::Style);
}

void TComboEdit::SetGlyph(TBitmap glyph) {
  glyph_ = std::move(glyph);
  Changed(Aspect::Picture);
}

void TComboEdit::SetDirectInput(bool value) {
  direct_input_ = value;
  Changed(Aspect::ReadOnly);
}

void TComboEdit::SetButtonEnabled(bool value) {
  button_enabled_ = value;
  Changed(Aspect::Enabled);
}

// Makes no checks of its own; ClickButton and KeyDownDefault test that the button is enabled and
// has a width.
void TComboEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

bool TComboEdit::ClickButton() {
  if (!button_enabled_ || button_width_ <= 0) return false;
  return UserVerb([this] {
    if (FocusForClick()) ButtonClick();
  });
}

void TComboEdit::KeyDownDefault(Word& key, TShiftState shift) {
  if (key == VK_DOWN && (shift & ssAlt) && button_enabled_ && button_width_ > 0) {
    // Cleared before the handler runs, marking the key as used; with no usable button, Alt+Down
    // goes to the base class instead.
    key = 0;
    ButtonClick();
    return;
  }
  TCustomEdit::KeyDownDefault(key, shift);
}

}  // namespace tk
