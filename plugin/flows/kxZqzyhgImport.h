#pragma once
// The interest-settlement import of the flow list (its action acImport): a workbook of
// settlement rows is read, every row is checked first, locally and by the server, and only
// then is each row booked as an interest-settlement flow. One bad row stops the import before
// anything is booked; a booking that fails stops it there, the rows before it stay booked.
// A row the server finds already booked is skipped, so importing a file again, or re-running
// an import that stopped half way, books exactly what is not booked yet.
//
// Everything it reports, it reports in message boxes; the rows a report lists (fund accounts
// unknown in the row's own account set, settlements already booked) are named by sheet row and
// reported however the booking ends. The wait window shows which row is being checked or
// booked out of how many, and the cursor and wait window are restored however the import ends.
#include <optional>
#include <string>
#include <vector>

#include "data/recordset.h"

namespace kx::plugin {

class TFramTrade_ZQZYHGJY_Hgls;

// One settlement row of the workbook, every cell as trimmed text, with the market and
// direction as codes.
struct SettlementRow {
  std::string ztbh;    // A account set number
  std::string xmbh;    // B contract number
  std::string sclb;    // C market: "1" 上海, "2" 深圳, empty when not recognised
  std::string ywlb;    // D direction: "1351" 融资, "1353" 融券, empty when not recognised
  std::string jxrq;    // E interest end date, as written
  std::string date;    // F settlement date, as written
  std::string amount;  // G settlement amount, as written
  std::string bfzh;    // H fund account
  std::string htrq;    // I initial trade date, as written
};

// Row `row` of the record set the workbook reader gave (columns A to I are fields 0 to 8).
SettlementRow ReadSettlementRow(const kx::data::RecordSet& rows, int row);

// The first local check the row fails, as the text the import shows; empty when it passes.
// The dates must name real days, so that a file the booking would refuse part way is refused
// before anything is booked.
std::string CheckSettlementRow(const SettlementRow& row);

// The import itself: the body of the flow list's acImport.
void ImportSettlementFlows(TFramTrade_ZQZYHGJY_Hgls& list);

}  // namespace kx::plugin
