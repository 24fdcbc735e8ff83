/*
 * Keeps a one-line summary under a grid in step with its rows. The constructor builds the panel
 * and label, then links to the frame's data source; events other than scrolling then call
 * compose_, which reads the figures back through this object. Since data_ is held by reference, it
 * must be the data set behind that source and outlive its use here.
 */
#include "plugin/framework/list_totals.h"

#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/component.h"
#include "toolkit/numberformat.h"

namespace kx::plugin {

namespace {
constexpr int kTotalsHeight = 22;
}  // namespace

TListTotals::TListTotals(TBaseListFrame& frame, tk::TADODataSet& data, Compose compose)
    : data_(data), compose_(std::move(compose)) {
  pnlTotals = new tk::TPanel(&frame);
  pnlTotals->SetName("pnlTotals");
  pnlTotals->SetParent(&frame);
  pnlTotals->SetAlign(tk::alBottom);
  pnlTotals->SetHeight(kTotalsHeight);
  lblTotals = new tk::TLabel(&frame);
  lblTotals->SetName("lblTotals");
  lblTotals->SetParent(pnlTotals);
  lblTotals->SetBounds(8, 4, 1200, 14);
  lblTotals->SetCaption("");
  // Linked last, because an event runs Refresh, which needs the label.
  SetDataSource(frame.dsData);
}

TListTotals::~TListTotals() {
  SetDataSource(nullptr);
}

void TListTotals::DataEvent(tk::TDataEvent event) {
  // Moving the current row changes no total.
  if (event != tk::TDataEvent::Scrolled) Refresh();
}

void TListTotals::Refresh() {
  lblTotals->SetCaption(data_.Active() ? compose_(*this) : std::string());
}

int TListTotals::Count() const {
  return data_.Active() ? data_.RecordCount() : 0;
}

kx::data::Decimal TListTotals::Sum(std::string_view field, std::string_view where_field,
                                   std::string_view where_value) const {
  kx::data::Decimal sum;
  const std::shared_ptr<kx::data::RecordSet>& rows = data_.Recordset();
  if (!data_.Active() || !rows) return sum;
  const int column = rows->FieldIndex(field);
  const int where = where_field.empty() ? -1 : rows->FieldIndex(where_field);
  // An unknown filter field gives 0, not the unfiltered sum.
  if (column < 0 || (!where_field.empty() && where < 0)) return sum;
  for (int p = 0, n = data_.RecordCount(); p < n; ++p) {
    // Positions count shown rows only: if rows 1 and 4 are shown, p = 0 and 1 map to them.
    const int row = data_.RecordIndexAt(p);
    if (where >= 0 && !tk::SameText(rows->Value(row, where).AsText(), where_value)) continue;
    if (auto value = rows->Value(row, column).ToDecimal()) sum += *value;
  }
  return sum;
}

std::string TListTotals::Amount(const kx::data::Decimal& value) {
  // Formats decimal text, not a float: 1234.5 becomes "1234.50", then "1,234.50".
  return tk::FormatDecimalText(",##0.00", value.Round(2).ToFixed(2));
}

}  // namespace kx::plugin
