// Tool bars, trees, date pickers and the account-set chooser on screen.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "desktop/tests/qt_test_env.h"
#include "host/business.h"
#include "host/combobook.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/kxcontrols.h"
#include "toolkit/comctrls.h"
#include "toolkit/imglist.h"

namespace kx::desktop::testing {
namespace {

using kx::data::DateTime;

// A bitmap of one colour, given as 0xAARRGGBB, so a test can recognise an image by a single pixel.
// The width is widened before the multiplication so that the product is not computed in int.
tk::TBitmap Square(int w, int h, uint32_t argb) {
  tk::TBitmap b;
  b.Width = w;
  b.Height = h;
  b.Pixels.assign(static_cast<size_t>(w) * h, argb);
  return b;
}

// The form is made in the constructor, so the SetUp of a derived fixture can already place
// controls on it.
class Controls : public QtTest {
 protected:
  Controls() : form(MakeForm(600, 400)) {}
  ~Controls() override { form.reset(); }
  template <class T>
  T* Make(int left, int top, int width, int height) {
    return Place<T>(form.get(), left, top, width, height);
  }
  std::unique_ptr<tk::TForm> form;
};

TEST_F(Controls, ToolButtonsShowTheirCaptionUnderA36By34Image) {
  auto* images = new tk::TImageList(form.get());
  images->SetSize(36, 34);
  images->Add(Square(36, 34, 0xFF2060C0));
  auto* bar = Make<tk::TToolBar>(0, 0, 600, 60);
  bar->SetImages(images);
  bar->SetShowCaptions(true);
  bar->SetFlat(true);
  bar->SetButtonWidth(56);
  bar->SetButtonHeight(56);
  auto* add = new tk::TToolButton(form.get());
  // The form owns the button, but the bar is its parent: that is what places it among the bar's
  // buttons.
  add->SetParent(bar);
  add->SetCaption("新建");
  add->SetImageIndex(0);
  int clicks = 0;
  add->OnClick = [&](tk::TObject*) { ++clicks; };
  auto* gap = new tk::TToolButton(form.get());
  gap->SetParent(bar);
  gap->SetStyle(tk::tbsSeparator);
  form->Show();
  auto* view = As<QToolButton>(add);
  EXPECT_EQ(view->text().toStdString(), "新建");
  EXPECT_EQ(view->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(view->iconSize(), QSize(36, 34));
  EXPECT_FALSE(view->icon().isNull());
  // The expected rectangle is read from the control, so the test checks that the widget follows
  // the model without fixing the bar's layout in numbers.
  EXPECT_EQ(view->geometry(), QRect(add->Left(), add->Top(), add->Width(), add->Height()));
  QTest::mouseClick(view, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // Hiding a button lets the bar close up; a separator shows no caption.
  add->Hide();
  // isHidden tells that the button itself was hidden, which a false isVisible would not, since
  // that also follows from a hidden parent.
  EXPECT_TRUE(view->isHidden());
  EXPECT_TRUE(As<QToolButton>(gap)->text().isEmpty());
}

TEST_F(Controls, TheTreeShowsItsNodesAndAClickChoosesOne) {
  auto* images = new tk::TImageList(form.get());
  images->SetSize(20, 20);
  // The nodes below use index 2, the grey 0x808080, as their plain image and index 3, the red
  // 0xFF0000, as their selected one. The first two colours are never expected, so a wrong index
  // shows up.
  for (uint32_t c : {0xFF000000u, 0xFF111111u, 0xFF808080u, 0xFFFF0000u})
    images->Add(Square(20, 20, c));
  auto* tree = Make<tk::TTreeView>(0, 0, 169, 300);
  tree->SetImages(images);
  tree->SetShowRoot(false);
  tree->SetIndent(23);
  tree->SetItemHeight(25);
  std::vector<std::string> chosen;
  tree->OnChange = [&](tk::TObject*, tk::TTreeNode* n) { chosen.push_back(n ? n->Text() : "-"); };
  form->Show();
  // The nodes are added after the form is shown, so each must reach a tree widget that already
  // exists.
  for (const char* text : {"回购信息", "回购流水", "回购利息"}) {
    tk::TTreeNode* node = tree->Items().Add(nullptr, text);
    node->SetImageIndex(2);
    node->SetSelectedIndex(3);
  }
  auto* view = As<QTreeWidget>(tree);
  ASSERT_EQ(view->topLevelItemCount(), 3);
  EXPECT_EQ(view->topLevelItem(1)->text(0).toStdString(), "回购流水");
  EXPECT_EQ(view->indentation(), 23);
  EXPECT_EQ(view->visualItemRect(view->topLevelItem(0)).height(), 25);
  // An item view takes its mouse events on the viewport, and visualItemRect gives its rectangle in
  // the viewport's coordinates.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualItemRect(view->topLevelItem(1)).center());
  EXPECT_EQ(tree->Selected(), tree->Items().Root(1));
  EXPECT_EQ(view->currentItem(), view->topLevelItem(1));
  // One click gives exactly one change; a call without a node would have been recorded as "-".
  EXPECT_EQ(chosen, (std::vector<std::string>{"回购流水"}));
  // The chosen node shows its selected image, the others their plain one.
  const QImage selected = view->topLevelItem(1)->icon(0).pixmap(20, 20).toImage();
  const QImage plain = view->topLevelItem(0)->icon(0).pixmap(20, 20).toImage();
  // Pixel (10, 10) lies in the middle of the 20 by 20 image, away from its edges. Row 1 was
  // clicked and shows red; row 0 stays grey.
  EXPECT_EQ(QColor(selected.pixel(10, 10)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(plain.pixel(10, 10)), QColor(128, 128, 128));
  // A rebuilt tree is shown anew; a deleted node leaves.
  tree->Items().Root(2)->Delete();
  EXPECT_EQ(view->topLevelItemCount(), 2);
  tree->Items().Clear();
  EXPECT_EQ(view->topLevelItemCount(), 0);
}

TEST_F(Controls, AnUntickedDatePickerShowsNoDateAndTickingShowsItAgain) {
  auto* picker = Make<kx::host::TkxfDateTimePicker>(10, 10, 120, 21);
  picker->SetShowCheckbox(true);
  picker->SetDate(kx::data::Variant(DateTime::FromYmd(2024, 3, 15)));
  // The empty value unticks the picker but must not lose the date: ticking the box later brings
  // back 2024-03-15. The handler is attached after both calls, so only the person's tick is
  // counted.
  picker->SetDate(kx::data::Variant());
  int changes = 0;
  picker->OnChange = [&](tk::TObject*) { ++changes; };
  form->Show();
  auto* field = WidgetOf(picker)->findChild<QLineEdit*>();
  auto* box = WidgetOf(picker)->findChild<QCheckBox*>();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(picker->Checked());
  EXPECT_EQ(field->text().toStdString(), "2024-03-15");
  EXPECT_EQ(changes, 1);
  // Read-only: a person's tick is refused and the box keeps the model's state.
  picker->SetReadOnly(true);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(picker->Checked());
  EXPECT_TRUE(box->isChecked());
}

TEST_F(Controls, APickerWithoutABoxShowsItsDateInItsFormat) {
  auto* picker = Make<tk::TDateTimePicker>(10, 10, 120, 21);
  picker->SetDate(DateTime::FromYmd(2024, 1, 2));
  // Text between single quotes is taken literally, and MM and dd pad to two digits, so 2 January
  // 2024 reads 2024年01月02日.
  picker->SetFormat("yyyy'年'MM'月'dd'日'");
  form->Show();
  auto* field = WidgetOf(picker)->findChild<QLineEdit*>();
  EXPECT_EQ(field->text().toStdString(), "2024年01月02日");
  // The check box exists in this picker too and is merely hidden, so it can be found and asked.
  EXPECT_TRUE(WidgetOf(picker)->findChild<QCheckBox*>()->isHidden());
  picker->SetDate(DateTime::FromYmd(2025, 6, 30));
  EXPECT_EQ(field->text().toStdString(), "2025年06月30日");
}

// The account-set chooser over the embedded demo database, user admin.
class Chooser : public Controls {
 protected:
  // A failed assertion here makes GoogleTest skip the test body but still run TearDown, so no test
  // goes on with a null chooser.
  void SetUp() override {
    std::string error;
    auto connection = kx::host::InProcessServerConnection::Open(":memory:", "admin", error);
    ASSERT_NE(connection, nullptr) << error;
    kx::host::SetServerConnection(connection);
    book = Make<kx::host::TkxComboBook>(10, 10, 260, 21);
    book->SetStyle(tk::csDropDownList);
    book->OnChange = [this](tk::TObject*) { ++changes; };
  }
  // The connection is global and must not reach the next test. TearDown runs before the
  // destructors, so it is already unset when the form is freed.
  void TearDown() override { kx::host::SetServerConnection(nullptr); }
  // The combo box may be a part inside the chooser's widget or that widget itself; both are
  // handled.
  QComboBox* View() {
    return WidgetOf(book)->findChild<QComboBox*>() ? WidgetOf(book)->findChild<QComboBox*>()
                                                   : As<QComboBox>(book);
  }
  kx::host::TkxComboBook* book = nullptr;
  int changes = 0;
};

TEST_F(Chooser, SingleChoicePicksOneAccountSetFromTheList) {
  form->Show();
  QComboBox* view = View();
  QTest::mouseClick(view, Qt::LeftButton);
  ASSERT_TRUE(view->view()->isVisible());
  ASSERT_EQ(view->count(), 3);
  EXPECT_EQ(view->itemText(1).toStdString(), "1002_恒信纯债债券基金");
  // QComboBox ignores mouse releases in its list for the double-click interval after opening, so
  // an earlier click would choose nothing. The 50 ms are a margin.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(view->view()->viewport(), Qt::LeftButton, {},
                    view->view()->visualRect(view->model()->index(1, 0)).center());
  Settle();
  // Row 1 reads "1002_恒信纯债债券基金", and the value is only the code before the underscore.
  EXPECT_EQ(book->GetValue(), "1002");
  EXPECT_EQ(changes, 1);
}

TEST_F(Chooser, MultipleChoiceTicksSeveralAndTheFieldShowsThemAll) {
  book->SetMultiSelect(true);
  form->Show();
  QComboBox* view = View();
  QTest::mouseClick(view, Qt::LeftButton);
  ASSERT_TRUE(view->view()->isVisible());
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  for (int row : {0, 2})
    QTest::mouseClick(view->view()->viewport(), Qt::LeftButton, {},
                      view->view()->visualRect(view->model()->index(row, 0)).center());
  // The list stays open while ticking.
  EXPECT_TRUE(view->view()->isVisible());
  // The ticked rows 0 and 2 give their codes joined by a comma, and each tick reports a change of
  // its own, hence 2.
  EXPECT_EQ(book->GetValue(), "1001,2001");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(view->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // The text joins the full entries where the value joins only the codes.
  EXPECT_EQ(book->GetText(), "1001_稳健增利债券基金,2001_远航资产管理计划一号");
  view->hidePopup();
  Settle();
  // The list was closed from the widget's side, so this checks that the model learns of it.
  EXPECT_FALSE(book->DroppedDown());
}

TEST_F(Chooser, AReadOnlyChooserDoesNotOpen) {
  book->SetReadOnly(true);
  form->Show();
  QTest::mouseClick(View(), Qt::LeftButton);
  // Both sides are checked: the model must not count as dropped down, and the widget's list must
  // not be on screen.
  EXPECT_FALSE(book->DroppedDown());
  EXPECT_FALSE(View()->view()->isVisible());
}

}  // namespace
}  // namespace kx::desktop::testing
