#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"

#include <algorithm>
#include <memory>

#include "host/export.h"
#include "host/kxutils.h"
#include "host/xml.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"
#include "plugin/shell/service.h"
#include "toolkit/platform.h"

namespace kx::plugin {

namespace {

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

constexpr char kRateFormat[] = ",##0.00######";
constexpr char kBalanceFormat[] = "#,##0.00";

constexpr char kExportStemWithName[] = "债券质押式协议回购信息_";
constexpr char kExportStemWithoutName[] = "债券质押式协议回购信息[";
// The table caption lacks the 质 of the title stems. It stays as it stands: the export
// component writes it above the rows of every contract workbook, and the flow and interest
// lists' captions are formed alike.
constexpr char kExportCaption[] = "债券押式协议回购信息";

void SetFieldFormat(tk::TDataSet& data, const char* field, const char* format) {
    if (tk::TField* f = data.FindField(field)) f->SetDisplayFormat(format);
}

// A date text of the query document in the form the title shows it; unreadable as day 0.
std::string TitleDate(const std::string& text) {
    return kx::host::kxDateToStr(kx::host::kxStrToDateTime(text, kx::data::DateTime()));
}

// The name of an account set, for export titles; empty when it has none.
std::string AccountSetName(const std::string& fundId) {
    const ServiceAnswer answer =
        CallService(method::GetZTMC_List_Trade, BuildParams("<param/>", {{"ZTBH", fundId}}),
                    FailureBox::Always("获取指定账套的账套名称", kMbError));
    const kx::data::Variant& name = answer.First("vc_name");
    return name.IsNull() ? std::string() : name.AsText();
}

}  // namespace

TFramTrade_ZQZYHGJY_Hgxx::TFramTrade_ZQZYHGJY_Hgxx(tk::TComponent* AOwner, QueryParams params)
    : TBaseListFrame(AOwner), params_(params) {
    SetName("FramTrade_ZQZYHGJY_Hgxx");
    qryData = new tk::TADODataSet(this);
    qryData->SetName("qryData");
    qryData->SetEnableBCD(false);
    dsData->SetDataSet(qryData);
    CreateColumns();
    SetLookField("L_BH");
    OnRefresh = [this](tk::TDataSet*& ds) { FrameRefresh(ds); };
    OnAddNode = [this](Variant& node) { return FrameAddNode(node); };
    OnEditNode = [this](const Variant& node) { return FrameEditNode(node); };
    SetOnOpenNode([this](const Variant& node) { return FrameOpenNode(node); });
    OnDelNode = [this](const Variant& node) { return FrameDelNode(node); };
    SetbShowSerialNO(false);
    SetMultiSelect(false);
    CreateOutputActions();
    RemoveFindAction();
}

void TFramTrade_ZQZYHGJY_Hgxx::CreateColumns() {
    TBaseListFrame::CreateColumns(kColumns);
    FillColumnDictionary("L_ZTBH", "用户账套");
    FillColumnDictionary("vc_llr", "用户列表");
    DBGridEh1->SetFrozenCols(2);
}

void TFramTrade_ZQZYHGJY_Hgxx::CreateOutputActions() {
    actExcel = new tk::TAction(this, ActionList1);
    actExcel->SetName("actExcel");
    actExcel->SetCaption("导出");
    actExcel->SetHint("导出");
    actExcel->OnExecute = [this](tk::TObject* sender) { actExcelExecute(sender); };
    PublishComponent("acExcel", actExcel);

    actPrint = new tk::TAction(this, ActionList1);
    actPrint->SetName("actPrint");
    actPrint->SetCaption("打印");
    actPrint->SetHint("打印");
}

void TFramTrade_ZQZYHGJY_Hgxx::FrameRefresh(tk::TDataSet*& ADataSet) {
    const auto rows = RunListQuery(params_, query_flag_,
                                   {method::GetTrade_ZQZYHgxx_List_PT,
                                    method::GetTrade_ZQZYHgxx_List_Gjcx, "获取数据错误"});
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
            CallService(method::Del_ZQZYHG_Hgxx,
                        BuildParams("<Params/>", {{"ItemID", key.AsInt(0)}}),
                        FailureBox::WithText("删除数据", kMbWarning));
        if (answer.Failed()) break;
        deleted = true;
    }
    return deleted;
}

std::string TFramTrade_ZQZYHGJY_Hgxx::ExportTitle(const std::string& document) const {
    kx::host::TXMLOperator parsed(document);
    auto attr = [&](const char* name) {
        return parsed.Ok() ? parsed.GetElementAttr("", name) : std::string();
    };
    const std::string fundId = attr("FundID");
    const std::string name = AccountSetName(fundId);
    // After a plain query the list is of one business day, after an advanced one of a range.
    const std::string dates = query_flag_ == "0"
                                  ? TitleDate(attr("d_date"))
                                  : TitleDate(attr("sdate")) + "_" + TitleDate(attr("edate"));
    if (name.empty()) return kExportStemWithoutName + dates + "]";
    return kExportStemWithName + fundId + "_" + name + "_[" + dates + "]";
}

void TFramTrade_ZQZYHGJY_Hgxx::actExcelExecute(tk::TObject*) {
    const std::optional<std::string> document = params_.Fetch();
    if (!document) return;
    const std::string title = ExportTitle(*document);
    auto exporter = std::make_unique<kx::host::TRepExportExcel>(this);
    exporter->SetGrid(DBGridEh1);
    exporter->SetTitle(title);
    exporter->SetCaption(kExportCaption);
    exporter->SetOptions(kx::host::eoWriteTitle | kx::host::eoAskFileName);
    exporter->Execute();
}

tk::TFrame* NewContractListFrame(tk::TWinControl* container, QueryParams params) {
    return new TFramTrade_ZQZYHGJY_Hgxx(container, params);
}

}  // namespace kx::plugin
