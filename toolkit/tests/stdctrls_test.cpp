/*
 * Drives the standard controls as a program would, through setters, and as a person would, through
 * typing, key presses, clicks and choosing, and checks which events each way raises. EditForm and
 * ComboForm build a shown form whose handlers write to a log, which the tests compare in order.
 * User actions need an enabled, visible control on a shown form, so each test shows its form
 * before acting on it. The last test covers string-list parsing without a form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {
namespace {

struct EditForm : TForm {
  EditForm() : TForm(nullptr) {
    edt = new TEdit(this);
    edt->SetParent(this);
    edt->OnChange = [this](TObject*) { log.push_back("change " + edt->Text()); };
    // A second field gives the tests somewhere to move the focus to.
    other = new TEdit(this);
    other->SetParent(this);
    Show();
  }
  TEdit *edt, *other;
  std::vector<std::string> log;
};

TEST(Edit, TypingGoesThroughTheFormPreviewThenTheControl) {
  EditForm f;
  std::string order;
  f.SetKeyPreview(true);
  f.OnKeyPress = [&](TObject*, char32_t& key) {
    order += "F";
    if (key == '-') key = 0;  // the form swallows it
  };
  f.edt->OnKeyPress = [&](TObject*, char32_t& key) {
    order += "C";
    if (key == '_') key = 0;
  };
  EXPECT_TRUE(f.edt->TypeText("a-b_c"));
  EXPECT_EQ(f.edt->Text(), "abc");
  // "a" passes form then control (FC), "-" stops at the form (F), and "b", "_" and "c" each reach
  // both (FC). The "_" is zeroed only in the control's handler, so it still counts there but never
  // enters the text.
  EXPECT_EQ(order, "FCFFCFCFC");
  EXPECT_EQ(f.log, (std::vector<std::string>{"change a", "change ab", "change abc"}));
}

TEST(Edit, MaxLengthCountsCharactersAndReadOnlyRefusesTyping) {
  EditForm f;
  f.edt->SetMaxLength(4);
  f.edt->TypeText("合同ab12");
  // Four characters fill the limit although they take eight bytes, three for each Chinese
  // character; the typed "12" is dropped.
  EXPECT_EQ(f.edt->Text(), "合同ab");
  f.edt->TypeText("\b");
  EXPECT_EQ(f.edt->Text(), "合同a");
  f.edt->SetReadOnly(true);
  // Both the letter and the backspace are refused, so read-only guards against deleting as well as
  // inserting.
  f.edt->TypeText("x\b");
  EXPECT_EQ(f.edt->Text(), "合同a");
  f.edt->SelectAll();
  f.edt->PressKey('C', ssCtrl);  // copying still works
  EXPECT_EQ(Application().ClipboardText(), "合同a");
}

TEST(Edit, ProgramTextRaisesOnChangeOnlyWhenItDiffers) {
  EditForm f;
  f.edt->SetText("x");
  f.edt->SetText("x");
  f.edt->SetText("");
  // The second "x" equals the current text and raises nothing. Clearing is a real change, logged
  // with an empty text after the space.
  EXPECT_EQ(f.log, (std::vector<std::string>{"change x", "change "}));
}

TEST(Edit, VerbsOnDisabledOrHiddenControlsDoNothing) {
  EditForm f;
  f.edt->SetEnabled(false);
  EXPECT_FALSE(f.edt->TypeText("a"));
  // Each obstacle is lifted before the next is set, so every refusal has a single cause: disabled,
  // hidden, then a hidden form.
  f.edt->SetEnabled(true);
  f.edt->SetVisible(false);
  EXPECT_FALSE(f.edt->TypeText("a"));
  f.edt->SetVisible(true);
  f.Hide();
  EXPECT_FALSE(f.edt->TypeText("a"));
  EXPECT_EQ(f.edt->Text(), "");
}

TEST(Edit, ClickingInPutsTheCaretAtTheEndTabbingInSelectsAll) {
  EditForm f;
  f.edt->SetText("12");
  f.other->SetFocus();
  // Typing into a field without the focus counts as clicking into it, so the caret goes to the end
  // and "3" lands after "12".
  f.edt->TypeText("3");
  EXPECT_EQ(f.edt->Text(), "123");
  f.other->SetFocus();
  f.other->PressKey(VK_TAB);  // wraps to edt, selecting its text
  ASSERT_TRUE(f.edt->Focused());
  // Tabbing in selected "123", so the typed character replaces all of it.
  f.edt->TypeText("9");
  EXPECT_EQ(f.edt->Text(), "9");
}

TEST(Edit, PasteGoesThroughTheClipboardAndThePasteKey) {
  EditForm f;
  // A key filter refuses the paste key when the clipboard holds a hyphen.
  f.edt->OnKeyPress = [](TObject*, char32_t& key) {
    // A paste reaches OnKeyPress as character 22 (Ctrl+V) with the clipboard already filled, which
    // lets a filter inspect the text and cancel by zeroing the key.
    if (key == 22 && Application().ClipboardText().find('-') != std::string::npos) key = 0;
  };
  // True although the filter blocked the text: the result does not say whether anything was
  // inserted.
  EXPECT_TRUE(f.edt->Paste("AB-12"));
  EXPECT_EQ(f.edt->Text(), "");
  EXPECT_TRUE(f.edt->Paste("AB12"));
  EXPECT_EQ(f.edt->Text(), "AB12");
  EXPECT_TRUE(f.other->Paste("first\r\nsecond"));
  EXPECT_EQ(f.other->Text(), "first");  // one line only
}

TEST(Edit, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  EditForm f;
  std::vector<std::string> log;
  f.edt->OnKeyPress = [&](TObject*, char32_t& key) { log.push_back("key " + std::to_string(key)); };
  auto* ok = new TButton(&f);
  ok->SetParent(&f);
  ok->OnClick = [&](TObject*) { log.push_back("ok"); };
  auto* cancel = new TButton(&f);
  cancel->SetParent(&f);
  cancel->SetCancel(true);
  cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
  f.edt->PressKey(VK_RETURN);  // no default button: the field sees Enter
  ok->SetDefault(true);
  f.edt->PressKey(VK_RETURN);
  f.edt->PressKey(VK_ESCAPE);
  // A hidden Cancel button no longer claims Escape, so the next press reaches the field as key 27.
  cancel->SetVisible(false);
  f.edt->PressKey(VK_ESCAPE);
  // The field logs nothing for the Enter and Escape presses that a button took; the button's click
  // replaces the key event.
  EXPECT_EQ(log, (std::vector<std::string>{"key 13", "ok", "cancel", "key 27"}));
}

TEST(Edit, EnterOnAFocusedButtonPressesThatButton) {
  EditForm f;
  std::vector<std::string> log;
  auto* ok = new TButton(&f);
  ok->SetParent(&f);
  ok->SetDefault(true);
  ok->OnClick = [&](TObject*) { log.push_back("ok"); };
  auto* other = new TButton(&f);
  other->SetParent(&f);
  other->OnClick = [&](TObject*) { log.push_back("other"); };
  // The focused button wins over the default one for Enter, and Space presses it too, so "ok"
  // never appears.
  other->PressKey(VK_RETURN);
  other->PressKey(VK_SPACE);
  EXPECT_EQ(log, (std::vector<std::string>{"other", "other"}));
}

TEST(Memo, LinesAndTextAreOneText) {
  TForm form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  form.Show();
  memo->Lines().Add("一、EXCEL文件");
  memo->Lines().Add("");
  memo->Lines().Add("第一字段");
  // Lines are joined with CR LF, without a break after the last one, and the empty middle line
  // survives as two breaks in a row.
  EXPECT_EQ(memo->Text(), "一、EXCEL文件\r\n\r\n第一字段");
  memo->SetText("a\r\nb");
  ASSERT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Lines()[1], "b");
  // Far past the end of the four-character text; the caret stops at the end, so the typing below
  // appends.
  memo->SetSelStart(99);
  memo->TypeText("\rc");  // Enter makes a new line in a memo
  EXPECT_EQ(memo->Lines().Count(), 3);
  EXPECT_EQ(memo->Lines()[2], "c");
}

TEST(CheckBox, SettingCheckedClicksAndAClickToggles) {
  TForm form(nullptr);
  auto* box = new TCheckBox(&form);
  box->SetParent(&form);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->SetChecked(true);
  box->SetChecked(true);
  // Setting the value from code raises OnClick, but only when it changes; the repeated call adds
  // nothing.
  EXPECT_EQ(clicks, 1);
  form.Show();
  box->Click();
  EXPECT_FALSE(box->Checked());
  // Tick returns whether the state changed. The box is already unchecked here, so this call adds
  // no click; Click and Tick(true) bring the count to 3.
  EXPECT_FALSE(box->Tick(false));
  EXPECT_TRUE(box->Tick(true));
  EXPECT_EQ(clicks, 3);
  box->SetAllowGrayed(true);
  box->Click();
  // With graying allowed, a click on a checked box leads to grayed instead of unchecked.
  EXPECT_EQ(box->State(), cbGrayed);
}

struct ComboForm : TForm {
  ComboForm() : TForm(nullptr) {
    cbb = new TComboBox(this);
    cbb->SetParent(this);
    cbb->Items().SetDelimited("融资,融券", ',');
    for (const char* name : {"OnClick", "OnChange", "OnDropDown", "OnCloseUp"}) {
      // The handler outlives the loop, so it captures its own copy of the name.
      std::string n = name;
      TNotifyEvent handler = [this, n](TObject*) { log.push_back(n); };
      if (n == "OnClick") cbb->OnClick = handler;
      if (n == "OnChange") cbb->OnChange = handler;
      if (n == "OnDropDown") cbb->OnDropDown = handler;
      if (n == "OnCloseUp") cbb->OnCloseUp = handler;
    }
    Show();
  }
  TComboBox* cbb;
  std::vector<std::string> log;
};

TEST(ComboBox, AProgramChoosingRaisesNothing) {
  ComboForm f;
  f.cbb->SetStyle(csDropDownList);
  f.cbb->SetItemIndex(1);
  EXPECT_EQ(f.cbb->Text(), "融券");
  f.cbb->SetText("融资");
  EXPECT_EQ(f.cbb->ItemIndex(), 0);
  // In the list-only style the text must be an entry; an unknown one clears the choice and leaves
  // the text empty.
  f.cbb->SetText("全部");
  EXPECT_EQ(f.cbb->ItemIndex(), -1);
  EXPECT_EQ(f.cbb->Text(), "");
  // An index past the end selects nothing instead of throwing.
  f.cbb->SetItemIndex(7);
  EXPECT_EQ(f.cbb->ItemIndex(), -1);
  EXPECT_TRUE(f.log.empty());
}

TEST(ComboBox, APersonChoosingRaisesTheEventsInOrder) {
  ComboForm f;
  EXPECT_TRUE(f.cbb->ChooseItem(1));
  EXPECT_EQ(f.cbb->Text(), "融券");
  EXPECT_EQ(f.log, (std::vector<std::string>{"OnDropDown", "OnClick", "OnChange", "OnCloseUp"}));
  f.log.clear();
  f.cbb->ChooseText("融券");  // the same entry again changes nothing
  EXPECT_EQ(f.log, (std::vector<std::string>{"OnDropDown", "OnCloseUp"}));
  f.log.clear();
  f.cbb->OnSelect = [&](TObject*) { f.log.push_back("OnSelect"); };
  f.cbb->ChooseItem(0);
  // Once OnSelect is assigned it takes the place of OnChange, although the OnChange handler is
  // still set.
  EXPECT_EQ(f.log, (std::vector<std::string>{"OnDropDown", "OnClick", "OnSelect", "OnCloseUp"}));
  // Choosing an entry that isn't in the list, by text or by index, fails with false.
  EXPECT_FALSE(f.cbb->ChooseText("全部"));
  EXPECT_FALSE(f.cbb->ChooseItem(5));
}

TEST(ComboBox, TypingIntoTheEditPartRaisesOnChange) {
  ComboForm f;
  f.cbb->TypeText("融资");
  EXPECT_EQ(f.cbb->ItemIndex(), 0);  // the text equals an entry
  f.cbb->TypeText("x");
  EXPECT_EQ(f.cbb->ItemIndex(), -1);
  EXPECT_EQ(f.cbb->Text(), "融资x");
  // One event per typed character: two for the first string and one for "x".
  EXPECT_EQ(f.log, (std::vector<std::string>{"OnChange", "OnChange", "OnChange"}));
}

TEST(ComboBox, ListOnlyStyleJumpsByTheTypedLetterAndArrows) {
  ComboForm f;
  f.cbb->SetStyle(csDropDownList);
  f.cbb->Items().SetDelimited("Apple,Banana,apricot", ',');
  f.cbb->TypeText("a");
  EXPECT_EQ(f.cbb->ItemIndex(), 0);
  f.cbb->TypeText("a");
  // The search ignores case and goes on from the current entry, so the second "a" skips Banana and
  // lands on apricot.
  EXPECT_EQ(f.cbb->ItemIndex(), 2);
  f.cbb->PressKey(VK_UP);
  EXPECT_EQ(f.cbb->ItemIndex(), 1);
  f.cbb->PressKey(VK_F4);
  EXPECT_TRUE(f.cbb->DroppedDown());
  f.cbb->PressKey(VK_ESCAPE);
  EXPECT_FALSE(f.cbb->DroppedDown());
}

TEST(ComboBox, TheListClosesWhenTheFocusLeaves) {
  ComboForm f;
  auto* other = new TEdit(&f);
  other->SetParent(&f);
  f.cbb->DropDown();
  // Typing into another field moves the focus there, which closes the open list and raises
  // OnCloseUp.
  other->TypeText("x");
  EXPECT_FALSE(f.cbb->DroppedDown());
  EXPECT_EQ(f.log, (std::vector<std::string>{"OnDropDown", "OnCloseUp"}));
}

TEST(ComboBox, RemovingItemsClearsAChoiceBeyondTheEnd) {
  ComboForm f;
  f.cbb->SetItemIndex(1);
  f.cbb->Items().Delete(1);
  // One entry is left, so index 1 no longer exists and the choice resets to -1.
  EXPECT_EQ(f.cbb->ItemIndex(), -1);
  f.cbb->SetItemIndex(0);
  f.cbb->Clear();
  EXPECT_EQ(f.cbb->Items().Count(), 0);
  EXPECT_EQ(f.cbb->Text(), "");
}

TEST(Strings, DelimitedAndCommaText) {
  TStrings s;
  s.SetDelimited("1351,1353", ',');
  EXPECT_EQ(s.Count(), 2);
  s.SetDelimited("", ',');
  // An empty string gives no entries at all, while an empty piece between two delimiters is kept
  // as an entry.
  EXPECT_EQ(s.Count(), 0);
  s.SetDelimited("a,,b", ',');
  EXPECT_EQ(s.Items(), (std::vector<std::string>{"a", "", "b"}));
  // Quotes protect the space, and a doubled quote inside them stands for one. CommaText writes
  // quotes only around entries that need them, so c stays bare.
  s.SetCommaText("\"a b\",c,\"d\"\"e\"");
  EXPECT_EQ(s.Items(), (std::vector<std::string>{"a b", "c", "d\"e"}));
  EXPECT_EQ(s.CommaText(), "\"a b\",c,\"d\"\"e\"");
  EXPECT_THROW(s.Strings(3), std::out_of_range);
}

}  // namespace
}  // namespace tk
