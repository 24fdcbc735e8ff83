/*
 * Runs FilterKey both directly and as a text field's key-press handler, where a character that
 * must not get through is set to 0. A paste reaches the filter as the single character kPasteChar
 * and is judged by the text on the clipboard, so it passes or fails as a whole. Typed text is
 * judged one character at a time, so only the offending ones go missing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/framework/kxPosKeyPress.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

// A contract-number field whose key-press handler runs the filter, as the editors bind it.
class KeyFilterTest : public ::testing::Test {
 protected:
  KeyFilterTest() : form(new tk::TForm(nullptr)) {
    edit = new tk::TEdit(form.get());
    edit->SetParent(form.get());
    edit->OnKeyPress = [](tk::TObject*, char32_t& key) { FilterKey(key); };
    form->Show();
  }
  // Declared before the form, so it is built first and destroyed last, after the form.
  tk::testing::ScriptedPlatformScope platform;
  std::unique_ptr<tk::TForm> form;
  tk::TEdit* edit = nullptr;
};

TEST_F(KeyFilterTest, TypedPunctuationIsDroppedAndEverythingElseKept) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"HT-2024_01", "HT202401"},
      {"a!b\"c'd,e.f:g;h?i", "abcdefghi"},
      {"1#2$3%4&5*6+7=8@9^0", "1234567890"},
      {"(x)/<y>[z]\\`{w}~|", "xyzw"},
      {"AB 12 回购合同", "AB 12 回购合同"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The cases share one field, so text left by one would run into the next.
    edit->SetText("");
    edit->TypeText(c.typed);
    EXPECT_EQ(edit->Text(), c.kept);
  }
}

TEST_F(KeyFilterTest, BackspaceAndEnterAlwaysPass) {
  edit->TypeText("AB");
  edit->PressKey(tk::VK_BACK);
  EXPECT_EQ(edit->Text(), "A");
  char32_t enter = 13, back = 8;
  FilterKey(enter);
  FilterKey(back);
  EXPECT_EQ(enter, 13u);
  EXPECT_EQ(back, 8u);
}

TEST_F(KeyFilterTest, PasteIsRefusedWholeWhenItsTextHoldsPunctuation) {
  // A true answer does not mean that text went in: one dash refuses "AB" and "12" too.
  EXPECT_TRUE(edit->Paste("AB-12"));
  EXPECT_EQ(edit->Text(), "");
  edit->Paste("AB12");
  EXPECT_EQ(edit->Text(), "AB12");
  edit->Paste("合同 7");
  EXPECT_EQ(edit->Text(), "AB12合同 7");
}

TEST_F(KeyFilterTest, PasteOfAnEmptyClipboardPasses) {
  tk::Application().SetClipboardText("");
  char32_t paste = kPasteChar;
  FilterKey(paste);
  EXPECT_EQ(paste, kPasteChar);
}

TEST_F(KeyFilterTest, CallerAllowedCharactersPassTypedAndPasted) {
  char32_t dash = '-', dot = '.';
  FilterKey(dash, "-");
  // The second argument lists what may pass besides the usual characters; the dot is not in it and
  // becomes 0.
  FilterKey(dot, "-");
  EXPECT_EQ(dash, U'-');
  EXPECT_EQ(dot, 0u);
  tk::Application().SetClipboardText("2024-01");
  char32_t paste = kPasteChar;
  FilterKey(paste, "-");
  EXPECT_EQ(paste, kPasteChar);
}

}  // namespace
}  // namespace kx::plugin
