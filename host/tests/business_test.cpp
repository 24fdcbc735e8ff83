/*
 * Checks BussinessMethod over the installed server connection: the codes and texts it gives with
 * no connection, a throwing one or a refusal, and the documents it passes on, from narrow and wide
 * strings. Each test installs its connection through a scope guard, so the previous one comes back
 * afterwards and the tests stay independent.
 */
#include "host/business.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/testing/scripted_server.h"
#include "host/xml.h"

namespace kx::host {
namespace {

using testing::ScopedServerConnection;
using testing::ScriptedSession;

// Fails by an exception out of Call rather than by a status in an answer.
class ThrowingConnection : public ServerConnection {
 public:
  data::Answer Call(const std::string&, const std::string&) override {
    throw std::runtime_error("network down");
  }
  std::string UserName() const override { return "x"; }
};

TEST(BussinessMethod, WithoutConnectionFailsWithText) {
  ScopedServerConnection none(nullptr);
  // Starts non-empty to show that the failing call clears it.
  std::string result = "stale", error;
  EXPECT_EQ(BussinessMethod("GetZqzyhg_ID", "", result, error), kNoConnection);
  EXPECT_EQ(result, "");
  EXPECT_EQ(error, "未连接业务服务器，无法执行“GetZqzyhg_ID”");
}

TEST(BussinessMethod, ThrowingConnectionBecomesFailure) {
  ScopedServerConnection guard(std::make_shared<ThrowingConnection>());
  std::string result, error;
  EXPECT_EQ(BussinessMethod("View_ZQZYHG_Hgxx", "<Params/>", result, error), kConnectionFailed);
  EXPECT_EQ(error, "业务方法“View_ZQZYHG_Hgxx”调用失败：network down");
}

TEST(BussinessMethod, FailureKeepsServerTextAndDropsResult) {
  ScriptedSession s;
  // The server sends a result along with the failure: the result must be dropped, while -3 and the
  // text pass through unchanged.
  s.server->Expect("Del_ZQZYHG_Hgxx").Answer(-3, "<xml/>", "合同已结息，不能删除");
  std::string result, error;
  EXPECT_EQ(BussinessMethod("Del_ZQZYHG_Hgxx", "<Params/>", result, error), -3);
  EXPECT_EQ(result, "");
  EXPECT_EQ(error, "合同已结息，不能删除");
}

TEST(BussinessMethod, WideFormConvertsBothWays) {
  ScriptedSession s;
  // The clef lies outside the basic multilingual plane: four bytes in UTF-8 but a surrogate pair
  // in UTF-16, so converting one unit at a time would break it.
  s.server->Expect("Get_Htbhlist")
      .Document("<Param xmbh=\"回购𝄞1\"/>")
      .Fail(-1, "没有合同「回购𝄞1」");
  std::u16string result, error;
  EXPECT_EQ(BussinessMethod(u"Get_Htbhlist", u"<Param xmbh=\"回购𝄞1\"/>", result, error), -1);
  EXPECT_EQ(error, u"没有合同「回购𝄞1」");
}

// A value typed with quotes and markup reaches the server exactly, in a well-formed document
// (the scripted server parses it to check the attribute).
TEST(BussinessMethod, BuilderValueWithQuoteReachesServerUnchanged) {
  const std::string typed = "R\"01'<&>";
  TXMLOperator doc("<Param/>");
  ASSERT_TRUE(doc.SetElement("", "xmbh", typed));
  ScriptedSession s;
  s.server->Expect("Get_Htbhlist").Root("Param").Attr("xmbh", typed).AttrOrder({"xmbh"});
  std::string result, error;
  EXPECT_EQ(BussinessMethod("Get_Htbhlist", doc.Xml(), result, error), 0);
  EXPECT_EQ(s.server->Documents("Get_Htbhlist").at(0), doc.Xml());
}

TEST(BussinessMethod, SessionUserIsTheConnectionsUser) {
  ScriptedSession s("zhang");
  EXPECT_EQ(SessionUser(), "zhang");
}

}  // namespace
}  // namespace kx::host
