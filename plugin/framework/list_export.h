#pragma once
// The export of a list to a workbook. Each list hands its grid to the host's export component
// under a title made of the list's category, the account set and the query dates, and a
// caption written above the rows; the lists differ only in their texts and in which dates of
// the query document they read.
//
// Failures: a failed account-set name lookup shows its box and the export goes on without a
// name; an unreadable date is shown as day 0; what the component fails at it tells itself.
#include <string>

#include "plugin/shell/query_params.h"

namespace tk {
class TComponent;
class TDBGridEh;
}  // namespace tk

namespace kx::plugin {

struct ListExportTexts {
  const char* stemWithName;     // followed by FundID, "_", name, "_["
  const char* stemWithoutName;  // followed by the dates
  const char* caption;
  const char* beginDate;  // attribute names in the query document
  const char* endDate;
  // When set, a plain query (QueryFlag "0") is of this one date, not of the range.
  const char* singleDate = nullptr;
};

// The title for a query document; `queryFlag` is the one the list remembers from its last
// query.
std::string ListExportTitle(const std::string& document, const ListExportTexts& texts,
                            const std::string& queryFlag);

// Asks `params` for the document (nothing happens without one) and exports `grid` with a
// component owned by `owner` for the duration.
void ExportList(tk::TComponent* owner, tk::TDBGridEh* grid, const QueryParams& params,
                const ListExportTexts& texts, const std::string& queryFlag);

}  // namespace kx::plugin
