// Each list keeps, per user, the columns as they were left: widths, order and the columns
// switched off through "显示", stored by field name in the host's ini file.
#include "plugin/framework/column_layout.h"
#include "plugin/navigation/tests/navigation_fixture.h"
#include "toolkit/menus.h"

namespace kx::plugin::testing {
namespace {

constexpr char kList[] = "TFramTrade_ZQZYHGJY_Hgxx";

class LayoutTest : public NavigationTest {
 protected:
  tk::TColumnEh* Column(const char* field) { return Contracts()->FindColumn(field, false); }
  std::vector<std::string> Fields() {
    std::vector<std::string> fields;
    const tk::TColumnsEh& columns = Contracts()->DBGridEh1->Columns();
    for (int i = 0; i < columns.Count(); ++i) fields.push_back(columns[i]->FieldName());
    return fields;
  }
  // Closes the window and opens a new one over the same ini file, whose name the fixture sets once
  // per test. The pointer is cleared because the fixture's destructor deletes it too, should Open
  // fail before setting it.
  void Restart() {
    delete window;
    window = nullptr;
    Open();
  }
  // Loads the file from disk on each call, so it shows what was really saved and not what a live
  // grid holds.
  std::string Stored(const char* key) {
    return kx::host::IniFile::Load(kx::host::IniFilename())
        .Get(ColumnLayoutSection("tester", kList), key)
        .value_or("<none>");
  }
};

TEST_F(LayoutTest, AChangedLayoutIsBackAfterARestart) {
  Open();
  tk::TDBGridEh* grid = Contracts()->DBGridEh1;
  const std::vector<std::string> before = Fields();
  ASSERT_TRUE(grid->DragColumn(Column("vc_xmbh")->Index(), 0));
  ASSERT_TRUE(grid->ResizeColumn(Column("L_ZTBH")->Index(), 260));
  ASSERT_TRUE(grid->RightClickCell(1, 0));
  ASSERT_TRUE(Contracts()->PopupMenu1->ChooseMenuItem("显示|回购方向"));
  EXPECT_FALSE(Column("L_YWLB")->Visible());
  const std::vector<std::string> changed = Fields();
  EXPECT_EQ(changed.front(), "vc_xmbh");

  Restart();
  EXPECT_EQ(Fields(), changed);
  EXPECT_EQ(Column("L_ZTBH")->Width(), 260);
  EXPECT_FALSE(Column("L_YWLB")->Visible());
  EXPECT_TRUE(Column("L_SCLB")->Visible());
  // Stored under the field names: position, width, shown.
  EXPECT_EQ(Stored("VC_XMBH"), "0,120,1");
  // A hidden column keeps its place and width in the file: position 4 counted from zero, 60 wide,
  // and 0 for not shown.
  EXPECT_EQ(Stored("L_YWLB"), "4,60,0");
  EXPECT_NE(before, changed);
}

TEST_F(LayoutTest, StoredFieldsTheListLacksAreSkippedAndNewColumnsKeepTheirDefaults) {
  // As an older version of the list left it: contract number before account set, a column
  // that is gone, and no word of the others.
  kx::host::IniFile ini;
  const std::string section = ColumnLayoutSection("tester", kList);
  ini.Set(section, "VC_XMBH", "0,150,1");
  ini.Set(section, "L_ZTBH", "1,210,1");
  ini.Set(section, "EN_GONE", "2,90,0");
  // An entry that cannot be read counts as no entry: the column is expected at its default width
  // of 80 below.
  ini.Set(section, "L_SCLB", "broken");
  ASSERT_TRUE(ini.Save(kx::host::IniFilename()));
  Open();
  const std::vector<std::string> fields = Fields();
  ASSERT_GE(fields.size(), 4u);
  // Stored positions give the order of the stored fields among themselves, not fixed slots: L_ZTBH
  // is stored with 1 yet stands fourth, behind the two columns without a usable entry.
  EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 4),
            (std::vector<std::string>{"vc_xmbh", "L_SCLB", "vc_cjbh", "L_ZTBH"}));
  EXPECT_EQ(Column("vc_xmbh")->Width(), 150);
  EXPECT_EQ(Column("L_ZTBH")->Width(), 210);
  EXPECT_EQ(Column("L_SCLB")->Width(), 80);
  EXPECT_EQ(Column("vc_cjbh")->Width(), 100);
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 2);
}

TEST_F(LayoutTest, EveryColumnStoredAsHiddenStillLeavesTheListReadable) {
  Open();
  // The file is edited while no window exists, so the next Open starts from exactly these entries.
  delete window;
  window = nullptr;
  kx::host::IniFile ini = kx::host::IniFile::Load(kx::host::IniFilename());
  const std::string section = ColumnLayoutSection("tester", kList);
  for (const std::string& key : ini.Keys(section)) {
    std::string value = *ini.Get(section, key);
    // The shown flag is the last character, so "0,120,1" becomes "0,120,0" with position and width
    // untouched.
    value.back() = '0';
    ini.Set(section, key, value);
  }
  ASSERT_TRUE(ini.Save(kx::host::IniFilename()));
  Open();
  int shown = 0;
  for (int i = 0; i < Contracts()->DBGridEh1->Columns().Count(); ++i)
    shown += Contracts()->DBGridEh1->Columns()[i]->Visible() ? 1 : 0;
  // Only asks that some column is visible; which one is left open.
  EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace kx::plugin::testing
