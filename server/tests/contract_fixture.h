// Fixture of the contract tests: a save document with sensible defaults and a dump of every
// table a contract touches, to show that a refused call changed nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {

class ContractTest : public ServerTest {
 protected:
  using Changes = std::map<std::string, std::string>;

  // Reserves a contract number as the editor does when it opens.
  long long Reserve(const std::string& user = "admin") {
    auto rs = CallRows("GetZqzyhg_ID", "", user);
    return rs.RowCount() ? rs.Value(0, "l_id").AsInt() : 0;
  }

  // The editor's save document for number `l_bh` (account set 1001, financing, Shanghai, one
  // week from Monday 2026-03-02), with `changes` replacing or adding attributes.
  static std::string SaveDoc(long long l_bh, const Changes& changes = {}) {
    std::vector<std::pair<std::string, std::string>> attributes = {
        {"ItemID", std::to_string(l_bh)},
        {"ztbh", "1001"},
        {"sclb", "1"},
        {"ywlb", "1351"},
        {"mxkm", "2202.01.01"},
        {"cjbh", "CJ9001"},
        {"xmbh", "HT-1"},
        {"csjyr", "2026-03-02"},
        {"ghjyr", "2026-03-09"},
        {"tqghr", ""},
        {"xwdm", "23801"},
        {"qsbh", "QS001"},
        {"gddm", "B882001001"},
        {"csje", "1000000.5"},
        {"fy", "12.34"},
        {"yj", "5.66"},
        {"bfzh", "310501613600001001"},
        {"zlx", "0"},
        {"L_JXFF", "1"},
        {"l_sfjrjg", ""},
        {"cjje", "1000000.5"},
    };
    for (const auto& [name, value] : changes) {
      bool found = false;
      for (auto& a : attributes) {
        if (a.first == name) {
          a.second = value;
          found = true;
        }
      }
      if (!found) attributes.emplace_back(name, value);
    }
    kx::data::ParamDoc doc("param");
    for (const auto& [name, value] : attributes) doc.Set(name, value);
    return doc.ToXml().xml;
  }

  // Reserves a number and saves a contract under it; returns the number (0 on failure).
  long long AddContract(const Changes& changes = {}, const std::string& user = "admin") {
    const long long l_bh = Reserve(user);
    const Answer a = Call("ADD_ZQZYHG_Hgxx", SaveDoc(l_bh, changes), user);
    EXPECT_GE(a.status, 0) << a.error;
    return a.status >= 0 ? l_bh : 0;
  }

  // Adds a rate of account set 1001's contract `l_bh` as the rate table's entry does.
  void EnterRate(long long l_bh, const std::string& day, const std::string& percent,
                 const std::string& days_per_year = "365") {
    const Answer a = Call("GetZqzyhg_hgllAdd", Doc("Param", {{"l_bh", std::to_string(l_bh)},
                                                             {"d_date", day},
                                                             {"l_ztbh", "1001"},
                                                             {"en_ll", percent},
                                                             {"en_njxts", days_per_year}}));
    EXPECT_GE(a.status, 0) << a.error;
  }

  // Everything a contract owns, as text.
  std::string Everything() {
    return Dump(
               "SELECT CAST(l_bh AS TEXT), CAST(l_ztbh AS TEXT), CAST(l_ywlb AS TEXT), vc_xmbh, "
               "CAST(d_sdate AS TEXT), CAST(d_edate AS TEXT), CAST(d_tqghr AS TEXT), "
               "CAST(l_jxff AS TEXT), vc_llr FROM repo_contracts ORDER BY l_bh",
               9) +
           "|" +
           Dump(
               "SELECT CAST(l_bh AS TEXT), vc_type, CAST(d_date AS TEXT), "
               "CAST(en_bjbd AS TEXT), CAST(en_lxbd AS TEXT), CAST(en_cjje AS TEXT), vc_bfzh "
               "FROM repo_flows ORDER BY l_lsbh",
               7) +
           "|" +
           Dump(
               "SELECT CAST(l_bh AS TEXT), CAST(l_zqnm AS TEXT), CAST(en_sl AS TEXT) "
               "FROM pledged_bonds ORDER BY l_bh, l_zqnm",
               3) +
           "|" +
           Dump(
               "SELECT CAST(l_bh AS TEXT), CAST(d_date AS TEXT), CAST(en_ll AS TEXT), "
               "CAST(l_jxnts AS TEXT) FROM repo_rates ORDER BY l_bh, d_date",
               4) +
           "|" +
           Dump(
               "SELECT CAST(l_bh AS TEXT), CAST(d_sdate AS TEXT), CAST(d_edate AS TEXT), "
               "CAST(en_zlx AS TEXT) FROM repo_segments ORDER BY l_bh, d_sdate",
               4) +
           "|" +
           Dump(
               "SELECT CAST(l_bh AS TEXT), CAST(d_date AS TEXT), CAST(en_lx AS TEXT) "
               "FROM repo_interest ORDER BY l_bh, d_date",
               3) +
           "|" +
           Dump("SELECT CAST(l_bh AS TEXT), vc_user FROM contract_reservations ORDER BY l_bh", 2);
  }
};

}  // namespace kx::server::testing
