// Column widths of the first fill: a column whose title or values would be cut is widened to
// the widest of them, never narrowed, and a width the user set is kept.
#include <algorithm>
#include <string>
#include <vector>

#include "host/ini.h"
#include "host/testing/temp_folder.h"
#include "plugin/framework/column_layout.h"
#include "plugin/framework/tests/listframe_fixture.h"
#include "toolkit/db_field.h"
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

// One column of varied values, fitted on the first fill: its width is what drawing and measuring
// every cell gives, whatever rule the fill used to find the widest text.
class ListFrameFittedColumnTest : public ::testing::Test {
 protected:
  static constexpr int kOwnWidth = 20;
  // The grid's room around a text, as the fill leaves it.
  static constexpr int kRoom = 8;

  // A new list, as each fill's widths are fitted once per list.
  void MakeList() {
    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 900, 700);
    frame = new TBaseListFrame(form.get());
    frame->SetParent(form.get());
    frame->SetAlign(tk::alClient);
    data = new tk::TADODataSet(frame);
    frame->dsData->SetDataSet(data);
    form->Show();
  }

  // Fills the list once with the values under `format`; the column's width after the fill.
  int Fill(FieldType type, const std::vector<Variant>& values, const std::string& format,
           const std::string& codes = {}) {
    tk::TColumnEh* column = frame->FindColumn("V", true);
    frame->ApplyColumnSpec(column, "width=" + std::to_string(kOwnWidth) + ";title=V");
    if (!codes.empty()) {
      column->KeyList().SetDelimited(codes, ',');
      column->PickList().SetDelimited("融资,融券", ',');
    }
    auto rows = std::make_shared<RecordSet>();
    rows->AddField({"V", type, 18, 4});
    for (const Variant& v : values) rows->AddRow({v});
    frame->OnRefresh = [this, rows, format](tk::TDataSet*& ds) {
      data->SetRecordset(rows);
      if (tk::TField* f = data->FindField("V"); f && !format.empty()) f->SetDisplayFormat(format);
      ds = data;
    };
    frame->RefreshList();
    return column->Width();
  }
  // Every cell's text as the grid draws it, measured apart from the frame.
  int EveryCellMeasured() {
    tk::TDBGridEh& grid = *frame->DBGridEh1;
    int widest = tk::TextExtent(grid.Font(), "V").X;
    for (int row = 1; row <= grid.RowCount(); ++row)
      widest = std::max(widest, tk::TextExtent(grid.Font(), grid.CellParams(row, 0).Text).X);
    return std::max(kOwnWidth, widest + kRoom);
  }

  std::unique_ptr<tk::TForm> form;
  TBaseListFrame* frame = nullptr;
  tk::TADODataSet* data = nullptr;
};

Variant Dec(std::int64_t mantissa, int scale) {
  return Variant(Decimal::FromMantissa(mantissa, scale));
}

TEST_F(ListFrameFittedColumnTest, TheWidthIsTheWidestCellDrawn) {
  using kx::data::DateTime;
  const struct {
    const char* name;
    FieldType type;
    std::vector<Variant> values;
    std::string format;
    std::string codes = {};
  } cases[] = {
      {"amounts, the negative widest",
       FieldType::Decimal,
       {Dec(550, 2), Dec(-9876543, 2), Variant(), Dec(0, 0), Dec(-4, 3)},
       ",##0.00"},
      {"amounts, the positive widest and a carry on rounding",
       FieldType::Decimal,
       {Dec(-12, 1), Dec(9999995, 4), Dec(99999999999, 2), Dec(1, 0)},
       ",##0.00"},
      {"amounts that round to zero",
       FieldType::Decimal,
       {Dec(-4, 3), Dec(4, 3), Dec(-5, 3)},
       "#,##0.00"},
      {"rates with optional places",
       FieldType::Decimal,
       {Dec(5, 1), Dec(123456, 6), Dec(125, 1), Dec(-11, 1)},
       "0.00####"},
      {"integers without a format",
       FieldType::Integer,
       {Variant(7), Variant(-1000000), Variant(std::int64_t{123456789012}), Variant(), Variant(0)},
       ""},
      {"integers grouped",
       FieldType::Integer,
       {Variant(-5), Variant(1234567), Variant(999)},
       "#,##0"},
      {"floats",
       FieldType::Float,
       {Variant(0.005), Variant(2.675), Variant(-0.001), Variant(999999.995), Variant(-12.5)},
       "#,##0.00"},
      {"floats without a format",
       FieldType::Float,
       {Variant(0.1), Variant(123456.75), Variant(-1e-7), Variant(1e20)},
       ""},
      {"only nulls", FieldType::Decimal, {Variant(), Variant()}, ",##0.00"},
      {"dates",
       FieldType::Date,
       {Variant(DateTime::FromYmd(2025, 6, 30)), Variant(), Variant(DateTime::FromYmd(2024, 1, 1))},
       ""},
      {"texts of CJK and Latin",
       FieldType::Text,
       {Variant("GC001"), Variant("国债逆回购一号"), Variant(), Variant("Ab"),
        Variant("ＡＢＣ全角文字")},
       ""},
      {"texts repeated row after row",
       FieldType::Text,
       {Variant("国债逆回购一号"), Variant("国债逆回购一号"), Variant(""), Variant("GC001"),
        Variant("GC001"), Variant(), Variant("ＡＢＣ全角文字")},
       ""},
      {"codes repeated row after row",
       FieldType::Text,
       {Variant("1353"), Variant("1353"), Variant("99999999999"), Variant("99999999999"),
        Variant("1351")},
       "",
       "1351,1353"},
      {"codes shown as labels",
       FieldType::Text,
       {Variant("1351"), Variant("1353"), Variant("99999999999")},
       "",
       "1351,1353"},
      {"integer codes met again and again, one without its label",
       FieldType::Integer,
       {Variant(1351), Variant(1353), Variant(1351), Variant(), Variant(99999999), Variant(1353)},
       "",
       "1351,1353"},
      {"the same days again",
       FieldType::Date,
       {Variant(DateTime::FromYmd(2025, 6, 30)), Variant(DateTime::FromYmd(2025, 6, 30)), Variant(),
        Variant(DateTime::FromYmd(2024, 12, 31)), Variant(DateTime::FromYmd(2025, 6, 30))},
       ""},
      {"amounts stored as integers beside decimals",
       FieldType::Decimal,
       {Variant(5), Dec(-12345, 2), Variant(std::int64_t{-98765432}), Dec(1, 2)},
       ",##0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList();
    const int fitted = Fill(c.type, c.values, c.format, c.codes);
    EXPECT_EQ(fitted, EveryCellMeasured());
  }
}

// A hook of the list's own may change what a cell shows; the width fits what is shown.
TEST_F(ListFrameFittedColumnTest, AHookThatChangesTextsIsMeasuredAsDrawn) {
  MakeList();
  frame->DBGridEh1->OnGetCellParams = [](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& p) {
    if (p.RecNo == 2) p.Text += "（已结清的合同）";
  };
  const int fitted = Fill(FieldType::Decimal, {Dec(1, 0), Dec(2, 0), Dec(-3, 0)}, ",##0.00");
  EXPECT_EQ(fitted, EveryCellMeasured());
  EXPECT_GT(fitted, tk::TextExtent(frame->DBGridEh1->Font(), "（已结清的合同）").X);
}

}  // namespace
}  // namespace kx::plugin::testing
