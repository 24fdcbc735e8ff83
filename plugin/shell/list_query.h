#pragma once
// The query every list of the plug-in runs on refresh: the creator's current filter document,
// the plain or the advanced business method chosen by the QueryFlag remembered from the last
// document that could be read, and the failure told in an error box.
#include <memory>
#include <string>
#include <string_view>

#include "data/recordset.h"
#include "plugin/shell/query_params.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

struct ListQueryMethods {
  std::string_view plain;     // when the flag is exactly "0"
  std::string_view advanced;  // any other flag, the empty one included
  const char* failure_title;  // the error box of a failed query, shown even without a text
};

// The rows to show, or null when there is nothing to load: no document, a failed call, or an
// answer without a record set. `query_flag` keeps its value when the document cannot be read.
// `spare` gives up the rows shown so far once the call succeeded (see CallService).
std::shared_ptr<kx::data::RecordSet> RunListQuery(const QueryParams& params,
                                                  std::string& query_flag,
                                                  const ListQueryMethods& methods,
                                                  const SpareRows& spare = {});

}  // namespace kx::plugin
