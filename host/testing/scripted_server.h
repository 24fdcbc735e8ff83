#pragma once
// A server connection for tests: the test states, per business method, what document it
// expects and what the server answers; every call is logged in order. A call that no
// expectation covers, or whose document does not match, fails the test with the method and
// the document, and answers a failure so the code under test stops there. Expectations
// left unmet fail the test when the server is verified or destroyed.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/recordset.h"
#include "host/business.h"

namespace kx::host::testing {

class ScriptedServer : public ServerConnection {
 public:
  class Expectation {
   public:
    // The document must be exactly this text.
    Expectation& Document(std::string exact);
    // The document's single element must have this name.
    Expectation& Root(std::string name);
    // The root element must carry this attribute with this value (names match exactly).
    Expectation& Attr(std::string name, std::string value);
    Expectation& NoAttr(std::string name);
    // The root element's attributes must be exactly these names, in this order.
    Expectation& AttrOrder(std::vector<std::string> names);

    // The answer; by default status 0 with no result.
    Expectation& Answer(int status, std::string result = {}, std::string error = {});
    Expectation& Result(std::string rowset_xml);         // status 0
    Expectation& Rows(const kx::data::RecordSet& rows);  // status 0, rows written as rowset XML
    Expectation& Fail(int status, std::string error);

    // How often the call comes: once by default; Always covers any number, none included.
    Expectation& Times(int count);
    Expectation& Always();

   private:
    friend class ScriptedServer;
    std::string method_;
    std::optional<std::string> exact_;
    std::optional<std::string> root_;
    std::vector<std::pair<std::string, std::string>> attrs_;
    std::vector<std::string> absent_;
    std::optional<std::vector<std::string>> order_;
    data::Answer answer_;
    int expected_ = 1;  // -1: any number
    int seen_ = 0;
  };

  struct LoggedCall {
    std::string method;
    std::string params;
    int status = 0;
  };

  explicit ScriptedServer(std::string user = "tester");
  ~ScriptedServer() override;

  Expectation& Expect(std::string method);

  data::Answer Call(const std::string& method, const std::string& params) override;
  std::string UserName() const override { return user_; }

  const std::vector<LoggedCall>& Calls() const { return calls_; }
  std::vector<std::string> Methods() const;  // the method names of Calls(), in order
  // The documents sent to one method, in order.
  std::vector<std::string> Documents(const std::string& method) const;
  // Fails the test for every expectation still owed; true when none is.
  bool Verify();

 private:
  std::string user_;
  std::deque<Expectation> expectations_;
  std::vector<LoggedCall> calls_;
  bool verified_ = false;
};

// Installs a connection for the life of the guard and puts the previous one back after.
class ScopedServerConnection {
 public:
  explicit ScopedServerConnection(std::shared_ptr<ServerConnection> connection);
  ~ScopedServerConnection();
  ScopedServerConnection(const ScopedServerConnection&) = delete;
  ScopedServerConnection& operator=(const ScopedServerConnection&) = delete;

 private:
  std::shared_ptr<ServerConnection> previous_;
};

// A scripted server already installed: `ScriptedSession s; s.server->Expect(...)`.
struct ScriptedSession {
  explicit ScriptedSession(std::string user = "tester")
      : server(std::make_shared<ScriptedServer>(std::move(user))), guard(server) {}
  std::shared_ptr<ScriptedServer> server;
  ScopedServerConnection guard;
};

}  // namespace kx::host::testing
