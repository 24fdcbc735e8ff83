// The advanced query dialog on its own: what it gives back when confirmed and when cancelled.
#include "host/kxcontrols.h"
#include "plugin/navigation/kxzqzyhgQuery.h"
#include "plugin/navigation/tests/navigation_fixture.h"

namespace kx::plugin::testing {
namespace {

// The end date goes in default-constructed and the kind as 7, yet the dialog opens with 10 May in
// both pickers and kind 0. Moving the end to 1 May, before the start, still lets OK close it, and
// the reversed range comes back unswapped.
TEST_F(ContractTest, TheAdvancedQueryTakesARangeEvenWhenItStartsAfterItEnds) {
  platform->ExpectModal("TKxzqzyhgQueryForm", [](tk::TForm& form) {
    auto& dialog = static_cast<TKxzqzyhgQueryForm&>(form);
    EXPECT_EQ(dialog.dtpDate->Date(), Day(2024, 5, 10));
    EXPECT_EQ(dialog.dtpEndDate->Date(), Day(2024, 5, 10));
    EXPECT_EQ(dialog.DateKind(), 0);
    ASSERT_TRUE(dialog.dtpEndDate->SetDateByUser(Day(2024, 5, 1)));
    ASSERT_TRUE(dialog.btnOk->Click());
  });
  DateTime start = Day(2024, 5, 10), end;
  int kind = 7;
  EXPECT_TRUE(ShowAdvancedQuery(start, end, kind));
  EXPECT_EQ(start, Day(2024, 5, 10));
  EXPECT_EQ(end, Day(2024, 5, 1));
  EXPECT_EQ(kind, 0);
}

// The kind goes in as 1 and 1 is also chosen in the dialog, so the 0 that comes back can only be a
// reset. The end picked as 1 June is dropped and 20 May stays.
TEST_F(ContractTest, ACancelledAdvancedQueryKeepsTheDatesAndResetsTheKind) {
  platform->ExpectModal("TKxzqzyhgQueryForm", [](tk::TForm& form) {
    auto& dialog = static_cast<TKxzqzyhgQueryForm&>(form);
    ASSERT_TRUE(dialog.Dtype->ChooseText("购回交易日"));
    EXPECT_EQ(dialog.DateKind(), 1);
    ASSERT_TRUE(dialog.dtpEndDate->SetDateByUser(Day(2024, 6, 1)));
    ASSERT_TRUE(dialog.btnCancel->Click());
  });
  DateTime start = Day(2024, 5, 10), end = Day(2024, 5, 20);
  int kind = 1;
  EXPECT_FALSE(ShowAdvancedQuery(start, end, kind));
  EXPECT_EQ(start, Day(2024, 5, 10));
  EXPECT_EQ(end, Day(2024, 5, 20));
  EXPECT_EQ(kind, 0);
}

}  // namespace
}  // namespace kx::plugin::testing
