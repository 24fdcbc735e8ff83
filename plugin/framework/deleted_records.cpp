/*
 * Shows deleted records in a modal dialog and books a chosen one again through the service. Query
 * stores the answer in rows_ and refreshes the list, whose OnRefresh hands rows_ to the data set.
 * RestoreCurrent sends the current row's key, notes the success in restored_ and queries again;
 * the caller gets that flag once the dialog has closed.
 */
#include "plugin/framework/deleted_records.h"

#include "host/kxutils.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

constexpr TListColumn kColumns[] = {
    {"d_time", "width=130;title=删除时间;align=left"},
    {"vc_username", "width=80;title=删除人;align=left"},
    {"vc_method", "width=110;title=操作;align=left"},
    {"vc_record", "width=80;title=记录;align=left"},
    {"vc_xmbh", "width=100;title=合同编号;align=left"},
    {"vc_fields", "width=420;title=删除前的内容;align=left"},
};

// Makes a control owned by the form and sets it in the foot panel; all share one top and height,
// so callers choose just the left edge and width.
template <class Control>
Control* Place(TDeletedRecordsForm* form, const char* name, int left, int width) {
  auto* control = new Control(form);
  control->SetName(name);
  control->SetParent(form->PanelFoot);
  control->SetBounds(left, 8, width, 25);
  return control;
}

}  // namespace

TDeletedRecordsForm::TDeletedRecordsForm(tk::TComponent* AOwner,
                                         const std::vector<std::string>& accountSets,
                                         kx::data::DateTime day)
    : TBaseDialogForm(AOwner) {
  SetName("DeletedRecordsForm");
  SetCaption("已删除记录");
  SetClientWidth(960);
  SetClientHeight(420);
  LabelTitle->SetCaption("已删除记录");
  LabelDesc->SetCaption("删除的回购流水和回购利息，可恢复");

  cbbZtbh = Place<tk::TComboBox>(this, "cbbZtbh", 8, 100);
  cbbZtbh->SetStyle(tk::csDropDownList);
  for (const std::string& set : accountSets) cbbZtbh->Items().Add(set);
  if (!accountSets.empty()) cbbZtbh->SetItemIndex(0);
  dtpFrom = Place<tk::TDateTimePicker>(this, "dtpFrom", 116, 100);
  // Seven days back, both ends included in the pickers: a day of the 15th starts the range at the
  // 8th.
  dtpFrom->SetDate(day.AddDays(-7));
  dtpTo = Place<tk::TDateTimePicker>(this, "dtpTo", 224, 100);
  dtpTo->SetDate(day);
  btnQuery = Place<tk::TButton>(this, "btnQuery", 332, 75);
  btnQuery->SetCaption("查询");
  btnQuery->OnClick = [this](tk::TObject*) { Query(); };

  FramList = AddRowsList(*this, adsData, kColumns);
  FramList->SetLookField("l_id");
  // Until a query has succeeded rows_ is null and `ds` stays as the list passed it in.
  FramList->OnRefresh = [this](tk::TDataSet*& ds) {
    if (rows_) {
      adsData->SetRecordset(rows_);
      ds = adsData;
    }
  };

  acRestore = new tk::TAction(this, FramList->ActionList1);
  acRestore->SetName("acRestore");
  acRestore->SetCaption("恢复");
  acRestore->SetHint("恢复");
  acRestore->OnExecute = [this](tk::TObject*) { RestoreCurrent(); };
  // With no data set open, or no row in it, there is nothing to restore, so the action and its
  // button are disabled.
  acRestore->OnUpdate = [this](tk::TObject*) {
    acRestore->SetEnabled(adsData->Active() && !adsData->IsEmpty());
  };
  btnRestore = Place<tk::TButton>(this, "btnRestore", 415, 75);
  btnRestore->SetAction(acRestore);
  // Nothing here is confirmed: each restore is booked at once.
  BBtnOK->SetVisible(false);
  DoCreate();
}

void TDeletedRecordsForm::Query() {
  const std::string set = cbbZtbh->GetText();
  if (set.empty()) {
    kx::host::kxMsgBox("请选择账套", "已删除记录", kMbWarning);
    return;
  }
  const ServiceAnswer answer =
      CallService(method::VIVIVOD_DeletedList,
                  BuildParams("<Param/>", {{"ztbh", set},
                                           {"sdate", kx::host::kxDateToStr(dtpFrom->Date())},
                                           {"edate", kx::host::kxDateToStr(dtpTo->Date())}}),
                  FailureBox::Always("已删除记录", kMbWarning));
  // A failed query returns before rows_ changes, so the earlier rows stay on display.
  if (answer.Failed()) return;
  // An answer without a record set becomes an empty one. Left null, rows_ would make OnRefresh
  // skip the data set, and the old rows would remain.
  rows_ = answer.rows ? answer.rows : std::make_shared<kx::data::RecordSet>();
  FramList->RefreshList();
}

bool TDeletedRecordsForm::RestoreCurrent() {
  const Variant key = FramList->CurrentKey();
  // No current row, no call to the server.
  if (key.IsNull()) return false;
  const ServiceAnswer answer =
      CallService(method::VIVIVOD_Restore, BuildParams("<Param/>", {{"l_id", key.AsInt(0)}}),
                  FailureBox::Always("恢复", kMbWarning));
  if (answer.Failed()) return false;
  // Set before the new query, so the restore still counts when that query fails. Once true it
  // stays true for the life of the dialog.
  restored_ = true;
  Query();
  return true;
}

bool ShowDeletedRecords(const std::vector<std::string>& accountSets, kx::data::DateTime day) {
  std::unique_ptr<TDeletedRecordsForm> form(new TDeletedRecordsForm(nullptr, accountSets, day));
  // Queried before the modal loop, so the window opens with its rows already loaded.
  form->Query();
  form->ShowModal();
  return form->Restored();
}

}  // namespace kx::plugin

namespace kx::plugin {

bool OpenDeletedRecords(const std::string& fundIds) {
  std::vector<std::string> sets;
  std::string part;
  // The added comma closes the last part, so it needs no handling after the loop. "1001, 1002"
  // gives two sets; spaces are dropped and empty parts, as in "1001,,1002", are skipped.
  for (char c : fundIds + ",") {
    if (c == ',') {
      if (!part.empty()) sets.push_back(part);
      part.clear();
    } else if (c != ' ') {
      part += c;
    }
  }
  return ShowDeletedRecords(sets, GetDatabaseDate());
}

}  // namespace kx::plugin
