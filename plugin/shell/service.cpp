/*
 * Turns one business-method call into a ServiceAnswer and holds the helpers that form or read its
 * XML documents. CallService runs in a fixed order: call the host, show a failure and return
 * early, or else parse the rows and release the text. Exceptions from the call become a connection
 * failure carrying the exception's text, while exceptions from parsing only leave the answer
 * without rows.
 */
#include "plugin/shell/service.h"

#include <exception>

#include "host/business.h"
#include "host/kxutils.h"
#include "host/xml.h"

namespace kx::plugin {

namespace {

// First returns a reference, so the null it gives for an answer without rows has to outlive the
// call.
const kx::data::Variant kNull;

void ShowFailureBox(const FailureBox& failure, const std::string& error) {
  switch (failure.show) {
    case ShowFailure::Never:
      return;
    case ShowFailure::WithText:
      if (error.empty()) return;
      break;
    case ShowFailure::Always:
      break;
  }
  kx::host::kxMsgBox(error, failure.title, failure.flags);
}

}  // namespace

const kx::data::Variant& ServiceAnswer::First(std::string_view field) const {
  if (!rows || rows->Empty()) return kNull;
  return rows->Value(0, field);
}

const kx::data::Variant& ServiceAnswer::First(int column) const {
  if (!rows || rows->Empty()) return kNull;
  return rows->Value(0, column);
}

ServiceAnswer CallService(std::string_view method, const std::string& document,
                          const FailureBox& failure, AnswerText text, const SpareRows& spare) {
  ServiceAnswer answer;
  try {
    answer.status =
        kx::host::BussinessMethod(std::string(method), document, answer.xml, answer.error);
  } catch (const std::exception& e) {
    answer.status = kx::host::kConnectionFailed;
    answer.error = e.what();
  } catch (...) {
    answer.status = kx::host::kConnectionFailed;
    answer.error.clear();
  }
  if (answer.Failed()) {
    // Text that arrived with a negative status is dropped, so a caller that keeps the xml never
    // reads a partial answer.
    answer.xml.clear();
    try {
      ShowFailureBox(failure, answer.error);
    } catch (...) {
      // A box that could not be shown leaves the failure as the answer.
    }
    return answer;
  }
  try {
    // Asked only after the failure return above, so a failed call leaves the list's rows
    // untouched. If parsing then fails, the answer lets go of the spare set too.
    if (spare) answer.rows = spare();
    if (!kx::host::XmlToRecordSet(answer.xml, answer.rows)) answer.rows.reset();
  } catch (...) {
    answer.rows.reset();
  }
  // Swapping with a temporary gives the buffer back, whereas clear() may keep its capacity.
  if (text == AnswerText::kFree) std::string().swap(answer.xml);
  return answer;
}

std::string BuildParams(std::string_view root, std::initializer_list<ParamAttr> attributes) {
  kx::host::TXMLOperator builder(root);
  for (const ParamAttr& attr : attributes) {
    if (!builder.SetElement("", attr.name, attr.value)) return {};
  }
  return builder.Xml();
}

std::optional<std::string> RecordSetWithKey(std::string_view rowset_xml, std::string_view name,
                                            const kx::data::Variant& value) {
  kx::host::TXMLOperator builder(rowset_xml);
  if (!builder.SetElement("", name, value)) return std::nullopt;
  return builder.Xml();
}

std::string ParamValue(std::string_view document, std::string_view name) {
  return kx::host::TXMLOperator(document).GetElementAttr("", name);
}

}  // namespace kx::plugin
