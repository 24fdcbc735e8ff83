#pragma once
// TListTotals: a line of totals under a list's grid, a panel docked at the frame's bottom with
// one label. It follows the list's rows (a link on the frame's data source): whenever rows
// come, go, are filtered or sorted, the owner's `compose` writes the line anew from sums over
// the rows the list shows. Sums are exact, from the stored decimals of the record set, never
// from the floating-point fields the grid draws with.
//
// Ownership: the panel and the label are the frame's components; the frame owns this object
// and frees it before its data source.
#include <functional>
#include <string>
#include <string_view>

#include "data/decimal.h"
#include "toolkit/db.h"
#include "toolkit/extctrls.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TBaseListFrame;

class TListTotals : public tk::TDataLink {
 public:
  using Compose = std::function<std::string(const TListTotals& totals)>;
  TListTotals(TBaseListFrame& frame, tk::TADODataSet& data, Compose compose);
  ~TListTotals() override;

  tk::TPanel* pnlTotals = nullptr;
  tk::TLabel* lblTotals = nullptr;

  // The rows the list shows.
  int Count() const;
  // The sum of a field over the rows the list shows; with `where_field`, only of the rows
  // whose text in it is `where_value` (letter case ignored). A missing field sums to 0.
  kx::data::Decimal Sum(std::string_view field, std::string_view where_field = {},
                        std::string_view where_value = {}) const;
  // An amount as the lists show amounts (",##0.00").
  static std::string Amount(const kx::data::Decimal& value);

  void DataEvent(tk::TDataEvent event) override;

 private:
  void Refresh();
  tk::TADODataSet& data_;
  Compose compose_;
};

}  // namespace kx::plugin
