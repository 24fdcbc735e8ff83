/*
 * Lists repo flows and sends what the user does with a row to the flow editor, the delete service
 * or the record history. The constructor sets up the grid, its actions and a totals line;
 * FrameRefresh loads the rows into qryData, which the totals and the history title read too. Keys
 * hold the contract first and the flow number second, and the handlers pick them apart by
 * position. After an add the contract part is null, so RefreshData searches by the number alone.
 */
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"

#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "plugin/flows/kxZqzyhgImport.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"
#include "plugin/shell/service.h"
#include "toolkit/platform.h"

namespace kx::plugin {

namespace {

// Codes and captions pair up by position, so an entry added to one list needs its partner at the
// same place in the other: HK, fourth in VC_TYPE, goes with the fourth caption.
constexpr TListColumn kColumns[] = {
    {"L_ZTBH", "width=200;title=账套;align=left"},
    {"L_YWLB", "width=80;title=回购方向;align=center", "1351,1353", "融资,融券"},
    {"VC_TYPE", "width=80;title=业务类别;align=center", "MR,ZJ,JX,HK",
     "初始交易,追加本金,回购结息,回购购回"},
    {"vc_xmbh", "width=100;title=合同编号;align=left"},
    {"d_date", "width=80;title=业务日期;align=center"},
    {"en_bjbd", "width=80;title=本金变动;align=right"},
    {"en_lxbd", "width=80;title=利息变动;align=right"},
    {"en_fy", "width=80;title=费用;align=right"},
    {"en_yj", "width=80;title=佣金;align=right"},
    {"vc_bfzh", "width=120;title=资金账户;align=center"},
    {"L_CLBZ", "Width=80;Title=处理标志;align=center", "1,2,3", "手工,清算生成,转账生成"},
    {"vc_llr", "width=100;title=修改人;align=center"},
};

constexpr const char* kAmountFields[] = {"EN_BJBD", "EN_LXBD", "EN_FY", "EN_YJ"};
constexpr char kAmountFormat[] = ",##0.00";

// The caption lacks the 质 of the title stems, as every list's export caption does.
constexpr ListExportTexts kExportTexts = {"债券质押式协议回购流水_", "债券质押式协议回购流水[",
                                          "债券押式协议回购流水", "BeginDate", "EndDate"};

}  // namespace

TFramTrade_ZQZYHGJY_Hgls::TFramTrade_ZQZYHGJY_Hgls(tk::TComponent* AOwner, QueryParams params)
    : TRecordListFrame(AOwner, params) {
  SetUpRecordList(*this, {"FramTrade_ZQZYHGJY_Hgls", "L_BH,L_LSBH", false},
                  &TFramTrade_ZQZYHGJY_Hgls::CreateColumns,
                  &TFramTrade_ZQZYHGJY_Hgls::CreateOutputActions);
  // Principal is summed apart for MR, ZJ and HK, while interest is one sum with no type filter. JX
  // rows therefore add to the count and the interest but have no principal figure of their own.
  totals_ = std::make_unique<TListTotals>(*this, *qryData, [](const TListTotals& t) {
    std::string line = "合计（" + std::to_string(t.Count()) + " 笔）本金变动：";
    const char* const types[][2] = {{"MR", "初始交易"}, {"ZJ", "追加本金"}, {"HK", "回购购回"}};
    for (std::size_t i = 0; i < std::size(types); ++i)
      line += (i ? "，" : "") + std::string(types[i][1]) + " " +
              TListTotals::Amount(t.Sum("en_bjbd", "VC_TYPE", types[i][0]));
    return line + "；利息变动 " + TListTotals::Amount(t.Sum("en_lxbd"));
  });
}

void TFramTrade_ZQZYHGJY_Hgls::CreateColumns() {
  TBaseListFrame::CreateColumns(kColumns);
  FillColumnDictionary("L_ZTBH", "用户账套");
  FillColumnDictionary("vc_llr", "用户列表");
  DBGridEh1->SetFrozenCols(2);
}

void TFramTrade_ZQZYHGJY_Hgls::CreateOutputActions() {
  CreateListAction(
      actExcel, "actExcel", "导出", [this](tk::TObject* sender) { actExcelExecute(sender); },
      "acExcel");
  CreateListAction(
      actImport, "actImport", "导入", [this](tk::TObject* sender) { actImportExecute(sender); },
      "acImport");
  CreateListAction(actPrint, "actPrint", "打印");
}

// ADataSet is assigned only after a successful load; when the query returns no rows object, both
// it and qryData are left as they were. The amount formats are set again on each load, and a field
// missing from the result is skipped.
void TFramTrade_ZQZYHGJY_Hgls::FrameRefresh(tk::TDataSet*& ADataSet) {
  const auto rows = RunListQuery(params_, query_flag_,
                                 {method::GetTrade_ZQZYHgls_List,
                                  method::GetTrade_ZQZYHgls_List_GJCX, "获取回购流水数据错误"});
  if (!rows) return;
  qryData->SetRecordset(rows);
  for (const char* field : kAmountFields)
    if (tk::TField* f = qryData->FindField(field)) f->SetDisplayFormat(kAmountFormat);
  ADataSet = qryData;
}

// A key such as [null, 57] cannot match a row by contract, so the list is refreshed without a key
// and then searched for flow 57. Any other key goes straight to the base class. If no row has the
// number, the cursor stays where the refresh left it.
void TFramTrade_ZQZYHGJY_Hgls::RefreshData(Variant NodeID) {
  const bool numberOnly = NodeID.Size() == 2 && NodeID[0].IsNull() && !NodeID[1].IsNull();
  if (!numberOnly) {
    TBaseListFrame::RefreshData(NodeID);
    return;
  }
  const std::int64_t flowNo = NodeID[1].AsInt(0);
  TBaseListFrame::RefreshData(Variant());
  tk::TDataSet* data = DataSet();
  if (data == nullptr || !data->Active()) return;
  for (int position = 0; position < data->RecordCount(); ++position) {
    const Variant key = KeyAt(position);
    if (key.Size() == 2 && key[1].AsInt(0) == flowNo) {
      // KeyAt counts from 0 but record numbers from 1, so a match at position 0 is record 1.
      data->SetRecNo(position + 1);
      return;
    }
  }
}

bool TFramTrade_ZQZYHGJY_Hgls::FrameAddNode(Variant& NodeID) {
  const std::optional<std::string> document = params_.Fetch();
  if (!document) return false;
  return NewFlow(ParamValue(*document, "FundID"), NodeID);
}

bool TFramTrade_ZQZYHGJY_Hgls::FrameEditNode(const Variant& NodeID) {
  return EditFlow(NodeID);
}

bool TFramTrade_ZQZYHGJY_Hgls::FrameOpenNode(const Variant& NodeID) {
  return ViewFlow(NodeID);
}

// The key passed in is ignored: the rows come from AllowedKeys, and one question covers them all.
// Deleting stops at the first failure, yet the result is true once any row has gone. With three
// keys and a failure on the second, the first is deleted, the third is not tried, and true is
// returned.
bool TFramTrade_ZQZYHGJY_Hgls::FrameDelNode(const Variant&) {
  const std::vector<Variant> keys = AllowedKeys("delete");
  if (keys.empty() || !ConfirmDelete(static_cast<int>(keys.size()))) return false;

  bool deleted = false;
  for (const Variant& key : keys) {
    const ServiceAnswer answer = CallService(
        method::Del_ZQZYHG_HgLS,
        BuildParams("<Params/>", {{"ItemID", key[1].AsInt(0)}, {"L_BH", key[0].AsInt(0)}}),
        FailureBox::WithText("删除回购流水数据", kMbWarning));
    if (answer.Failed()) break;
    deleted = true;
  }
  return deleted;
}

// The flow number comes from the key, but the contract number in the title comes from the record
// qryData stands on, so the two agree only while the cursor is on that row. A key without two
// parts gives flow number 0.
bool TFramTrade_ZQZYHGJY_Hgls::FrameHistoryNode(const Variant& NodeID) {
  const tk::TField* number = qryData->FindField("vc_xmbh");
  const std::int64_t flowNo = NodeID.Size() == 2 ? NodeID[1].AsInt(0) : 0;
  return ShowRecordHistory({"hgls", flowNo, "",
                            "合同 " + (number ? number->AsString() : std::string()) + " 流水 " +
                                std::to_string(flowNo)});
}

void TFramTrade_ZQZYHGJY_Hgls::actExcelExecute(tk::TObject*) {
  ExportRecords(kExportTexts);
}

void TFramTrade_ZQZYHGJY_Hgls::actImportExecute(tk::TObject*) {
  ImportSettlementFlows(*this);
}

// The container becomes the frame's owner, so the returned pointer is not the caller's to delete.
tk::TFrame* NewFlowListFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramTrade_ZQZYHGJY_Hgls(container, params);
}

}  // namespace kx::plugin
