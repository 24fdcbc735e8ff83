// Column widths of the first fill: a column whose title or values would be cut is widened to
// the widest of them, never narrowed, and a width the user set is kept.
#include <string>
#include <vector>

#include "host/ini.h"
#include "host/testing/temp_folder.h"
#include "plugin/framework/column_layout.h"
#include "plugin/framework/tests/listframe_fixture.h"
#include "toolkit/graphics.h"

namespace kx::plugin::testing {
namespace {

class ListFrameWidthsTest : public ListFrameTest {
 protected:
  // Rows whose amounts take more room than the 100 pixels of their column.
  void LoadWideAmounts(int count, std::int64_t cents) {
    rows = ContractRows(count);
    for (int r = 0; r < count; ++r) rows->SetValue(r, "EN_JE", Decimal::FromMantissa(cents, 2));
    frame->RefreshList();
  }
  tk::TColumnEh* Column(int index) { return frame->DBGridEh1->Columns()[index]; }
  // How wide a text is drawn in the list's font, measured apart from the frame.
  int Drawn(const std::string& text) { return tk::TextExtent(frame->DBGridEh1->Font(), text).X; }
  std::string Shown(int recNo, int column) {
    return frame->DBGridEh1->CellParams(recNo, column).Text;
  }
  std::vector<int> Widths() {
    std::vector<int> widths;
    for (int i = 0; i < frame->DBGridEh1->Columns().Count(); ++i)
      widths.push_back(Column(i)->Width());
    return widths;
  }
};

TEST_F(ListFrameWidthsTest, TheFirstFillWidensOnlyWhatWouldBeCut) {
  LoadWideAmounts(3, 123456789012345);
  const std::string amount = Shown(1, kJe);
  ASSERT_GT(Drawn(amount), 100) << amount;
  EXPECT_GT(Column(kJe)->Width(), Drawn(amount));
  // The others fit at the widths the list gave them and keep them.
  EXPECT_EQ(Column(kBh)->Width(), 60);
  EXPECT_EQ(Column(kXmbh)->Width(), 120);
  EXPECT_EQ(Column(kYwlb)->Width(), 60);
}

TEST_F(ListFrameWidthsTest, ATitleWiderThanItsColumnWidensItToo) {
  frame->ApplyColumnSpec(frame->FindColumn("L_BH", false), "title=合同序号与业务编号");
  Load(2);
  EXPECT_GT(Column(kBh)->Width(), Drawn("合同序号与业务编号"));
}

TEST_F(ListFrameWidthsTest, OnlyTheFirstFillWithRowsWidens) {
  Load(0);  // nothing to measure yet
  EXPECT_EQ(Column(kJe)->Width(), 100);
  LoadWideAmounts(2, 1234567890125);
  const int widened = Column(kJe)->Width();
  EXPECT_GT(widened, 100);
  // Later refreshes leave the widths to the person.
  LoadWideAmounts(2, 1234567890123456);
  EXPECT_EQ(Column(kJe)->Width(), widened);
  LoadWideAmounts(2, 100);
  EXPECT_EQ(Column(kJe)->Width(), widened);
}

TEST_F(ListFrameWidthsTest, AWidthTheUserSetIsKeptAndAWidenedOneIsRememberedAsTheColumnsOwn) {
  frame->KeepColumnWidth(*Column(kJe));
  LoadWideAmounts(2, 1234567890125);
  EXPECT_EQ(Column(kJe)->Width(), 100);
  EXPECT_EQ(frame->LayoutWidth(*Column(kJe)), 100);
}

TEST_F(ListFrameWidthsTest, TheLayoutStoresTheColumnsOwnWidthUntilThePersonResizesIt) {
  LoadWideAmounts(2, 1234567890125);
  ASSERT_GT(Column(kJe)->Width(), 100);
  EXPECT_EQ(frame->LayoutWidth(*Column(kJe)), 100);
  EXPECT_EQ(frame->LayoutWidth(*Column(kXmbh)), 120);
  ASSERT_TRUE(frame->DBGridEh1->ResizeColumn(kJe, 90));
  EXPECT_EQ(frame->LayoutWidth(*Column(kJe)), 90);
}

// The layout a person left: a stored width other than the column's own is theirs and wins; the
// column's own width stored (as a widened column is stored) is widened again.
TEST_F(ListFrameWidthsTest, ARestoredLayoutWinsOnlyWhereThePersonSetTheWidth) {
  kx::host::testing::TempFolder folder;
  const std::string ini = folder.File("kxhost.ini");
  const struct {
    const char* name;
    int stored;
    bool widened;
  } cases[] = {{"the person's width", 70, false}, {"the column's own width", 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx::host::IniFile file;
    file.Set(ColumnLayoutSection("tester", "list"), "EN_JE",
             std::to_string(kJe) + "," + std::to_string(c.stored) + ",1");
    ASSERT_TRUE(file.Save(ini));
    // A new frame, as the next start makes it.
    auto fresh = std::make_unique<tk::TForm>(nullptr);
    auto* list = new TBaseListFrame(fresh.get());
    list->SetParent(fresh.get());
    auto* set = new tk::TADODataSet(list);
    list->dsData->SetDataSet(set);
    list->ApplyColumnSpec(list->FindColumn("L_BH", true), "width=60;title=BH");
    list->ApplyColumnSpec(list->FindColumn("VC_XMBH", true), "width=120;title=XMBH");
    list->ApplyColumnSpec(list->FindColumn("L_YWLB", true), "width=60;title=YWLB");
    list->ApplyColumnSpec(list->FindColumn("EN_JE", true), "width=100;title=JE");
    list->SetLookField("L_BH");
    std::shared_ptr<RecordSet> wide = ContractRows(2);
    for (int r = 0; r < 2; ++r) wide->SetValue(r, "EN_JE", Decimal::FromMantissa(1234567890125, 2));
    list->OnRefresh = [&](tk::TDataSet*& ds) {
      set->SetRecordset(std::make_shared<RecordSet>(wide->Clone(false)));
      ds = set;
    };
    fresh->Show();
    RestoreColumnLayout(*list, "tester", "list", ini);
    list->RefreshList();
    tk::TColumnEh* amount = list->FindColumn("EN_JE", false);
    if (c.widened)
      EXPECT_GT(amount->Width(), Drawn(list->DBGridEh1->CellParams(1, kJe).Text));
    else
      EXPECT_EQ(amount->Width(), 70);
  }
}

}  // namespace
}  // namespace kx::plugin::testing
