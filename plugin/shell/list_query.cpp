/*
 * Turns the creator's filter document into one server call and hands back its rows, with the
 * caller's query_flag carrying the choice of method from one refresh to the next.
 */
#include "plugin/shell/list_query.h"

#include "host/xml.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

std::shared_ptr<kx::data::RecordSet> RunListQuery(const QueryParams& params,
                                                  std::string& query_flag,
                                                  const ListQueryMethods& methods,
                                                  const SpareRows& spare) {
  const std::optional<std::string> document = params.Fetch();
  if (!document) return nullptr;
  kx::host::TXMLOperator parsed(*document);
  if (parsed.Ok()) query_flag = parsed.GetElementAttr("", "QueryFlag");
  // Only the exact text "0" picks the plain method; "1", "00" and an empty flag all go to the
  // advanced one.
  const std::string_view request = query_flag == "0" ? methods.plain : methods.advanced;
  // The document is sent as fetched, even when it could not be parsed.
  const ServiceAnswer answer =
      CallService(request, *document, FailureBox::Always(methods.failure_title, kMbError),
                  AnswerText::kFree, spare);
  if (answer.Failed()) return nullptr;
  return answer.rows;
}

}  // namespace kx::plugin
