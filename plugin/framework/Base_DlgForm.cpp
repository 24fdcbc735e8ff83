#include "plugin/framework/Base_DlgForm.h"

#include <algorithm>
#include <optional>

#include "host/kxcontrols.h"
#include "host/kxutils.h"
#include "plugin/framework/kxComboBoxValueEn.h"
#include "plugin/shell/skin.h"
#include "toolkit/application.h"
#include "toolkit/numedit.h"

namespace kx::plugin {
namespace {

using kx::data::Variant;

constexpr int kButtonWidth = 85;
constexpr int kButtonHeight = 25;
// Key presses arrive as characters, so Ctrl+Y comes as control character 25, Y being the 25th
// letter.
constexpr char32_t kEnterChar = 13;
constexpr char32_t kCtrlYChar = 25;

// The library keeps its pictures among the application's bitmap resources from the moment it
// is loaded, as a resource section would.
const bool kToolsBitmapRegistered = [] {
  tk::Application().RegisterBitmapResource(kToolsBitmapName, MakeToolsBitmap());
  return true;
}();

std::string TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string RemoveAll(std::string text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
  return text;
}

// Empty by kind, in the order the kinds are tested; controls of no listed kind never are.
bool IsEmptyByKind(tk::TWinControl* control) {
  if (auto* c = dynamic_cast<kx::host::TkxComboBoxValue*>(control)) return c->GetValue().empty();
  if (auto* c = dynamic_cast<kx::host::TkxCustomComboBox*>(control)) return !c->HasValue();
  if (auto* c = dynamic_cast<TkxComboBoxValueW*>(control)) return c->GetValue().empty();
  if (auto* c = dynamic_cast<tk::TCurrencyEdit*>(control)) return c->Value() == 0;
  if (auto* c = dynamic_cast<tk::TCustomEdit*>(control)) return c->Text().empty();
  if (auto* c = dynamic_cast<kx::host::TkxfDateTimePicker*>(control)) return c->GetDate().IsNull();
  if (auto* c = dynamic_cast<tk::TDateTimePicker*>(control))
    return c->ShowCheckbox() && !c->Checked();
  return false;
}

void LoadStandardPicker(TBaseDialogForm& dialog, tk::TDateTimePicker* picker,
                        const Variant& value) {
  const std::optional<kx::data::DateTime> date = value.IsNull() ? std::nullopt : value.ToDate();
  if (date) picker->SetDateTime(*date);
  if (picker->ShowCheckbox()) picker->SetChecked(date.has_value());
  picker->SetFormat(date ? std::string_view() : kBlankDateFormat);
  if (!picker->OnChange)
    picker->OnChange = [&dialog](tk::TObject* sender) { dialog.DatePickerChange(sender); };
}

void LoadByKind(TBaseDialogForm& dialog, tk::TWinControl* control, const Variant& value) {
  const std::string text = value.AsText();
  if (auto* c = dynamic_cast<kx::host::TkxCustomComboBox*>(control)) {
    c->SetValue(text);  // a value combo takes it as a code, a host drop-down as its value
  } else if (auto* c = dynamic_cast<TkxComboBoxValueW*>(control)) {
    c->SetValue(text);
  } else if (auto* c = dynamic_cast<tk::TCurrencyEdit*>(control)) {
    c->SetValue(TBaseDialogForm::VariantToAmount(value));
  } else if (auto* c = dynamic_cast<tk::TCustomEdit*>(control)) {
    c->SetText(text);
  } else if (auto* c = dynamic_cast<kx::host::TkxfDateTimePicker*>(control)) {
    c->SetDateTime(value);
  } else if (auto* c = dynamic_cast<tk::TDateTimePicker*>(control)) {
    LoadStandardPicker(dialog, c, value);
  } else if (auto* c = dynamic_cast<kx::host::TkxfMonthCalendar*>(control)) {
    c->SetDate(value);
  }
}

// Read-only as the Enter key sees it: the kinds with a read-only lock of their own.
bool IsReadOnlyForEnter(const tk::TWinControl* control) {
  if (auto* c = dynamic_cast<const kx::host::TkxCustomComboBox*>(control)) return c->ReadOnly();
  if (auto* c = dynamic_cast<const TkxComboBoxValueW*>(control)) return c->ReadOnly();
  if (auto* c = dynamic_cast<const kx::host::TkxfDateTimePicker*>(control)) return c->ReadOnly();
  if (auto* c = dynamic_cast<const tk::TCustomEdit*>(control)) return c->ReadOnly();
  return false;
}

void SetReadOnlyTree(TBaseDialogForm& dialog, tk::TWinControl& parent) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    auto* child = dynamic_cast<tk::TWinControl*>(parent.Controls(i));
    if (child == nullptr) continue;
    if (!child->Is<tk::TGroupBox>()) dialog.SetControlReadOnly(child, true);
    if (child != dialog.PanelHead && child != dialog.PanelFoot) SetReadOnlyTree(dialog, *child);
  }
}

}  // namespace

TBaseDialogForm::TBaseDialogForm(tk::TComponent* AOwner) : tk::TForm(AOwner) {
  SetBorderStyle(tk::bsDialog);
  SetPosition(tk::poMainFormCenter);
  SetClientWidth(429);
  SetClientHeight(322);
  Font().SetName("宋体");
  Font().SetHeight(-12);
  Font().SetCharset(tk::GB2312_CHARSET);

  PanelFoot = Create<tk::TPanel>();
  PanelFoot->SetName("PanelFoot");
  PanelFoot->SetParent(this);
  PanelFoot->SetCaption("");
  PanelFoot->SetBevelOuter(tk::bvNone);
  PanelFoot->SetHeight(41);
  PanelFoot->SetAlign(tk::alBottom);

  const int cancelLeft = PanelFoot->Width() - kButtonWidth - 10;
  BBtnOK = Create<tk::TBitBtn>();
  BBtnOK->SetName("BBtnOK");
  BBtnOK->SetParent(PanelFoot);
  BBtnOK->SetBounds(cancelLeft - kButtonWidth - 8, 8, kButtonWidth, kButtonHeight);
  BBtnOK->SetAnchors(tk::akTop | tk::akRight);
  BBtnOK->SetCaption("确定");

  BBtnCancel = Create<tk::TBitBtn>();
  BBtnCancel->SetName("BBtnCancel");
  BBtnCancel->SetParent(PanelFoot);
  BBtnCancel->SetBounds(cancelLeft, 8, kButtonWidth, kButtonHeight);
  BBtnCancel->SetAnchors(tk::akTop | tk::akRight);
  BBtnCancel->SetCaption("取消");
  BBtnCancel->SetCancel(true);
  BBtnCancel->SetModalResult(tk::mrCancel);
  // Takes the buttons' distance to the right edge now, so a dialog made wider keeps them there.
  PanelFoot->Realign();

  PanelHead = Create<tk::TPanel>();
  PanelHead->SetName("PanelHead");
  PanelHead->SetParent(this);
  PanelHead->SetCaption("");
  PanelHead->SetBevelOuter(tk::bvNone);
  PanelHead->SetHeight(25);
  PanelHead->SetAlign(tk::alTop);

  ImageTool = Create<tk::TImage>();
  ImageTool->SetName("ImageTool");
  ImageTool->SetParent(PanelHead);

  LabelTitle = Create<tk::TLabel>();
  LabelTitle->SetName("LabelTitle");
  LabelTitle->SetParent(PanelHead);
  LabelTitle->SetBounds(56, 2, 60, 12);
  LabelTitle->Font().SetBold(true);

  LabelDesc = Create<tk::TLabel>();
  LabelDesc->SetName("LabelDesc");
  LabelDesc->SetParent(PanelHead);
  LabelDesc->SetBounds(56, 6, 60, 12);
  LabelDesc->SetTransparent(true);

  imgbg = Create<tk::TImage>();
  imgbg->SetName("imgbg");
  imgbg->SetParent(PanelHead);
  imgbg->SetAlign(tk::alClient);
  imgbg->SendToBack();

  Bevel1 = Create<tk::TBevel>();
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(tk::bsTopLine);
  Bevel1->SetHeight(2);
  Bevel1->SetAlign(tk::alTop);

  Bevel2 = Create<tk::TBevel>();
  Bevel2->SetName("Bevel2");
  Bevel2->SetParent(this);
  Bevel2->SetShape(tk::bsBottomLine);
  Bevel2->SetHeight(2);
  Bevel2->SetAlign(tk::alBottom);

  lblSubTitleBottomLine = Create<tk::TLabel>();
  lblSubTitleBottomLine->SetName("lblSubTitleBottomLine");
  lblSubTitleBottomLine->SetParent(PanelHead);
  lblSubTitleBottomLine->SetAutoSize(false);
  lblSubTitleBottomLine->SetCaption("");
  lblSubTitleBottomLine->SetColor(tk::clMedGray);
  lblSubTitleBottomLine->SetHeight(1);
  lblSubTitleBottomLine->SetAlign(tk::alBottom);

  OnCreate = [this](tk::TObject* sender) { FormCreate(sender); };
  OnShow = [this](tk::TObject* sender) { FormShow(sender); };
}

void TBaseDialogForm::FormCreate(tk::TObject*) {
  if (ImageTool->Picture().Empty()) {
    ImageTool->SetBounds(10, 3, 40, 32);
    ImageTool->Picture().LoadFromResourceName(kToolsBitmapName);
    ImageTool->SetStretch(true);
    ImageTool->SetTransparent(true);
  }
  ArrangeTabOrder();
  SkinDialog(this);
}

void TBaseDialogForm::FormShow(tk::TObject*) {
  LabelTitle->Hide();
  ImageTool->Hide();
  Bevel1->Hide();
  Bevel2->Hide();
  // The frame is drawn anew where it stands: no move, no new size, no new place in the order.
  Changed(tk::Aspect::Style);
}

void TBaseDialogForm::DatePickerChange(tk::TObject* Sender) {
  auto* picker = dynamic_cast<tk::TDateTimePicker*>(Sender);
  if (picker == nullptr) return;
  picker->SetFormat(picker->Checked() ? std::string_view() : kBlankDateFormat);
}

void TBaseDialogForm::UseEditorKeys() {
  SetKeyPreview(true);
  OnKeyPress = [this](tk::TObject* sender, char32_t& key) { FormKeyPress(sender, key); };
}

void TBaseDialogForm::FormKeyPress(tk::TObject*, char32_t& Key) {
  if (Key == kEnterChar) {
    Key = 0;
    MoveToNextWritable();
  } else if (Key == kCtrlYChar) {
    Key = 0;
    Close();
  }
}

void TBaseDialogForm::MoveToNextWritable() {
  tk::TWinControl* const start = ActiveControl();
  std::vector<tk::TWinControl*> all;
  GetTabOrderList(all);
  // One full round at most: when every control is read-only the focus comes back to where
  // it started, or the round runs out.
  for (size_t step = 0; step < all.size(); ++step) {
    if (!SelectNext(ActiveControl(), true, true)) return;
    tk::TWinControl* now = ActiveControl();
    if (now == start || !IsReadOnlyForEnter(now)) return;
  }
}

void TBaseDialogForm::ArrangeTabOrder() {
  std::vector<tk::TWinControl*> children;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* child = dynamic_cast<tk::TWinControl*>(Controls(i))) children.push_back(child);
  if (children.size() < 2) return;
  std::stable_sort(children.begin(), children.end(), [](tk::TWinControl* a, tk::TWinControl* b) {
    return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
  });
  for (size_t i = 0; i < children.size(); ++i) children[i]->SetTabOrder(static_cast<int>(i));
}

void TBaseDialogForm::SetControlReadOnly(tk::TControl* control, bool readOnly) {
  if (control == nullptr) return;
  if (auto* windowed = dynamic_cast<tk::TWinControl*>(control)) windowed->SetTabStop(!readOnly);
  if (control->HasProperty("ReadOnly")) control->SetPropertyValue("ReadOnly", Variant(readOnly));
  if (!control->Is<tk::TPanel>() && control->HasProperty("Color"))
    control->SetPropertyValue(
        "Color", Variant(static_cast<std::int64_t>(readOnly ? kReadOnlyColor : tk::clWindow)));
  if (control->Is<tk::TSpeedButton>() || control->Is<tk::TToolButton>() ||
      control->Is<tk::TButton>())
    control->SetEnabled(!readOnly);
}

void TBaseDialogForm::SetControlsReadOnly(const std::vector<tk::TComponent*>& controls,
                                          bool readOnly) {
  for (tk::TComponent* item : controls)
    if (auto* control = dynamic_cast<tk::TControl*>(item)) SetControlReadOnly(control, readOnly);
}

void TBaseDialogForm::SetFormReadOnly() {
  SetReadOnlyTree(*this, *this);
}

bool TBaseDialogForm::CheckRequired(const std::vector<tk::TComponent*>& controls) {
  for (tk::TComponent* item : controls) {
    auto* control = dynamic_cast<tk::TWinControl*>(item);
    if (control == nullptr) continue;
    bool skip = !control->CanFocus();
    if (std::optional<Variant> readOnly = control->GetPropertyValue("ReadOnly")) {
      skip = readOnly->AsBool();
    } else if (std::optional<Variant> enabled = control->GetPropertyValue("Enabled")) {
      skip = !enabled->AsBool();
    }
    if (skip || !IsEmptyByKind(control) || !control->CanFocus()) continue;
    control->SetFocus();
    kx::host::kxMsgBox("请输入『" + RequiredFieldName(*control) + "』", "提示", 0x30);
    return false;
  }
  return true;
}

void TBaseDialogForm::LoadControls(const kx::host::TpsADOData& record,
                                   const std::vector<std::string>& fields,
                                   const std::vector<tk::TComponent*>& controls) {
  const size_t pairs = std::min(fields.size(), controls.size());
  for (size_t i = 0; i < pairs; ++i) {
    auto* control = dynamic_cast<tk::TWinControl*>(controls[i]);
    if (control == nullptr) continue;
    if (!record.HasField(fields[i])) {
      kx::host::kxMsgBox("未找到字段『" + fields[i] + "』", "错误", 0x10);
      continue;
    }
    LoadByKind(*this, control, record.GetFieldValue(fields[i]));
  }
}

void TBaseDialogForm::LoadControls(std::shared_ptr<kx::data::RecordSet> record,
                                   const std::vector<std::string>& fields,
                                   const std::vector<tk::TComponent*>& controls) {
  LoadControls(kx::host::TpsADOData(std::move(record)), fields, controls);
}

double TBaseDialogForm::VariantToAmount(const Variant& value) {
  return value.IsNumeric() ? value.AsDouble() : 0.0;
}

std::string RequiredFieldName(const tk::TControl& control) {
  std::string name = control.Hint();
  const tk::TLabel* nearest = nullptr;
  if (const tk::TWinControl* parent = control.Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* label = dynamic_cast<const tk::TLabel*>(parent->Controls(i));
      if (label == nullptr || label->Left() >= control.Left()) continue;
      const bool sameRow = label->Top() + label->Height() >= control.Top() &&
                           control.Top() + control.Height() > label->Top();
      if (sameRow && (nearest == nullptr || label->Left() > nearest->Left())) nearest = label;
    }
  }
  if (nearest != nullptr) name = nearest->Caption();
  return RemoveAll(TrimBlanks(name), "＊");
}

tk::TBitmap MakeToolsBitmap() {
  constexpr int kWidth = 48, kHeight = 47;
  constexpr uint32_t kBackground = 0xFFFFFFFF;  // the corner colour, shown transparent
  tk::TBitmap bitmap;
  bitmap.Width = kWidth;
  bitmap.Height = kHeight;
  bitmap.Pixels.assign(kWidth * kHeight, kBackground);
  auto fill = [&](int left, int top, int right, int bottom, uint32_t argb) {
    for (int y = std::max(top, 0); y < std::min(bottom, kHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, kWidth); ++x)
        bitmap.Pixels[static_cast<size_t>(y * kWidth + x)] = argb;
  };
  // A red tool box with a grey handle, a darker lid line and a brass latch; a blue spanner
  // lies across its front.
  fill(16, 8, 32, 11, 0xFF6E6E6E);  // handle bar
  fill(16, 8, 19, 18, 0xFF6E6E6E);  // handle posts
  fill(29, 8, 32, 18, 0xFF6E6E6E);
  fill(4, 17, 44, 42, 0xFFC83C32);   // box body
  fill(4, 17, 44, 20, 0xFFE0645A);   // top highlight
  fill(4, 25, 44, 27, 0xFF8C2820);   // lid line
  fill(4, 40, 44, 42, 0xFF8C2820);   // bottom shadow
  fill(21, 23, 27, 30, 0xFFE6B43C);  // latch
  for (int i = 0; i < 22; ++i) {     // spanner shaft, lower left to upper right
    const int x = 10 + i, y = 37 - i / 2;
    fill(x, y, x + 2, y + 2, 0xFF3264C8);
  }
  fill(30, 24, 36, 28, 0xFF3264C8);  // spanner head
  fill(32, 25, 34, 27, 0xFFC83C32);  // its jaw opening shows the box behind
  return bitmap;
}

}  // namespace kx::plugin
