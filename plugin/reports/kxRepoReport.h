#pragma once
// TFramRepoReport: one of the back office's daily control reports as a list of the navigation
// window: the position as of a day, the maturity ladder, or the interest accrued against the
// interest settled. The server computes every row, totals rows included (L_LEVEL above 0,
// captioned in VC_TOTAL); the list only shows them, read-only, and exports them under the
// report's title. The filter is the navigation window's: account sets, market, direction and
// the business date as the report day.
//
// Ownership: the frame owns its data set and actions; its owner frees it. Failures: a failed
// query is told in an error box and the grid keeps what it showed.
#include <string>
#include <vector>

#include "plugin/framework/record_list.h"
#include "plugin/shell/query_params.h"
#include "toolkit/chart.h"

namespace kx::plugin {

enum class TRepoReportKind { Position, Maturity, AccruedSettled };

class TFramRepoReport : public TRecordListFrame {
 public:
  TFramRepoReport(tk::TComponent* AOwner, TRepoReportKind kind, QueryParams params = {});
  std::string ClassName() const override;

  TRepoReportKind Kind() const { return kind_; }
  // The ladder's bar chart (principal by bucket, financing and lending apart); null in the
  // other reports. Clicking a bar lists its contracts (TFrmRepoMaturityList).
  tk::TBarChart* chtMaturity = nullptr;
  // The bucket code of each of the chart's categories.
  const std::vector<long long>& ChartBuckets() const { return chart_buckets_; }
  // Whether the row at a 0-based position of the data set is a totals row.
  bool IsTotalsRow(int position) const;

  // Handlers.
  void FrameRefresh(tk::TDataSet*& ADataSet);
  bool FrameAddNode(Variant& NodeID);
  bool FrameEditNode(const Variant& NodeID);
  bool FrameOpenNode(const Variant& NodeID);
  bool FrameDelNode(const Variant& NodeID);
  void actExcelExecute(tk::TObject* Sender);

 private:
  void CreateColumns();
  void CreateOutputActions();
  void CreateChart();
  void FillChart();
  void chtMaturityBarClick(int series, int category);

  TRepoReportKind kind_;
  std::vector<long long> chart_buckets_;
  tk::TField* level_field_ = nullptr;  // L_LEVEL of the rows shown, or null
};

tk::TFrame* NewPositionReportFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewMaturityReportFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewAccruedSettledReportFrame(tk::TWinControl* container, QueryParams params);

}  // namespace kx::plugin
