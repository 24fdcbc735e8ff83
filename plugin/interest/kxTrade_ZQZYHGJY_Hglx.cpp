/*
 * Shows the interest records of bond repo contracts as a list that can be refreshed, edited,
 * deleted from and exported. The constructor registers the columns and actions and sets the total
 * line; FrameRefresh then queries the server and hands the rows to the grid through qryData. A row
 * is identified by contract and day together, so the node methods receive a two-part key, which
 * they pass on to the edit and view dialogs or take apart for the history and delete calls.
 */
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx.h"

#include "host/kxutils.h"
#include "host/xml.h"
#include "plugin/framework/record_history.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx_Edit.h"
#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// Has no codes of its own: CreateColumns fills its labels from the 用户账套 dictionary.
constexpr TListColumn kAccountSetColumn[] = {{"L_ZTBH", "width=200;title=账套;align=left"}};
// Applied only to a column the grid has already; the list makes none for it.
constexpr TListColumn kContractNoColumn = {"L_BH", "width=80;title=L_BH;align=center"};
// Where a column has codes, they pair with the labels by position: 1351 shows as 融资 and 1353 as
// 融券.
constexpr TListColumn kColumns[] = {
    {"vc_xmbh", "width=100;title=合同编号;align=left"},
    {"d_date", "width=80;title=业务日期;align=left"},
    {"en_lx", "width=80;title=应计利息;align=right"},
    {"L_YWLB", "width=80;title=回购方向;align=center", "1351,1353", "融资,融券"},
    {"L_CLBZ", "Width=80;Title=处理标志;align=center", "1,2,3", "手工,清算生成,转账生成"},
};

// Thousands separators and two decimals, so 1234.5 shows as 1,234.50.
constexpr char kInterestFormat[] = ",##0.00";

// The caption lacks the 质 of the title stems, as every list's export caption does.
constexpr ListExportTexts kExportTexts = {"债券质押式协议回购利息_", "债券质押式协议回购利息[",
                                          "债券押式协议回购利息", "BeginDate", "EndDate"};

}  // namespace

TFramTrade_ZQZYHGJY_Hglx::TFramTrade_ZQZYHGJY_Hglx(tk::TComponent* AOwner, QueryParams params)
    : TRecordListFrame(AOwner, params) {
  // The key fields L_BH and D_DATE make each NodeID an array of contract and day, in that order;
  // the history and delete methods index it that way.
  SetUpRecordList(*this, {"FramTrade_ZQZYHGJY_Hglx", "L_BH,D_DATE", true},
                  &TFramTrade_ZQZYHGJY_Hglx::CreateColumns,
                  &TFramTrade_ZQZYHGJY_Hglx::CreateOutputActions);
  // qryData is dereferenced here, so it must exist by this point. The text is built from the count
  // and the en_lx sum that the totals object passes in.
  totals_ = std::make_unique<TListTotals>(*this, *qryData, [](const TListTotals& t) {
    return "合计（" + std::to_string(t.Count()) + " 笔）应计利息 " +
           TListTotals::Amount(t.Sum("en_lx"));
  });
}

void TFramTrade_ZQZYHGJY_Hglx::CreateColumns() {
  TBaseListFrame::CreateColumns(kAccountSetColumn);
  // Passing false looks the column up without making it, so a grid without L_BH simply skips this
  // step.
  if (tk::TColumnEh* contractNo = FindColumn(kContractNoColumn.field, false))
    ApplyColumnSpec(contractNo, kContractNoColumn.spec);
  TBaseListFrame::CreateColumns(kColumns);
  // The column must have been created above before its dictionary can be filled.
  FillColumnDictionary("L_ZTBH", "用户账套");
  DBGridEh1->SetFrozenCols(2);
}

void TFramTrade_ZQZYHGJY_Hglx::CreateOutputActions() {
  CreateListAction(
      actExcel, "actExcel", "导出", [this](tk::TObject* sender) { actExcelExecute(sender); },
      "acExcel");
  CreateListAction(actImport, "actImport", "导入", {}, "acImport");
  CreateListAction(actPrint, "actPrint", "打印");
}

void TFramTrade_ZQZYHGJY_Hglx::FrameRefresh(tk::TDataSet*& ADataSet) {
  // The server reads the flag itself: one method serves the plain and the advanced filter.
  const auto rows =
      RunListQuery(params_, query_flag_,
                   {method::GetZqzyhglx_List, method::GetZqzyhglx_List, "获取回购利息数据错误"});
  // On failure both ADataSet and the rows already in qryData are left as they were.
  if (!rows) return;
  qryData->SetRecordset(rows);
  // Set after the recordset, since the field is looked up in the data just loaded; an answer
  // without en_lx is shown unformatted.
  if (tk::TField* f = qryData->FindField("en_lx")) f->SetDisplayFormat(kInterestFormat);
  ADataSet = qryData;
}

// A new record takes its FundID from the current query parameters; without a parameter document no
// dialog opens and the result is false.
bool TFramTrade_ZQZYHGJY_Hglx::FrameAddNode(Variant&) {
  const std::optional<std::string> document = params_.Fetch();
  if (!document) return false;
  return NewInterest(ParamValue(*document, "FundID"));
}

bool TFramTrade_ZQZYHGJY_Hglx::FrameEditNode(const Variant& NodeID) {
  return EditInterest(NodeID);
}

bool TFramTrade_ZQZYHGJY_Hglx::FrameOpenNode(const Variant& NodeID) {
  return ViewInterest(NodeID);
}

bool TFramTrade_ZQZYHGJY_Hglx::FrameHistoryNode(const Variant& NodeID) {
  // A key that is no array is the contract alone.
  const Variant& contract = NodeID.IsArray() && NodeID.Size() > 0 ? NodeID[0] : NodeID;
  // Stays blank when the key carries no day.
  const std::string day =
      NodeID.IsArray() && NodeID.Size() > 1 ? kx::host::kxDateToStr(NodeID[1]) : std::string();
  // The contract number comes from the current row of qryData, not from NodeID, so the title
  // relies on that row being the one whose history is opened.
  const tk::TField* number = qryData->FindField("vc_xmbh");
  return ShowRecordHistory({"hglx", contract.AsInt(0), day,
                            "合同 " + (number ? number->AsString() : std::string()) + " " + day});
}

// Deletes the rows whose keys AllowedKeys lets through, one service call per key, after a single
// confirmation stating their number. With no such key the user is not asked at all.
bool TFramTrade_ZQZYHGJY_Hglx::FrameDelNode(const Variant&) {
  const std::vector<Variant> keys = AllowedKeys("delete");
  if (keys.empty() || !ConfirmDelete(static_cast<int>(keys.size()))) return false;

  // One document for every row: each key overwrites the contract and the day of the last.
  kx::host::TXMLOperator document("<Params/>");
  bool deleted = false;
  for (const Variant& key : keys) {
    // A key that is no array is the contract alone.
    const Variant& contract = key.IsArray() && key.Size() > 0 ? key[0] : key;
    document.SetElement("", {"id", "rq"},
                        {Variant(contract.AsInt(0)), Variant(kx::host::kxDateToStr(key[1]))});
    const ServiceAnswer answer = CallService(method::GetGpzyhg_Delhglx, document.Xml(),
                                             FailureBox::WithText("删除回购利息数据", kMbWarning));
    // The first failure ends the run, but earlier deletions stand. If the second of three keys
    // fails, the third is never sent and the result is still true, because one row is gone.
    if (answer.Failed()) break;
    deleted = true;
  }
  return deleted;
}

void TFramTrade_ZQZYHGJY_Hglx::actExcelExecute(tk::TObject*) {
  ExportRecords(kExportTexts);
}

tk::TFrame* NewInterestListFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramTrade_ZQZYHGJY_Hglx(container, params);
}

}  // namespace kx::plugin
