// The host libraries against the reference server in this process, on its demo data:
// "operator" may add and edit in 1001, only look at 1002, and does not see 2001.
#include <gtest/gtest.h>

#include "host/combobook.h"
#include "host/grants.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/kxcommon.h"
#include "host/libproc.h"
#include "host/testing/scripted_server.h"

namespace kx::host {
namespace {

class InProcess : public ::testing::Test {
 protected:
  // ASSERT macros cannot be used in a constructor, so a failed Open is only recorded here, with
  // its error text.
  InProcess() {
    std::string error;
    connection_ = InProcessServerConnection::Open(":memory:", "operator", error);
    EXPECT_NE(connection_, nullptr) << error;
    guard_ = std::make_unique<testing::ScopedServerConnection>(connection_);
  }
  std::shared_ptr<InProcessServerConnection> connection_;
  // Declared last and so destroyed first, before the fixture gives up its own reference to the
  // connection.
  std::unique_ptr<testing::ScopedServerConnection> guard_;
};

TEST_F(InProcess, ChooserOffersTheUsersAccountSetsWithTheirRights) {
  TkxComboBook book(nullptr);
  book.DropDown();
  ASSERT_EQ(book.Items().Count(), 2);
  EXPECT_EQ(book.Offered()[0].number, 1001);
  EXPECT_EQ(book.Offered()[1].number, 1002);
  // 0 stands both for a set the user may only look at (1002) and for one not offered at all
  // (2001); the grant alone cannot tell them apart.
  EXPECT_EQ(book.GetBookGrant(1001), 1);
  EXPECT_EQ(book.GetBookGrant(1002), 0);
  EXPECT_EQ(book.GetBookGrant(2001), 0);
  book.SetEntryID(1);
  EXPECT_EQ(book.Items().Count(), 1);
}

TEST_F(InProcess, WindowRightsDictionariesAndClock) {
  EXPECT_EQ(GetFormGrantFunc("TFrmTrade_ZQZYHGJY"), 1);
  EXPECT_EQ(GetFormGrantFunc("TFrmOther"), 0);

  auto fill = GetLibProc<FillDictionaryToItemsFn>(kCommonLibrary, "FillDictionaryToItems");
  ASSERT_NE(fill, nullptr);
  tk::TStrings codes, labels;
  // The count follows the user's rights: 2001 is left out.
  EXPECT_EQ(fill("用户账套", &codes, &labels), 2);
  EXPECT_EQ(codes.Items(), (std::vector<std::string>{"1001", "1002"}));
  // The lists still hold the account sets here. A lower bound leaves room for further users in the
  // demo data.
  EXPECT_GE(fill("用户列表", &codes, &labels), 2);

  auto clock = GetLibProc<GetDatabaseDateFn>(kCommonLibrary, "GetDatabaseDate");
  double now = 0;
  // Only the status is compared, because the time differs from run to run.
  EXPECT_EQ(clock(&now), 0);
}

}  // namespace
}  // namespace kx::host
