// Who keeps reference data: the window's own row in the window rights wins over the row for
// every window, for the loads and for the exports alike, as it does for every other window.
#include <gtest/gtest.h>

#include "server/reference_sheet.h"
#include "server/tests/fixture.h"
#include "server/tests/sheet_fixture.h"

namespace kx::server::testing {
namespace {

class ReferenceRightsTest : public ServerTest {};

TEST_P(ReferenceRightsTest, TheReferenceDataRowWinsOverTheRowForEveryWindow) {
  const std::string load =
      SheetDocument("brokers", SheetOf("券商", "券商编号,券商名称\nQS901,甲\n"), true, false);
  const std::string look = Doc("Param", {{"kind", "brokers"}});
  const std::string refused = "用户li没有维护基础数据的权限";
  const struct {
    const char* name;
    const char* rows;  // li's window rights
    bool loads, looks;
  } cases[] = {
      {"every window", "('li', '*', 3)", true, true},
      {"narrowed to looking", "('li', '*', 3), ('li', 'ReferenceData', 0)", false, true},
      {"widened from every window", "('li', '*', 0), ('li', 'ReferenceData', 1)", true, true},
      {"looking through every window", "('li', '*', 0)", false, true},
      {"another window only", "('li', 'TFrmTrade_ZQZYHGJY', 3)", false, false},
  };
  db_->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('li', '李')");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_->Exec("DELETE FROM form_rights WHERE vc_user = 'li'");
    db_->Exec(std::string("INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES ") + c.rows);
    const Answer loaded = Call("Admin_LoadReference", load, "li");
    EXPECT_EQ(loaded.status >= 0, c.loads) << loaded.error;
    if (!c.loads) {
      EXPECT_EQ(loaded.error, refused);
    }
    const Answer looked = Call("Admin_ExportReference", look, "li");
    EXPECT_EQ(looked.status >= 0, c.looks) << looked.error;
    if (!c.looks) {
      EXPECT_EQ(looked.error, refused);
    }
  }
}

KX_SERVER_BACKENDS(ReferenceRightsTest);

}  // namespace
}  // namespace kx::server::testing
