/*
 * Replays a script of expected calls in place of a real server. Expect queues an expectation, and
 * the chained setters fill in its document checks, answer and count. Call then picks the first
 * queued one that has the same method and calls left, checks the document and returns the answer.
 * Failures go through ADD_FAILURE, which records them without stopping the test, and calls are
 * logged whether they matched or not.
 */
#include "host/testing/scripted_server.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "data/rowset.h"

namespace kx::host::testing {
namespace {

// What is wrong with a document, or empty when it matches.
std::string Mismatch(const std::string& params, const std::optional<std::string>& exact,
                     const std::optional<std::string>& root,
                     const std::vector<std::pair<std::string, std::string>>& attrs,
                     const std::vector<std::string>& absent,
                     const std::optional<std::vector<std::string>>& order) {
  // A wrong exact text is reported alone; the structural checks run only when the text matches or
  // none was set.
  if (exact && *exact != params) return "expected the document\n  " + *exact;
  // Returning before the parse lets an expectation without structural checks accept text that is
  // not XML, such as an empty document.
  if (!root && attrs.empty() && absent.empty() && !order) return {};
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_string(params.c_str());
  if (!parsed) return std::string("the document is not well-formed XML: ") + parsed.description();
  const pugi::xml_node element = doc.document_element();
  if (root && element.name() != *root) return "expected the element <" + *root + ">";
  std::ostringstream why;
  for (const auto& [name, value] : attrs) {
    const pugi::xml_attribute a = element.attribute(name.c_str());
    // A null handle means the attribute is absent, so an expected empty value is not met by a
    // missing attribute.
    if (!a)
      why << "missing attribute " << name << "=\"" << value << "\"\n";
    else if (value != a.value())
      why << "attribute " << name << " is \"" << a.value() << "\", expected \"" << value << "\"\n";
  }
  for (const std::string& name : absent)
    if (element.attribute(name.c_str())) why << "unexpected attribute " << name << "\n";
  // Vector equality compares sequence as well as names: "b a" fails against "a b", and so does an
  // extra attribute.
  if (order) {
    std::vector<std::string> names;
    for (const pugi::xml_attribute a : element.attributes()) names.emplace_back(a.name());
    if (names != *order) {
      why << "attributes are";
      for (const auto& n : names) why << " " << n;
      why << "; expected";
      for (const auto& n : *order) why << " " << n;
      why << "\n";
    }
  }
  return why.str();
}

}  // namespace

ScriptedServer::Expectation& ScriptedServer::Expectation::Document(std::string exact) {
  exact_ = std::move(exact);
  return *this;
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Root(std::string name) {
  root_ = std::move(name);
  return *this;
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Attr(std::string name,
                                                               std::string value) {
  attrs_.emplace_back(std::move(name), std::move(value));
  return *this;
}
ScriptedServer::Expectation& ScriptedServer::Expectation::NoAttr(std::string name) {
  absent_.push_back(std::move(name));
  return *this;
}
ScriptedServer::Expectation& ScriptedServer::Expectation::AttrOrder(
    std::vector<std::string> names) {
  order_ = std::move(names);
  return *this;
}
// Replaces the whole answer, so the last of Answer, Result, Rows and Fail in a chain wins.
ScriptedServer::Expectation& ScriptedServer::Expectation::Answer(int status, std::string result,
                                                                 std::string error) {
  answer_ = {status, std::move(result), std::move(error)};
  return *this;
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Result(std::string rowset_xml) {
  return Answer(0, std::move(rowset_xml));
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Rows(const kx::data::RecordSet& rows) {
  return Answer(0, kx::data::WriteRowset(rows));
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Fail(int status, std::string error) {
  return Answer(status, {}, std::move(error));
}
ScriptedServer::Expectation& ScriptedServer::Expectation::Times(int count) {
  expected_ = count;
  return *this;
}
// A negative count turns off both the limit in Call and the shortfall check in Verify.
ScriptedServer::Expectation& ScriptedServer::Expectation::Always() {
  expected_ = -1;
  return *this;
}

ScriptedServer::ScriptedServer(std::string user) : user_(std::move(user)) {}

ScriptedServer::~ScriptedServer() {
  if (!verified_) Verify();
}

// The returned reference stays valid while more expectations are queued, since emplace_back on a
// deque does not move its elements.
ScriptedServer::Expectation& ScriptedServer::Expect(std::string method) {
  // A new expectation reopens the script, so the destructor verifies again even after an earlier
  // Verify.
  verified_ = false;
  Expectation& e = expectations_.emplace_back();
  e.method_ = std::move(method);
  return e;
}

data::Answer ScriptedServer::Call(const std::string& method, const std::string& params) {
  for (Expectation& e : expectations_) {
    // Used-up expectations are passed over: with Times(2) followed by another expectation for the
    // same method, seen_ 0 and 1 match the first, and the third call reaches the second. One set
    // to Always hides later ones for its method.
    if (e.method_ != method || (e.expected_ >= 0 && e.seen_ >= e.expected_)) continue;
    // Counted before the document is checked, so a mismatch uses up the expectation and Verify
    // does not report it as missing too.
    ++e.seen_;
    const std::string why = Mismatch(params, e.exact_, e.root_, e.attrs_, e.absent_, e.order_);
    if (!why.empty()) {
      ADD_FAILURE() << "business method \"" << method << "\" got the document\n  " << params << "\n"
                    << why;
      calls_.push_back({method, params, -1});
      return {-1, {}, "scripted server: unexpected document for " + method};
    }
    calls_.push_back({method, params, e.answer_.status});
    return e.answer_;
  }
  ADD_FAILURE() << "unexpected business method \"" << method << "\" with the document\n  "
                << params;
  calls_.push_back({method, params, -1});
  return {-1, {}, "scripted server: unexpected call of " + method};
}

std::vector<std::string> ScriptedServer::Methods() const {
  std::vector<std::string> names;
  for (const LoggedCall& c : calls_) names.push_back(c.method);
  return names;
}

std::vector<std::string> ScriptedServer::Documents(const std::string& method) const {
  std::vector<std::string> docs;
  for (const LoggedCall& c : calls_)
    if (c.method == method) docs.push_back(c.params);
  return docs;
}

bool ScriptedServer::Verify() {
  verified_ = true;
  bool ok = true;
  for (const Expectation& e : expectations_) {
    if (e.expected_ >= 0 && e.seen_ < e.expected_) {
      ADD_FAILURE() << "business method \"" << e.method_ << "\" was expected " << e.expected_
                    << " time(s) but called " << e.seen_ << " time(s)";
      ok = false;
    }
  }
  return ok;
}

// The current connection is saved before the new one is installed. Nested guards must end in
// reverse order to restore the right one.
ScopedServerConnection::ScopedServerConnection(std::shared_ptr<ServerConnection> connection)
    : previous_(GetServerConnection()) {
  SetServerConnection(std::move(connection));
}

ScopedServerConnection::~ScopedServerConnection() {
  SetServerConnection(std::move(previous_));
}

}  // namespace kx::host::testing
