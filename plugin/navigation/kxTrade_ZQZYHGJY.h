#pragma once
// TFrmTrade_ZQZYHGJY: the navigation window the host gets from Show_Trade_HGJY_ZQZY. A tree of
// the three business categories on the left, a tool bar and a filter bar on top, and the list
// of the chosen category in the rest. Each category's list frame is made through its export
// the first time the category is chosen; the window hands every frame its parameter builder
// (the filter bar as a query document), binds its tool buttons to the frame's actions, decides
// with the user's rights which actions are enabled, and tells each frame which rows the user
// may edit or delete.
//
// Ownership: the window owns its controls, its actions and the frames it made (it is their
// container). It is owned by whoever created it (the host's application object). Failures: a
// category whose export gives no frame shows an empty list area and keeps the buttons as they
// were; everything else is reported by the frames in their own message boxes.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "data/datetime.h"
#include "data/recordset.h"
#include "data/variant.h"
#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "toolkit/comctrls.h"
#include "toolkit/forms.h"

namespace tk {
class TAction;
class TActionList;
class TDataSet;
class TEdit;
class TImageList;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSpeedButton;
}  // namespace tk

namespace kx::host {
class TkxComboBook;
class TkxComboBoxValue;
class TkxfDateTimePicker;
class TRepExportAction;
class TRepPrintAction;
}  // namespace kx::host

namespace kx::plugin {

class TBaseListFrame;

// The categories of the tree, in their order.
enum TCategory : int { kContractsCategory = 1, kFlowsCategory = 2, kInterestCategory = 3 };
// The reports under the tree's fourth node "回购报表" (itself no list, category 0).
enum TReportCategory : int {
  kPositionReport = 4,
  kMaturityReport = 5,
  kAccruedSettledReport = 6,
  kLastCategory = kAccruedSettledReport
};

// A node of the category tree: its category, the export that makes its frame, and the frame
// once made.
class TYwlbNode : public tk::TTreeNode {
 public:
  TYwlbNode(tk::TTreeNodes* owner, int category, kxShowListFrame_fn frameExport)
      : tk::TTreeNode(owner), Category(category), FrameExport(frameExport) {}
  std::string ClassName() const override { return "TYwlbNode"; }

  int Category;
  kxShowListFrame_fn FrameExport;
  TBaseListFrame* Frame = nullptr;
};

class TFrmTrade_ZQZYHGJY : public tk::TForm, public INavigatorWindow {
 public:
  explicit TFrmTrade_ZQZYHGJY(tk::TComponent* AOwner);
  ~TFrmTrade_ZQZYHGJY() override;
  std::string ClassName() const override { return "TFrmTrade_ZQZYHGJY"; }

  // INavigatorWindow.
  tk::TPanel* GetNavigatorPanel() override { return Panel1; }
  void RebuildNavigator() override;

  // Tool bar.
  tk::TToolBar* ToolBar1 = nullptr;
  tk::TImageList* ImageList1 = nullptr;
  tk::TToolButton* BtnOpen = nullptr;
  tk::TToolButton* btnAddGroup = nullptr;
  tk::TToolButton* btnAdd = nullptr;
  tk::TToolButton* btnEdit = nullptr;
  tk::TToolButton* btnDel = nullptr;
  tk::TToolButton* btnRefreshGroup = nullptr;
  tk::TToolButton* btnrefresh = nullptr;
  tk::TToolButton* btnExportGroup = nullptr;
  tk::TToolButton* btnImport = nullptr;
  tk::TToolButton* btnExcel = nullptr;
  tk::TToolButton* btnPrint = nullptr;
  tk::TToolButton* btnCloseGroup = nullptr;
  tk::TToolButton* btnClose = nullptr;

  // Filter bar.
  tk::TPanel* Panel2 = nullptr;
  tk::TLabel* Label1 = nullptr;
  kx::host::TkxComboBook* cbztbh = nullptr;
  tk::TSpeedButton* btnSelect = nullptr;
  tk::TLabel* lbl1 = nullptr;
  kx::host::TkxfDateTimePicker* dtpDate = nullptr;
  tk::TLabel* Label5 = nullptr;
  kx::host::TkxComboBoxValue* cbsclb = nullptr;
  tk::TLabel* Label2 = nullptr;
  kx::host::TkxComboBoxValue* cbhgfx = nullptr;
  tk::TLabel* Label3 = nullptr;
  tk::TEdit* edtHtbh = nullptr;
  tk::TButton* btnQueryBalance = nullptr;
  tk::TLabel* lblImportInstruction = nullptr;
  tk::TPopupMenu* pmZT = nullptr;
  tk::TMenuItem* MISingle = nullptr;
  tk::TMenuItem* MIMulti = nullptr;

  // Navigation panel.
  tk::TPanel* Panel1 = nullptr;
  tk::TPanel* Panel3 = nullptr;
  tk::TLabel* lblHeading = nullptr;
  tk::TTreeView* tvYwlb = nullptr;
  tk::TImageList* ImageList2 = nullptr;

  // The window's own actions.
  tk::TActionList* ActionList1 = nullptr;
  kx::host::TRepPrintAction* actReportPrint = nullptr;
  kx::host::TRepExportAction* actExportExcel = nullptr;

  // State.
  const std::string& QueryFlag() const { return query_flag_; }
  kx::data::DateTime StartDate() const { return start_date_; }
  kx::data::DateTime EndDate() const { return end_date_; }
  int DateKind() const { return date_kind_; }
  TYwlbNode* ChosenNode() const;
  // The frame of the chosen node; null without one.
  TBaseListFrame* ChosenFrame() const;
  // The frame of a category once made; null before.
  TBaseListFrame* FrameOf(int category) const;

  // The parameter document of the lists (the parameter builder).
  std::string QueryParamDocument() const;

  // Handlers.
  void FormShow(tk::TObject* Sender);
  void tvYwlbChange(tk::TObject* Sender, tk::TTreeNode* Node);
  void FilterChange(tk::TObject* Sender);
  void edtHtbhChange(tk::TObject* Sender);
  void edtHtbhKeyPress(tk::TObject* Sender, char32_t& Key);
  void btnQueryBalanceClick(tk::TObject* Sender);
  void btnSelectClick(tk::TObject* Sender);
  void MISingleClick(tk::TObject* Sender);
  void MIMultiClick(tk::TObject* Sender);
  void lblImportInstructionClick(tk::TObject* Sender);
  // The selection provider of every frame of this window.
  void FrameMultiSelectAction(TBaseListFrame* Sender, kx::data::Variant& ASelects,
                              const std::string& act);

  void WndProc(tk::TMessage& message) override;

 protected:
  void Notification(tk::TComponent* component, tk::TOperation operation) override;

 private:
  // Layout (kxTrade_ZQZYHGJY_layout.cpp).
  void CreateToolBar();
  void CreateFilterBar();
  void CreateNavigatorPanel();
  void CreateActions();
  void ArrangeFilterBar(int category);
  void ShowSeparators();

  // Category change.
  void ChangeCategory(TYwlbNode* node);
  TBaseListFrame* MakeFrame(TYwlbNode& node);
  void AdoptFrame(TBaseListFrame& frame);
  void BindButtons(TBaseListFrame& frame, const std::string& title);
  void RefillCodes();
  void RefreshChosen();
  void SelectFirstCategory();

  // Rights (kxTrade_ZQZYHGJY_rights.cpp).
  bool ActionOfChosenFrame(const tk::TComponent* action) const;
  void UpdateOpen(tk::TAction* action);
  void UpdateAdd(tk::TAction* action);
  void UpdateEdit(tk::TAction* action);
  void UpdateDel(tk::TAction* action);
  void UpdateOutput(tk::TAction* action);
  void UpdateImport(tk::TAction* action);
  // How many rows the provider allows for an act; 0 for none.
  int AllowedCount(TBaseListFrame* frame, const std::string& act);
  int RowGrant(tk::TDataSet& data, int position);
  // The rights of every row of a record set by canonical row key, made once per record set
  // (the enabling rules ask at every idle).
  const std::unordered_map<std::string, int>& RowGrants(
      const std::shared_ptr<kx::data::RecordSet>& rows, const std::vector<std::string>& keyFields);

  static bool BuildQueryParams(intptr_t user_data, kxTextSink write, void* sink);

  std::string query_flag_ = "0";
  kx::data::DateTime start_date_;
  kx::data::DateTime end_date_;
  int date_kind_ = 0;
  // The first category node, kept for the select-first message; forgotten on rebuild.
  TYwlbNode* first_node_ = nullptr;
  // The frames made, by category 1..6, kept across rebuilds of the tree.
  std::array<TBaseListFrame*, kLastCategory + 1> frames_{};
  struct GrantCache {
    std::weak_ptr<kx::data::RecordSet> rows;
    int count = -1;
    std::unordered_map<std::string, int> grants;
  } grant_cache_;
};

// The contract-number row filter: vc_xmbh contains the text, single quotes doubled so the
// text stays a literal; empty for no text.
std::string ContractNumberFilter(const std::string& text);

}  // namespace kx::plugin
