#include "host/kxcontrols.h"

#include "host/kxutils.h"
#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/textbuffer.h"

namespace kx::host {
namespace {

using kx::data::Variant;
using tk::PropertyInfo;
using tk::TComponent;

// "ReadOnly" for a class with ReadOnly()/SetReadOnly(bool).
template <class T>
PropertyInfo ReadOnlyProperty() {
  PropertyInfo info;
  info.name = "ReadOnly";
  // The casts to T are unchecked. They hold because the entry sits in the table of T's own
  // FindProperty, so the component it is applied to is a T.
  info.get = [](const TComponent& c) { return Variant(static_cast<const T&>(c).ReadOnly()); };
  info.set = [](TComponent& c, const Variant& v) { static_cast<T&>(c).SetReadOnly(v.AsBool()); };
  return info;
}

constexpr char32_t kCopyKey = 3;  // Ctrl+C

// Tests the form only, not the range: "-007" and a number of any length pass, while "-", "+5" and
// "" do not.
bool IsIntegerText(std::string_view t) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number being typed: an optional leading minus, digits, and for decimals at most one
// point; "" and "-" are on the way to one.
bool CouldBecomeNumber(std::string_view t, bool decimal) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  bool point = false;
  for (char c : t) {
    // The first point of a decimal is taken here. A second one falls through to the digit test and
    // is refused there, so "12.5" passes and "12.5." does not.
    if (c == '.' && decimal && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

// --- TkxCustomComboBox ---------------------------------------------------------------

TkxCustomComboBox::TkxCustomComboBox(tk::TComponent* AOwner) : tk::TComboBox(AOwner) {}

const tk::PropertyInfo* TkxCustomComboBox::FindProperty(std::string_view name) const {
  // Static, because the caller is given a pointer to an entry, which has to outlive this call.
  // Names not in the table go on to the toolkit's class.
  static const std::vector<PropertyInfo> table = {ReadOnlyProperty<TkxCustomComboBox>()};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return tk::TComboBox::FindProperty(name);
}

std::string TkxCustomComboBox::GetValue() const {
  return GetText();
}

void TkxCustomComboBox::SetValue(std::string_view value) {
  SetText(value);
}

void TkxCustomComboBox::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  // A list already open when the lock is set would stay on screen, so it is closed here;
  // UserCanChoose answers only for later attempts.
  if (value && DroppedDown()) SetDroppedDown(false);
  Changed(tk::Aspect::ReadOnly);
}

// Characters and key strokes arrive separately, so the lock needs both this handler and
// KeyDownDefault. Ctrl+C has to be let through in both, here as the character 3 and there as 'C'
// with Ctrl.
void TkxCustomComboBox::KeyPressDefault(char32_t& key) {
  if (read_only_ && key != kCopyKey) {
    key = 0;
    return;
  }
  tk::TComboBox::KeyPressDefault(key);
}

void TkxCustomComboBox::KeyDownDefault(tk::Word& key, tk::TShiftState shift) {
  if (read_only_) {
    // Only moving the caret and copying stay possible.
    const bool harmless = key == tk::VK_LEFT || key == tk::VK_RIGHT || key == tk::VK_HOME ||
                          key == tk::VK_END ||
                          ((shift & tk::ssCtrl) && (key == 'C' || key == tk::VK_INSERT));
    if (!harmless) {
      key = 0;
      return;
    }
  }
  tk::TComboBox::KeyDownDefault(key, shift);
}

// --- TkxComboBoxValue ----------------------------------------------------------------

TkxComboBoxValue::TkxComboBoxValue(tk::TComponent* AOwner) : TkxCustomComboBox(AOwner) {
  // In this style the text cannot be typed, so the value comes from a chosen item and its code.
  SetStyle(tk::csDropDownList);
}

std::string TkxComboBoxValue::ValueAt(int index) const {
  return index >= 0 && index < values_.Count() ? values_[index] : std::string();
}

int TkxComboBoxValue::IndexOfValue(std::string_view code) const {
  // Runs over Items rather than values_, so a surplus code without an item is never found. Items
  // beyond the end of values_ count as having the empty code.
  for (int i = 0; i < Items().Count(); ++i)
    if (ValueAt(i) == code) return i;
  return -1;
}

std::string TkxComboBoxValue::GetValue() const {
  const int index = ItemIndex();
  return index >= 0 && index < Items().Count() ? ValueAt(index) : std::string();
}

void TkxComboBoxValue::SetValue(std::string_view code) {
  // The empty code is handled apart, since IndexOfValue("") would find the first item without a
  // code instead of clearing the choice. With codes 1351 and 1353 and item 0 chosen, "1353" moves
  // to item 1 and calls Change, "1351" does nothing, and an unknown code gives -1.
  const int wanted = code.empty() ? -1 : IndexOfValue(code);
  if (wanted == ItemIndex()) return;
  SetItemIndex(wanted);
  Change();
}

void TkxComboBoxValue::AddItemValue(std::string_view item, std::string_view code) {
  // Values first so that a change handler of Items sees a complete pair.
  values_.Add(code);
  Items().Add(item);
}

// The labels decide how many items there are: codes "1351" with two labels give the second item an
// empty code, and surplus codes are dropped. Blanks around the commas are kept, so a code written
// after ", " starts with a blank.
void TkxComboBoxValue::SetItemsValues(std::string_view codes, std::string_view labels) {
  ClearAll();
  const auto code_list = StrToArray(codes, ",");
  const auto label_list = StrToArray(labels, ",");
  for (std::size_t i = 0; i < label_list.size(); ++i)
    AddItemValue(label_list[i], i < code_list.size() ? code_list[i] : std::string());
}

void TkxComboBoxValue::ClearAll() {
  values_.Clear();
  Clear();
}

void TkxComboBoxValue::UserChose(int index) {
  // With repeated codes the first item of the code is the one chosen, so the value and
  // the shown item always agree.
  const int first = IndexOfValue(ValueAt(index));
  // With codes 7, 8, 7 a click on item 2 looks up "7", finds item 0 and chooses that. Items
  // without a code keep the clicked index, as otherwise they would all collapse into the first of
  // them.
  tk::TComboBox::UserChose(first >= 0 && !ValueAt(index).empty() ? first : index);
}

// --- TKxEdit -------------------------------------------------------------------------

TKxEdit::TKxEdit(tk::TComponent* AOwner) : tk::TEdit(AOwner) {}

// Stricter than Fits, which has to let unfinished input stand: "-" can be typed in a number field
// but is not valid.
bool TKxEdit::IsValid() const {
  const std::string text = GetText();
  if (text.empty()) return allow_empty_;
  switch (kind_) {
    case heInteger:
      return IsIntegerText(text);
    case heFloat:
      // isNumeric also takes exponents and surrounding blanks. The second test refuses these, so
      // "1e3" and " 5" are not valid here while "5." and "-.5" are.
      return isNumeric(text) && text.find_first_of("eE ") == std::string::npos;
    case heString:
      break;
  }
  return true;
}

bool TKxEdit::Fits(std::string_view insert) const {
  if (kind_ == heString) return true;
  // The text as it would be: the selection replaced by the key or the pasted text.
  const std::string text = GetText();
  // Selection positions count characters, not bytes, hence the Utf8 functions. With ".5" selected
  // in "12.5", typing "." gives "12." and fits; with nothing selected and the caret at the end it
  // gives "12.5." and is refused.
  const std::string after = tk::Utf8Substr(text, 0, SelStart()) + std::string(insert) +
                            tk::Utf8Substr(text, SelStart() + SelLength(), tk::Utf8Length(text));
  return CouldBecomeNumber(after, kind_ == heFloat);
}

bool TKxEdit::AcceptsPaste(std::string& text) const {
  return Fits(text);
}

void TKxEdit::KeyPressDefault(char32_t& key) {
  // Codes below 32, such as Backspace and Ctrl+C, are not text and go straight to the toolkit.
  // When the edit is read-only the key is passed on as well, leaving the refusal to the base
  // class.
  if (key >= 32 && !ReadOnly() && !Fits(tk::CharToUtf8(key))) {
    key = 0;
    return;
  }
  tk::TEdit::KeyPressDefault(key);
}

// --- TkxfDateTimePicker --------------------------------------------------------------

TkxfDateTimePicker::TkxfDateTimePicker(tk::TComponent* AOwner) : tk::TDateTimePicker(AOwner) {
  SetFormat("yyyy-MM-dd");
}

const tk::PropertyInfo* TkxfDateTimePicker::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {ReadOnlyProperty<TkxfDateTimePicker>()};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return tk::TDateTimePicker::FindProperty(name);
}

kx::data::Variant TkxfDateTimePicker::GetDate() const {
  // The picker still holds a date while unticked, so the tick has to be tested before Date() is
  // read.
  if (ShowCheckbox() && !Checked()) return {};
  return Variant(Date());
}

kx::data::Variant TkxfDateTimePicker::GetDateTimeValue() const {
  if (ShowCheckbox() && !Checked()) return {};
  return Variant(tk::TDateTimePicker::GetDateTime());
}

// Common path of both setters. With keep_time only the day is handed to the toolkit's SetDate;
// otherwise the full date and time go to its SetDateTime. Null on a picker without a check box
// leaves the date as it is and still counts as success.
bool TkxfDateTimePicker::Apply(const kx::data::Variant& value, bool keep_time) {
  if (value.IsNull()) {
    if (ShowCheckbox()) SetChecked(false);
    return true;
  }
  const auto date = value.ToDate();
  // Leaves before the check box is touched, so an unreadable value changes neither the date nor
  // the tick.
  if (!date) return false;
  if (keep_time)
    tk::TDateTimePicker::SetDate(date->DayPart());
  else
    tk::TDateTimePicker::SetDateTime(*date);
  if (ShowCheckbox()) SetChecked(true);
  return true;
}

void TkxfDateTimePicker::SetDate(const kx::data::Variant& value) {
  Apply(value, true);
}

void TkxfDateTimePicker::SetDateTime(const kx::data::Variant& value) {
  Apply(value, false);
}

void TkxfDateTimePicker::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  Changed(tk::Aspect::ReadOnly);
}

// --- TkxfMonthCalendar ---------------------------------------------------------------

TkxfMonthCalendar::TkxfMonthCalendar(tk::TComponent* AOwner) : tk::TMonthCalendar(AOwner) {}

const tk::PropertyInfo* TkxfMonthCalendar::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {ReadOnlyProperty<TkxfMonthCalendar>()};
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return tk::TMonthCalendar::FindProperty(name);
}

void TkxfMonthCalendar::SetDate(const kx::data::Variant& value) {
  // Null and a value that does not read as a date both end as an empty optional, so one test
  // covers them.
  if (const auto date = value.IsNull() ? std::nullopt : value.ToDate())
    tk::TMonthCalendar::SetDate(*date);
}

// --- TkxEditButton -------------------------------------------------------------------

TkxEditButton::TkxEditButton(tk::TComponent* AOwner) : tk::TButton(AOwner) {
  SetCaption("...");
  SetBounds(0, 0, 21, 21);
  // Keeps the Tab key moving from field to field without stopping at the button.
  SetTabStop(false);
}

}  // namespace kx::host
