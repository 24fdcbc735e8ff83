/*
 * Builds a window whose filter bar steers a list that the plug-in draws. The plug-in's function
 * receives the container panel and a callback; when the list needs its parameters, the callback
 * writes the bar's current values to it as an XML document. Changing the account set, date, market
 * or direction runs the frame's refresh action, while typing a contract number only filters the
 * data set already there. The buttons run actions found by name inside the frame, so without a
 * frame they are disabled.
 */
#include "desktop/app/host_list_form.h"

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "host/kxutils.h"
#include "host/xml.h"
#include "toolkit/actions.h"
#include "toolkit/application.h"
#include "toolkit/db.h"
#include "toolkit/extctrls.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop {

namespace {

// Fields span 8 to 29 and buttons 7 to 30 from the top, both within the bar's 38.
constexpr int kBarHeight = 38;
constexpr int kFieldTop = 8;
constexpr int kLabelTop = 12;

// A field of the filter bar: its caption at `left`, the control right after it.
template <class T>
T* AddField(tk::TForm* owner, tk::TWinControl* bar, int left, const char* caption,
            const char* name, int width) {
  auto* label = new tk::TLabel(owner);
  label->SetParent(bar);
  label->SetLeft(left);
  label->SetTop(kLabelTop);
  label->SetCaption(caption);
  auto* field = new T(owner);
  field->SetName(name);
  field->SetParent(bar);
  // The label's width places the field, so its caption must be set by now. At left 282 with a
  // label 56 wide, the field starts at 282 + 56 + 8 = 346, and with width 100 it ends at 446, just
  // before the next caption at 450.
  field->SetBounds(label->Left() + label->Width() + 8, kFieldTop, width, 21);
  return field;
}

// `codes` and `labels` are comma lists matched by position, so they need the same number of
// entries. Code 0 must be among them, as it is the starting choice.
kx::host::TkxComboBoxValue* AddCodes(tk::TForm* owner, tk::TWinControl* bar, int left,
                                     const char* caption, const char* name, const char* codes,
                                     const char* labels) {
  auto* combo = AddField<kx::host::TkxComboBoxValue>(owner, bar, left, caption, name, 80);
  combo->SetStyle(tk::csDropDownList);
  combo->SetItemsValues(codes, labels);
  combo->SetValue("0");
  return combo;
}

}  // namespace

// Example: A'1 becomes vc_xmbh like '%A''1%'.
std::string ContractNumberFilter(const std::string& text) {
  if (text.empty()) return {};
  std::string quoted;
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return "vc_xmbh like '%" + quoted + "%'";
}

THostListForm::THostListForm(tk::TComponent* AOwner, kxShowListFrame_fn show_frame)
    : tk::TForm(AOwner) {
  SetName("HostListForm");
  SetCaption("债券质押式回购 — 回购信息");
  SetPosition(tk::poScreenCenter);
  SetClientWidth(1180);
  SetClientHeight(660);
  // Comes before CreateFrame, which binds the buttons made here and passes out a callback that
  // reads these controls.
  CreateFilterBar();
  pnlList = new tk::TPanel(this);
  pnlList->SetName("pnlList");
  pnlList->SetParent(this);
  pnlList->SetBevelOuter(tk::bvNone);
  pnlList->SetAlign(tk::alClient);
  CreateFrame(show_frame);
  DoCreate();
}

void THostListForm::CreateFilterBar() {
  pnlFilter = new tk::TPanel(this);
  pnlFilter->SetName("pnlFilter");
  pnlFilter->SetParent(this);
  pnlFilter->SetHeight(kBarHeight);
  pnlFilter->SetAlign(tk::alTop);
  pnlFilter->SetBevelOuter(tk::bvNone);

  cbztbh = AddField<kx::host::TkxComboBook>(this, pnlFilter, 8, "账套", "cbztbh", 230);
  cbztbh->SetStyle(tk::csDropDownList);
  cbztbh->SetBookType(kx::host::kBookTypeUser);
  cbztbh->SetMultiSelect(true);
  dtpDate = AddField<kx::host::TkxfDateTimePicker>(this, pnlFilter, 282, "业务日期", "dtpDate", 100);
  dtpDate->SetDate(tk::Application().Clock().Today());
  cbsclb = AddCodes(this, pnlFilter, 450, "交易市场", "cbsclb", "0,1,2", "<全部>,上海,深圳");
  cbhgfx = AddCodes(this, pnlFilter, 598, "回购方向", "cbhgfx", "0,1351,1353", "<全部>,融资,融券");
  edtHtbh = AddField<tk::TEdit>(this, pnlFilter, 746, "合同编号", "edtHtbh", 110);

  int left = 924;
  // Each call moves `left` on by 50: the five buttons start at 924, 974, 1024, 1074 and 1124, and
  // the last ends at 1172, inside the client width of 1180.
  auto button = [&](const char* name, const char* caption) {
    auto* b = new tk::TButton(this);
    b->SetName(name);
    b->SetParent(pnlFilter);
    b->SetBounds(left, kFieldTop - 1, 48, 23);
    b->SetCaption(caption);
    left += 50;
    return b;
  };
  btnOpen = button("btnOpen", "查看");
  btnAdd = button("btnAdd", "新建");
  btnEdit = button("btnEdit", "编辑");
  btnDel = button("btnDel", "删除");
  btnRefresh = button("btnRefresh", "刷新");

  // Attached last, so the starting values set above cause no refresh.
  auto refresh = [this](tk::TObject*) { RefreshList(); };
  cbztbh->OnChange = refresh;
  dtpDate->OnChange = refresh;
  cbsclb->OnChange = refresh;
  cbhgfx->OnChange = refresh;
  edtHtbh->OnChange = [this](tk::TObject*) { ContractFilterChange(); };
}

void THostListForm::CreateFrame(kxShowListFrame_fn show_frame) {
  if (show_frame != nullptr) {
    // The panel is cast to TComponent* before it turns into void*, and the result is cast back
    // from the same type; with another type on either side the pointer could be off. The form
    // itself travels as the callback's user data.
    void* made = show_frame(static_cast<tk::TComponent*>(pnlList), 1, &THostListForm::QueryParams,
                            reinterpret_cast<intptr_t>(this));
    frame_ = dynamic_cast<tk::TFrame*>(static_cast<tk::TComponent*>(made));
  }
  // Covers a null export, a null result and a component that is not a frame.
  if (frame_ == nullptr) {
    lblNoList = new tk::TLabel(this);
    lblNoList->SetName("lblNoList");
    lblNoList->SetParent(pnlList);
    lblNoList->SetAutoSize(false);
    lblNoList->SetAlign(tk::alClient);
    lblNoList->SetAlignment(tk::taCenter);
    lblNoList->SetLayout(tk::tlCenter);
    lblNoList->SetCaption("回购信息列表暂不可用：插件没有提供合同列表。");
    for (tk::TButton* b : {btnOpen, btnAdd, btnEdit, btnDel, btnRefresh}) b->SetEnabled(false);
    return;
  }
  BindButton(btnOpen, "acOpen");
  BindButton(btnAdd, "acAdd");
  BindButton(btnEdit, "acEdit");
  BindButton(btnDel, "acDel");
  BindButton(btnRefresh, "acRefresh");
}

// Needs a frame, so CreateFrame calls it only once there is one. A button whose action the frame
// lacks is hidden, not left without effect.
void THostListForm::BindButton(tk::TButton* button, const char* action) {
  auto* a = dynamic_cast<tk::TBasicAction*>(frame_->FindComponent(action));
  if (a == nullptr) {
    button->Hide();
    return;
  }
  button->SetAction(a);
}

std::string THostListForm::ParamDocument() const {
  kx::host::TXMLOperator doc("<Param/>");
  const std::string start = kx::host::kxDateToStr(kx::data::DateTime(0));
  const std::string market = cbsclb->GetValue().empty() ? "0" : cbsclb->GetValue();
  const std::string direction = cbhgfx->GetValue().empty() ? "0" : cbhgfx->GetValue();
  // Names and values pair up by position, eight of each. sdate and edate both carry the zero date,
  // so the chosen day travels in d_date alone.
  doc.SetElement("", {"QueryFlag", "FundID", "sclb", "hgfx", "rqflag", "sdate", "edate", "d_date"},
                 {kx::data::Variant(std::string("0")), kx::data::Variant(cbztbh->GetValue()),
                  kx::data::Variant(market), kx::data::Variant(direction),
                  kx::data::Variant(int64_t{0}), kx::data::Variant(start),
                  kx::data::Variant(start), kx::data::Variant(dtpDate->Date())});
  return doc.Xml();
}

// `user_data` must be the form pointer given in CreateFrame. During destruction it answers false,
// because the controls it would read may already be gone.
bool THostListForm::QueryParams(intptr_t user_data, kxTextSink write, void* sink) {
  const auto* form = reinterpret_cast<const THostListForm*>(user_data);
  if (form == nullptr || form->Destroying()) return false;
  const std::string doc = form->ParamDocument();
  // The text is a local string, so the receiver has to copy what it needs before `write` returns.
  write(sink, doc.data(), doc.size());
  return true;
}

void THostListForm::RefreshList() {
  if (frame_ == nullptr) return;
  if (auto* refresh = dynamic_cast<tk::TBasicAction*>(frame_->FindComponent("acRefresh")))
    refresh->Execute();
}

tk::TDataSet* THostListForm::ListDataSet() const {
  if (frame_ == nullptr) return nullptr;
  auto* source = dynamic_cast<tk::TDataSource*>(frame_->FindComponent("dsData"));
  return source ? source->DataSet() : nullptr;
}

// Works on the loaded rows without a new query. Emptying the edit sets an empty filter, which
// brings all of them back.
void THostListForm::ContractFilterChange() {
  tk::TDataSet* data = ListDataSet();
  if (data == nullptr) return;
  data->SetFilter(ContractNumberFilter(edtHtbh->Text()));
  data->SetFiltered(true);
}

}  // namespace kx::desktop
