// The scripted server must catch what it is there to catch.
#include "host/testing/scripted_server.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kx::host::testing {
namespace {

TEST(ScriptedServer, SurpriseCallFailsTheTestAndAnswersFailure) {
  ScriptedServer server;
  data::Answer answer;
  // The macro passes only if its statement raises exactly one non-fatal failure containing this
  // text, so the failure provoked here does not fail the test itself.
  EXPECT_NONFATAL_FAILURE(answer = server.Call("GetZqzyhg_ID", ""),
                          "unexpected business method \"GetZqzyhg_ID\"");
  EXPECT_LT(answer.status, 0);
}

TEST(ScriptedServer, DocumentMismatchNamesTheAttribute) {
  ScriptedServer server;
  server.Expect("View_ZQZYHG_Hgxx").Attr("ItemID", "12");
  EXPECT_NONFATAL_FAILURE(server.Call("View_ZQZYHG_Hgxx", "<Params ItemID=\"13\"/>"),
                          "attribute ItemID is \"13\", expected \"12\"");
  // This server is also destroyed inside the statement, so the call and the destruction together
  // may raise just the one failure about the cut-off document.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedServer other;
        other.Expect("X").Attr("a", "1");
        other.Call("X", "<Params a=");
      },
      "not well-formed");
}

TEST(ScriptedServer, UnmetExpectationFailsOnVerify) {
  ScriptedServer server;
  server.Expect("GetZqzyhg_ID").Times(2).Result("<xml/>");
  server.Call("GetZqzyhg_ID", "");
  EXPECT_NONFATAL_FAILURE(server.Verify(), "expected 2 time(s) but called 1 time(s)");
}

TEST(ScriptedServer, AnswersInOrderAndLogsEveryCall) {
  ScriptedServer server;
  server.Expect("A").Answer(1);
  server.Expect("A").Answer(2);
  // Always lets B be called between the two A calls without using up either expectation, so A
  // still answers 1 and then 2.
  server.Expect("B").Always().Answer(7);
  EXPECT_EQ(server.Call("A", "").status, 1);
  EXPECT_EQ(server.Call("B", "").status, 7);
  EXPECT_EQ(server.Call("A", "<p/>").status, 2);
  EXPECT_EQ(server.Methods(), (std::vector<std::string>{"A", "B", "A"}));
  // Documents are picked by method and stay in call order; B's call appears only in the full list
  // above.
  EXPECT_EQ(server.Documents("A"), (std::vector<std::string>{"", "<p/>"}));
}

}  // namespace
}  // namespace kx::host::testing
