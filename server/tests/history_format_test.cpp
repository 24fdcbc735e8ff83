// A record's history as a person reads it: stored values in the screens' formats and captions,
// from the audit rows both back ends write.
#include "server/history_format.h"

#include <gtest/gtest.h>

#include <climits>

#include "server/audit_json.h"
#include "server/tests/flows_fixture.h"

namespace kx::server::testing {
namespace {

// Pins the scale of each format: amounts and quantities are stored in hundredths, rates in
// millionths. Amounts keep two decimals. Rates show at least two and drop further trailing zeros,
// so 2500000 is 2.50 while 2123456 is 2.123456. Quantities drop trailing zeros entirely, so 100050
// is 1,000.5.
TEST(HistoryFormatTest, ScaledValuesAreWrittenDigitByDigit) {
  struct Case {
    const char* name;
    std::string (*format)(long long);
    // The extreme values rule out shortcuts. 9,007,199,254,740,993 is one above 2 to the power 53
    // and has no exact double, and LLONG_MIN cannot be negated within long long. The -5 case needs
    // its sign kept although the whole part is 0.
    long long stored;
    const char* shown;
  } cases[] = {
      {"amount", FormatAmount, 123456780, "1,234,567.80"},
      {"amount zero", FormatAmount, 0, "0.00"},
      {"amount cents", FormatAmount, -5, "-0.05"},
      {"amount three digits", FormatAmount, 99999, "999.99"},
      {"amount four digits", FormatAmount, 100000, "1,000.00"},
      {"amount largest entry", FormatAmount, 99999999999999, "999,999,999,999.99"},
      {"amount beyond a double's digits", FormatAmount, 900719925474099321,
       "9,007,199,254,740,993.21"},
      {"amount most negative", FormatAmount, LLONG_MIN, "-92,233,720,368,547,758.08"},
      {"rate", FormatRate, 2500000, "2.50"},
      {"rate six decimals", FormatRate, 2123456, "2.123456"},
      {"rate below one", FormatRate, 12345, "0.012345"},
      {"rate large", FormatRate, 999999900, "999.9999"},
      {"quantity whole", FormatQuantity, 10000000, "100,000"},
      {"quantity fraction kept", FormatQuantity, 100050, "1,000.5"},
      {"whole", FormatWhole, 365, "365"},
      {"whole grouped", FormatWhole, -1234567, "-1,234,567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.format(c.stored), c.shown);
  }
}

TEST(HistoryFormatTest, StoredValuesAreShownAsTheScreensShowThem) {
  HistoryNames names(nullptr);  // no database: names fall back to the codes
  // Looks a column up in the table's formats. A missing one is recorded as a failure without
  // ending the test, and the plain text format returned in its place lets the remaining cases run.
  const auto field = [](const char* table, const char* column) {
    for (const FieldFormat& f : HistoryFields(table)) {
      // Goes through std::string so that the characters are compared and not the addresses of two
      // literals.
      if (std::string(f.column) == column) return f;
    }
    ADD_FAILURE() << table << "." << column << " has no format";
    return FieldFormat{column, column, FieldKind::kText};
  };
  // A label depends on table and column together: l_clbz 2 reads 自动 on a contract but 清算生成 on a
  // flow. Values that do not fit their format, such as an unlabelled code or text in an amount
  // column, are shown as stored. Serial numbers stay ungrouped, so 12345 gets no comma.
  struct Case {
    const char* table;
    const char* column;
    const char* stored;
    const char* caption;
    const char* shown;
  } cases[] = {
      {"repo_contracts", "l_sclb", "2", "交易市场", "深圳"},
      {"repo_contracts", "l_ywlb", "1353", "回购方向", "融券"},
      {"repo_contracts", "l_ywlb", "1361", "回购方向", "1361"},  // no label: the code
      {"repo_contracts", "l_clbz", "2", "处理标志", "自动"},
      {"repo_contracts", "l_jxff", "7", "总利息摊销方式", "分段摊销"},
      {"repo_contracts", "l_sfjrjg", "0", "是否为金融机构", "否"},
      {"repo_contracts", "d_tqghr", "2025-03-10", "提前购回日", "2025-03-10"},
      {"repo_contracts", "l_ztbh", "1001", "账套", "1001"},
      {"repo_flows", "vc_type", "HK", "业务类别", "回购购回"},
      {"repo_flows", "l_clbz", "2", "处理标志", "清算生成"},
      {"repo_flows", "en_bjbd", "250000000", "本金变动", "2,500,000.00"},
      {"repo_flows", "l_lsbh", "12345", "流水号", "12345"},
      {"repo_flows", "d_jxrq", "2025-03-10T00:00:00", "结息截止日期", "2025-03-10"},
      {"repo_rates", "en_ll", "2500000", "利率(%)", "2.50"},
      {"repo_rates", "l_jxnts", "365", "年计息天数", "365"},
      {"repo_segments", "en_zlx", "3333333", "总利息", "33,333.33"},
      {"repo_interest", "en_lx", "not a number", "应计利息", "not a number"},
      {"pledged_bonds", "en_sl", "10000000", "证券数量", "100,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column + " " + c.stored);
    const FieldFormat f = field(c.table, c.column);
    EXPECT_EQ(f.caption, std::string(c.caption));
    EXPECT_EQ(ShowStoredValue(f, c.stored, names), c.shown);
  }
}

TEST(HistoryFormatTest, ReadsTheRowsOfBothBackEnds) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::pair<std::string, std::optional<std::string>>> row;  // empty: refused
    // Kept apart from the expected row, because an empty text and an empty object are both
    // accepted and give no fields, just like the row listed for a refused text.
    bool ok = true;
  } cases[] = {
      {"SQLite's json_object",
       R"({"l_bh":12,"d_date":"2025-03-05","en_lx":-1250,"vc_llr":null})",
       {{"d_date", "2025-03-05"}, {"en_lx", "-1250"}, {"l_bh", "12"}, {"vc_llr", std::nullopt}}},
      {"PostgreSQL's jsonb",
       R"({"l_bh": 12, "vc_xmbh": "HG\"1\\2", "l_flag": true})",
       {{"l_bh", "12"}, {"l_flag", "1"}, {"vc_xmbh", "HG\"1\\2"}}},
      {"escaped characters",
       R"({"a":"\u5408\u540c\n\ud83d\ude00"})",
       {{"a", "合同\n\xF0\x9F\x98\x80"}}},
      {"no row", "", {}},
      {"empty object", "{ }", {}},
      {"lone low half", R"({"a":"\ude00"})", {}, false},
      {"cut short", R"({"a":1)", {}, false},
      {"nested", R"({"a":{"b":1}})", {}, false},
      {"trailing text", R"({"a":1} x)", {}, false},
      {"raw control character", "{\"a\":\"x\ny\"}", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AuditRow> row = ParseAuditRow(c.json);
    // Stops the test on a mismatch, so the row is not read when parsing went against expectation.
    ASSERT_EQ(row.has_value(), c.ok);
    if (!row) continue;
    using Pairs = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The pairs come in key order, not in the order of the JSON: the first case begins with l_bh
    // but is expected to begin with d_date. Numbers stay text, true becomes 1, and null is kept as
    // an absent value, distinct from an empty string. The surrogate pair d83d de00 joins into one
    // four-byte UTF-8 character.
    EXPECT_EQ(Pairs(row->begin(), row->end()), c.row);
  }
}

TEST(HistoryFormatTest, NothingStoredIsLeftOut) {
  HistoryNames names(nullptr);
  // A column no screen shows keeps its name; the modification time is the entry's own.
  AuditEntry changed{"2025-03-05 10:00:00",
                     "admin",
                     "M",
                     "UPDATE",
                     R"({"l_bh":7,"en_lx":100,"vc_new":"a","d_modified":"2025-03-05 09:00:00"})",
                     R"({"l_bh":7,"en_lx":100,"vc_new":"b","d_modified":"2025-03-05 10:00:00"})"};
  // Of the four columns, l_bh and en_lx are equal on both sides and d_modified is left out
  // although it differs, so vc_new is the single field expected.
  const ShownChange c = ShowAuditEntry("repo_interest", changed, names);
  EXPECT_TRUE(c.ok);
  ASSERT_EQ(c.fields.size(), 1u);
  EXPECT_EQ(c.fields[0].caption, "vc_new");
  EXPECT_EQ(c.fields[0].before, "a");
  EXPECT_EQ(c.fields[0].after, "b");
  // A row that cannot be read is said so, so that the caller shows it as stored.
  AuditEntry broken = changed;
  // Spoils one side while the other stays readable; that alone must make the entry not ok.
  broken.after = "{\"l_bh\":";
  EXPECT_FALSE(ShowAuditEntry("repo_interest", broken, names).ok);
}

// The history of records changed through the business methods, on each back end.
class HistoryShownTest : public RepoBooksTest {
 protected:
  // Reads a display name from the database, so the expected texts follow the seeded names. A
  // missing name becomes a question mark.
  std::string Name(const std::string& sql, const SqlParams& params) {
    return db_->QueryText(sql, params).value_or("?");
  }
  // Turns the audit entries of one record into their shown form, in the order RecordHistory gives
  // them, which the tests expect to be oldest first. The key is the record's id, joined with the
  // date by a bar for interest and rates. Names are looked up in the database here, unlike in the
  // tests above.
  std::vector<ShownChange> Shown(const std::string& table, const std::string& key) {
    HistoryNames names(db_.get());
    std::vector<ShownChange> out;
    for (const AuditEntry& e : RecordHistory(*db_, table, key)) {
      out.push_back(ShowAuditEntry(table, e, names));
      // Checked for each entry, with both raw rows in the message, because a row that cannot be
      // parsed would otherwise show up later as missing fields.
      EXPECT_TRUE(out.back().ok) << e.before << " / " << e.after;
    }
    return out;
  }
  // Writes each field as caption=before>after; so one string covers captions, values and order. A
  // side without a value is left empty: a new value reads =>12.50; and a removed one ends in >;.
  static std::string Fields(const ShownChange& c) {
    std::string out;
    for (const ShownField& f : c.fields) out += f.caption + "=" + f.before + ">" + f.after + ";";
    return out;
  }
};

TEST_P(HistoryShownTest, InterestRecordFromNewToDeleted) {
  const long long bh = AddContract(ContractSpec("HG001").Until("2025-03-17"));
  auto doc = [&](const std::string& amount) {
    return Doc("Param", {{"l_bh", std::to_string(bh)},
                         {"l_ztbh", "1001"},
                         {"d_date", "2025-03-05"},
                         {"en_lx", amount},
                         {"ywlb", "1351"}});
  };
  // Operator creates the record and admin changes it, so the edit has a change of user to show
  // beside the amount.
  ASSERT_EQ(Call("GetZqzyhglx_Insert", doc("12.5"), "operator").status, 0);
  ASSERT_EQ(Call("GetZqzyhglx_Edit", doc("1234567.8"), "admin").status, 0);
  ASSERT_EQ(
      Call("GetGpzyhg_Delhglx", Doc("Params", {{"id", std::to_string(bh)}, {"rq", "2025-03-05"}}))
          .status,
      0);
  const std::string set =
      "1001_" + Name("SELECT vc_name FROM account_sets WHERE l_ztbh = ?", {1001});
  const std::string op = Name("SELECT vc_name FROM users WHERE vc_user = ?", {"operator"});
  const std::string admin = Name("SELECT vc_name FROM users WHERE vc_user = ?", {"admin"});
  // The record is already deleted at this point; its history is still found by contract and date.
  const std::vector<ShownChange> h = Shown("repo_interest", std::to_string(bh) + "|2025-03-05");
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].action, "新增");
  EXPECT_EQ(h[0].user, "operator");
  EXPECT_EQ(h[0].method, "GetZqzyhglx_Insert");
  // A new record lists its fields with nothing before the arrow. The edit lists just the two that
  // changed, and the deletion lists the same fields as the creation with nothing after.
  EXPECT_EQ(Fields(h[0]), "合同序号=>" + std::to_string(bh) + ";业务日期=>2025-03-05;账套=>" + set +
                              ";应计利息=>12.50;处理标志=>手工;修改人=>" + op + ";");
  EXPECT_EQ(h[1].action, "修改");
  EXPECT_EQ(Fields(h[1]), "应计利息=12.50>1,234,567.80;修改人=" + op + ">" + admin + ";");
  EXPECT_EQ(h[2].action, "删除");
  EXPECT_EQ(Fields(h[2]), "合同序号=" + std::to_string(bh) + ">;业务日期=2025-03-05>;账套=" + set +
                              ">;应计利息=1,234,567.80>;处理标志=手工>;修改人=" + admin + ">;");
}

TEST_P(HistoryShownTest, RateAndContractChangesShowPercentAndLabels) {
  const long long bh = AddContract(ContractSpec("HG001").Until("2025-03-17"));
  // Add and edit take the same document, so the rate is the one value that differs between the two
  // calls.
  auto rate = [&](const char* method, const std::string& value) {
    return Call(method, Doc("Param", {{"l_bh", std::to_string(bh)},
                                      {"d_date", "2025-03-03"},
                                      {"l_ztbh", "1001"},
                                      {"en_ll", value},
                                      {"en_njxts", "365"}}))
        .status;
  };
  ASSERT_GE(rate("GetZqzyhg_hgllAdd", "2.5"), 0);
  ASSERT_GE(rate("GetZqzyhg_hgllEdit", "3.125"), 0);
  const std::vector<ShownChange> r = Shown("repo_rates", std::to_string(bh) + "|2025-03-03");
  ASSERT_EQ(r.size(), 2u);
  // Searches for parts of the text, since a new rate row also lists fields this test does not care
  // about.
  EXPECT_NE(Fields(r[0]).find("调整日期=>2025-03-03;"), std::string::npos) << Fields(r[0]);
  EXPECT_NE(Fields(r[0]).find("利率(%)=>2.50;年计息天数=>365;"), std::string::npos) << Fields(r[0]);
  // The third decimal of 3.125 is kept, while 2.5 is filled up to 2.50.
  EXPECT_EQ(Fields(r[1]), "利率(%)=2.50>3.125;");

  {
    DbTransaction tr(*db_, true);
    // Plain SQL does not pass through a business method, so the user and method for the audit rows
    // are named here. This comes before the update, in the same transaction.
    NameChangesToCome(*db_, "admin", "Edit_ZQZYHG_Hgxx");
    db_->Exec(
        "UPDATE repo_contracts SET l_sclb = 2, l_ywlb = 1353, d_tqghr = '2025-03-10', "
        "l_sfjrjg = 1 WHERE l_bh = ?",
        {bh});
    tr.Commit();
  }
  const std::vector<ShownChange> c = Shown("repo_contracts", std::to_string(bh));
  // back() on an empty vector is undefined, so an absent history has to end the test first.
  ASSERT_FALSE(c.empty());
  // Looks at the latest entry alone, whatever was recorded when the contract was created. The
  // early buy-back date and the institution flag had no value before, hence the empty left side.
  // The codes changed from 1 to 2 and from 1351 to 1353 appear as labels.
  EXPECT_EQ(Fields(c.back()),
            "交易市场=上海>深圳;回购方向=融资>融券;提前购回日=>2025-03-10;是否为金融机构=>是;");
}

KX_SERVER_BACKENDS(HistoryShownTest);

}  // namespace
}  // namespace kx::server::testing
