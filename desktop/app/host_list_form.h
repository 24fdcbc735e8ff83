#pragma once
// The host's own window for the contract list, used while the plug-in gives no navigation
// window: a small filter bar (account sets, business date, market, direction, contract
// number) and buttons for the list's actions, over a container into which the plug-in's
// SHOW_ZQZYHGJY_HGXX puts its frame. The filter bar is the frame's query-parameter
// callback. When the export gives no frame the container says so in a line of text.
//
// Ownership: the form owns its controls and the container, and the container the frame.
#include <string>

#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "toolkit/forms.h"

namespace tk {
class TButton;
class TDataSet;
class TEdit;
class TFrame;
class TLabel;
class TPanel;
}  // namespace tk

namespace kx::host {
class TkxComboBook;
class TkxComboBoxValue;
class TkxfDateTimePicker;
}  // namespace kx::host

namespace kx::desktop {

class THostListForm : public tk::TForm {
 public:
  // `show_frame` is the plug-in's SHOW_ZQZYHGJY_HGXX, or null.
  THostListForm(tk::TComponent* AOwner, kxShowListFrame_fn show_frame);
  std::string ClassName() const override { return "THostListForm"; }

  tk::TPanel* pnlFilter = nullptr;
  tk::TPanel* pnlList = nullptr;
  kx::host::TkxComboBook* cbztbh = nullptr;
  kx::host::TkxfDateTimePicker* dtpDate = nullptr;
  kx::host::TkxComboBoxValue* cbsclb = nullptr;
  kx::host::TkxComboBoxValue* cbhgfx = nullptr;
  tk::TEdit* edtHtbh = nullptr;
  tk::TButton* btnOpen = nullptr;
  tk::TButton* btnAdd = nullptr;
  tk::TButton* btnEdit = nullptr;
  tk::TButton* btnDel = nullptr;
  tk::TButton* btnRefresh = nullptr;
  tk::TLabel* lblNoList = nullptr;

  // The list frame the plug-in made; null when it made none.
  tk::TFrame* Frame() const { return frame_; }
  // The current parameter document of the list.
  std::string ParamDocument() const;
  // Re-queries the list (its refresh action).
  void RefreshList();
  // The frame's data set, or null.
  tk::TDataSet* ListDataSet() const;

 private:
  void CreateFilterBar();
  void CreateFrame(kxShowListFrame_fn show_frame);
  void BindButton(tk::TButton* button, const char* action);
  void ContractFilterChange();
  static bool QueryParams(intptr_t user_data, kxTextSink write, void* sink);

  tk::TFrame* frame_ = nullptr;
};

// The contract-number filter of the lists: vc_xmbh contains the text, quotes doubled so the
// text stays a literal; empty for no filter.
std::string ContractNumberFilter(const std::string& text);

}  // namespace kx::desktop
