#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/recordset.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "plugin/framework/kxComboBoxValueEn.h"
#include "toolkit/actions.h"
#include "toolkit/application.h"
#include "toolkit/numedit.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// 0xF0F0F0, the background the tests expect on locked input controls; unlocked ones go back to
// clWindow.
constexpr tk::TColor kGrey = 15790320;

// A bare base dialog that a test fills with controls before it is created and shown.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : dialog(new TBaseDialogForm(nullptr)) {}

  template <class T>
  T* Add(int left, int top, tk::TWinControl* parent = nullptr) {
    T* control = new T(dialog.get());
    control->SetParent(parent != nullptr ? parent : dialog.get());
    control->SetBounds(left, top, 120, 21);
    return control;
  }
  tk::TLabel* AddLabel(std::string_view caption, int left, int top,
                       tk::TWinControl* parent = nullptr) {
    auto* label = Add<tk::TLabel>(left, top, parent);
    label->SetAutoSize(false);
    label->SetBounds(left, top, 40, 12);
    label->SetCaption(caption);
    return label;
  }
  // Creation and showing, as a caller prepares and shows a dialog.
  void Open() {
    dialog->DoCreate();
    dialog->Show();
  }
  tk::TWinControl* Focused() const { return dialog->ActiveControl(); }

  tk::testing::ScriptedPlatformScope platform;
  std::unique_ptr<TBaseDialogForm> dialog;
};

TEST_F(DialogTest, FrameDefaultsBandsAndButtons) {
  EXPECT_EQ(dialog->BorderStyle(), tk::bsDialog);
  EXPECT_EQ(dialog->Position(), tk::poMainFormCenter);
  EXPECT_EQ(dialog->ClientWidth(), 429);
  EXPECT_EQ(dialog->ClientHeight(), 322);
  EXPECT_EQ(dialog->Font().Name(), "宋体");
  EXPECT_EQ(dialog->Font().Height(), -12);
  EXPECT_EQ(dialog->Font().Charset(), tk::GB2312_CHARSET);

  EXPECT_EQ(dialog->PanelFoot->BoundsRect(), (tk::TRect{0, 322 - 41, 429, 322}));
  EXPECT_EQ(dialog->PanelHead->BoundsRect(), (tk::TRect{0, 0, 429, 25}));
  EXPECT_EQ(dialog->BBtnOK->Parent(), dialog->PanelFoot);
  EXPECT_EQ(dialog->BBtnOK->Caption(), "确定");
  EXPECT_EQ(dialog->BBtnOK->ModalResult(), tk::mrNone);
  EXPECT_EQ(dialog->BBtnCancel->Caption(), "取消");
  EXPECT_EQ(dialog->BBtnCancel->ModalResult(), tk::mrCancel);
  EXPECT_TRUE(dialog->BBtnCancel->Cancel());
  EXPECT_FALSE(dialog->BBtnOK->Default());
  // Both 85 x 25, 8 from the band's top; Cancel right of OK, near the right edge.
  const tk::TRect ok = dialog->BBtnOK->BoundsRect(), cancel = dialog->BBtnCancel->BoundsRect();
  EXPECT_EQ(ok.Width(), 85);
  EXPECT_EQ(ok.Height(), 25);
  EXPECT_EQ(cancel.Width(), 85);
  EXPECT_EQ(ok.Top, 8);
  EXPECT_EQ(cancel.Top, 8);
  EXPECT_LT(ok.Right, cancel.Left);
  EXPECT_GT(cancel.Right, 429 - 20);

  // The buttons stay at the right edge when a dialog is made wider.
  dialog->SetClientWidth(629);
  EXPECT_EQ(dialog->BBtnCancel->Left(), cancel.Left + 200);
  EXPECT_EQ(dialog->BBtnOK->Left(), ok.Left + 200);
}

TEST_F(DialogTest, CreationGivesTheToolPictureAndShowingHidesTheTitleParts) {
  const tk::TBitmap* resource = tk::Application().FindBitmapResource("MAP_TOOLS");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->Width, 48);
  EXPECT_EQ(resource->Height, 47);
  ASSERT_EQ(resource->Pixels.size(), 48u * 47u);
  for (uint32_t pixel : resource->Pixels) ASSERT_EQ(pixel >> 24, 0xFFu);

  dialog->DoCreate();
  EXPECT_EQ(dialog->ImageTool->BoundsRect(), (tk::TRect{10, 3, 50, 35}));
  EXPECT_EQ(dialog->ImageTool->Picture().Width(), 48);
  EXPECT_EQ(dialog->ImageTool->Picture().Bitmap().Pixels, resource->Pixels);
  EXPECT_TRUE(dialog->ImageTool->Stretch());
  EXPECT_TRUE(dialog->ImageTool->Transparent());

  dialog->Show();
  EXPECT_FALSE(dialog->LabelTitle->Visible());
  EXPECT_FALSE(dialog->ImageTool->Visible());
  EXPECT_FALSE(dialog->Bevel1->Visible());
  EXPECT_FALSE(dialog->Bevel2->Visible());
  EXPECT_TRUE(dialog->LabelDesc->Visible());
  EXPECT_EQ(dialog->LabelDesc->Left(), 56);
  EXPECT_EQ(dialog->LabelDesc->Top(), 6);
}

TEST_F(DialogTest, ADialogWithAPictureOfItsOwnKeepsIt) {
  tk::TBitmap own;
  own.Width = own.Height = 2;
  own.Pixels.assign(4, 0xFF00FF00);
  dialog->ImageTool->SetBounds(1, 1, 20, 20);
  dialog->ImageTool->Picture().Assign(own);
  dialog->DoCreate();
  EXPECT_EQ(dialog->ImageTool->Picture().Width(), 2);
  EXPECT_EQ(dialog->ImageTool->Left(), 1);
}

TEST_F(DialogTest, OkLeavesTheDialogOpenWhileCancelEscapeAndCtrlYCancel) {
  dialog->UseEditorKeys();
  auto* edit = Add<tk::TEdit>(80, 40);
  dialog->DoCreate();
  platform->ExpectModal("TBaseDialogForm", [&](tk::TForm& form) {
    dialog->BBtnOK->Click();
    EXPECT_EQ(form.ModalResult(), tk::mrNone);
    dialog->BBtnCancel->Click();
  });
  EXPECT_EQ(dialog->ShowModal(), tk::mrCancel);

  platform->ExpectModal("TBaseDialogForm", [&](tk::TForm&) { edit->PressKey(tk::VK_ESCAPE); });
  EXPECT_EQ(dialog->ShowModal(), tk::mrCancel);

  platform->ExpectModal("TBaseDialogForm", [&](tk::TForm& form) {
    edit->TypeText("ab");
    EXPECT_EQ(edit->Text(), "ab");  // other keys pass
    edit->PressKey('Y', tk::ssCtrl);
    EXPECT_EQ(form.ModalResult(), tk::mrCancel);
  });
  EXPECT_EQ(dialog->ShowModal(), tk::mrCancel);
}

TEST_F(DialogTest, TabOrderFollowsTopThenLeft) {
  auto* lowRight = Add<tk::TEdit>(200, 80);
  auto* lowLeft = Add<tk::TEdit>(20, 80);
  auto* high = Add<tk::TEdit>(300, 40);
  auto* box = Add<tk::TGroupBox>(10, 120);
  auto* inner2 = Add<tk::TEdit>(60, 20, box);
  auto* inner1 = Add<tk::TEdit>(5, 20, box);
  dialog->DoCreate();
  const std::vector<tk::TWinControl*> expected = {dialog->PanelHead, high, lowLeft,
                                                  lowRight,          box,  dialog->PanelFoot};
  EXPECT_EQ(dialog->TabList(), expected);
  // Controls inside a container keep the order they were given.
  EXPECT_EQ(box->TabList(), (std::vector<tk::TWinControl*>{inner2, inner1}));
}

TEST_F(DialogTest, ReadOnlySwitchByKind) {
  auto* edit = Add<tk::TEdit>(80, 40);
  auto* amount = Add<tk::TCurrencyEdit>(80, 70);
  auto* picker = Add<tk::TDateTimePicker>(80, 100);
  auto* hostPicker = Add<kx::host::TkxfDateTimePicker>(80, 130);
  auto* combo = Add<kx::host::TkxComboBoxValue>(80, 160);
  auto* button = Add<tk::TButton>(300, 40);
  auto* panel = Add<tk::TPanel>(300, 100);
  auto* speed = new tk::TSpeedButton(dialog.get());
  speed->SetParent(dialog.get());
  tk::TActionList actions(nullptr);
  tk::TAction action(&actions);
  panel->SetColor(tk::clBtnFace);
  Open();

  const std::vector<tk::TComponent*> all = {edit,   amount, picker, hostPicker, combo,
                                            button, panel,  speed,  &action,    nullptr};
  dialog->SetControlsReadOnly(all, true);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_TRUE(amount->ReadOnly());
  EXPECT_TRUE(hostPicker->ReadOnly());
  EXPECT_TRUE(combo->ReadOnly());
  for (tk::TWinControl* c :
       std::vector<tk::TWinControl*>{edit, amount, picker, hostPicker, combo}) {
    SCOPED_TRACE(c->ClassName());
    EXPECT_FALSE(c->TabStop());
    EXPECT_EQ(c->Color(), kGrey);
  }
  EXPECT_EQ(panel->Color(), tk::clBtnFace);
  EXPECT_FALSE(panel->TabStop());
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(speed->Enabled());
  edit->TypeText("x");
  EXPECT_EQ(edit->Text(), "");

  dialog->SetControlsReadOnly(all, false);
  EXPECT_FALSE(edit->ReadOnly());
  EXPECT_FALSE(combo->ReadOnly());
  EXPECT_TRUE(edit->TabStop());
  EXPECT_EQ(edit->Color(), tk::clWindow);
  EXPECT_EQ(picker->Color(), tk::clWindow);
  EXPECT_TRUE(button->Enabled());
  EXPECT_TRUE(speed->Enabled());
  edit->TypeText("x");
  EXPECT_EQ(edit->Text(), "x");
}

TEST_F(DialogTest, ViewModeLocksEverythingButTheBandsAndGroupBoxes) {
  auto* edit = Add<tk::TEdit>(80, 40);
  auto* box = Add<tk::TGroupBox>(10, 80);
  box->SetColor(tk::clBtnFace);
  box->SetTabStop(true);
  auto* inBox = Add<tk::TEdit>(10, 20, box);
  auto* panel = Add<tk::TPanel>(10, 200);
  auto* inPanel = Add<tk::TMemo>(10, 5, panel);
  auto* headEdit = Add<tk::TEdit>(200, 2, dialog->PanelHead);
  Open();
  dialog->SetFormReadOnly();

  for (tk::TCustomEdit* e : std::vector<tk::TCustomEdit*>{edit, inBox, inPanel}) {
    SCOPED_TRACE(e->ClassName());
    EXPECT_TRUE(e->ReadOnly());
    EXPECT_EQ(e->Color(), kGrey);
  }
  EXPECT_EQ(box->Color(), tk::clBtnFace);
  EXPECT_TRUE(box->TabStop());
  EXPECT_FALSE(headEdit->ReadOnly());
  EXPECT_TRUE(dialog->BBtnOK->Enabled());
  EXPECT_TRUE(dialog->BBtnCancel->Enabled());
}

// --- required fields ----------------------------------------------------------------------

TEST_F(DialogTest, RequiredCheckByKind) {
  AddLabel("＊字段", 10, 40);
  struct Case {
    const char* name;
    std::function<tk::TWinControl*()> make;
    bool missing;
  };
  auto make = [&](auto* control, auto&& prepare) -> tk::TWinControl* {
    control->SetBounds(80, 40, 120, 21);
    prepare(control);
    return control;
  };
  using namespace kx::host;
  const std::vector<Case> cases = {
      {"amount 0", [&] { return make(Add<tk::TCurrencyEdit>(0, 0), [](auto*) {}); }, true},
      {"amount 5",
       [&] { return make(Add<tk::TCurrencyEdit>(0, 0), [](auto* c) { c->SetValue(5); }); }, false},
      {"text empty", [&] { return make(Add<tk::TEdit>(0, 0), [](auto*) {}); }, true},
      {"text", [&] { return make(Add<tk::TEdit>(0, 0), [](auto* c) { c->SetText("A"); }); }, false},
      {"memo empty", [&] { return make(Add<tk::TMemo>(0, 0), [](auto*) {}); }, true},
      {"value combo without choice",
       [&] {
         return make(Add<TkxComboBoxValue>(0, 0),
                     [](auto* c) { c->SetItemsValues("1351,1353", "融资,融券"); });
       },
       true},
      {"value combo chosen",
       [&] {
         return make(Add<TkxComboBoxValue>(0, 0), [](auto* c) {
           c->SetItemsValues("1351,1353", "融资,融券");
           c->SetValue("1353");
         });
       },
       false},
      {"host drop-down empty", [&] { return make(Add<TkxCustomComboBox>(0, 0), [](auto*) {}); },
       true},
      {"host drop-down",
       [&] { return make(Add<TkxCustomComboBox>(0, 0), [](auto* c) { c->SetValue("上海"); }); },
       false},
      {"searching combo without code",
       [&] { return make(Add<TkxComboBoxValueEn>(0, 0), [](auto*) {}); }, true},
      {"plain coded combo chosen",
       [&] {
         return make(Add<TkxComboBoxValueW>(0, 0), [](auto* c) {
           c->Items().SetDelimited("融资,融券", ',');
           c->Values().SetDelimited("1351,1353", ',');
           c->SetValue("1351");
         });
       },
       false},
      {"date picker without box",
       [&] { return make(Add<tk::TDateTimePicker>(0, 0), [](auto*) {}); }, false},
      {"date picker unticked",
       [&] {
         return make(Add<tk::TDateTimePicker>(0, 0), [](auto* c) {
           c->SetShowCheckbox(true);
           c->SetChecked(false);
         });
       },
       true},
      {"date picker ticked",
       [&] {
         return make(Add<tk::TDateTimePicker>(0, 0), [](auto* c) { c->SetShowCheckbox(true); });
       },
       false},
      {"host date picker without date",
       [&] {
         return make(Add<TkxfDateTimePicker>(0, 0), [](auto* c) {
           c->SetShowCheckbox(true);
           c->SetDate(Variant());
         });
       },
       true},
      {"month calendar", [&] { return make(Add<TkxfMonthCalendar>(0, 0), [](auto*) {}); }, false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::TWinControl* control = c.make();
    if (c.missing) platform->ExpectMessage("请输入『字段』", "提示", 0x30);
    EXPECT_EQ(dialog->CheckRequired({control}), !c.missing);
    platform->Verify();
    if (c.missing) {
      EXPECT_EQ(Focused(), control);
    }
    delete control;
  }
}

TEST_F(DialogTest, RequiredCheckPassesOverLockedAndHiddenFields) {
  AddLabel("＊合同编号", 10, 40);
  auto* readOnly = Add<tk::TEdit>(80, 40);
  readOnly->SetReadOnly(true);
  auto* disabled = Add<tk::TEdit>(80, 70);
  disabled->SetEnabled(false);
  auto* hidden = Add<tk::TCurrencyEdit>(80, 100);
  hidden->Hide();
  auto* label = new tk::TLabel(dialog.get());  // not windowed
  Open();
  EXPECT_TRUE(dialog->CheckRequired({readOnly, disabled, hidden, label, nullptr}));
  EXPECT_EQ(platform->MessageCount(), 0);
}

TEST_F(DialogTest, OnlyTheFirstMissingFieldIsReportedAndFocused) {
  AddLabel("＊账    套", 10, 40);
  auto* first = Add<tk::TEdit>(80, 40);
  AddLabel("＊金额", 10, 70);
  auto* second = Add<tk::TCurrencyEdit>(80, 70);
  auto* filled = Add<tk::TEdit>(80, 100);
  filled->SetText("x");
  Open();
  filled->SetFocus();
  platform->ExpectMessage("请输入『账    套』", "提示", 0x30);
  EXPECT_FALSE(dialog->CheckRequired({filled, first, second}));
  EXPECT_EQ(Focused(), first);
  platform->Verify();

  first->TypeText("1");
  platform->ExpectMessage("请输入『金额』", "提示", 0x30);
  EXPECT_FALSE(dialog->CheckRequired({filled, first, second}));
  EXPECT_EQ(Focused(), second);
}

TEST_F(DialogTest, FieldNameComesFromTheNearestLabelOnTheRowElseTheHint) {
  // The field sits at left 200, top 100, 21 high.
  struct LabelAt {
    const char* caption;
    int left, top;
  };
  struct Case {
    const char* name;
    std::vector<LabelAt> labels;
    const char* hint;
    const char* expected;
  } cases[] = {
      {"nearer of two", {{"＊远", 10, 100}, {"＊近 ", 120, 100}}, "", "近"},
      {"first of equal lefts", {{"甲", 120, 100}, {"乙", 120, 104}}, "", "甲"},
      {"label right of the field ignored", {{"右", 330, 100}, {"左", 20, 100}}, "", "左"},
      {"label ending on the field's top counts", {{"上沿", 20, 88}}, "", "上沿"},
      {"label starting at the field's bottom is another row", {{"下", 20, 121}}, "＊提示", "提示"},
      {"no label: the hint", {}, "  ＊回购金额 ", "回购金额"},
      {"inner blanks stay", {{"＊账    套", 20, 100}}, "", "账    套"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::TPanel panel(nullptr);
    panel.SetBounds(0, 0, 400, 300);
    tk::TEdit field(nullptr);
    field.SetParent(&panel);
    field.SetBounds(200, 100, 100, 21);
    field.SetHint(c.hint);
    std::vector<std::unique_ptr<tk::TLabel>> labels;
    for (const LabelAt& at : c.labels) {
      labels.push_back(std::make_unique<tk::TLabel>(nullptr));
      labels.back()->SetParent(&panel);
      labels.back()->SetAutoSize(false);
      labels.back()->SetBounds(at.left, at.top, 60, 12);
      labels.back()->SetCaption(at.caption);
    }
    EXPECT_EQ(RequiredFieldName(field), c.expected);
    labels.clear();
  }
}

// --- loading ------------------------------------------------------------------------------

std::shared_ptr<RecordSet> ContractRecord() {
  auto rs = std::make_shared<RecordSet>();
  rs->AddField({"L_YWLB", FieldType::Integer});
  rs->AddField({"VC_XMBH", FieldType::Text});
  rs->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  rs->AddField({"VC_JE", FieldType::Text});
  rs->AddField({"D_SDATE", FieldType::Date});
  rs->AddField({"D_EDATE", FieldType::Date});
  rs->AddRow({Variant(1353), Variant("HT-001"), Variant(Decimal::FromMantissa(123456, 2)),
              Variant("99"), Variant(DateTime::FromYmd(2024, 3, 1)), Variant()});
  return rs;
}

TEST_F(DialogTest, LoadingPutsEachFieldIntoItsControlByKind) {
  auto* direction = Add<kx::host::TkxComboBoxValue>(80, 40);
  direction->SetItemsValues("1351,1353", "融资,融券");
  auto* number = Add<tk::TEdit>(80, 70);
  auto* amount = Add<tk::TCurrencyEdit>(80, 100);
  auto* textAmount = Add<tk::TCurrencyEdit>(80, 130);
  auto* start = Add<kx::host::TkxfDateTimePicker>(80, 160);
  auto* end = Add<kx::host::TkxfDateTimePicker>(80, 190);
  end->SetShowCheckbox(true);
  Open();
  dialog->LoadControls(ContractRecord(),
                       {"L_YWLB", "VC_XMBH", "EN_JE", "VC_JE", "D_SDATE", "D_EDATE"},
                       {direction, number, amount, textAmount, start, end});
  EXPECT_EQ(direction->GetValue(), "1353");
  EXPECT_EQ(direction->Text(), "融券");
  EXPECT_EQ(number->Text(), "HT-001");
  EXPECT_DOUBLE_EQ(amount->Value(), 1234.56);
  EXPECT_EQ(textAmount->Value(), 0);  // a text is not an amount
  EXPECT_EQ(start->GetDate(), Variant(DateTime::FromYmd(2024, 3, 1)));
  EXPECT_TRUE(end->GetDate().IsNull());
}

TEST_F(DialogTest, LoadingTakesPairsOnlyAndReportsEachMissingField) {
  auto* number = Add<tk::TEdit>(80, 40);
  auto* amount = Add<tk::TCurrencyEdit>(80, 70);
  auto* later = Add<tk::TEdit>(80, 100);
  Open();
  // Three names, two controls: the third name is never looked at.
  dialog->LoadControls(ContractRecord(), {"VC_XMBH", "EN_JE", "NO_SUCH"}, {number, amount});
  EXPECT_EQ(number->Text(), "HT-001");
  EXPECT_DOUBLE_EQ(amount->Value(), 1234.56);
  EXPECT_EQ(platform->MessageCount(), 0);

  platform->ExpectMessage("未找到字段『VC_GONE』", "错误", 0x10);
  platform->ExpectMessage("未找到字段『EN_GONE』", "错误", 0x10);
  number->SetText("");
  dialog->LoadControls(ContractRecord(), {"VC_GONE", "VC_XMBH", "EN_GONE"},
                       {later, number, amount});
  EXPECT_EQ(number->Text(), "HT-001");
  EXPECT_EQ(later->Text(), "");
}

TEST_F(DialogTest, NullDateBlanksATickedPickerAndTickingShowsTheDateAgain) {
  auto* picker = Add<tk::TDateTimePicker>(80, 40);
  picker->SetShowCheckbox(true);
  picker->SetDate(DateTime::FromYmd(2023, 5, 6));
  auto* plain = Add<tk::TDateTimePicker>(80, 70);
  Open();
  ASSERT_TRUE(picker->Checked());
  dialog->LoadControls(ContractRecord(), {"D_EDATE", "D_SDATE"}, {picker, plain});
  EXPECT_FALSE(picker->Checked());
  EXPECT_EQ(picker->Format(), "'");
  EXPECT_EQ(picker->DisplayText(), "");
  EXPECT_EQ(plain->Date(), DateTime::FromYmd(2024, 3, 1));
  EXPECT_EQ(plain->Format(), "");

  EXPECT_TRUE(picker->Tick(true));
  EXPECT_EQ(picker->Format(), "");
  EXPECT_EQ(picker->DisplayText(), "2023-05-06");
  EXPECT_TRUE(picker->Tick(false));
  EXPECT_EQ(picker->DisplayText(), "");
}

TEST_F(DialogTest, LoadingKeepsAPickersOwnChangeHandler) {
  auto* picker = Add<tk::TDateTimePicker>(80, 40);
  picker->SetShowCheckbox(true);
  int changes = 0;
  picker->OnChange = [&](tk::TObject*) { ++changes; };
  Open();
  dialog->LoadControls(ContractRecord(), {"D_EDATE"}, {picker});
  picker->Tick(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker->Format(), "'");  // its own handler does not reformat
}

TEST(VariantToAmountTest, OnlyNumbersCount) {
  struct Case {
    Variant value;
    double amount;
  } cases[] = {
      {Variant(), 0},        {Variant(7), 7},
      {Variant(-2.5), -2.5}, {Variant(Decimal::FromMantissa(1234567, 4)), 123.4567},
      {Variant("12"), 0},    {Variant(DateTime::FromYmd(2024, 1, 2)), 0},
      {Variant(true), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.AsText());
    EXPECT_DOUBLE_EQ(TBaseDialogForm::VariantToAmount(c.value), c.amount);
  }
}

// --- the editors' Enter key ---------------------------------------------------------------

class EnterKeyTest : public DialogTest {
 protected:
  EnterKeyTest() {
    dialog->UseEditorKeys();
    for (int i = 0; i < 5; ++i) fields.push_back(Add<tk::TEdit>(80, 40 + 30 * i));
  }
  std::vector<tk::TEdit*> fields;
};

TEST_F(EnterKeyTest, EnterMovesOnAndJumpsARunOfReadOnlyFields) {
  fields[1]->SetReadOnly(true);  // locked but still a tab stop
  fields[2]->SetReadOnly(true);
  Open();
  dialog->SetControlReadOnly(fields[3], true);
  fields[0]->TypeText("12\r34");
  EXPECT_EQ(fields[0]->Text(), "12");
  EXPECT_EQ(fields[4]->Text(), "34");
  EXPECT_EQ(Focused(), fields[4]);
  fields[4]->PressKey(tk::VK_RETURN);
  EXPECT_EQ(Focused(), dialog->BBtnOK);  // a button is never read-only
}

TEST_F(EnterKeyTest, EnterStopsAfterOneRoundWhenEverythingIsReadOnly) {
  for (tk::TEdit* field : fields) field->SetReadOnly(true);
  dialog->BBtnOK->Hide();
  dialog->BBtnCancel->SetEnabled(false);
  Open();
  fields[2]->SetFocus();
  EXPECT_TRUE(fields[2]->PressKey(tk::VK_RETURN));
  EXPECT_EQ(Focused(), fields[2]);
}

}  // namespace
}  // namespace kx::plugin
