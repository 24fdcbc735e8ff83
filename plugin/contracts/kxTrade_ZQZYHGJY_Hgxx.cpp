#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"

#include <algorithm>
#include <memory>

#include "host/kxutils.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/framework/record_history.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"
#include "plugin/shell/service.h"
#include "toolkit/platform.h"

namespace kx::plugin {

namespace {

// Where an entry has a third and fourth string, they pair stored codes with display texts by
// position, so L_YWLB 1351 shows as 融资 and 1353 as 融券. The market and direction codes must stay in
// step with the editor's drop-downs. The order matters too, because CreateColumns freezes the
// leading columns.
constexpr TListColumn kColumns[] = {
    {"L_ZTBH", "width=200;title=账套;align=left"},
    {"L_SCLB", "width=80;title=交易市场;align=center", "1,2", "上海,深圳"},
    {"vc_cjbh", "width=100;title=成交编号;align=left"},
    {"vc_xmbh", "width=120;title=合同编号;align=left"},
    {"L_YWLB", "width=60;title=回购方向;align=center", "1351,1353", "融资,融券"},
    {"d_sdate", "width=80;title=初始交易日;align=left"},
    {"d_edate", "width=80;title=购回交易日;align=left"},
    {"d_tqghr", "width=80;title=提前购回日;align=left"},
    {"en_nll", "width=80;title=年利率(%);align=right"},
    {"en_ye", "width=100;title=合同本金余额;align=right"},
    {"vc_mxkm", "width=80;title=科目编码;align=left"},
    {"vc_xwdm", "width=100;title=席位代码;align=left"},
    {"vc_gddm", "width=100;title=股东代码;align=left"},
    {"vc_qsbh", "width=100;title=执行券商;align=center"},
    {"l_sfjrjg", "width=120;title=是否为金融机构;align=center", "1,0", "是,否"},
    {"vc_hgdm", "width=100;title=回购代码;align=center"},
    {"L_CLBZ", "Width=80;Title=处理标志;align=center", "1,2", "手工,自动"},
    {"vc_llr", "width=100;title=修改人;align=center"},
};

// Two decimals are always shown and up to eight when needed: 3.5 appears as 3.50 and 3.12345 in
// full.
constexpr char kRateFormat[] = ",##0.00######";
constexpr char kBalanceFormat[] = "#,##0.00";

// The table caption lacks the 质 of the title stems. It stays as it stands: the export
// component writes it above the rows of every contract workbook, and the flow and interest
// lists' captions are formed alike. After a plain query the list is of one business day,
// after an advanced one of a range.
constexpr ListExportTexts kExportTexts = {"债券质押式协议回购信息_",
                                          "债券质押式协议回购信息[",
                                          "债券押式协议回购信息",
                                          "sdate",
                                          "edate",
                                          "d_date"};

void SetFieldFormat(tk::TDataSet& data, const char* field, const char* format) {
  if (tk::TField* f = data.FindField(field)) f->SetDisplayFormat(format);
}

}  // namespace

TFramTrade_ZQZYHGJY_Hgxx::TFramTrade_ZQZYHGJY_Hgxx(tk::TComponent* AOwner, QueryParams params)
    : TRecordListFrame(AOwner, params) {
  SetUpRecordList(*this, {"FramTrade_ZQZYHGJY_Hgxx", "L_BH", false},
                  &TFramTrade_ZQZYHGJY_Hgxx::CreateColumns,
                  &TFramTrade_ZQZYHGJY_Hgxx::CreateOutputActions);
}

void TFramTrade_ZQZYHGJY_Hgxx::CreateColumns() {
  TBaseListFrame::CreateColumns(kColumns);
  FillColumnDictionary("L_ZTBH", "用户账套");
  FillColumnDictionary("vc_llr", "用户列表");
  DBGridEh1->SetFrozenCols(2);
}

void TFramTrade_ZQZYHGJY_Hgxx::CreateOutputActions() {
  CreateListAction(
      actExcel, "actExcel", "导出", [this](tk::TObject* sender) { actExcelExecute(sender); },
      "acExcel");
  CreateListAction(actPrint, "actPrint", "打印");
}

void TFramTrade_ZQZYHGJY_Hgxx::FrameRefresh(tk::TDataSet*& ADataSet) {
  // Once the answer is in, the rows shown so far are let go before the new ones are read, and
  // lend them their memory: a refresh then holds one list, not two, and maps no new pages.
  const auto rows = RunListQuery(
      params_, query_flag_,
      {method::GetTrade_ZQZYHgxx_List_PT, method::GetTrade_ZQZYHgxx_List_Gjcx, "获取数据错误"},
      [this] {
        std::shared_ptr<kx::data::RecordSet> shown = qryData->Recordset();
        qryData->SetRecordset(nullptr);
        return shown;
      });
  if (!rows) return;
  qryData->SetRecordset(rows);
  SetFieldFormat(*qryData, "en_nll", kRateFormat);
  SetFieldFormat(*qryData, "en_ye", kBalanceFormat);
  ADataSet = qryData;
}

bool TFramTrade_ZQZYHGJY_Hgxx::FrameAddNode(Variant& NodeID) {
  const std::optional<std::string> document = params_.Fetch();
  if (!document) return false;
  int contractNo = 0;
  if (!NewContract(ParamValue(*document, "FundID"), contractNo)) return false;
  NodeID = Variant(contractNo);
  return true;
}

bool TFramTrade_ZQZYHGJY_Hgxx::FrameEditNode(const Variant& NodeID) {
  return EditContract(static_cast<int>(NodeID.AsInt(0)));
}

bool TFramTrade_ZQZYHGJY_Hgxx::FrameOpenNode(const Variant& NodeID) {
  return ViewContract(static_cast<int>(NodeID.AsInt(0)));
}

bool TFramTrade_ZQZYHGJY_Hgxx::FrameDelNode(const Variant&) {
  const std::vector<Variant> keys = AllowedKeys("delete");
  // Deleting a contract takes its flows with it, so the question says so.
  if (keys.empty() || !ConfirmDelete(static_cast<int>(keys.size()),
                                     "删除回购信息的同时将删除该信息下所有的流水条目，"))
    return false;

  bool deleted = false;
  for (const Variant& key : keys) {
    const ServiceAnswer answer =
        CallService(method::Del_ZQZYHG_Hgxx, BuildParams("<Params/>", {{"ItemID", key.AsInt(0)}}),
                    FailureBox::WithText("删除数据", kMbWarning));
    if (answer.Failed()) break;
    deleted = true;
  }
  return deleted;
}

bool TFramTrade_ZQZYHGJY_Hgxx::FrameHistoryNode(const Variant& NodeID) {
  const tk::TField* number = qryData->FindField("vc_xmbh");
  return ShowRecordHistory(
      {"hgxx", NodeID.AsInt(0), "", "合同 " + (number ? number->AsString() : std::string())});
}

void TFramTrade_ZQZYHGJY_Hgxx::actExcelExecute(tk::TObject*) {
  ExportRecords(kExportTexts);
}

tk::TFrame* NewContractListFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramTrade_ZQZYHGJY_Hgxx(container, params);
}

}  // namespace kx::plugin
