#pragma once
// The navigation window as the host makes it (through its export, with the tree rebuilt and
// the window shown), over the contract tests' back office and a scripted platform. The lists
// answer rows that a test sets per method; every document sent is logged.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "host/ini.h"
#include "host/testing/temp_folder.h"
#include "plugin/contracts/tests/contract_fixture.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/navigation/kxTrade_ZQZYHGJY.h"
#include "plugin/shell/display_block.h"
#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "toolkit/application.h"

namespace kx::plugin::testing {

inline constexpr char kContractsPlain[] = "GetTrade_ZQZYHgxx_List_PT";
inline constexpr char kContractsAdvanced[] = "GetTrade_ZQZYHgxx_List_Gjcx";
inline constexpr char kFlowsPlain[] = "GetTrade_ZQZYHgls_List";
inline constexpr char kFlowsAdvanced[] = "GetTrade_ZQZYHgls_List_GJCX";
inline constexpr char kInterest[] = "GetZqzyhglx_List";

// The library is started once for the test program, as a host starts it after loading it.
class LibraryStarted : public ::testing::Environment {
 public:
  void SetUp() override {
    handle_ = static_cast<std::intptr_t>(getpid()) * 1000 + 515;
    LibraryDisplayBlock().Detach();
    char error[128] = "";
    ASSERT_EQ(kxTradeMng_Start(handle_, error, sizeof error), 0) << error;
  }
  void TearDown() override {
    LibraryDisplayBlock().Detach();
    shm_unlink(DisplayBlockName(handle_).c_str());
  }

 private:
  std::intptr_t handle_ = 0;
};

// Contract rows: each number, its account set and contract-number text.
struct ContractRow {
  int number;
  int accountSet;
  std::string text;
};

inline RecordSet ContractRows(const std::vector<ContractRow>& rows) {
  std::vector<std::vector<Variant>> values;
  for (const ContractRow& r : rows)
    values.push_back({r.number, r.accountSet, 1, r.text, 1351, 2.5, 1000.0});
  return Table({{"L_BH", FieldType::Integer},
                {"L_ZTBH", FieldType::Integer},
                {"L_SCLB", FieldType::Integer},
                {"vc_xmbh", FieldType::Text},
                {"L_YWLB", FieldType::Integer},
                {"en_nll", FieldType::Decimal, 18, 6},
                {"en_ye", FieldType::Decimal, 18, 2}},
               values);
}

// Flow rows of contract 10: flow numbers, each of account set 1001.
inline RecordSet FlowRows(const std::vector<int>& flows) {
  std::vector<std::vector<Variant>> values;
  for (int flow : flows) values.push_back({10, flow, 1001, "HT10", "MR", Day(2024, 3, 4), 100.0});
  return Table({{"L_BH", FieldType::Integer},
                {"L_LSBH", FieldType::Integer},
                {"L_ZTBH", FieldType::Integer},
                {"vc_xmbh", FieldType::Text},
                {"VC_TYPE", FieldType::Text},
                {"d_date", FieldType::Date},
                {"en_bjbd", FieldType::Decimal, 18, 2}},
               values);
}

inline RecordSet InterestRows() {
  return Table({{"L_BH", FieldType::Integer},
                {"D_DATE", FieldType::Date},
                {"L_ZTBH", FieldType::Integer},
                {"vc_xmbh", FieldType::Text},
                {"en_lx", FieldType::Decimal, 18, 2}},
               {{10, Day(2024, 3, 14), 1001, "HT10", 12.5}});
}

// The user's account sets with their rights bits.
inline void UserAccountSets(BackOffice& office, const std::vector<std::pair<int, int>>& sets) {
  std::vector<std::vector<Variant>> rows;
  for (const auto& [number, grant] : sets)
    rows.push_back({number, "账套" + std::to_string(number), "fund", grant});
  office.Answer("Host_UserAccountSets", Table({{"l_ztbh", FieldType::Integer},
                                               {"vc_name", FieldType::Text},
                                               {"vc_kind", FieldType::Text},
                                               {"l_grant", FieldType::Integer}},
                                              rows));
}

class NavigationTest : public ContractTest {
 protected:
  NavigationTest() {
    // Each test keeps the lists' layouts in an ini file of its own.
    kx::host::SetIniFilename(ini.File("kxhost.ini"));
    server().Answer(kContractsPlain, ContractRows({{10, 1001, "HT10"}, {20, 1002, "HT20"}}));
    server().Answer(kContractsAdvanced, ContractRows({{30, 1001, "HT30"}}));
    server().Answer(kFlowsPlain, FlowRows({1, 2, 3}));
    server().Answer(kFlowsAdvanced, FlowRows({4}));
    server().Answer(kInterest, InterestRows());
  }
  ~NavigationTest() override {
    delete window;
    kx::host::SetIniFilename({});
  }

  // The host's steps: the export, the tree, showing, then the posted messages.
  void Open() {
    int32_t status = -1;
    window = dynamic_cast<TFrmTrade_ZQZYHGJY*>(
        static_cast<tk::TComponent*>(Show_Trade_HGJY_ZQZY("", 0, &status)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(status, 0);
    auto* navigator = static_cast<INavigatorWindow*>(kxTradeMng_NavigatorOf(window));
    ASSERT_NE(navigator, nullptr);
    navigator->RebuildNavigator();
    window->Show();
    tk::Application().ProcessMessages();
    tk::Application().Idle();
  }

  TYwlbNode* Node(int category) const {
    return dynamic_cast<TYwlbNode*>(window->tvYwlb->Items().Root(category - 1));
  }
  void Choose(int category) { ASSERT_TRUE(window->tvYwlb->ChooseNode(Node(category))); }
  TBaseListFrame* Contracts() const { return window->FrameOf(kContractsCategory); }

  // The root attributes of the last document sent to a method.
  kx::data::ParamDoc LastQuery(const std::string& method) {
    return kx::data::ParseParamDoc(server().LastDocument(method)).doc;
  }
  int Queries(const std::string& method) { return server().Count(method); }

  // Ctrl-clicks rows (1-based) of a list in multi-select.
  void Tick(TBaseListFrame& frame, const std::vector<int>& rows) {
    for (int row : rows)
      ASSERT_TRUE(
          frame.DBGridEh1->ClickCell(row, frame.FindColumn("vc_xmbh", false)->Index(), tk::ssCtrl));
  }

  kx::host::testing::TempFolder ini;
  TFrmTrade_ZQZYHGJY* window = nullptr;
};

}  // namespace kx::plugin::testing
