// A person's clicks and typing, as real widget events, reach the model through its verbs.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "desktop/tests/qt_test_env.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop::testing {
namespace {

// Drives toolkit controls from the Qt side and checks what arrives on the model side. Each test
// gets a freshly built form, shows it, finds the Qt widget of a control through WidgetOf or As,
// and sends it clicks, keys or an input method event. Keys go to FocusWidget(), so a field has to
// be clicked or given SetFocus first, or the text lands elsewhere. The expectations then read the
// control, and in places the widget too, to see that both agree. Handlers that only count calls
// tell one event from none or two.
class InputForm : public QtTest {
 protected:
  InputForm() {
    form = MakeForm(300, 200);
    code = Place<tk::TEdit>(form.get(), 10, 10, 150, 21);
    name = Place<tk::TEdit>(form.get(), 10, 40, 150, 21);
    combo = Place<tk::TComboBox>(form.get(), 10, 70, 150, 21);
    combo->SetStyle(tk::csDropDownList);
    combo->Items().Add("上海");
    combo->Items().Add("深圳");
    combo->OnChange = [this](tk::TObject*) { ++combo_changes; };
    check = Place<tk::TCheckBox>(form.get(), 10, 100, 100, 17);
    check->SetCaption("手工");
    ok = Place<tk::TButton>(form.get(), 200, 160, 85, 25);
    ok->SetCaption("确定");
    ok->OnClick = [this](tk::TObject*) { ++clicks; };
  }
  // The handlers capture this, so the form goes here, in the destructor body, while the counters
  // they write still exist and before the QtTest base is torn down.
  ~InputForm() override { form.reset(); }

  std::unique_ptr<tk::TForm> form;
  // The fixture never deletes the controls behind these pointers, and they must not be used once
  // form has been reset.
  tk::TEdit* code = nullptr;
  tk::TEdit* name = nullptr;
  tk::TComboBox* combo = nullptr;
  tk::TCheckBox* check = nullptr;
  tk::TButton* ok = nullptr;
  int clicks = 0;
  int combo_changes = 0;
};

TEST_F(InputForm, ClickingAFieldAndTypingFillsTheModel) {
  form->Show();
  QTest::mouseClick(WidgetOf(name), Qt::LeftButton);
  EXPECT_TRUE(name->Focused());
  QTest::keyClicks(FocusWidget(), "HG-7");
  EXPECT_EQ(name->Text(), "HG-7");
  QTest::keyClick(FocusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(name->Text(), "HG-");
  EXPECT_EQ(As<QLineEdit>(name)->text().toStdString(), "HG-");
  // The other field stays empty, which shows that the keys followed the click and not the order in
  // which the fields were placed.
  EXPECT_EQ(code->Text(), "");
}

TEST_F(InputForm, CommittedInputMethodTextReachesTheModel) {
  form->Show();
  QTest::mouseClick(WidgetOf(code), Qt::LeftButton);
  // Composed text comes as a commit string without key events, so keyClicks would not cover this
  // path. sendEvent delivers it before returning, and the model can be checked at once.
  QInputMethodEvent event;
  event.setCommitString(QStringLiteral("融资"));
  QApplication::sendEvent(FocusWidget(), &event);
  EXPECT_EQ(code->Text(), "融资");
}

TEST_F(InputForm, TabMovesTheFocusTheModelsWay) {
  form->Show();
  code->SetFocus();
  QTest::keyClick(FocusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(name->Focused());
  EXPECT_EQ(FocusWidget(), WidgetOf(name));
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
  QTest::keyClick(FocusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(code->Focused());
}

TEST_F(InputForm, TypingIntoAReadOnlyFieldChangesNothing) {
  code->SetText("1001");
  code->SetReadOnly(true);
  form->Show();
  QTest::mouseClick(WidgetOf(code), Qt::LeftButton);
  QTest::keyClicks(FocusWidget(), "99");
  EXPECT_EQ(code->Text(), "1001");
  EXPECT_EQ(As<QLineEdit>(code)->text().toStdString(), "1001");
}

TEST_F(InputForm, ButtonsAndCheckBoxesAnswerClicks) {
  form->Show();
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(ok->Focused());
  QTest::mouseClick(WidgetOf(check), Qt::LeftButton);
  EXPECT_TRUE(check->Checked());
  // A disabled button is not reachable: the click does nothing.
  ok->SetEnabled(false);
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputForm, EnterPressesTheDefaultButtonThroughTheModel) {
  ok->SetDefault(true);
  form->Show();
  // The focus is in a text field, not on the button, so a count of 1 can only come from Return
  // being passed on to the default button.
  code->SetFocus();
  QTest::keyClick(FocusWidget(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputForm, ChoosingFromTheListOpensItThroughTheModelAndPicksTheEntry) {
  form->Show();
  auto* view = As<QComboBox>(combo);
  QTest::mouseClick(view, Qt::LeftButton);
  EXPECT_TRUE(combo->DroppedDown());
  ASSERT_TRUE(view->view()->isVisible());
  // Qt ignores a release that comes right after the list opened.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // Rows count from 0, so row 1 is the second entry. visualRect answers in viewport coordinates,
  // which is why the click goes to the viewport and not to the list view itself.
  const QRect second = view->view()->visualRect(view->model()->index(1, 0));
  QTest::mouseClick(view->view()->viewport(), Qt::LeftButton, {}, second.center());
  Settle();
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo_changes, 1);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(view->currentIndex(), 1);
}

TEST_F(InputForm, ClosingTheListWithoutChoosingClosesItInTheModel) {
  form->Show();
  auto* view = As<QComboBox>(combo);
  QTest::mouseClick(view, Qt::LeftButton);
  ASSERT_TRUE(combo->DroppedDown());
  // The list is closed from the Qt side, so the model has to learn of it. Nothing was picked: the
  // index stays at -1 and OnChange is not called.
  view->hidePopup();
  Settle();
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo_changes, 0);
}

TEST_F(InputForm, CtrlCCopiesTheSelectionThroughTheModel) {
  code->SetText("HG20240101");
  form->Show();
  code->SetFocus();
  code->SelectAll();
  QTest::keyClick(FocusWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(tk::Application().ClipboardText(), "HG20240101");
}

// An amount box as the editors set it up, between two text fields.
class AmountForm : public QtTest {
 public:
  AmountForm() {
    form = MakeForm(300, 120);
    before = Place<tk::TEdit>(form.get(), 10, 10, 150, 21);
    amount = Place<tk::TCurrencyEdit>(form.get(), 10, 40, 150, 21);
    amount->SetMaxValue(999999999999.99);
    amount->SetDisplayFormat(",0.00");
    after = Place<tk::TEdit>(form.get(), 10, 70, 150, 21);
  }
  ~AmountForm() override { form.reset(); }

  // Reads the text in the widget, not the value: after typing it is "1000000" while the box has
  // the focus and "1,000,000.00" once it is left.
  std::string Shown() const { return As<QLineEdit>(amount)->text().toStdString(); }

  std::unique_ptr<tk::TForm> form;
  tk::TEdit* before = nullptr;
  tk::TCurrencyEdit* amount = nullptr;
  tk::TEdit* after = nullptr;
};

TEST_F(AmountForm, ReachedByTabTheNumberIsSelectedSoTypingReplacesIt) {
  amount->SetValue(50000);
  form->Show();
  before->SetFocus();
  QTest::keyClick(FocusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(amount->Focused());
  auto* line = As<QLineEdit>(amount);
  EXPECT_EQ(line->text().toStdString(), "50000.00");
  // With all eight characters selected, the first digit typed replaces the old number; without the
  // selection the digits would be mixed into 50000.00.
  EXPECT_EQ(line->selectedText().toStdString(), "50000.00");
  QTest::keyClicks(FocusWidget(), "1000000");
  QTest::keyClick(FocusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(after->Focused());
  EXPECT_EQ(Shown(), "1,000,000.00");
  EXPECT_DOUBLE_EQ(amount->Value(), 1000000);
}

// However the box is emptied, by the person's keys or by the screen while the person is in it,
// what is typed next is the whole number.
TEST_F(AmountForm, AClearedBoxTakesTheTypedNumberAsItStands) {
  const struct {
    const char* name;
    // The fixture is passed in as an argument, so its members have to be public: a test class
    // derived from it may not reach protected ones through a plain AmountForm&.
    std::function<void(AmountForm&)> clear;
  } cases[] = {
      {"select all and Backspace",
       [](AmountForm&) {
         QTest::keyClick(FocusWidget(), Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(FocusWidget(), Qt::Key_Backspace);
       }},
      {"End, then Backspace to the start",
       [](AmountForm& f) {
         QTest::keyClick(FocusWidget(), Qt::Key_End);
         // The length is read once, before the first key, so "50000.00" gets eight presses even
         // though the text shrinks meanwhile.
         for (size_t i = f.Shown().size(); i > 0; --i)
           QTest::keyClick(FocusWidget(), Qt::Key_Backspace);
       }},
      {"Home, then Delete to the end",
       [](AmountForm& f) {
         QTest::keyClick(FocusWidget(), Qt::Key_Home);
         for (size_t i = f.Shown().size(); i > 0; --i)
           QTest::keyClick(FocusWidget(), Qt::Key_Delete);
       }},
      {"the screen clears it", [](AmountForm& f) { f.amount->Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one form, so each round puts the value back. The Tab that ended the round
    // before has moved the focus out, and the click enters the box anew.
    amount->SetValue(50000);
    form->Show();
    QTest::mouseClick(WidgetOf(amount), Qt::LeftButton);
    ASSERT_TRUE(amount->Focused());
    c.clear(*this);
    EXPECT_EQ(Shown(), "");
    QTest::keyClicks(FocusWidget(), "1000000");
    EXPECT_EQ(Shown(), "1000000");
    QTest::keyClick(FocusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Shown(), "1,000,000.00");
    EXPECT_DOUBLE_EQ(amount->Value(), 1000000);
  }
}

}  // namespace
}  // namespace kx::desktop::testing
