/*
 * Shows one of three daily reports as a read-only list. The kind given to the constructor selects
 * an entry of TextOf, which supplies the columns, server method, failure text and export titles;
 * the ladder also gets a bar chart. FrameRefresh runs the query and loads the rows into qryData,
 * and only then looks up the level field, sets the number formats and fills the chart, since these
 * steps read the new rows. FillChart leaves the bucket codes in chart_buckets_, through which a
 * click on a bar finds its way back to the bucket whose contracts it lists.
 */
#include "plugin/reports/kxRepoReport.h"

#include <algorithm>
#include <span>

#include "plugin/reports/kxRepoMaturityList.h"
#include "plugin/shell/list_query.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/screens.h"

namespace kx::plugin {

namespace {

// The figures first, then the dates and the contract's codes, so the amounts show without
// scrolling.
constexpr TListColumn kPositionColumns[] = {
    {"VC_TOTAL", "width=70;title=合计;align=left"},
    {"L_ZTBH", "width=160;title=账套;align=left"},
    {"L_SCLB", "width=50;title=市场;align=center", "1,2", "上海,深圳"},
    {"L_YWLB", "width=50;title=方向;align=center", "1351,1353", "融资,融券"},
    {"VC_XMBH", "width=100;title=合同编号;align=left"},
    {"EN_YE", "width=110;title=未到期本金;align=right"},
    {"EN_LL", "width=70;title=利率(%);align=right"},
    {"EN_WJLX", "width=120;title=上次结息后应计利息;align=right"},
    {"EN_YJLX", "width=90;title=已结利息;align=right"},
    {"L_SYTS", "width=60;title=剩余天数;align=right"},
    {"L_COUNT", "width=50;title=笔数;align=right"},
    {"D_SDATE", "width=80;title=初始交易日;align=left"},
    {"D_EDATE", "width=80;title=到期日;align=left"},
    {"D_TQGHR", "width=80;title=提前购回日;align=left"},
    {"VC_CJBH", "width=90;title=成交编号;align=left"},
    {"VC_XWDM", "width=70;title=席位;align=left"},
    {"VC_GDDM", "width=80;title=股东代码;align=left"},
    {"VC_QSBH", "width=80;title=执行券商;align=left"},
    {"L_SFJRJG", "width=70;title=金融机构;align=center", "0,1", "否,是"},
};

// The chart also needs L_BUCKET and L_LEVEL. It reads them from the data set, so they need no
// column here.
constexpr TListColumn kMaturityColumns[] = {
    {"L_YWLB", "width=60;title=方向;align=center", "1351,1353", "融资,融券"},
    {"VC_BUCKET", "width=100;title=期限;align=left"},
    {"L_COUNT", "width=60;title=笔数;align=right"},
    {"EN_YE", "width=120;title=未到期本金;align=right"},
    {"EN_DJLX", "width=120;title=至到期待计利息;align=right"},
};

// Codes and labels pair up by position. For L_MARK the first label is empty, so 0 leaves the cell
// blank and 1 shows ※.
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

// The columns are a view and not a copy, so the tables they point to must live as long as the
// program, as the constexpr arrays above do.
struct ReportText {
  const char* className;
  const char* name;
  std::span<const TListColumn> columns;
  std::string_view method;
  const char* failure;
  ListExportTexts exportTexts;
};

// The kind is used as the index, so the entries must stand in the order of TRepoReportKind:
// Position 0, Maturity 1, AccruedSettled 2. A new kind needs its entry at the same place. The
// table is built once, so the reference stays valid.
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
// Two decimals at least and six at most: 2.5 shows as 2.50 and 2.125 as 2.125.
constexpr char kRateFormat[] = "0.00####";
constexpr int kChartHeight = 260;

}  // namespace

TFramRepoReport::TFramRepoReport(tk::TComponent* AOwner, TRepoReportKind kind, QueryParams params)
    : TRecordListFrame(AOwner, params), kind_(kind) {
  // kind_ is already set by the initializer list, which matters because the column step passed
  // here picks its table by it.
  SetUpRecordList(*this, {TextOf(kind).name, "", false}, &TFramRepoReport::CreateColumns,
                  &TFramRepoReport::CreateOutputActions);
  // A report is read, never edited.
  for (tk::TAction* action : {acAdd, acEdit, acDel}) {
    action->SetVisible(false);
    action->SetEnabled(false);
  }
  // Totals rows in bold, on the screen and, through the grid's cell drawing, in the export and
  // the print.
  AddCellDrawing([this](tk::TCellParamsEh& params) {
    // RecNo counts from 1, IsTotalsRow from 0.
    if (IsTotalsRow(params.RecNo - 1)) params.Font.SetBold(true);
  });
  // In the other reports chtMaturity stays null, which is how FrameRefresh knows that there is no
  // chart to fill.
  if (kind_ == TRepoReportKind::Maturity) CreateChart();
}

void TFramRepoReport::CreateChart() {
  chtMaturity = new tk::TBarChart(this);
  chtMaturity->SetName("chtMaturity");
  chtMaturity->SetParent(this);
  chtMaturity->SetAlign(tk::alBottom);
  chtMaturity->SetHeight(kChartHeight);
  chtMaturity->SetTitle("到期分布（未到期本金）");
  chtMaturity->OnBarClick = [this](tk::TObject*, int series, int category) {
    chtMaturityBarClick(series, category);
  };
}

// One bar per bucket the ladder answered, in the ladder's order, and one series per direction.
void TFramRepoReport::FillChart() {
  // Works in three steps: collect the distinct buckets and the amounts, sort the buckets by code,
  // then place each amount at its bucket's final position. chart_buckets_ and captions must stay
  // parallel throughout, because a clicked category is an index into both.
  chart_buckets_.clear();
  std::vector<std::string> captions;
  std::vector<tk::TBarChart::Series> series = {{"融资", {}}, {"融券", {}}};
  std::vector<std::pair<long long, std::pair<long long, double>>> cells;  // bucket, dir, value
  tk::TField* level = qryData->FindField("L_LEVEL");
  tk::TField* bucket = qryData->FindField("L_BUCKET");
  tk::TField* caption = qryData->FindField("VC_BUCKET");
  tk::TField* ywlb = qryData->FindField("L_YWLB");
  tk::TField* amount = qryData->FindField("EN_YE");
  const int rows = qryData->Active() ? qryData->RecordCount() : 0;
  if (level && bucket && caption && ywlb && amount) {
    for (int r = 0; r < rows; ++r) {
      // Totals rows are left out, or the total would stand as a bar beside the buckets it sums.
      if (level->ValueAt(r).AsInt(0) != 0) continue;
      const long long code = bucket->ValueAt(r).AsInt(0);
      if (std::find(chart_buckets_.begin(), chart_buckets_.end(), code) == chart_buckets_.end()) {
        chart_buckets_.push_back(code);
        captions.push_back(caption->ValueAt(r).AsText());
      }
      // The amounts wait here because a bucket's position is not known until all rows are read and
      // sorted.
      cells.push_back({code, {ywlb->ValueAt(r).AsInt(0), amount->ValueAt(r).AsDouble()}});
    }
    // Buckets only one direction has (overdue, no buy-back date) go where the server's order
    // puts them.
    std::vector<std::size_t> order(chart_buckets_.size());
    // Sorting indices instead of the codes lets codes and captions be rearranged alike. Codes 3,
    // 5, 1 give the order 2, 0, 1, and the captions follow it.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return chart_buckets_[a] < chart_buckets_[b]; });
    std::vector<long long> buckets;
    std::vector<std::string> sorted;
    for (std::size_t i : order) {
      buckets.push_back(chart_buckets_[i]);
      sorted.push_back(captions[i]);
    }
    chart_buckets_ = std::move(buckets);
    captions = std::move(sorted);
    // Both series get a value for every bucket, so a bucket that only one direction has shows 0 in
    // the other.
    for (auto& s : series) s.values.assign(chart_buckets_.size(), 0);
    for (const auto& [code, cell] : cells) {
      const auto at = std::find(chart_buckets_.begin(), chart_buckets_.end(), code);
      // 1351 goes to the first series and other codes to the second. The amount is assigned and
      // not added, which relies on one row per bucket and direction. The search cannot miss, since
      // each cell's code was collected above.
      series[cell.first == 1351 ? 0 : 1]
          .values[static_cast<std::size_t>(at - chart_buckets_.begin())] = cell.second;
    }
  }
  // Also reached when a field is missing or there are no rows: the chart is then emptied and keeps
  // no bars of an earlier fill.
  chtMaturity->SetData(std::move(captions), std::move(series));
}

void TFramRepoReport::chtMaturityBarClick(int series, int category) {
  // One check covers both lookups below, as the codes and the chart's categories have the same
  // length.
  if (category < 0 || category >= static_cast<int>(chart_buckets_.size())) return;
  // The filter is fetched at the click and not kept from the last fill. Without one, nothing
  // opens.
  const std::optional<std::string> document = params_.Fetch();
  if (!document) return;
  // Reverses the mapping of FillChart: series 1 is 1353, so a click on its 8-30天 bar gives the
  // caption "到期合同明细：融券 8-30天".
  const long long ywlb = series == 0 ? 1351 : 1353;
  const std::string caption = std::string("到期合同明细：") + (series == 0 ? "融资" : "融券") +
                              " " + chtMaturity->Categories()[static_cast<std::size_t>(category)];
  ShowMaturityContracts(*document, chart_buckets_[static_cast<std::size_t>(category)], ywlb,
                        caption);
}

// The field is null until the first successful refresh, and cells may be drawn before that, so the
// order of the tests matters: the value is read last.
bool TFramRepoReport::IsTotalsRow(int position) const {
  return level_field_ != nullptr && qryData->Active() &&
         level_field_->ValueAt(position).AsInt(0) > 0;
}

std::string TFramRepoReport::ClassName() const {
  return TextOf(kind_).className;
}

void TFramRepoReport::CreateColumns() {
  TBaseListFrame::CreateColumns(TextOf(kind_).columns);
  // The ladder has no account set column, so it skips the dictionary.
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
  // Both method slots get the same name, so a report runs the same query whichever one is used.
  const auto rows = RunListQuery(params_, query_flag_, {text.method, text.method, text.failure});
  // Returning before anything is touched keeps the old rows, level field and chart together.
  if (!rows) return;
  qryData->SetRecordset(rows);
  // Asked for every cell drawn: found once per fill.
  level_field_ = qryData->FindField("L_LEVEL");
  // The names cover all three reports. Those the current one lacks are not found and are skipped.
  for (const char* field :
       {"EN_YE", "EN_WJLX", "EN_YJLX", "EN_DJLX", "EN_JTLX", "EN_JSLX", "EN_CE"}) {
    if (tk::TField* f = qryData->FindField(field)) f->SetDisplayFormat(kAmountFormat);
  }
  if (tk::TField* f = qryData->FindField("EN_LL")) f->SetDisplayFormat(kRateFormat);
  ADataSet = qryData;
  if (chtMaturity != nullptr) FillChart();
}

// The four node handlers refuse without touching the node, as a report has no record to add, edit,
// open or delete.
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

// The container becomes the frame's owner and frees it, so callers must not delete the result.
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
