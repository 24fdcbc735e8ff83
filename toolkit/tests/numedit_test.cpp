/*
 * Drives the currency edit and the combo edit the way a person would, by typing, key presses, the
 * clipboard and moving focus. A currency edit has two faces: plain digits while it has focus, and
 * the display format once focus goes elsewhere. AmountForm therefore carries a second edit whose
 * only job is to take the focus away. The combo tests build their own forms and check which inputs
 * ReadOnly, DirectInput and Enabled let through.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/controls.h"

namespace tk {
namespace {

struct AmountForm : TForm {
  AmountForm() : TForm(nullptr) {
    edt = new TCurrencyEdit(this);
    edt->SetParent(this);
    edt->SetMaxValue(999999999999.99);
    edt->SetMaxLength(18);
    other = new TEdit(this);
    other->SetParent(this);
    Show();
    // Each test starts with the currency edit out of focus, so it shows its display format until
    // something enters it.
    other->SetFocus();
  }
  TCurrencyEdit* edt;
  TEdit* other;
};

struct TypingCase {
  const char* typed;
  const char* textWhileEditing;
  double value;
};

// Refused characters are dropped one by one while the rest stays: 1.234 keeps 1.23 because the
// third decimal never gets in, not because of rounding.
TEST(CurrencyEdit, TypingAcceptsOnlyANumber) {
  const TypingCase cases[] = {
      {"1234.5", "1234.5", 1234.5},
      {"12a3", "123", 123},
      {"1.234", "1.23", 1.23},  // no more decimals than DecimalPlaces
      {"1..5", "1.5", 1.5},     // one decimal point
      {"-5", "5", 5},           // no negatives between 0 and a maximum
      {"1,000", "1000", 1000},  // grouping is the display's
      {"金额9", "9", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new form for each row keeps the digits of one row out of the next.
    AmountForm f;
    f.edt->TypeText(c.typed);
    EXPECT_EQ(f.edt->Text(), c.textWhileEditing);
    EXPECT_DOUBLE_EQ(f.edt->Value(), c.value);
  }
}

TEST(CurrencyEdit, ShowsTheDisplayFormatWhenNotEditing) {
  AmountForm f;
  f.edt->SetDisplayFormat(",0.00;-,0.00");
  f.edt->TypeText("1234567.8");
  f.other->SetFocus();
  EXPECT_EQ(f.edt->Text(), "1,234,567.80");
  EXPECT_DOUBLE_EQ(f.edt->Value(), 1234567.8);
  f.edt->SetFocus();
  EXPECT_EQ(f.edt->Text(), "1234567.80");
  f.other->SetFocus();
  f.edt->SetValue(-2.5);
  EXPECT_DOUBLE_EQ(f.edt->Value(), 0);  // kept within 0 .. maximum
  // With the minimum lowered below zero the same -2.5 is now kept, and the second section of the
  // format supplies its minus.
  f.edt->SetMinValue(-100);
  f.edt->SetValue(-2.5);
  EXPECT_EQ(f.edt->Text(), "-2.50");
}

TEST(CurrencyEdit, ValueIsKeptWithinTheMaximum) {
  AmountForm f;
  f.edt->SetValue(1e15);
  EXPECT_DOUBLE_EQ(f.edt->Value(), 999999999999.99);
  // The text comparison checks the exact digits, which the tolerance of EXPECT_DOUBLE_EQ would
  // not.
  EXPECT_EQ(f.edt->DecimalValue().ToString(), "999999999999.99");
}

TEST(CurrencyEdit, ClickingInReplacesTheNumberAndPasteMustBeANumber) {
  AmountForm f;
  f.edt->SetValue(5);
  f.edt->TypeText("7");  // the click selected "5.00"
  EXPECT_DOUBLE_EQ(f.edt->Value(), 7);
  f.edt->SelectAll();
  // A refused paste must leave both the value and the selection alone. The next paste relies on
  // that selection to replace the 7 instead of adding to it.
  f.edt->Paste("12.5x");
  EXPECT_DOUBLE_EQ(f.edt->Value(), 7);
  f.edt->Paste("1,250.75");
  EXPECT_DOUBLE_EQ(f.edt->Value(), 1250.75);
}

TEST(CurrencyEdit, ShiftInsertPasteMustBeANumberToo) {
  AmountForm f;
  f.edt->SetValue(5);
  f.edt->SetFocus();
  f.edt->SelectAll();
  Application().SetClipboardText("12.5x");
  // This route reads the clipboard through a key press instead of calling Paste, so it needs its
  // own proof that 12.5x is refused whole.
  f.edt->PressKey(VK_INSERT, ssShift);
  EXPECT_EQ(f.edt->Text(), "5.00");
  Application().SetClipboardText("1,250.75");
  f.edt->PressKey(VK_INSERT, ssShift);
  EXPECT_EQ(f.edt->Text(), "1250.75");
}

TEST(CurrencyEdit, ZeroCountsAsZeroAndReadOnlyRefusesTyping) {
  AmountForm f;
  EXPECT_DOUBLE_EQ(f.edt->Value(), 0);
  EXPECT_EQ(f.edt->Text(), "0.00");
  f.edt->SetReadOnly(true);
  f.edt->TypeText("5");
  EXPECT_DOUBLE_EQ(f.edt->Value(), 0);
  f.other->SetFocus();
  f.edt->SetZeroEmpty(true);
  EXPECT_EQ(f.edt->Text(), "");
}

TEST(CurrencyEdit, ClearedWhileEditingTheTypedDigitsAreTheWholeNumber) {
  AmountForm f;
  f.edt->SetValue(50000);
  f.edt->SetFocus();
  // Clear must leave no 0.00 behind, or the digits typed next would mix with it.
  f.edt->Clear();
  EXPECT_EQ(f.edt->Text(), "");
  EXPECT_DOUBLE_EQ(f.edt->Value(), 0);
  f.edt->TypeText("1000000");
  f.other->SetFocus();
  EXPECT_EQ(f.edt->Text(), "1,000,000.00");
  // Cleared and left as it is, the box holds 0.
  f.edt->SetFocus();
  f.edt->Clear();
  f.other->SetFocus();
  EXPECT_EQ(f.edt->Text(), "0.00");
}

TEST(ComboEdit, TheButtonWorksAlsoWhenReadOnly) {
  TForm form(nullptr);
  auto* edt = new TComboEdit(&form);
  edt->SetParent(&form);
  int clicks = 0;
  edt->OnButtonClick = [&](TObject*) { ++clicks; };
  form.Show();
  edt->SetReadOnly(true);
  EXPECT_TRUE(edt->ClickButton());
  edt->PressKey(VK_DOWN, ssAlt);
  EXPECT_EQ(clicks, 2);
  // DirectInput goes off before ReadOnly is lifted, so the refused typing below can only be due to
  // DirectInput.
  edt->SetDirectInput(false);
  edt->SetReadOnly(false);
  edt->TypeText("abc");
  EXPECT_EQ(edt->Text(), "");
  edt->SetEnabled(false);
  EXPECT_FALSE(edt->ClickButton());
}

// Without DirectInput the text changes only through the button, whichever
// key a person tries.
TEST(ComboEdit, WithoutDirectInputNoKeyChangesTheText) {
  // A row with typed text goes through TypeText, and a null there means the key and shift are
  // pressed instead.
  const struct {
    const char* name;
    Word key;
    TShiftState shift;
    const char* typed;
  } cases[] = {
      {"type", 0, 0, "x"},
      {"backspace", 0, 0, "\b"},
      {"delete", VK_DELETE, 0, nullptr},
      {"cut", VK_DELETE, ssShift, nullptr},
      {"ctrl+v", 'V', ssCtrl, nullptr},
      {"shift+insert", VK_INSERT, ssShift, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    auto* edt = new TComboEdit(&form);
    edt->SetParent(&form);
    form.Show();
    edt->SetText("600036");
    edt->SetDirectInput(false);
    edt->SetFocus();
    edt->SetSelStart(2);
    // Characters 2 and 3 are selected, so a delete that got through would leave 6036 and a paste
    // 60abc36.
    edt->SetSelLength(2);  // every key below would change a selection
    Application().SetClipboardText("abc");
    if (c.typed) {
      edt->TypeText(c.typed);
    } else {
      edt->PressKey(c.key, c.shift);
    }
    EXPECT_EQ(edt->Text(), "600036");
  }
}

}  // namespace
}  // namespace tk
