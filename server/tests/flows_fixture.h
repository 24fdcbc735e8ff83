// Shared fixture of the flow, interest and import tests: a server on the reference data (account
// sets 1001, 1002, 2001; users "admin" and "operator"; the exchange calendar), a second session
// that lays out small contracts directly, and a text dump of the books to prove that a refused
// call changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "data/xmlescape.h"
#include "server/db.h"
#include "server/server.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {

class RepoBooksTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    server_ = OpenServer(DemoData::kReference);
    ASSERT_NE(server_, nullptr);
    db_ = OpenDb();
    ASSERT_NE(db_, nullptr);
  }

  // A parameter document with the attributes in the order given.
  static std::string Doc(const char* root,
                         std::initializer_list<std::pair<const char*, std::string>> attributes) {
    kx::data::ParamDoc doc(root);
    for (const auto& [name, value] : attributes) doc.Set(name, value);
    return doc.ToXml().xml;
  }

  // A document formed as the screens form one from a fixed text: each "%s" or "%d" takes the
  // next value, XML-escaped, and the rest of the text stays as written.
  static std::string Template(std::string_view text, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
        if (next == values.end()) {
          ADD_FAILURE() << "too few values for " << text;
          return out;
        }
        kx::data::AppendEscaped(out, *next++);
        ++i;
      } else {
        out += text[i];
      }
    }
    if (next != values.end()) ADD_FAILURE() << "too many values for " << text;
    return out;
  }

  Answer Call(const std::string& method, const std::string& xml,
              const std::string& user = "admin") {
    return server_->Call(user, method, xml);
  }

  // The call fails with exactly `error` and leaves every flow, contract and interest record as
  // it was.
  void ExpectRefused(const std::string& method, const std::string& xml, const std::string& user,
                     const std::string& error) {
    const std::string before = Books();
    const Answer answer = Call(method, xml, user);
    EXPECT_LT(answer.status, 0);
    EXPECT_EQ(answer.error, error);
    EXPECT_EQ(Books(), before);
  }

  // The rows of a successful answer; a failure or an unreadable rowset fails the test.
  kx::data::RecordSet Rows(const Answer& answer) {
    EXPECT_GE(answer.status, 0) << answer.error;
    auto parsed = kx::data::ParseRowset(answer.result);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return parsed.rs;
  }

  static std::string FieldNames(const kx::data::RecordSet& rs) {
    std::string names;
    for (const auto& f : rs.Fields()) names += (names.empty() ? "" : ",") + f.name;
    return names;
  }

  // One column of every row, as the user would read it, joined by "|".
  static std::string Column(const kx::data::RecordSet& rs, const std::string& field) {
    std::string out;
    for (int r = 0; r < rs.RowCount(); ++r) {
      out += (r ? "|" : "") + rs.Value(r, field).AsText();
    }
    return out;
  }

  // A contract to lay out: Shanghai financing repo in 1001 unless told otherwise.
  struct ContractSpec {
    explicit ContractSpec(std::string number) : xmbh(std::move(number)) {}
    ContractSpec& In(long long set, long long market, long long direction) {
      ztbh = set;
      sclb = market;
      ywlb = direction;
      return *this;
    }
    ContractSpec& From(std::string day) {
      sdate = std::move(day);
      return *this;
    }
    ContractSpec& Until(std::string day) {
      edate = std::move(day);
      return *this;
    }
    ContractSpec& EarlyBuyBack(std::string day) {
      tqghr = std::move(day);
      return *this;
    }
    ContractSpec& Principal(long long hundredths) {
      principal = hundredths;
      return *this;
    }
    ContractSpec& Amortisation(long long code) {
      jxff = code;
      return *this;
    }

    std::string xmbh;
    long long ztbh = 1001;
    long long sclb = 1;
    long long ywlb = 1351;
    std::string sdate = "2025-03-03";
    std::string edate;  // empty: not set
    std::string tqghr;
    long long principal = 100000000;  // hundredths: 1,000,000.00
    std::optional<long long> jxff;
  };

  // A saved contract with its initial trade flow; returns the contract's key.
  long long AddContract(const ContractSpec& c) {
    const long long bh = next_contract_++;
    auto date = [](const std::string& d) { return d.empty() ? SqlValue() : SqlValue(d); };
    db_->Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, "
        "d_sdate, d_edate, d_tqghr, l_jxff, vc_llr) "
        "VALUES (?, ?, ?, ?, '2202.01.01', ?, ?, ?, ?, ?, 'admin')",
        {bh, c.ztbh, c.sclb, c.ywlb, c.xmbh, c.sdate, date(c.edate), date(c.tqghr),
         c.jxff ? SqlValue(*c.jxff) : SqlValue()});
    last_initial_trade_ = AddFlowRow(bh, c.ztbh, "MR", c.sdate, c.principal);
    return bh;
  }

  long long AddFlowRow(long long bh, long long ztbh, const std::string& type,
                       const std::string& day, long long principal, long long interest = 0) {
    return db_
        ->QueryInt(
            "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, "
            "en_cjje, vc_llr) VALUES (?, ?, ?, ?, ?, ?, ?, 'admin') RETURNING l_lsbh",
            {bh, ztbh, type, day, principal, interest, principal})
        .value_or(0);
  }

  void AddInterestRow(long long bh, long long ztbh, const std::string& day, long long amount) {
    db_->Exec(
        "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, vc_llr) "
        "VALUES (?, ?, ?, ?, 'admin')",
        {bh, day, ztbh, amount});
  }

  // Every flow, contract date and interest record as text, to compare before and after.
  std::string Books() {
    std::string out;
    auto dump = [&](const std::string& sql, std::size_t columns) {
      std::vector<ColumnKind> kinds(columns, ColumnKind::kText);
      db_->ForEach(sql, {}, kinds, [&](const DbRow& row) {
        for (std::size_t i = 0; i < row.size(); ++i) out += row.Text(i) + ",";
        out += "\n";
      });
    };
    dump(
        "SELECT CAST(l_lsbh AS TEXT), CAST(l_bh AS TEXT), vc_type, CAST(d_date AS TEXT), "
        "CAST(en_bjbd AS TEXT), CAST(en_lxbd AS TEXT), CAST(en_fy AS TEXT), "
        "CAST(en_yj AS TEXT), CAST(en_cjje AS TEXT), vc_bfzh, CAST(d_jxrq AS TEXT), vc_llr "
        "FROM repo_flows ORDER BY l_lsbh",
        12);
    dump(
        "SELECT CAST(l_bh AS TEXT), CAST(d_sdate AS TEXT), CAST(l_jxff AS TEXT), vc_llr "
        "FROM repo_contracts ORDER BY l_bh",
        4);
    dump(
        "SELECT CAST(l_bh AS TEXT), CAST(d_date AS TEXT), CAST(en_lx AS TEXT), vc_llr "
        "FROM repo_interest ORDER BY l_bh, d_date",
        4);
    return out;
  }

  std::unique_ptr<Server> server_;
  std::unique_ptr<Db> db_;
  long long last_initial_trade_ = 0;  // flow number of the last contract's initial trade

 private:
  long long next_contract_ = 101;
};

}  // namespace kx::server::testing
