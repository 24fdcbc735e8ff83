// The navigation window's controls and where they stand: tool bar, filter bar, category tree,
// its own actions, and the filter bar's arrangement per category.
#include "host/combobook.h"
#include "host/export.h"
#include "host/kxcontrols.h"
#include "plugin/navigation/kxTrade_ZQZYHGJY.h"
#include "plugin/shell/stock_images.h"
#include "toolkit/actions.h"
#include "toolkit/extctrls.h"
#include "toolkit/imglist.h"
#include "toolkit/menus.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

namespace {

constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 56;
// Two pixels more than a button, so the bar is 58 high for 56-pixel buttons.
constexpr int kBarHeight = kButtonHeight + 2;
constexpr int kFilterHeight = 34;
constexpr int kFieldTop = 6;
constexpr int kLabelTop = 10;
constexpr int kNavigatorWidth = 169;

// Where the market, direction and contract-number fields stand for the contracts; the flows
// and the interest move direction and contract number into the first two places.
struct FieldPlace {
  // Both values are left edges in Panel2, in pixels; tops and widths stay with the controls
  // themselves.
  int label;
  int field;
};
// Each place puts the field 56 or 55 pixels after its label. An 80-wide field at 568 ends at 648,
// which leaves 6 pixels before the direction label at 654. Changing kCodeWidth or one place
// therefore means checking its right-hand neighbour.
constexpr FieldPlace kMarketPlace = {512, 568};
constexpr FieldPlace kDirectionPlace = {654, 710};
constexpr FieldPlace kContractPlace = {796, 851};
constexpr int kCodeWidth = 80;
constexpr int kContractWidth = 100;
// Space between the contract-number field and the query button. The same value serves the first
// layout and ArrangeFilterBar, so both put the button at the same spot for the contracts.
constexpr int kQueryGap = 20;

// Images of the window's own buttons where no frame action gives one.
constexpr int kImportImage = 10;
constexpr int kExportImage = 9;
constexpr int kPrintImage = 19;

// The form becomes the owner and ToolBar1 the parent, so ToolBar1 must exist before the first
// call. The image number is an index into ImageList1.
tk::TToolButton* AddButton(TFrmTrade_ZQZYHGJY* form, const char* name, const char* caption,
                           int image) {
  auto* button = new tk::TToolButton(form);
  button->SetName(name);
  button->SetParent(form->ToolBar1);
  button->SetCaption(caption);
  button->SetImageIndex(image);
  return button;
}

// Separators are named and kept in members because ShowSeparators later hides those whose group
// has no visible button.
tk::TToolButton* AddSeparator(TFrmTrade_ZQZYHGJY* form, const char* name) {
  auto* button = new tk::TToolButton(form);
  button->SetName(name);
  button->SetParent(form->ToolBar1);
  button->SetStyle(tk::tbsSeparator);
  return button;
}

// Labels sit 4 pixels lower than the fields (top 10 against 6), which brings their text level with
// the text in the 21-high boxes. Panel2 must already exist.
tk::TLabel* AddLabel(TFrmTrade_ZQZYHGJY* form, const char* name, const char* caption, int left) {
  auto* label = new tk::TLabel(form);
  label->SetName(name);
  label->SetParent(form->Panel2);
  label->SetCaption(caption);
  label->SetLeft(left);
  label->SetTop(kLabelTop);
  return label;
}

// Makes any filter control of type T with the common top and height; a caller that needs other
// measures changes them afterwards, as btnQueryBalance does.
template <class T>
T* AddField(TFrmTrade_ZQZYHGJY* form, const char* name, int left, int width) {
  auto* field = new T(form);
  field->SetName(name);
  field->SetParent(form->Panel2);
  field->SetBounds(left, kFieldTop, width, 21);
  return field;
}

void Place(tk::TControl* label, tk::TControl* field, FieldPlace place) {
  label->SetLeft(place.label);
  field->SetLeft(place.field);
}

}  // namespace

// Has to run before CreateActions, which takes ImageList1 for its action list and attaches actions
// to btnPrint and btnExcel; until this method has run those pointers are null.
void TFrmTrade_ZQZYHGJY::CreateToolBar() {
  ImageList1 = new tk::TImageList(this);
  ImageList1->SetName("ImageList1");
  ImageList1->SetSize(36, 34);
  LoadStockImages(*ImageList1, StockImageSet::Actions);

  ToolBar1 = new tk::TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(tk::alTop);
  ToolBar1->SetHeight(kBarHeight);
  ToolBar1->SetFlat(true);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetImages(ImageList1);
  ToolBar1->SetButtonWidth(kButtonWidth);
  ToolBar1->SetButtonHeight(kButtonHeight);

  // The buttons get only a caption and an image here, no click handler. Print and export receive
  // their actions in CreateActions.
  BtnOpen = AddButton(this, "BtnOpen", "查看", 17);
  btnAddGroup = AddSeparator(this, "btnAddGroup");
  btnAdd = AddButton(this, "btnAdd", "新建", 15);
  btnEdit = AddButton(this, "btnEdit", "编辑", 8);
  btnDel = AddButton(this, "btnDel", "删除", 0);
  btnRefreshGroup = AddSeparator(this, "btnRefreshGroup");
  btnrefresh = AddButton(this, "btnrefresh", "刷新", 20);
  btnExportGroup = AddSeparator(this, "btnExportGroup");
  btnImport = AddButton(this, "btnImport", "导入", kImportImage);
  btnExcel = AddButton(this, "btnExcel", "导出", kExportImage);
  btnPrint = AddButton(this, "btnPrint", "打印", kPrintImage);
  btnCloseGroup = AddSeparator(this, "btnCloseGroup");
  btnClose = AddButton(this, "btnClose", "关闭", 3);
}

void TFrmTrade_ZQZYHGJY::CreateFilterBar() {
  Panel2 = new tk::TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(this);
  Panel2->SetAlign(tk::alTop);
  Panel2->SetHeight(kFilterHeight);
  Panel2->SetBevelOuter(tk::bvNone);
  Panel2->SetCaption("");

  Label1 = AddLabel(this, "Label1", "账套", 8);
  cbztbh = AddField<kx::host::TkxComboBook>(this, "cbztbh", 38, 250);
  cbztbh->SetBookType(kx::host::kBookTypeUser);
  // Multi-select is the starting mode, and the tick in front of the MIMulti caption below says the
  // same; the two have to agree.
  cbztbh->SetMultiSelect(true);
  cbztbh->SetShowEditButton(true);
  // Starts 2 pixels after the end of cbztbh (38 + 250 = 288), so it reads as part of that box.
  btnSelect = AddField<tk::TSpeedButton>(this, "btnSelect", 290, 18);
  btnSelect->SetCaption("▾");
  btnSelect->SetFlat(true);
  btnSelect->SetHint("单选或多选账套");
  btnSelect->SetShowHint(true);

  lbl1 = AddLabel(this, "lbl1", "业务日期", 330);
  dtpDate = AddField<kx::host::TkxfDateTimePicker>(this, "dtpDate", 386, 100);
  Label5 = AddLabel(this, "Label5", "交易市场", kMarketPlace.label);
  cbsclb = AddField<kx::host::TkxComboBoxValue>(this, "cbsclb", kMarketPlace.field, kCodeWidth);
  cbsclb->SetStyle(tk::csDropDownList);
  Label2 = AddLabel(this, "Label2", "回购方向", kDirectionPlace.label);
  cbhgfx = AddField<kx::host::TkxComboBoxValue>(this, "cbhgfx", kDirectionPlace.field, kCodeWidth);
  cbhgfx->SetStyle(tk::csDropDownList);
  Label3 = AddLabel(this, "Label3", "合同编号", kContractPlace.label);
  edtHtbh = AddField<tk::TEdit>(this, "edtHtbh", kContractPlace.field, kContractWidth);
  btnQueryBalance = AddField<tk::TButton>(this, "btnQueryBalance",
                                          kContractPlace.field + kContractWidth + kQueryGap, 75);
  // One pixel higher and two taller than the fields, so the button spans 5 to 28 around their 6 to
  // 27 and stays centred on the row.
  btnQueryBalance->SetTop(kFieldTop - 1);
  btnQueryBalance->SetHeight(23);
  btnQueryBalance->SetCaption("高级查询");

  lblImportInstruction = AddLabel(this, "lblImportInstruction", "导入说明", 0);
  // The position is worked out only now because it needs the label's width with its caption set
  // and the panel's width. With a client width of 800 and a label 60 wide, the left edge is 728,
  // which keeps 12 pixels free at the right.
  lblImportInstruction->SetLeft(Panel2->ClientWidth() - lblImportInstruction->Width() - 12);
  // Anchored after placing, so the right margin just computed is the one kept when the window is
  // resized.
  lblImportInstruction->SetAnchors(tk::akTop | tk::akRight);
  lblImportInstruction->Font().SetColor(tk::clBlue);
  lblImportInstruction->Font().SetStyle(tk::fsUnderline);
  lblImportInstruction->SetCursor(tk::crHandPoint);

  pmZT = new tk::TPopupMenu(this);
  pmZT->SetName("pmZT");
  MISingle = new tk::TMenuItem(this);
  MISingle->SetName("MISingle");
  // The current mode is shown in the caption text itself: two spaces here, a tick for MIMulti.
  // Code that switches the mode has to rewrite both captions.
  MISingle->SetCaption("  单选");
  pmZT->Items()->Add(MISingle);
  MIMulti = new tk::TMenuItem(this);
  MIMulti->SetName("MIMulti");
  MIMulti->SetCaption("√多选");
  pmZT->Items()->Add(MIMulti);
}

// Heading and tree are both children of Panel1, so handing out Panel1 through GetNavigatorPanel
// carries the complete navigation area with it.
void TFrmTrade_ZQZYHGJY::CreateNavigatorPanel() {
  Panel1 = new tk::TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(tk::alLeft);
  Panel1->SetWidth(kNavigatorWidth);
  Panel1->SetBevelOuter(tk::bvNone);
  Panel1->SetCaption("");

  Panel3 = new tk::TPanel(this);
  Panel3->SetName("Panel3");
  Panel3->SetParent(Panel1);
  Panel3->SetAlign(tk::alTop);
  Panel3->SetBevelOuter(tk::bvNone);
  Panel3->SetCaption("");

  lblHeading = new tk::TLabel(this);
  lblHeading->SetName("lblHeading");
  lblHeading->SetParent(Panel3);
  // Without automatic sizing the label can fill Panel3, which is what lets the horizontal and
  // vertical centring take effect.
  lblHeading->SetAutoSize(false);
  lblHeading->SetAlign(tk::alClient);
  lblHeading->SetAlignment(tk::taCenter);
  lblHeading->SetLayout(tk::tlCenter);
  lblHeading->Font().SetBold(true);
  lblHeading->SetCaption("【债券质押式回购业务列表】");

  ImageList2 = new tk::TImageList(this);
  ImageList2->SetName("ImageList2");
  ImageList2->SetSize(20, 20);
  LoadStockImages(*ImageList2, StockImageSet::Tree);

  tvYwlb = new tk::TTreeView(this);
  tvYwlb->SetName("tvYwlb");
  tvYwlb->SetParent(Panel1);
  tvYwlb->SetAlign(tk::alClient);
  tvYwlb->SetReadOnly(true);
  tvYwlb->SetShowRoot(false);
  tvYwlb->SetShowLines(false);
  tvYwlb->SetIndent(23);
  tvYwlb->SetImages(ImageList2);
  tvYwlb->SetItemHeight(25);
  // Keeps the chosen category marked while the focus is in the list or the filter bar.
  tvYwlb->SetHideSelection(false);
}

// Needs the tool bar and its images to exist. Both actions are owned by the window and not by a
// list frame; UpdateOutput recognises them by that owner, so another owner would send them through
// the rule for frame actions.
void TFrmTrade_ZQZYHGJY::CreateActions() {
  ActionList1 = new tk::TActionList(this);
  ActionList1->SetName("ActionList1");
  ActionList1->SetImages(ImageList1);

  actReportPrint = new kx::host::TRepPrintAction(this);
  actReportPrint->SetName("actReportPrint");
  actReportPrint->SetActionList(ActionList1);
  actReportPrint->SetCaption("打印");
  actReportPrint->SetHint("打印|打印预览");
  actReportPrint->SetImageIndex(kPrintImage);
  actReportPrint->SetOptions(kx::host::poPreview);
  actReportPrint->OnUpdate = [this](tk::TObject*) { UpdateOutput(actReportPrint); };
  // Attached last, when caption, hint, image and update handler are already set on the action.
  btnPrint->SetAction(actReportPrint);

  actExportExcel = new kx::host::TRepExportAction(this);
  actExportExcel->SetName("actExportExcel");
  actExportExcel->SetActionList(ActionList1);
  actExportExcel->SetCaption("导出");
  actExportExcel->SetHint("导出|导出到Excel文件");
  actExportExcel->SetImageIndex(kExportImage);
  actExportExcel->SetOptions(kx::host::eoWriteTitle | kx::host::eoAskFileName);
  actExportExcel->OnUpdate = [this](tk::TObject*) { UpdateOutput(actExportExcel); };
  btnExcel->SetAction(actExportExcel);
}

// Call it before ShowSeparators, which reads the button visibility set here. Import and its help
// label belong to the flows alone, the market field to the contracts alone, and the advanced query
// to these two. Export and print disappear only for the interest list, so the report categories 4
// to 6 keep them.
void TFrmTrade_ZQZYHGJY::ArrangeFilterBar(int category) {
  const bool flows = category == kFlowsCategory;
  const bool contracts = category == kContractsCategory;
  btnImport->SetVisible(flows);
  lblImportInstruction->SetVisible(flows);
  lbl1->Show();
  dtpDate->Show();
  btnQueryBalance->SetVisible(contracts || flows);
  Label5->SetVisible(contracts);
  cbsclb->SetVisible(contracts);
  if (contracts) {
    Place(Label2, cbhgfx, kDirectionPlace);
    Place(Label3, edtHtbh, kContractPlace);
  } else {
    // With the market field hidden, direction moves to 512/568 and contract number to 654/710, so
    // no hole is left in the bar.
    Place(Label2, cbhgfx, kMarketPlace);
    Place(Label3, edtHtbh, kDirectionPlace);
  }
  // Follows the contract-number field and so must come after Place: 851 + 100 + 20 = 971 for the
  // contracts, 710 + 100 + 20 = 830 otherwise.
  btnQueryBalance->SetLeft(edtHtbh->Left() + edtHtbh->Width() + kQueryGap);
  btnExcel->SetVisible(category != kInterestCategory);
  btnPrint->SetVisible(category != kInterestCategory);
}

// A separator is shown only while a button of the group behind it is visible, so no two separators
// stand side by side. For the interest list import, export and print are all hidden, and
// btnExportGroup goes with them.
void TFrmTrade_ZQZYHGJY::ShowSeparators() {
  btnAddGroup->SetVisible(btnAdd->Visible() || btnEdit->Visible() || btnDel->Visible());
  btnRefreshGroup->SetVisible(btnrefresh->Visible());
  btnExportGroup->SetVisible(btnExcel->Visible() || btnImport->Visible() || btnPrint->Visible());
  btnCloseGroup->SetVisible(btnClose->Visible());
}

}  // namespace kx::plugin
