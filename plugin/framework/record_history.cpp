/*
 * Fetches the change history of one record and shows it in a modal, read-only list. The button's
 * click asks its callback for the record; ShowRecordHistory turns that into a service call and
 * hands the rows to the form. AddRowsList builds the bare list for it and must run before Load,
 * which uses the data set it creates.
 */
#include "plugin/framework/record_history.h"

#include "plugin/shell/methods.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// The widths add up to 860, inside the window's client width of 900; change them together.
constexpr TListColumn kColumns[] = {
    {"d_time", "width=130;title=修改时间;align=left"},
    {"vc_username", "width=80;title=修改人;align=left"},
    {"vc_method", "width=110;title=操作;align=left"},
    {"vc_action", "width=50;title=动作;align=center"},
    {"vc_record", "width=150;title=记录;align=left"},
    {"vc_field", "width=100;title=字段;align=left"},
    {"vc_before", "width=120;title=修改前;align=left"},
    {"vc_after", "width=120;title=修改后;align=left"},
};

}  // namespace

TRecordHistoryForm::TRecordHistoryForm(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("RecordHistoryForm");
  SetCaption("历史记录");
  SetClientWidth(900);
  SetClientHeight(420);
  LabelTitle->SetCaption("历史记录");

  FramList = AddRowsList(*this, adsData, kColumns);
  // The rows come with the window.
  FramList->OnRefresh = [](tk::TDataSet*&) {};
  FramList->acRefresh->SetVisible(false);
  // Read only: the window is closed, never confirmed.
  BBtnOK->SetVisible(false);
  DoCreate();
}

void TRecordHistoryForm::Load(std::shared_ptr<kx::data::RecordSet> rows,
                              const std::string& description) {
  // A null answer becomes an empty record set, so the window opens with no rows.
  rows_ = rows ? std::move(rows) : std::make_shared<kx::data::RecordSet>();
  LabelDesc->SetCaption(description);
  adsData->SetRecordset(rows_);
  // The refresh handler set in the constructor does nothing, so this asks the server for nothing.
  FramList->RefreshList();
}

bool ShowRecordHistory(const HistoryOf& record) {
  std::string document;
  // The kind decides the parameter names: "hgls" sends its number as l_lsbh, the others as l_bh,
  // and "hglx" adds the day as d_date. Any other kind takes the last branch.
  if (record.kind == "hgls") {
    document = BuildParams("<Param/>", {{"lx", record.kind}, {"l_lsbh", record.number}});
  } else if (record.kind == "hglx") {
    document = BuildParams("<Param/>",
                           {{"lx", record.kind}, {"l_bh", record.number}, {"d_date", record.day}});
  } else {
    document = BuildParams("<Param/>", {{"lx", record.kind}, {"l_bh", record.number}});
  }
  const ServiceAnswer answer =
      CallService(method::VIVIVOD_History, document, FailureBox::Always("查看历史", kMbWarning));
  if (answer.Failed()) return false;
  // Created without an owner, so the unique_ptr alone frees it once the modal window has closed.
  std::unique_ptr<TRecordHistoryForm> form(new TRecordHistoryForm(nullptr));
  form->Load(answer.rows, record.description);
  form->ShowModal();
  return true;
}

TBaseListFrame* AddRowsList(TBaseDialogForm& form, tk::TADODataSet*& data,
                            std::span<const TListColumn> columns) {
  auto* list = new TBaseListFrame(&form);
  list->SetName("FramList");
  list->SetParent(&form);
  list->SetAlign(tk::alClient);
  // Written through the reference, so the caller's own pointer is set on return; the form owns the
  // object.
  data = new tk::TADODataSet(&form);
  data->SetName("adsData");
  list->dsData->SetDataSet(data);
  list->CreateColumns(columns);
  list->acAdd->SetVisible(false);
  list->acEdit->SetVisible(false);
  list->acDel->SetVisible(false);
  list->RemoveFindAction();
  return list;
}

tk::TButton* AddHistoryButton(TBaseDialogForm& form, std::function<HistoryOf()> record) {
  auto* button = new tk::TButton(&form);
  button->SetName("btnHistory");
  button->SetParent(form.PanelFoot);
  button->SetBounds(8, 8, 75, 25);
  button->SetCaption("历史");
  // The callback runs at each click, so it names the record shown then. Whatever it captures must
  // live as long as the button.
  button->OnClick = [record = std::move(record)](tk::TObject*) { ShowRecordHistory(record()); };
  return button;
}

}  // namespace kx::plugin
