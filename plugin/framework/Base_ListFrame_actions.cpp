// The list frame's actions and pop-up menu: what each action hands to the owner's events, when
// it is enabled and what follows a successful event.
#include <optional>

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/forms.h"

namespace kx::plugin {

namespace {

// Builds the list's actions from one table, links the pop-up menu entries to them and binds what
// they do when run and when updated. Running a row action first picks a key, from the selection or
// the current row, then hands it to the owner's event; a true result from the add, edit, delete
// and verification events leads to RefreshData. The update handlers read the data set, the
// selection and the events afresh, so an event assigned later takes effect at the next update. The
// menu and the image list must exist before CreateActions runs.
struct ActionSpec {
  tk::TAction* TBaseListFrame::*action;
  tk::TMenuItem* TBaseListFrame::*entry;
  const char* name;
  const char* entryName;
  const char* caption;
  int image;
  tk::TShortCut shortcut;
  bool visible;
  bool enabled;
};

// Appends at the end, so the order of the calls is the order of the menu. The caller stores the
// pointer and links an action later.
tk::TMenuItem* AddEntry(tk::TPopupMenu* menu, const char* name) {
  auto* entry = new tk::TMenuItem(menu);
  entry->SetName(name);
  menu->Items()->Add(entry);
  return entry;
}

tk::TMenuItem* AddSeparator(tk::TPopupMenu* menu, const char* name, bool visible) {
  tk::TMenuItem* entry = AddEntry(menu, name);
  entry->SetCaption("-");
  entry->SetVisible(visible);
  return entry;
}

}  // namespace

// Works in three steps that depend on each other: actions from the table, then menu entries, then
// links between the two. The handlers capture the frame itself, so they use its state at the time
// they run.
void TBaseListFrame::CreateActions() {
  ActionList1 = new tk::TActionList(this);
  ActionList1->SetName("ActionList1");
  ActionList1->SetImages(ImageList);

  using F = TBaseListFrame;
  // The table order is not the menu order. Open and history start hidden but enabled, since
  // assigning their events only has to show them; the three verification actions start both hidden
  // and disabled.
  const ActionSpec specs[] = {
      {&F::acOpen, &F::NacOpen, "acOpen", "NacOpen", "查看", 17, tk::VK_RETURN, false, true},
      {&F::acVerify, &F::NacVerify, "acVerify", "NacVerify", "复核", 1, 0, false, false},
      {&F::acAdd, &F::NacAdd, "acAdd", "NacAdd", "新建", 15, tk::VK_INSERT, true, true},
      {&F::acEdit, &F::NacEdit, "acEdit", "NacEdit", "编辑", 8, 0, true, true},
      {&F::acDel, &F::NacDel, "acDel", "NacDel", "删除", 0, tk::VK_DELETE, true, true},
      {&F::acUndo, &F::NacUndo, "acUndo", "NacUndo", "撤销", 0, 0, false, false},
      {&F::acUnVerify, &F::NacUnVerify, "acUnVerify", "NacUnVerify", "取消复核", 2, 0, false,
       false},
      {&F::acRefresh, &F::NacRefresh, "acRefresh", "NacRefresh", "刷新", 20, tk::VK_F5, true, true},
      {&F::acFind, &F::NacFind, "acFind", "NacFind", "查找", 17, tk::scCtrl | 'F', true, true},
      {&F::acHistory, &F::NacHistory, "acHistory", "NacHistory", "历史", 17, 0, false, true},
      {&F::acClose, nullptr, "acClose", nullptr, "关闭", 3, 0, true, true},
  };
  for (const ActionSpec& spec : specs) {
    auto* action = new tk::TAction(this, ActionList1);
    action->SetName(spec.name);
    action->SetCaption(spec.caption);
    action->SetHint(spec.caption);
    action->SetImageIndex(spec.image);
    action->SetShortCut(spec.shortcut);
    action->SetVisible(spec.visible);
    action->SetEnabled(spec.enabled);
    this->*spec.action = action;
  }

  // Menu entries in the order the menu lists them.
  NacOpen = AddEntry(PopupMenu1, "NacOpen");
  NacVerify = AddEntry(PopupMenu1, "NacVerify");
  // Hidden at first because the open and verify entries above it are hidden too; SetOnOpenNode
  // shows it.
  Nac_Sep1 = AddSeparator(PopupMenu1, "Nac_Sep1", false);
  NacAdd = AddEntry(PopupMenu1, "NacAdd");
  NacEdit = AddEntry(PopupMenu1, "NacEdit");
  NacDel = AddEntry(PopupMenu1, "NacDel");
  NacUndo = AddEntry(PopupMenu1, "NacUndo");
  Nac_SepCheck = AddSeparator(PopupMenu1, "Nac_SepCheck", true);
  NacUnVerify = AddEntry(PopupMenu1, "NacUnVerify");
  Nac_Sep2 = AddSeparator(PopupMenu1, "Nac_Sep2", true);
  NacRefresh = AddEntry(PopupMenu1, "NacRefresh");
  NacFind = AddEntry(PopupMenu1, "NacFind");
  NacHistory = AddEntry(PopupMenu1, "NacHistory");
  // The member pointers are read here, so the entries must have been created above. The close
  // action has no entry and is skipped.
  for (const ActionSpec& spec : specs) {
    if (spec.entry != nullptr) (this->*spec.entry)->SetAction(this->*spec.action);
  }
  // The edit entry carries its own key, and the undo entry its own wording; set after
  // linking, they stay through the actions' updates.
  NacEdit->SetShortCut(tk::VK_F2);
  NacUndo->SetCaption("撤回");

  // The event's result is ignored: viewing a row does not refresh the list.
  acOpen->OnExecute = [this](tk::TObject*) {
    const std::optional<Variant> key = KeyForOpenOrEdit();
    if (key && on_open_node_) on_open_node_(*key);
  };
  acEdit->OnExecute = [this](tk::TObject*) { RunNodeEvent(OnEditNode, KeyForOpenOrEdit()); };
  acDel->OnExecute = [this](tk::TObject*) { RunNodeEvent(OnDelNode, KeyForBatchAction()); };
  acVerify->OnExecute = [this](tk::TObject*) { RunNodeEvent(OnVerifyNode, KeyForBatchAction()); };
  acUndo->OnExecute = [this](tk::TObject*) { RunNodeEvent(OnUndoNode, KeyForBatchAction()); };
  acUnVerify->OnExecute = [this](tk::TObject*) {
    RunNodeEvent(OnUnVerifyNode, KeyForBatchAction());
  };
  // Needs no current row, so it also works on an empty list. The handler fills in the null key,
  // and the refresh then moves to the new row; on false nothing is re-queried.
  acAdd->OnExecute = [this](tk::TObject*) {
    if (!OnAddNode) return;
    Variant node;
    if (OnAddNode(node)) RefreshData(node);
  };
  acHistory->OnExecute = [this](tk::TObject*) {
    const std::optional<Variant> key = KeyForOpenOrEdit();
    if (key && on_history_node_) on_history_node_(*key);
  };
  acRefresh->OnExecute = [this](tk::TObject*) { RefreshList(); };
  acClose->OnExecute = [this](tk::TObject*) {
    if (tk::TForm* form = tk::GetParentForm(this)) form->Close();
  };

  acOpen->OnUpdate = [this](tk::TObject*) { UpdateRowAction(acOpen, bool(on_open_node_)); };
  acEdit->OnUpdate = [this](tk::TObject*) { UpdateRowAction(acEdit, bool(OnEditNode)); };
  acHistory->OnUpdate = [this](tk::TObject*) {
    UpdateRowAction(acHistory, bool(on_history_node_));
  };
  acDel->OnUpdate = [this](tk::TObject*) { UpdateRowAction(acDel, bool(OnDelNode)); };
  acVerify->OnUpdate = [this](tk::TObject*) {
    UpdateRowAction(acVerify, verify_enabled_ && OnVerifyNode);
  };
  // The mode is a bit set: with the initial value 2 (vmUnVerify), 2 & 1 is 0 and undo stays
  // disabled, while 2 & 2 enables the cancelling action; 3 allows both.
  acUndo->OnUpdate = [this](tk::TObject*) {
    UpdateRowAction(acUndo, verify_enabled_ && (verify_modes_ & vmUndo) && OnUndoNode);
  };
  acUnVerify->OnUpdate = [this](tk::TObject*) {
    UpdateRowAction(acUnVerify, verify_enabled_ && (verify_modes_ & vmUnVerify) && OnUnVerifyNode);
  };
  // Unlike the row actions, find needs rows but no selection.
  acFind->OnUpdate = [this](tk::TObject*) {
    tk::TDataSet* ds = DataSet();
    acFind->SetEnabled(ds != nullptr && ds->Active() && !ds->IsEmpty() && FindEnabled() &&
                       ListFrameFindHandler() != nullptr);
  };
}

// With multi-select on, a current row is not enough: a list of 20 rows with none selected keeps
// the action disabled.
void TBaseListFrame::UpdateRowAction(tk::TAction* action, bool hasHandler) {
  tk::TDataSet* ds = DataSet();
  action->SetEnabled(ds != nullptr && ds->Active() && !ds->IsEmpty() && hasHandler &&
                     (!multi_select_ || selected_.Count() > 0));
}

void TBaseListFrame::SetOnOpenNode(TEditNodeEvent handler) {
  on_open_node_ = std::move(handler);
  // Tests the member, not the parameter, which has been moved from. An empty handler hides the
  // action and separator again.
  const bool assigned = static_cast<bool>(on_open_node_);
  acOpen->SetVisible(assigned);
  Nac_Sep1->SetVisible(assigned);
  NacOpen->SetDefault(assigned);
}

void TBaseListFrame::SetOnHistoryNode(TEditNodeEvent handler) {
  on_history_node_ = std::move(handler);
  acHistory->SetVisible(static_cast<bool>(on_history_node_));
}

// Prefers the first selected key and falls back to the current row when nothing is selected. A
// null key becomes nullopt, so callers skip the event.
std::optional<Variant> TBaseListFrame::KeyForOpenOrEdit() const {
  Variant key = multi_select_ && selected_.Count() > 0 ? selected_.Get(0) : CurrentKey();
  if (key.IsNull()) return std::nullopt;
  return key;
}

// With multi-select on there is no fall-back to the current row, so a batch action does not touch
// a row the user has not selected. Only the first key is passed; a handler reaches the others
// through SelectedKeys or AllowedKeys.
std::optional<Variant> TBaseListFrame::KeyForBatchAction() const {
  Variant key = multi_select_ ? selected_.Get(0) : CurrentKey();
  if (key.IsNull()) return std::nullopt;
  return key;
}

// Without a handler or a key nothing happens. If the event throws, the refresh is not reached.
void TBaseListFrame::RunNodeEvent(const TEditNodeEvent& event, const std::optional<Variant>& key) {
  if (!event || !key) return;
  if (event(*key)) RefreshData(*key);
}

void TBaseListFrame::CreateListAction(tk::TAction*& member, const char* name, const char* caption,
                                      tk::TNotifyEvent onExecute, const char* published) {
  member = new tk::TAction(this, ActionList1);
  member->SetName(name);
  member->SetCaption(caption);
  member->SetHint(caption);
  member->OnExecute = std::move(onExecute);
  // Comes after the member is set, because the published property reads it.
  if (published != nullptr) PublishComponent(published, member);
}

}  // namespace kx::plugin
