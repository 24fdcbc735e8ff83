/*
 * Drives the host's input controls from two sides: values set by the program, and a person's input
 * imitated by choosing, typing, pasting and ticking. A read-only control has to refuse the person,
 * which several tests confirm by unlocking it and repeating the same input. Counters in OnChange
 * show whether a change was reported. The clipboard belongs to the whole application, so each test
 * that reads or pastes from it sets its text first.
 */
#include "host/kxcontrols.h"

#include <gtest/gtest.h>

#include "toolkit/application.h"

namespace kx::host {
namespace {

using kx::data::DateTime;
using kx::data::Variant;

// The two lists pair up by position: 1351 is 融资 and 1353 is 融券. The handler is attached after the
// items are filled, so filling them is not counted.
struct Direction : ::testing::Test {
  Direction() {
    combo.SetItemsValues("1351,1353", "融资,融券");
    combo.OnChange = [this](tk::TObject*) { ++changes; };
  }
  TkxComboBoxValue combo{nullptr};
  int changes = 0;
};

TEST_F(Direction, ValueIsTheCodeOfTheChosenItem) {
  EXPECT_EQ(combo.GetValue(), "");
  combo.SetValue("1353");
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(combo.GetValue(), "1353");
  EXPECT_EQ(combo.GetText(), "融券");
  // Setting the value from the program reports a change too, and only once although index and text
  // both move.
  EXPECT_EQ(changes, 1);
  combo.SetValue("1353");  // the same code: no change
  EXPECT_EQ(changes, 1);
}

TEST_F(Direction, EmptyOrUnknownCodeClearsTheChoice) {
  for (const char* code : {"", "1361"}) {
    SCOPED_TRACE(code);
    combo.SetValue("1351");
    // Choosing 1351 just before has reported a change of its own; the reset leaves only the
    // clearing to be counted.
    changes = 0;
    combo.SetValue(code);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.GetValue(), "");
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(Direction, ItemWithoutCodeHasNoValue) {
  // Adds a label past the list of codes: three items, two codes. Asking for the code at index 2
  // has to give an empty string and not read beyond the codes.
  combo.Items().Add("无代码");
  combo.SetItemIndex(2);
  EXPECT_EQ(combo.ValueAt(2), "");
  EXPECT_EQ(combo.GetValue(), "");
}

TEST_F(Direction, PersonChoosesUnlessReadOnly) {
  EXPECT_TRUE(combo.ChooseItem(1));
  EXPECT_EQ(combo.GetValue(), "1353");
  // Only a lower bound: a person's choice may report more than one change.
  EXPECT_GE(changes, 1);
  // Sets the property by name; the next line confirms that it reaches the same state as the typed
  // accessor.
  ASSERT_TRUE(combo.SetPropertyValue("ReadOnly", true));
  EXPECT_TRUE(combo.ReadOnly());
  changes = 0;
  EXPECT_FALSE(combo.ChooseItem(0));
  EXPECT_FALSE(combo.DropDown());
  EXPECT_EQ(combo.GetValue(), "1353");
  EXPECT_EQ(changes, 0);
  combo.SetValue("1351");  // the program still can
  EXPECT_EQ(combo.GetValue(), "1351");
}

TEST_F(Direction, RepeatedCodeChoosesItsFirstItem) {
  // Items 0 and 2 now share code 1351. The choice is settled by code and the first match wins, so
  // picking item 2 ends at index 0.
  combo.AddItemValue("融资(旧)", "1351");
  EXPECT_TRUE(combo.ChooseItem(2));
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(combo.GetValue(), "1351");
}

TEST(TkxCustomComboBox, ReadOnlyEditPartTakesNoTyping) {
  TkxCustomComboBox combo(nullptr);
  // This style has an edit part; without one the typing below would prove nothing.
  combo.SetStyle(tk::csDropDown);
  combo.SetValue("上海");
  combo.SetReadOnly(true);
  EXPECT_TRUE(combo.HasValue());
  combo.TypeText("x");
  combo.PressKey(tk::VK_DELETE);
  EXPECT_EQ(combo.GetValue(), "上海");
  combo.SetReadOnly(false);
  // With everything selected, typing replaces the old text instead of adding to it.
  combo.SelectAll();
  combo.TypeText("深圳");
  EXPECT_EQ(combo.GetValue(), "深圳");
}

TEST(TkxCustomComboBox, ReadOnlyTextCanStillBeCopied) {
  TkxCustomComboBox combo(nullptr);
  combo.SetStyle(tk::csDropDown);
  combo.SetValue("上海");
  combo.SetReadOnly(true);
  // Emptied first, so that the text found afterwards can only come from the copy.
  tk::Application().SetClipboardText("");
  combo.SelectAll();
  // The shortcut arrives through the same call as typed text, so read-only may not simply discard
  // whatever comes in there.
  combo.TypeText("\x03");  // Ctrl+C
  EXPECT_EQ(tk::Application().ClipboardText(), "上海");
  EXPECT_EQ(combo.GetValue(), "上海");
}

TEST(TKxEdit, KindRefusesWhatCannotBecomeANumber) {
  // Typing is filtered character by character. In "12a-3" the letter and the minus that is not in
  // front are dropped, giving 123; in "1.2.3" the second point is. "-." may stand while typing,
  // since "-.5" could follow, but is not valid as a finished number.
  const struct {
    THEKind kind;
    const char* typed;
    const char* text;
    bool valid;
  } cases[] = {
      {heInteger, "12a-3", "123", true}, {heInteger, "-12", "-12", true},
      {heFloat, "1.2.3", "1.23", true},  {heFloat, "-.", "-.", false},
      {heString, "a-1.", "a-1.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TKxEdit edit(nullptr);
    edit.SetKind(c.kind);
    edit.TypeText(c.typed);
    EXPECT_EQ(edit.GetText(), c.text);
    EXPECT_EQ(edit.IsValid(), c.valid);
  }
}

TEST(TKxEdit, PasteAndEmptiness) {
  TKxEdit edit(nullptr);
  edit.SetKind(heInteger);
  // A paste is taken whole or not at all: "12x" leaves the field empty, where typing would have
  // kept "12".
  edit.Paste("12x");
  EXPECT_EQ(edit.GetText(), "");
  EXPECT_TRUE(edit.IsValid());
  edit.SetAllowEmpty(false);
  EXPECT_FALSE(edit.IsValid());
  edit.Paste("42");
  EXPECT_EQ(edit.GetText(), "42");
  EXPECT_TRUE(edit.IsValid());
  // "42" leaves room for one more character, so of "789" only the 7 arrives.
  edit.SetMaxLength(3);
  edit.TypeText("789");
  EXPECT_EQ(edit.GetText(), "427");
}

TEST(TKxEdit, ShiftInsertPastesUnderTheSameRule) {
  TKxEdit edit(nullptr);
  edit.SetKind(heInteger);
  edit.SetText("7");
  // Selected only once: the refused paste has to leave text and selection alone, or the second
  // paste could not replace the 7.
  edit.SelectAll();
  tk::Application().SetClipboardText("12x");
  edit.PressKey(tk::VK_INSERT, tk::ssShift);
  EXPECT_EQ(edit.GetText(), "7");
  tk::Application().SetClipboardText("-12");
  edit.PressKey(tk::VK_INSERT, tk::ssShift);
  EXPECT_EQ(edit.GetText(), "-12");
}

TEST(TkxfDateTimePicker, UncheckedBoxMeansNoDate) {
  TkxfDateTimePicker picker(nullptr);
  picker.SetShowCheckbox(true);
  const DateTime day = DateTime::FromYmd(2014, 8, 29);
  picker.SetDate(Variant(day));
  EXPECT_TRUE(picker.Checked());
  EXPECT_EQ(picker.GetDate(), Variant(day));
  // With a check box, null is stored by unticking it.
  picker.SetDate(Variant());
  EXPECT_FALSE(picker.Checked());
  EXPECT_TRUE(picker.GetDate().IsNull());
  // Setting a value ticks the box again. The time is kept, but GetDate gives only the day.
  picker.SetDateTime(Variant(DateTime::FromYmdHms(2014, 9, 1, 10, 0, 0)));
  EXPECT_EQ(picker.GetDate(), Variant(DateTime::FromYmd(2014, 9, 1)));
  EXPECT_EQ(picker.GetDateTimeValue(), Variant(DateTime::FromYmdHms(2014, 9, 1, 10, 0, 0)));
  // Text that is no date is ignored: the old date stays, and the box is not unticked as it is for
  // null.
  picker.SetDate(Variant("not a date"));
  EXPECT_EQ(picker.GetDate(), Variant(DateTime::FromYmd(2014, 9, 1)));
}

TEST(TkxfDateTimePicker, WithoutBoxAlwaysHasADate) {
  TkxfDateTimePicker picker(nullptr);
  picker.SetDate(Variant(DateTime::FromYmd(2014, 8, 29)));
  // Without a box the control cannot show "no date", so null leaves the old date in place.
  picker.SetDate(Variant());
  EXPECT_EQ(picker.GetDate(), Variant(DateTime::FromYmd(2014, 8, 29)));
  EXPECT_EQ(picker.DisplayText(), "2014-08-29");
}

TEST(TkxfDateTimePicker, ReadOnlyRefusesThePerson) {
  TkxfDateTimePicker picker(nullptr);
  picker.SetShowCheckbox(true);
  picker.SetDate(Variant(DateTime::FromYmd(2014, 8, 29)));
  int changes = 0;
  // Attached after the date is set, so only the attempts below are counted.
  picker.OnChange = [&](tk::TObject*) { ++changes; };
  ASSERT_TRUE(picker.SetPropertyValue("ReadOnly", true));
  EXPECT_FALSE(picker.Tick(false));
  EXPECT_FALSE(picker.SetDateByUser(DateTime::FromYmd(2015, 1, 1)));
  EXPECT_EQ(changes, 0);
  picker.SetReadOnly(false);
  EXPECT_TRUE(picker.Tick(false));
  EXPECT_TRUE(picker.GetDate().IsNull());
  EXPECT_EQ(changes, 1);
}

// A renderer holds the toolkit's picker; the lock must hold through that pointer too.
TEST(TkxfDateTimePicker, ReadOnlyHoldsThroughAPlainPicker) {
  TkxfDateTimePicker host(nullptr);
  host.SetShowCheckbox(true);
  const DateTime day = DateTime::FromYmd(2014, 8, 29);
  host.SetDate(Variant(day));
  host.SetReadOnly(true);
  // Through the base pointer only virtual calls reach the host's class, so an override that merely
  // hides a base method would fail here.
  tk::TDateTimePicker* picker = &host;
  int changes = 0;
  picker->OnChange = [&](tk::TObject*) { ++changes; };
  EXPECT_FALSE(picker->Tick(false));
  EXPECT_FALSE(picker->SetDateByUser(DateTime::FromYmd(2015, 1, 1)));
  picker->TypeText(" ");  // the space key ticks the box
  EXPECT_TRUE(picker->Checked());
  EXPECT_EQ(picker->Date(), day);
  EXPECT_EQ(changes, 0);
  host.SetReadOnly(false);
  // The same key now works, which shows that it was the lock that stopped it before.
  picker->TypeText(" ");
  EXPECT_FALSE(picker->Checked());
  EXPECT_EQ(changes, 1);

  TkxfMonthCalendar calendar(nullptr);
  calendar.SetDate(Variant(day));
  calendar.SetReadOnly(true);
  tk::TMonthCalendar* plain = &calendar;
  EXPECT_FALSE(plain->ChooseDate(DateTime::FromYmd(2014, 9, 1)));
  EXPECT_EQ(plain->Date(), day);
}

TEST(TkxfMonthCalendar, VariantDateAndReadOnly) {
  TkxfMonthCalendar calendar(nullptr);
  calendar.SetDate(Variant(DateTime::FromYmd(2014, 8, 29)));
  // The calendar has no empty state either: null keeps the date.
  calendar.SetDate(Variant());
  EXPECT_EQ(calendar.GetDate(), Variant(DateTime::FromYmd(2014, 8, 29)));
  calendar.SetReadOnly(true);
  EXPECT_FALSE(calendar.ChooseDate(DateTime::FromYmd(2014, 9, 1)));
  calendar.SetReadOnly(false);
  EXPECT_TRUE(calendar.ChooseDate(DateTime::FromYmd(2014, 9, 1)));
  EXPECT_EQ(calendar.GetDate(), Variant(DateTime::FromYmd(2014, 9, 1)));
}

}  // namespace
}  // namespace kx::host
