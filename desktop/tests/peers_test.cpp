// Peers follow the model: what a control holds is what its widget shows.
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "desktop/tests/qt_test_env.h"
#include "toolkit/extctrls.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop::testing {
namespace {

// This is 0xF0F0F0, or 240 * 65536 + 240 * 256 + 240. Its three bytes are equal, so red and blue
// may be read in either order and the widget still shows QColor(240, 240, 240).
constexpr tk::TColor kReadOnlyGrey = 15790320;

// A small dialog of our own: a label, an edit, an amount, a check box and a button on a panel.
class PeerForm : public QtTest {
 protected:
  PeerForm() {
    form = MakeForm(429, 322);
    form->SetCaption("测试窗口");
    panel = Place<tk::TPanel>(form.get(), 0, 0, 429, 100);
    label = Place<tk::TLabel>(panel, 10, 10, 60, 12);
    label->SetCaption("＊合同编号");
    edit = Place<tk::TEdit>(panel, 80, 6, 150, 21);
    amount = Place<tk::TCurrencyEdit>(panel, 80, 36, 150, 21);
    check = Place<tk::TCheckBox>(panel, 80, 66, 120, 17);
    check->SetCaption("自动");
    button = Place<tk::TButton>(form.get(), 250, 280, 85, 25);
    button->SetCaption("确定");
  }
  // The form goes before ~QtTest() runs Settle(), which then carries out any widget deletions the
  // form has left pending.
  ~PeerForm() override { form.reset(); }

  std::unique_ptr<tk::TForm> form;
  // The fixture does not delete these itself; a test that frees one sets its pointer to null.
  tk::TPanel* panel = nullptr;
  tk::TLabel* label = nullptr;
  tk::TEdit* edit = nullptr;
  tk::TCurrencyEdit* amount = nullptr;
  tk::TCheckBox* check = nullptr;
  tk::TButton* button = nullptr;
};

TEST_F(PeerForm, ShowingTheFormGivesEveryControlItsWidgetWhereTheModelPlacesIt) {
  form->Show();
  QWidget* window = WidgetOf(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "测试窗口");
  EXPECT_EQ(window->size(), QSize(429, 322));
  // The position counts from the panel, which is the parent widget, not from the window.
  EXPECT_EQ(WidgetOf(edit)->geometry(), QRect(80, 6, 150, 21));
  EXPECT_EQ(WidgetOf(edit)->parentWidget(), WidgetOf(panel));
  EXPECT_EQ(As<QPushButton>(button)->text().toStdString(), "确定");
  EXPECT_EQ(As<QLabel>(label)->text().toStdString(), "＊合同编号");
}

TEST_F(PeerForm, WidgetsFollowLaterChangesOfTheModel) {
  form->Show();
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> shows;
  };
  // The cases run in order on one form, so each starts from what the earlier ones left: "shown
  // again" needs "hidden" before it. The lambdas look the widget up when called, and no Settle()
  // stands between change and check, so a setter must have updated the widget by the time it
  // returns.
  const Case cases[] = {
      {"caption", [&] { label->SetCaption("账    套"); },
       [&] { return As<QLabel>(label)->text().toStdString() == "账    套"; }},
      {"hidden", [&] { edit->Hide(); }, [&] { return WidgetOf(edit)->isHidden(); }},
      {"shown again", [&] { edit->Show(); }, [&] { return WidgetOf(edit)->isVisible(); }},
      {"disabled", [&] { button->SetEnabled(false); },
       [&] { return !WidgetOf(button)->isEnabled(); }},
      {"moved", [&] { edit->SetBounds(90, 8, 120, 21); },
       [&] { return WidgetOf(edit)->geometry() == QRect(90, 8, 120, 21); }},
      {"form caption", [&] { form->SetCaption("新建回购合同"); },
       [&] { return WidgetOf(form.get())->windowTitle().toStdString() == "新建回购合同"; }},
      {"check box", [&] { check->SetChecked(true); },
       [&] { return As<QCheckBox>(check)->isChecked(); }},
      {"text", [&] { edit->SetText("HG-001"); },
       [&] { return As<QLineEdit>(edit)->text().toStdString() == "HG-001"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(c.shows());
  }
}

TEST_F(PeerForm, AHiddenParentHidesItsChildrenAndAReparentedControlMovesWithIt) {
  form->Show();
  panel->Hide();
  // The edit itself was not hidden; isVisible() is false because its parent is.
  EXPECT_FALSE(WidgetOf(edit)->isVisible());
  edit->SetParent(form.get());
  EXPECT_EQ(WidgetOf(edit)->parentWidget(), WidgetOf(form.get()));
  // Qt hides a widget when its parent changes, so it has to be shown again after the move.
  EXPECT_TRUE(WidgetOf(edit)->isVisible());
}

TEST_F(PeerForm, AControlMadeReadOnlyByPropertyNameTurnsReadOnlyAndGrey) {
  form->Show();
  // As the dialogs lock a control: by the published names, not by its class.
  ASSERT_TRUE(edit->SetPropertyValue("ReadOnly", kx::data::Variant(true)));
  ASSERT_TRUE(edit->SetPropertyValue("Color", kx::data::Variant(int64_t{kReadOnlyGrey})));
  auto* line = As<QLineEdit>(edit);
  EXPECT_TRUE(line->isReadOnly());
  EXPECT_EQ(line->palette().color(QPalette::Base), QColor(240, 240, 240));

  // The typed setters must undo what the property names did, so both ways have to reach the same
  // state.
  edit->SetReadOnly(false);
  edit->SetColor(tk::clWindow);
  EXPECT_FALSE(line->isReadOnly());
  EXPECT_EQ(line->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(PeerForm, ThePeerOfAControlMadeAfterTheFormShowsPullsTheWholeState) {
  form->Show();
  // Text, read-only state and bounds are set while the edit has no parent. A peer that passed on
  // only later changes would show none of them.
  auto* late = new tk::TEdit(form.get());
  late->SetText("早先的文字");
  late->SetReadOnly(true);
  late->SetBounds(80, 200, 100, 21);
  // Only now does it join the showing form.
  late->SetParent(form.get());
  auto* line = As<QLineEdit>(late);
  EXPECT_EQ(line->text().toStdString(), "早先的文字");
  EXPECT_TRUE(line->isReadOnly());
  EXPECT_EQ(line->geometry(), QRect(80, 200, 100, 21));
}

TEST_F(PeerForm, TheDialogFontIsATwelvePixelFontThatHasChineseCharacters) {
  form->Show();
  const QFont font = WidgetOf(label)->font();
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'账'));
  // A caption wider on screen than the model measured is not cut off.
  label->SetAutoSize(false);
  // Four Chinese characters in a 12 pixel font take about 48 pixels, so a width of 20 forces the
  // widget to be wider than its control.
  label->SetBounds(10, 10, 20, 12);
  label->SetCaption("合同编号");
  const QLabel* view = As<QLabel>(label);
  EXPECT_GE(view->width(), QFontMetrics(view->font()).horizontalAdvance(view->text()));
  EXPECT_GE(view->height(), QFontMetrics(view->font()).height());
}

TEST_F(PeerForm, AnAmountEditShowsItsDisplayFormatUntilItIsBeingEdited) {
  amount->SetDisplayFormat(",0.00");
  amount->SetValue(1234567.5);
  form->Show();
  auto* line = As<QLineEdit>(amount);
  EXPECT_EQ(line->text().toStdString(), "1,234,567.50");
  // alignment() also carries the vertical flags, so they are masked off before the comparison.
  EXPECT_EQ(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  QTest::mouseClick(line, Qt::LeftButton);
  EXPECT_TRUE(amount->Focused());
  EXPECT_EQ(line->text().toStdString(), amount->DisplayText());
  // The text being edited has no thousands separators, unlike the 1,234,567.50 shown before the
  // click.
  EXPECT_EQ(line->text().toStdString().find(','), std::string::npos);
}

TEST_F(PeerForm, FocusFollowsTheModel) {
  form->Show();
  edit->SetFocus();
  EXPECT_EQ(FocusWidget(), WidgetOf(edit));
  // A second move shows that focus also leaves the edit, not just that it arrives there.
  amount->SetFocus();
  EXPECT_EQ(FocusWidget(), WidgetOf(amount));
}

TEST_F(PeerForm, FreeingAControlRemovesItsWidget) {
  form->Show();
  // QPointer turns null when the widget is destroyed, so the check does not touch freed memory.
  QPointer<QWidget> widget = WidgetOf(check);
  delete check;
  check = nullptr;
  // Carries out a deletion that was only posted, which would otherwise leave the widget alive at
  // the check.
  Settle();
  EXPECT_TRUE(widget.isNull());
}

}  // namespace
}  // namespace kx::desktop::testing
