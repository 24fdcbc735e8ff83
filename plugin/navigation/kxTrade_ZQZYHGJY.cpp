// The navigation window's life: creation, the category tree, the messages, the category
// change with its frames and bindings, the filter bar as query parameters, the advanced query
// and the choice of one or several account sets.
#include "plugin/navigation/kxTrade_ZQZYHGJY.h"

#include "host/business.h"
#include "host/combobook.h"
#include "host/export.h"
#include "host/kxcontrols.h"
#include "host/kxutils.h"
#include "host/xml.h"
#include "plugin/flows/kxZqzyhgInterface.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/framework/column_layout.h"
#include "plugin/framework/kxPosKeyPress.h"
#include "plugin/navigation/kxzqzyhgQuery.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/screens.h"
#include "plugin/shell/service.h"
#include "toolkit/application.h"
#include "toolkit/extctrls.h"
#include "toolkit/menus.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

namespace {

using kx::data::Variant;

// The choice without a restriction; FillCodes pairs it with the value 0.
constexpr char kAllLabel[] = "<全部>";

// One entry of the tree. The number is also the index into frames_, and frameExport makes the list
// when the entry is first chosen.
struct Category {
  int number;
  const char* text;
  kxShowListFrame_fn frameExport;
};

// In tree order. The first entry becomes first_node_, the one selected when the window is shown.
const Category kCategories[] = {
    {kContractsCategory, "回购信息", &SHOW_ZQZYHGJY_HGXX},
    {kFlowsCategory, "回购流水", &SHOW_ZQZYHGJY_HGLS},
    {kInterestCategory, "回购利息", &SHOW_ZQZYHGJY_HGLX},
};

// The parent of the reports. It is added with number 0 and no export function, so choosing it
// makes no frame.
const char kReportsNode[] = "回购报表";
const Category kReports[] = {
    {kPositionReport, "持仓报表", &ShowPositionReport},
    {kMaturityReport, "到期分布", &ShowMaturityReport},
    {kAccruedSettledReport, "计提与结息核对", &ShowAccruedSettledReport},
};

constexpr int kNodeImage = 2;
constexpr int kNodeSelectedImage = 3;

// The frame's action with a caption, from its action lists; null when it has none.
tk::TAction* FrameAction(const TBaseListFrame& frame, std::string_view caption) {
  // Captions are compared exactly, and the first match in component order wins.
  for (int i = 0; i < frame.ComponentCount(); ++i) {
    auto* list = dynamic_cast<tk::TActionList*>(frame.Components(i));
    if (list == nullptr) continue;
    for (int a = 0; a < list->ActionCount(); ++a) {
      auto* action = dynamic_cast<tk::TAction*>(list->Actions(a));
      if (action != nullptr && action->Caption() == caption) return action;
    }
  }
  return nullptr;
}

// Null also when the property holds something other than an action; callers take null to mean that
// the list does not offer it.
tk::TAction* PublishedAction(const TBaseListFrame& frame, std::string_view name) {
  return dynamic_cast<tk::TAction*>(frame.GetComponentProperty(name));
}

// Codes and labels are comma-separated and paired by position. With two or more entries the
// unrestricted choice goes first, so "1,2" becomes 0, 1, 2; a single entry stays alone and is
// selected.
void FillCodes(kx::host::TkxComboBoxValue& combo, const char* codes, const char* labels) {
  // No change event while the list is refilled: the category change queries once itself.
  tk::TNotifyEvent change = std::move(combo.OnChange);
  // Moving from a handler does not promise to leave it empty, hence the explicit null.
  combo.OnChange = nullptr;
  combo.SetItemsValues(codes, labels);
  if (combo.Items().Count() > 1) {
    // Inserted at the same place in both lists, otherwise labels and values would be shifted
    // against each other.
    combo.Items().Insert(0, kAllLabel);
    combo.Values().Insert(0, "0");
  }
  combo.SetItemIndex(0);
  // Put back after the index is set, so that the preselection does not count as a change by the
  // user.
  combo.OnChange = std::move(change);
}

}  // namespace

std::string ContractNumberFilter(const std::string& text) {
  // An empty text gives an empty expression, which hides no row.
  if (text.empty()) return {};
  std::string quoted;
  for (char c : text) {
    quoted += c;
    // A quote is doubled so that it stays inside the literal: a'b gives like '%a''b%'.
    if (c == '\'') quoted += '\'';
  }
  return "vc_xmbh like '%" + quoted + "%'";
}

// Builds the controls, gives them their starting values and attaches the handlers after that, so
// setting the date and the codes here starts no query. No list is made yet; that waits until a
// category is chosen.
TFrmTrade_ZQZYHGJY::TFrmTrade_ZQZYHGJY(tk::TComponent* AOwner) : tk::TForm(AOwner) {
  SetName("FrmTrade_ZQZYHGJY");
  SetCaption("债券质押式回购业务");
  SetPosition(tk::poScreenCenter);
  SetClientWidth(1200);
  SetClientHeight(680);
  SetShowHint(true);
  CreateToolBar();
  CreateFilterBar();
  CreateNavigatorPanel();
  CreateActions();

  // "0" queries by the filter bar, "1" by the range of the advanced query.
  query_flag_ = "0";
  Panel3->SetHeight(ToolBar1->Height() - 2);
  dtpDate->SetDate(DefaultBusinessDate());
  RefillCodes();
  ArrangeFilterBar(kContractsCategory);
  ShowSeparators();

  OnShow = [this](tk::TObject* sender) { FormShow(sender); };
  tvYwlb->OnChange = [this](tk::TObject* sender, tk::TTreeNode* node) {
    tvYwlbChange(sender, node);
  };
  // One handler for the four controls whose change means a new query. The contract number has its
  // own, since it just narrows the rows already loaded.
  auto filter = [this](tk::TObject* sender) { FilterChange(sender); };
  cbztbh->OnChange = filter;
  dtpDate->OnChange = filter;
  cbsclb->OnChange = filter;
  cbhgfx->OnChange = filter;
  edtHtbh->OnChange = [this](tk::TObject* sender) { edtHtbhChange(sender); };
  edtHtbh->OnKeyPress = [this](tk::TObject* sender, char32_t& key) {
    edtHtbhKeyPress(sender, key);
  };
  btnQueryBalance->OnClick = [this](tk::TObject* sender) { btnQueryBalanceClick(sender); };
  btnSelect->OnClick = [this](tk::TObject* sender) { btnSelectClick(sender); };
  MISingle->OnClick = [this](tk::TObject* sender) { MISingleClick(sender); };
  MIMulti->OnClick = [this](tk::TObject* sender) { MIMultiClick(sender); };
  lblImportInstruction->OnClick = [this](tk::TObject* sender) {
    lblImportInstructionClick(sender);
  };
  DoCreate();
}

TFrmTrade_ZQZYHGJY::~TFrmTrade_ZQZYHGJY() {
  // Comes first: from here on tvYwlbChange returns at once and BuildQueryParams answers false, so
  // the rest of the teardown starts no query.
  BeginDestroy();
  tvYwlb->OnChange = nullptr;
  // Each list's columns as the user left them, for the next start.
  for (const TBaseListFrame* frame : frames_)
    if (frame != nullptr) SaveColumnLayout(*frame, kx::host::SessionUser(), frame->ClassName());
  first_node_ = nullptr;
  // Done here and not left to the base destructor, where this class's Notification and frames_ no
  // longer exist.
  DestroyComponents();
}

// Forgets a list that is being destroyed, in frames_ as well as in its tree node. With the node's
// Frame null again, the next choice of the category makes a new list.
void TFrmTrade_ZQZYHGJY::Notification(tk::TComponent* component, tk::TOperation operation) {
  tk::TForm::Notification(component, operation);
  if (operation != tk::opRemove) return;
  for (TBaseListFrame*& frame : frames_) {
    if (frame != component) continue;
    frame = nullptr;
    for (int i = 0; tvYwlb != nullptr && i < tvYwlb->Items().Count(); ++i)
      if (auto* node = dynamic_cast<TYwlbNode*>(tvYwlb->Items().Item(i));
          node != nullptr && node->Frame == component)
        node->Frame = nullptr;
  }
}

// The tree.

void TFrmTrade_ZQZYHGJY::RebuildNavigator() {
  // Reset before Clear frees the nodes, so it never points to a deleted one. The loop below sets
  // it to the first new node.
  first_node_ = nullptr;
  tk::TTreeNodes& items = tvYwlb->Items();
  items.BeginUpdate();
  items.Clear();
  for (const Category& category : kCategories) {
    auto* node =
        items.AddT<TYwlbNode>(nullptr, category.text, category.number, category.frameExport);
    node->SetImageIndex(kNodeImage);
    node->SetSelectedIndex(kNodeSelectedImage);
    // A frame made before the rebuild stays the category's frame.
    node->Frame = frames_[static_cast<std::size_t>(category.number)];
    if (first_node_ == nullptr) first_node_ = node;
  }
  auto* reports = items.AddT<TYwlbNode>(nullptr, kReportsNode, 0, nullptr);
  reports->SetImageIndex(kNodeImage);
  reports->SetSelectedIndex(kNodeSelectedImage);
  for (const Category& report : kReports) {
    auto* node =
        items.AddChildT<TYwlbNode>(reports, report.text, report.number, report.frameExport);
    node->SetImageIndex(kNodeImage);
    node->SetSelectedIndex(kNodeSelectedImage);
    // Reports and categories share frames_, so their numbers must not overlap.
    node->Frame = frames_[static_cast<std::size_t>(report.number)];
  }
  tvYwlb->SetItemHeight(25);
  tvYwlb->FullExpand();
  items.EndUpdate();
}

// Null when nothing is selected, which is how the handlers below tell that there is no category
// yet.
TYwlbNode* TFrmTrade_ZQZYHGJY::ChosenNode() const {
  return dynamic_cast<TYwlbNode*>(tvYwlb->Selected());
}

TBaseListFrame* TFrmTrade_ZQZYHGJY::ChosenFrame() const {
  TYwlbNode* node = ChosenNode();
  return node != nullptr ? node->Frame : nullptr;
}

TBaseListFrame* TFrmTrade_ZQZYHGJY::FrameOf(int category) const {
  // Both ends are checked before the number is used as an index.
  if (category < kContractsCategory || category > kLastCategory) return nullptr;
  return frames_[static_cast<std::size_t>(category)];
}

// Messages.

void TFrmTrade_ZQZYHGJY::FormShow(tk::TObject*) {
  // Posted rather than called, so the first category is selected from the message loop and not in
  // the middle of showing the window.
  PostMessage(KX_WM_SELECT_FIRST_CATEGORY);
}

// Handles the window's own two messages and ends there; the rest goes to the base class.
void TFrmTrade_ZQZYHGJY::WndProc(tk::TMessage& message) {
  if (message.Msg == KX_WM_SELECT_FIRST_CATEGORY) {
    SelectFirstCategory();
    return;
  }
  if (message.Msg == KX_WM_SET_ACCOUNT_SET) {
    // LParam carries the account set number. Without the expected tag in WParam the message is
    // dropped with no effect.
    if (message.WParam == KX_SET_ACCOUNT_SET_TAG) cbztbh->SetValue(std::to_string(message.LParam));
    return;
  }
  tk::TForm::WndProc(message);
}

void TFrmTrade_ZQZYHGJY::SelectFirstCategory() {
  if (first_node_ == nullptr) return;
  if (tvYwlb->CanFocus()) tvYwlb->SetFocus();
  // Selecting the node is enough to load the first list: the tree's change event leads to
  // ChangeCategory.
  tvYwlb->SetSelected(first_node_);
}

// The category change.

void TFrmTrade_ZQZYHGJY::tvYwlbChange(tk::TObject*, tk::TTreeNode* Node) {
  if (Destroying()) return;
  ChangeCategory(dynamic_cast<TYwlbNode*>(Node));
}

// Makes the category's list on the first visit and reuses it later. Choices and contract number
// are reset before the refresh, so the list is queried once and with the reset values. A node
// without a frame, such as the reports parent, just rearranges the filter bar.
void TFrmTrade_ZQZYHGJY::ChangeCategory(TYwlbNode* node) {
  if (node != nullptr && node->Frame == nullptr && node->FrameExport != nullptr) MakeFrame(*node);
  // Lets waiting messages, such as painting, run before the query occupies the thread.
  tk::Application().ProcessMessages();
  RefillCodes();
  if (node != nullptr && node->Frame != nullptr) {
    TBaseListFrame& frame = *node->Frame;
    edtHtbh->SetText("");
    // Clearing the text can run edtHtbhChange, which switches the filter on with an empty
    // expression. It is therefore switched off after that step and not before.
    if (tk::TDataSet* data = frame.DataSet()) data->SetFiltered(false);
    frame.BringToFront();
    BindButtons(frame, node->Text());
    frame.RefreshList();
  }
  if (node != nullptr) {
    ArrangeFilterBar(node->Category);
    ShowSeparators();
  }
  // Set after the refresh, so that query still carries the flag of an advanced query; the ones
  // after it go by the filter bar again.
  query_flag_ = "0";
}

// Creates the list through its export function, passing the window as owner and its address as the
// callback's user data. Returns null, with node and frames_ untouched, when the result is not a
// list frame.
TBaseListFrame* TFrmTrade_ZQZYHGJY::MakeFrame(TYwlbNode& node) {
  void* made =
      node.FrameExport(static_cast<tk::TComponent*>(this), node.Category,
                       &TFrmTrade_ZQZYHGJY::BuildQueryParams, reinterpret_cast<intptr_t>(this));
  // The void pointer is first taken back as a TComponent and then cast down. A direct cast from
  // void to the frame type would skip the check and could give a wrong address.
  auto* frame = dynamic_cast<TBaseListFrame*>(static_cast<tk::TComponent*>(made));
  if (frame == nullptr) return nullptr;
  node.Frame = frame;
  frames_[static_cast<std::size_t>(node.Category)] = frame;
  // Asks to be told when the frame is destroyed, whoever does it; Notification relies on this.
  frame->FreeNotification(this);
  AdoptFrame(*frame);
  // Uses the same user and class name under which the destructor saves the layout, and runs after
  // AdoptFrame has allowed columns to be hidden.
  RestoreColumnLayout(*frame, kx::host::SessionUser(), frame->ClassName());
  return frame;
}

// Puts the list's actions under the window's rules: their update handlers decide here when each is
// enabled, and the selection provider answers which rows an action may touch.
void TFrmTrade_ZQZYHGJY::AdoptFrame(TBaseListFrame& frame) {
  frame.acOpen->OnUpdate = [this, action = frame.acOpen](tk::TObject*) { UpdateOpen(action); };
  frame.acAdd->OnUpdate = [this, action = frame.acAdd](tk::TObject*) { UpdateAdd(action); };
  frame.acEdit->OnUpdate = [this, action = frame.acEdit](tk::TObject*) { UpdateEdit(action); };
  frame.acDel->OnUpdate = [this, action = frame.acDel](tk::TObject*) { UpdateDel(action); };
  frame.SetSortEnabled(true);
  // Columns may be switched off through the list's menu; the choice is kept with the layout.
  frame.SetColVisibility(true);
  frame.MultiSelectAction = [this](TBaseListFrame* sender, Variant& selects,
                                   const std::string& act) {
    FrameMultiSelectAction(sender, selects, act);
  };
  // The flag picks the update rule: import has its own, while export and print share one.
  const struct {
    const char* property;
    tk::TToolButton* button;
    bool import;
  } outputs[] = {
      {"acExcel", btnExcel, false}, {"acPrint", btnPrint, false}, {"acImport", btnImport, true}};
  for (const auto& output : outputs) {
    tk::TAction* action = PublishedAction(frame, output.property);
    // A list need not publish all three actions.
    if (action == nullptr) continue;
    if (output.import) {
      action->OnUpdate = [this, action](tk::TObject*) { UpdateImport(action); };
    } else {
      action->OnUpdate = [this, action](tk::TObject*) { UpdateOutput(action); };
    }
    // The action takes over the button's picture, so the button can keep it once BindButtons links
    // the two.
    action->SetImageIndex(output.button->ImageIndex());
  }
}

// Points the toolbar at the list now in front. The general print and export actions get the list
// as target in any case, because they step in below when it publishes none of its own.
void TFrmTrade_ZQZYHGJY::BindButtons(TBaseListFrame& frame, const std::string& title) {
  actReportPrint->SetTarget(&frame);
  actReportPrint->SetTitle(title);
  actExportExcel->SetTarget(&frame);
  actExportExcel->SetTitle(title);
  // These texts have to equal the captions of the list's actions, since FrameAction finds them by
  // caption.
  const std::pair<tk::TToolButton*, const char*> byCaption[] = {
      {BtnOpen, "查看"}, {btnAdd, "新建"},     {btnEdit, "编辑"},
      {btnDel, "删除"},  {btnrefresh, "刷新"}, {btnClose, "关闭"},
  };
  for (const auto& [button, caption] : byCaption)
    if (tk::TAction* action = FrameAction(frame, caption)) button->SetAction(action);
  tk::TAction* excel = PublishedAction(frame, "acExcel");
  btnExcel->SetAction(excel != nullptr ? excel : actExportExcel);
  tk::TAction* print = PublishedAction(frame, "acPrint");
  btnPrint->SetAction(print != nullptr ? print : actReportPrint);
  // Import has no general action to fall back on.
  if (tk::TAction* import = PublishedAction(frame, "acImport")) btnImport->SetAction(import);
}

void TFrmTrade_ZQZYHGJY::RefillCodes() {
  FillCodes(*cbsclb, "1,2", "上海,深圳");
  FillCodes(*cbhgfx, "1351,1353", "融资,融券");
}

void TFrmTrade_ZQZYHGJY::RefreshChosen() {
  if (TBaseListFrame* frame = ChosenFrame()) frame->RefreshList();
}

// The query parameters.

std::string TFrmTrade_ZQZYHGJY::QueryParamDocument() const {
  kx::host::TXMLOperator doc("<Param/>");
  const auto code = [](const kx::host::TkxComboBoxValue* combo) {
    // An empty choice is sent as 0, the same value as the unrestricted entry.
    const std::string value = combo->GetValue();
    return value.empty() ? std::string("0") : value;
  };
  // Names and values are paired by position. All eight attributes are written whichever query is
  // active. The range is cut to whole days before it is turned into text.
  doc.SetElement(
      "", {"QueryFlag", "FundID", "sclb", "hgfx", "rqflag", "sdate", "edate", "d_date"},
      {Variant(query_flag_), Variant(cbztbh->GetValue()), Variant(code(cbsclb)),
       Variant(code(cbhgfx)), Variant(static_cast<std::int64_t>(date_kind_)),
       Variant(kx::host::kxDateToStr(kx::host::Trunc(start_date_))),
       Variant(kx::host::kxDateToStr(kx::host::Trunc(end_date_))), Variant(dtpDate->Date())});
  return doc.Xml();
}

// The callback given to each list in MakeFrame, where user_data is the window's address. False
// means that there is no document; the interest list then sends no query.
bool TFrmTrade_ZQZYHGJY::BuildQueryParams(intptr_t user_data, kxTextSink write, void* sink) {
  const auto* window = reinterpret_cast<const TFrmTrade_ZQZYHGJY*>(user_data);
  if (window == nullptr || window->Destroying()) return false;
  WriteQueryParams(write, sink, window->QueryParamDocument());
  return true;
}

// The filter bar.

void TFrmTrade_ZQZYHGJY::FilterChange(tk::TObject*) {
  if (ChosenNode() == nullptr) return;
  // A change in the filter bar ends the advanced query, so the list goes by the bar again.
  if (query_flag_ == "1") query_flag_ = "0";
  RefreshChosen();
}

// Narrows the loaded rows in the data set without asking the server, so typing costs no query.
void TFrmTrade_ZQZYHGJY::edtHtbhChange(tk::TObject*) {
  TBaseListFrame* frame = ChosenFrame();
  if (frame == nullptr) return;
  tk::TDataSet* data = frame->DataSet();
  if (data == nullptr) return;
  data->SetFilter(ContractNumberFilter(edtHtbh->Text()));
  data->SetFiltered(true);
  // Selected rows may now be hidden by the filter. Dropping the selection keeps a later delete
  // from reaching rows the user no longer sees.
  if (frame->SelectedCount() > 0) frame->ClearSelection();
}

void TFrmTrade_ZQZYHGJY::edtHtbhKeyPress(tk::TObject*, char32_t& Key) {
  FilterKey(Key);
}

void TFrmTrade_ZQZYHGJY::btnQueryBalanceClick(tk::TObject*) {
  // The dialog opens with the bar's date as its start, while end date and kind keep their last
  // values. All three are handed over as members, which the query document reads.
  start_date_ = dtpDate->Date();
  // On cancel the flag stays as it was and nothing is queried.
  if (!ShowAdvancedQuery(start_date_, end_date_, date_kind_)) return;
  query_flag_ = "1";
  RefreshChosen();
}

void TFrmTrade_ZQZYHGJY::btnSelectClick(tk::TObject*) {
  // Popup takes screen coordinates; this is the point at the button's lower left corner.
  const tk::TPoint below = btnSelect->ClientToScreen({0, btnSelect->Height()});
  pmZT->Popup(below.X, below.Y);
}

void TFrmTrade_ZQZYHGJY::MISingleClick(tk::TObject*) {
  // The check mark is part of the caption, and the other item gets two blanks in its place.
  MISingle->SetCaption("√单选");
  MIMulti->SetCaption("  多选");
  cbztbh->SetMultiSelect(false);
  // Announces the change explicitly, so the list is queried for the choice under the new mode.
  cbztbh->DoChange();
}

void TFrmTrade_ZQZYHGJY::MIMultiClick(tk::TObject*) {
  MISingle->SetCaption("  单选");
  MIMulti->SetCaption("√多选");
  cbztbh->SetMultiSelect(true);
  cbztbh->DoChange();
}

void TFrmTrade_ZQZYHGJY::lblImportInstructionClick(tk::TObject*) {
  TYwlbNode* node = ChosenNode();
  // The instructions belong to the flows category; in the others a click does nothing.
  if (node == nullptr || node->Category != kFlowsCategory) return;
  ShowImportInstructions();
}

// The host frees the window when it is done with it (the application object keeps no owner
// tree of its own).
tk::TForm* NewNavigatorWindow() {
  return new TFrmTrade_ZQZYHGJY(nullptr);
}

}  // namespace kx::plugin
