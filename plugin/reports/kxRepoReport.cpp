#include "plugin/reports/kxRepoReport.h"

#include <span>

#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"

namespace kx::plugin {

namespace {

constexpr TListColumn kPositionColumns[] = {
    {"VC_TOTAL", "width=70;title=合计;align=left"},
    {"L_ZTBH", "width=160;title=账套;align=left"},
    {"L_SCLB", "width=50;title=市场;align=center", "1,2", "上海,深圳"},
    {"L_YWLB", "width=50;title=方向;align=center", "1351,1353", "融资,融券"},
    {"VC_XMBH", "width=100;title=合同编号;align=left"},
    {"VC_CJBH", "width=90;title=成交编号;align=left"},
    {"VC_XWDM", "width=70;title=席位;align=left"},
    {"VC_GDDM", "width=80;title=股东代码;align=left"},
    {"VC_QSBH", "width=80;title=执行券商;align=left"},
    {"L_SFJRJG", "width=70;title=金融机构;align=center", "0,1", "否,是"},
    {"D_SDATE", "width=80;title=初始交易日;align=left"},
    {"D_EDATE", "width=80;title=到期日;align=left"},
    {"D_TQGHR", "width=80;title=提前购回日;align=left"},
    {"EN_YE", "width=110;title=未到期本金;align=right"},
    {"EN_LL", "width=70;title=利率(%);align=right"},
    {"EN_WJLX", "width=100;title=上次结息后应计利息;align=right"},
    {"EN_YJLX", "width=90;title=已结利息;align=right"},
    {"L_SYTS", "width=60;title=剩余天数;align=right"},
    {"L_COUNT", "width=50;title=笔数;align=right"},
};

constexpr TListColumn kMaturityColumns[] = {
    {"L_YWLB", "width=60;title=方向;align=center", "1351,1353", "融资,融券"},
    {"VC_BUCKET", "width=100;title=期限;align=left"},
    {"L_COUNT", "width=60;title=笔数;align=right"},
    {"EN_YE", "width=120;title=未到期本金;align=right"},
    {"EN_DJLX", "width=120;title=至到期待计利息;align=right"},
};

constexpr TListColumn kAccruedSettledColumns[] = {
    {"VC_TOTAL", "width=70;title=合计;align=left"},
    {"L_ZTBH", "width=160;title=账套;align=left"},
    {"L_SCLB", "width=50;title=市场;align=center", "1,2", "上海,深圳"},
    {"L_YWLB", "width=50;title=方向;align=center", "1351,1353", "融资,融券"},
    {"VC_XMBH", "width=100;title=合同编号;align=left"},
    {"VC_TYPE", "width=70;title=结息方式;align=center", "JX,HK,WJ", "回购结息,回购购回,未结息"},
    {"D_DATE", "width=80;title=业务日期;align=left"},
    {"D_FROM", "width=80;title=计息起日;align=left"},
    {"D_TO", "width=80;title=计息止日;align=left"},
    {"EN_JTLX", "width=100;title=期间应计利息;align=right"},
    {"EN_JSLX", "width=100;title=结息金额;align=right"},
    {"EN_CE", "width=80;title=差额;align=right"},
    {"EN_WJLX", "width=100;title=未结应计利息;align=right"},
    {"L_MARK", "width=50;title=差异;align=center", "0,1", ",※"},
};

struct ReportText {
  const char* className;
  const char* name;
  std::span<const TListColumn> columns;
  std::string_view method;
  const char* failure;
  ListExportTexts exportTexts;
};

const ReportText& TextOf(TRepoReportKind kind) {
  static const ReportText texts[] = {
      {"TFramRepoReport_Position",
       "FramRepoReport_Position",
       kPositionColumns,
       method::VIVIVOD_ReportPosition,
       "获取回购持仓报表错误",
       {"债券质押式回购持仓报表_", "债券质押式回购持仓报表[", "债券质押式回购持仓报表", "d_date",
        "d_date", "d_date"}},
      {"TFramRepoReport_Maturity",
       "FramRepoReport_Maturity",
       kMaturityColumns,
       method::VIVIVOD_ReportMaturity,
       "获取回购到期分布错误",
       {"债券质押式回购到期分布_", "债券质押式回购到期分布[", "债券质押式回购到期分布", "d_date",
        "d_date", "d_date"}},
      {"TFramRepoReport_AccruedSettled",
       "FramRepoReport_AccruedSettled",
       kAccruedSettledColumns,
       method::VIVIVOD_ReportAccruedSettled,
       "获取计提与结息核对错误",
       {"债券质押式回购计提与结息核对_", "债券质押式回购计提与结息核对[",
        "债券质押式回购计提与结息核对", "d_date", "d_date", "d_date"}},
  };
  return texts[static_cast<int>(kind)];
}

constexpr char kAmountFormat[] = ",##0.00";
constexpr char kRateFormat[] = "0.00####";

}  // namespace

TFramRepoReport::TFramRepoReport(tk::TComponent* AOwner, TRepoReportKind kind, QueryParams params)
    : TRecordListFrame(AOwner, params), kind_(kind) {
  SetUpRecordList(*this, {TextOf(kind).name, "", false}, &TFramRepoReport::CreateColumns,
                  &TFramRepoReport::CreateOutputActions);
  // A report is read, never edited.
  for (tk::TAction* action : {acAdd, acEdit, acDel}) {
    action->SetVisible(false);
    action->SetEnabled(false);
  }
  // Totals rows in bold, on the screen and, through the grid's cell drawing, in the export and
  // the print.
  DBGridEh1->OnGetCellParams = [this, list = DBGridEh1->OnGetCellParams](
                                   tk::TObject* sender, tk::TColumnEh* column,
                                   tk::TCellParamsEh& params) {
    if (list) list(sender, column, params);
    if (IsTotalsRow(params.RecNo - 1)) params.Font.SetBold(true);
  };
}

bool TFramRepoReport::IsTotalsRow(int position) const {
  tk::TField* level = qryData->Active() ? qryData->FindField("L_LEVEL") : nullptr;
  return level != nullptr && level->ValueAt(position).AsInt(0) > 0;
}

std::string TFramRepoReport::ClassName() const {
  return TextOf(kind_).className;
}

void TFramRepoReport::CreateColumns() {
  TBaseListFrame::CreateColumns(TextOf(kind_).columns);
  if (FindColumn("L_ZTBH", false)) FillColumnDictionary("L_ZTBH", "用户账套");
}

void TFramRepoReport::CreateOutputActions() {
  CreateListAction(
      actExcel, "actExcel", "导出", [this](tk::TObject* sender) { actExcelExecute(sender); },
      "acExcel");
  CreateListAction(actPrint, "actPrint", "打印");
}

void TFramRepoReport::FrameRefresh(tk::TDataSet*& ADataSet) {
  const ReportText& text = TextOf(kind_);
  const auto rows = RunListQuery(params_, query_flag_, {text.method, text.method, text.failure});
  if (!rows) return;
  qryData->SetRecordset(rows);
  for (const char* field :
       {"EN_YE", "EN_WJLX", "EN_YJLX", "EN_DJLX", "EN_JTLX", "EN_JSLX", "EN_CE"}) {
    if (tk::TField* f = qryData->FindField(field)) f->SetDisplayFormat(kAmountFormat);
  }
  if (tk::TField* f = qryData->FindField("EN_LL")) f->SetDisplayFormat(kRateFormat);
  ADataSet = qryData;
}

bool TFramRepoReport::FrameAddNode(Variant&) {
  return false;
}
bool TFramRepoReport::FrameEditNode(const Variant&) {
  return false;
}
bool TFramRepoReport::FrameOpenNode(const Variant&) {
  return false;
}
bool TFramRepoReport::FrameDelNode(const Variant&) {
  return false;
}

void TFramRepoReport::actExcelExecute(tk::TObject*) {
  ExportRecords(TextOf(kind_).exportTexts);
}

tk::TFrame* NewPositionReportFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramRepoReport(container, TRepoReportKind::Position, params);
}
tk::TFrame* NewMaturityReportFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramRepoReport(container, TRepoReportKind::Maturity, params);
}
tk::TFrame* NewAccruedSettledReportFrame(tk::TWinControl* container, QueryParams params) {
  return new TFramRepoReport(container, TRepoReportKind::AccruedSettled, params);
}

}  // namespace kx::plugin
