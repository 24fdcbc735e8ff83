/*
 * Builds a list window in which tool buttons and list frame share the same action objects, so
 * enabling or disabling an action reaches each control tied to it. The constructor wraps the
 * update handlers of add, edit and delete, and the wrappers read editable_ whenever they run, so
 * SetEditable may be called at any later time. The protected helpers give derived lists the delete
 * question and the current row's date.
 */
#include "plugin/contracts/side_table_list.h"

#include "host/kxutils.h"
#include "plugin/shell/service.h"
#include "toolkit/platform.h"

namespace kx::plugin {

TSideTableListForm::TSideTableListForm(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetClientWidth(480);
  SetClientHeight(320);
  PanelHead->SetVisible(false);
  PanelFoot->SetVisible(false);

  FramList = new TBaseListFrame(this);
  FramList->SetName("FramList");
  adsData = new tk::TADODataSet(this);
  adsData->SetName("adsData");
  FramList->dsData->SetDataSet(adsData);

  ToolBar1 = new tk::TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(tk::alTop);
  ToolBar1->SetHeight(40);
  ToolBar1->SetButtonWidth(48);
  ToolBar1->SetButtonHeight(38);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetFlat(true);
  ToolBar1->SetImages(FramList->ImageList);

  // Each row pairs a button member with its name and action. The pointer to member lets the loop
  // store the created button in the right field, so another button needs a row here and a field in
  // the class.
  const struct {
    tk::TToolButton* TSideTableListForm::*button;
    const char* name;
    tk::TAction* action;
  } buttons[] = {
      {&TSideTableListForm::tbAdd, "tbAdd", FramList->acAdd},
      {&TSideTableListForm::tbEdit, "tbEdit", FramList->acEdit},
      {&TSideTableListForm::tbDel, "tbDel", FramList->acDel},
      {&TSideTableListForm::tbRefresh, "tbRefresh", FramList->acRefresh},
      {&TSideTableListForm::tbClose, "tbClose", FramList->acClose},
  };
  for (const auto& made : buttons) {
    auto* button = new tk::TToolButton(this);
    button->SetName(made.name);
    button->SetParent(ToolBar1);
    button->SetAction(made.action);
    this->*made.button = button;
  }

  FramList->SetParent(this);
  FramList->SetAlign(tk::alClient);
  FramList->SetSortEnabled(true);

  LockWhenReadOnly(FramList->acAdd);
  LockWhenReadOnly(FramList->acEdit);
  LockWhenReadOnly(FramList->acDel);
}

// Locking disables the three actions at once instead of waiting for their next update. Unlocking
// enables nothing here: the next update applies the frame's own rule.
void TSideTableListForm::SetEditable(bool editable) {
  editable_ = editable;
  if (!editable) {
    FramList->acAdd->SetEnabled(false);
    FramList->acEdit->SetEnabled(false);
    FramList->acDel->SetEnabled(false);
  }
}

// The frame's handler is kept and runs first, so the lock has the last word; in the other order
// the frame could enable the action again.
void TSideTableListForm::LockWhenReadOnly(tk::TAction* action) {
  // Action updates would enable a disabled button again, so the lock lives in the update.
  tk::TNotifyEvent frameRule = action->OnUpdate;
  action->OnUpdate = [this, action, frameRule](tk::TObject* sender) {
    if (frameRule) frameRule(sender);
    if (!editable_) action->SetEnabled(false);
  };
}

bool TSideTableListForm::ConfirmDelete() {
  return kx::host::kxMsgBox("请确认是否删除所选的条目", "确认删除", kMbOkCancelQuestion) ==
         tk::IDOK;
}

// The data set is checked before the field is read, since without an open set and a row there is
// no current value. A column missing from the answer also gives empty text.
std::string TSideTableListForm::CurrentDateText(const char* field) const {
  if (!adsData->Active() || adsData->IsEmpty()) return {};
  tk::TField* column = adsData->FindField(field);
  return column == nullptr ? std::string() : kx::host::kxDateToStr(column->Value());
}

}  // namespace kx::plugin
