#pragma once
// The one way the plug-in calls a business method: form the parameter document, call, show a
// failure the way the call site asks, and read the answer as a record set.
//
// A document is formed in one of four ways:
//   - a template filled with escaped values (param_template.h: FillTemplate),
//   - the builder: attributes set one by one on an empty root (BuildParams),
//   - passed through as the query-parameter callback gave it,
//   - a record set with one attribute set on its root (RecordSetWithKey).
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/recordset.h"
#include "data/variant.h"

namespace kx::plugin {

// When a failed call shows its error text in a message box.
enum class ShowFailure {
  Never,
  WithText,  // only when the server gave a text
  Always,    // an empty text shows as an empty message
};

struct FailureBox {
  ShowFailure show = ShowFailure::Never;
  std::string title;   // names the action that failed, e.g. "获取数据错误"
  unsigned flags = 0;  // 0x30 warning or 0x10 error

  static FailureBox Silent() { return {}; }
  static FailureBox WithText(std::string title, unsigned flags) {
    return {ShowFailure::WithText, std::move(title), flags};
  }
  static FailureBox Always(std::string title, unsigned flags) {
    return {ShowFailure::Always, std::move(title), flags};
  }
};

inline constexpr unsigned kMbError = 0x10;
inline constexpr unsigned kMbWarning = 0x30;
inline constexpr unsigned kMbInformation = 0x40;
inline constexpr unsigned kMbOkCancelQuestion = 0x121;  // Cancel is the default button

// The answer of one call. A negative status is a failure: there are no rows and `xml` is empty.
// Otherwise `rows` is the record set of the answer, or null when the answer held none (which
// callers treat as no rows, never as an error). For a few methods the status is the answer.
// `xml` holds the answer's text only when the caller asked to keep it (AnswerText::kKeep):
// otherwise it is freed as soon as the rows are read, so a long list is not held twice.
struct ServiceAnswer {
  int status = 0;
  std::string error;
  std::string xml;
  std::shared_ptr<kx::data::RecordSet> rows;

  bool Failed() const { return status < 0; }
  int RowCount() const { return rows ? rows->RowCount() : 0; }
  // A field of the first row; null when there is no row or no such field.
  const kx::data::Variant& First(std::string_view field) const;
  const kx::data::Variant& First(int column) const;
};

// Calls `method` with `document`. A failure is shown with kxMsgBox as `failure` says. Never
// throws: anything thrown on the way counts as a failed call. `spare`, when given, is asked
// once the call succeeded for the record set the answer replaces (a list's rows shown so
// far); when nothing else holds it, the answer's rows are read into its memory.
enum class AnswerText { kFree, kKeep };
using SpareRows = std::function<std::shared_ptr<kx::data::RecordSet>()>;
ServiceAnswer CallService(std::string_view method, const std::string& document,
                          const FailureBox& failure = FailureBox::Silent(),
                          AnswerText text = AnswerText::kFree, const SpareRows& spare = {});

// One attribute for the builder; a value may be a text, an integer, a date or any variant,
// which the host's builder writes in its own text form.
struct ParamAttr {
  std::string name;
  kx::data::Variant value;
};

// Builder form: `root` is an empty root element ("<param/>", "<Param/>" or "<Params/>"), and
// each attribute is set on it in order. Empty when an attribute name is not an XML name.
std::string BuildParams(std::string_view root, std::initializer_list<ParamAttr> attributes);

// Record set plus key: the record-set XML with one attribute set on its root element, the rest
// kept byte for byte. None when the text is not well-formed XML.
std::optional<std::string> RecordSetWithKey(std::string_view rowset_xml, std::string_view name,
                                            const kx::data::Variant& value);

// A root attribute of a parameter document (such as FundID of a list's query document);
// empty when the document or the attribute is missing.
std::string ParamValue(std::string_view document, std::string_view name);

}  // namespace kx::plugin
