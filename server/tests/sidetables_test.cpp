/*
 * Covers what is recorded beside a repo contract: rates by date, interest segments and pledged
 * bonds. Rates and segments can be entered under a number from Reserve() before the contract is
 * saved, and the save then finds them under that number; abandoning the number releases them.
 * Pledged bonds are sent as one document that replaces the contract's whole list. Several tests
 * compare Everything() before and after a call to show that a refusal changed nothing.
 */
#include <gtest/gtest.h>

#include "data/rowset.h"
#include "server/tests/contract_fixture.h"

namespace kx::server::testing {
namespace {

using SideTableTest = ContractTest;

// The defaults leave a case to state only what it is about. Values are passed as text, so a
// document can also carry what the server has to refuse, such as "2026-13-02" or "-1".
std::string RateDoc(long long l_bh, const char* day, const char* rate, const char* days = "365",
                    const char* ztbh = "1001") {
  return ServerTest::Doc("Param", {{"l_bh", std::to_string(l_bh)},
                                   {"d_date", day},
                                   {"l_ztbh", ztbh},
                                   {"en_ll", rate},
                                   {"en_njxts", days}});
}

// A segment is found by its contract number and both of its dates, so the same document serves to
// add one and to edit its total.
std::string SegmentDoc(long long l_bh, const char* from, const char* to, const char* total) {
  return ServerTest::Doc(
      "Param", {{"l_bh", std::to_string(l_bh)}, {"sdate", from}, {"edate", to}, {"en_zlx", total}});
}

TEST_P(SideTableTest, RatesAreKeptByAdjustmentDateAndAnExistingDateAnswersMinusTwo) {
  // Recorded while the new contract is still being entered, under its reserved number.
  const long long l_bh = Reserve();
  const std::string id = std::to_string(l_bh);
  ASSERT_GE(Call("GetZqzyhg_hgllAdd", RateDoc(l_bh, "2026-03-02", "2.123456")).status, 0);
  ASSERT_GE(Call("GetZqzyhg_hgllAdd", RateDoc(l_bh, "2026-03-05", "3", "360")).status, 0);
  // The date is taken, so the add fails with the bare "-2" as its error text. The list below still
  // shows 3 over 360 days, which proves that the refused rate of 4 did not overwrite the first.
  EXPECT_EQ(Call("GetZqzyhg_hgllAdd", RateDoc(l_bh, "2026-03-05", "4")).error, "-2");

  auto list = CallRows("GetZqzyhg_hgllList", Doc("Param", {{"l_bh", id}}));
  EXPECT_EQ(Column(list, "VC_DATE"), "20260302|20260305");
  EXPECT_EQ(Column(list, "EN_LL"), "2.123456|3");
  EXPECT_EQ(Column(list, "L_JXNTS"), "365|360");

  // The list's key comes back as the item's date.
  ASSERT_GE(Call("GetZqzyhg_hgllEdit", RateDoc(l_bh, "20260305", "3.5", "365")).status, 0);
  auto item = CallRows("GetZqzyhg_hgllItem", Doc("Param", {{"l_bh", id}, {"d_date", "20260305"}}));
  EXPECT_EQ(item.Value(0, "EN_LL").AsDecimal().ToString(), "3.5");
  // The edit replaces the day count together with the rate: 360 has become 365.
  EXPECT_EQ(item.Value(0, "L_JXNTS").AsInt(), 365);
  EXPECT_EQ(item.Value(0, "l_ztbh").AsInt(), 1001);

  ASSERT_GE(Call("GetZqzyhg_hgllDel", Doc("Param", {{"l_bh", id}, {"d_date", "20260302"}})).status,
            0);
  EXPECT_EQ(Column(CallRows("GetZqzyhg_hgllList", Doc("Param", {{"l_bh", id}})), "VC_DATE"),
            "20260305");
  // Deleting the same date a second time is reported as an error, unlike the bulk removal under
  // number 0 in a later test.
  EXPECT_EQ(Call("GetZqzyhg_hgllDel", Doc("Param", {{"l_bh", id}, {"d_date", "20260302"}})).error,
            "该日期的利率不存在或已被删除");
}

TEST_P(SideTableTest, RatesRefuseBadValuesAndStrangers) {
  // mine is reserved by admin but not saved, and saved belongs to a stored contract. mine + 500
  // was never handed out, so it is neither reserved nor saved.
  const long long mine = Reserve();
  const long long saved = AddContract();
  struct Case {
    const char* name;
    std::string doc;
    const char* user;
    const char* error;
  } cases[] = {
      {"zero rate", RateDoc(mine, "2026-03-02", "0"), "admin", "请输入回购利率"},
      {"negative rate", RateDoc(mine, "2026-03-02", "-1"), "admin", "请输入回购利率"},
      {"rate too high", RateDoc(mine, "2026-03-02", "1000"), "admin", "回购利率不能超过999.9999"},
      {"no days", RateDoc(mine, "2026-03-02", "2", "0"), "admin", "请输入年计息天数"},
      {"bad date", RateDoc(mine, "2026-13-02", "2"), "admin",
       "『调整日期』不是有效的日期：2026-13-02"},
      {"another user's number", RateDoc(mine, "2026-03-02", "2"), "operator",
       "该合同序号正由其他用户新建，不能维护"},
      {"unknown number", RateDoc(mine + 500, "2026-03-02", "2"), "admin",
       "回购信息不存在或已被删除"},
      {"account set of another contract", RateDoc(saved, "2026-03-02", "2", "365", "2001"), "admin",
       "账套与回购信息的账套不一致"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a change is pinned to the case that made it.
    const std::string before = Everything();
    const Answer a = Call("GetZqzyhg_hgllAdd", c.doc, c.user);
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(Everything(), before);
  }
  // Here the number is the operator's own, so the check of who reserved it passes and the missing
  // right on account set 1002 is what refuses the call.
  const long long theirs = Reserve("operator");
  EXPECT_EQ(Call("GetZqzyhg_hgllAdd", RateDoc(theirs, "2026-03-02", "2", "365", "1002"), "operator")
                .error,
            "您没有账套1002的新增和修改权限");
}

TEST_P(SideTableTest, SegmentsMustNotOverlapAndCarryAPositiveTotal) {
  const long long l_bh = Reserve();
  const std::string id = std::to_string(l_bh);
  // Both end days belong to a segment. These two touch without overlapping, the first ending on
  // the 15th and the second starting on the 16th, and a segment of a single day is allowed.
  ASSERT_GE(Call("VIVIVOD_FdzlxAdd", SegmentDoc(l_bh, "2026-03-02", "2026-03-15", "1234.5")).status,
            0);
  ASSERT_GE(Call("VIVIVOD_FdzlxAdd", SegmentDoc(l_bh, "2026-03-16", "2026-03-16", "0.1")).status,
            0);
  // The first case lies inside a stored segment, yet its text is about the order of the dates, so
  // that is checked before the overlap. Starting on the 15th, the last day of the stored segment,
  // already overlaps; that period covers the 16th as well, and the text names the earlier segment.
  struct Case {
    const char* from;
    const char* to;
    const char* total;
    const char* error;
  } cases[] = {
      {"2026-03-10", "2026-03-09", "1", "结束日期不能小于开始日期"},
      {"2026-03-20", "2026-03-25", "0", "请输入回购分段总利息"},
      {"2026-03-20", "2026-03-25", "-5", "请输入回购分段总利息"},
      {"2026-03-15", "2026-03-20", "1", "分段期间与已有的分段2026-03-02至2026-03-15重叠"},
      {"2026-03-02", "2026-03-15", "1", "分段期间与已有的分段2026-03-02至2026-03-15重叠"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.total);
    EXPECT_EQ(Call("VIVIVOD_FdzlxAdd", SegmentDoc(l_bh, c.from, c.to, c.total)).error, c.error);
  }
  auto list = CallRows("VIVIVOD_FdzlxList", Doc("Param", {{"l_bh", id}}));
  EXPECT_EQ(FieldNames(list), "d_sdate,d_edate,en_zlx,l_bh");
  EXPECT_EQ(Column(list, "en_zlx"), "1234.5|0.1");

  ASSERT_GE(Call("VIVIVOD_FdzlxEdit", SegmentDoc(l_bh, "2026-03-16", "2026-03-16", "7")).status, 0);
  auto item =
      CallRows("VIVIVOD_FdzlxItem",
               Doc("Param", {{"l_bh", id}, {"sdate", "2026-03-16"}, {"edate", "2026-03-16"}}));
  EXPECT_EQ(Column(item, "en_zlx"), "7");
  // Both dates are the key and only the total can be edited, so a different end date names a
  // segment that does not exist. Moving a period takes a delete and an add.
  EXPECT_EQ(Call("VIVIVOD_FdzlxEdit", SegmentDoc(l_bh, "2026-03-16", "2026-03-17", "7")).error,
            "分段总利息不存在或已被删除");
  ASSERT_GE(Call("VIVIVOD_FdzlxDel",
                 Doc("Param", {{"l_bh", id}, {"sdate", "2026-03-16"}, {"edate", "2026-03-16"}}))
                .status,
            0);
  EXPECT_EQ(Column(CallRows("VIVIVOD_FdzlxList", Doc("Param", {{"l_bh", id}})), "en_zlx"),
            "1234.5");
}

// A segmented contract can only be saved once its segments exist, and then keeps them.
TEST_P(SideTableTest, SegmentsRecordedBeforeTheSaveBelongToTheNewContract) {
  const long long l_bh = Reserve();
  const Changes segmented = {{"ztbh", "1002"}, {"L_JXFF", "7"}, {"xwdm", ""},
                             {"qsbh", ""},     {"gddm", ""},    {"bfzh", ""}};
  // The refused save leaves the reservation usable: the same number takes a segment next and is
  // then saved.
  EXPECT_EQ(Call("ADD_ZQZYHG_Hgxx", SaveDoc(l_bh, segmented)).error, "请维护分段总利息");
  ASSERT_GE(Call("VIVIVOD_FdzlxAdd", SegmentDoc(l_bh, "2026-03-02", "2026-03-09", "50")).status, 0);
  ASSERT_GE(Call("ADD_ZQZYHG_Hgxx", SaveDoc(l_bh, segmented)).status, 0);
  EXPECT_EQ(Dump("SELECT CAST(l_jxff AS TEXT) FROM repo_contracts", 1), "7;");
  // The segments, not a total, carry the interest.
  EXPECT_EQ(Dump("SELECT CAST(en_lxbd AS TEXT) FROM repo_flows", 1), "0;");
  EXPECT_EQ(Column(CallRows("VIVIVOD_FdzlxList", Doc("Param", {{"l_bh", std::to_string(l_bh)}})),
                   "en_zlx"),
            "50");
}

TEST_P(SideTableTest, AbandoningANewContractReleasesEverythingUnderItsNumber) {
  // Stands beside the abandoned number, so the test notices if the release reaches another
  // contract's rates.
  const long long kept = AddContract();
  ASSERT_GE(Call("GetZqzyhg_hgllAdd", RateDoc(kept, "2026-03-02", "2")).status, 0);
  const long long l_bh = Reserve();
  // Taken after the reservation but before anything is recorded under the number.
  const std::string before = Everything();
  ASSERT_GE(Call("GetZqzyhg_hgllAdd", RateDoc(l_bh, "2026-03-02", "2")).status, 0);
  ASSERT_GE(Call("VIVIVOD_FdzlxAdd", SegmentDoc(l_bh, "2026-03-02", "2026-03-09", "5")).status, 0);
  // The editor drops the rates last; a save that failed earlier left the segments in place.
  ASSERT_GE(Call("GetZqzyhg_Deletell", Doc("Param", {{"l_bh", std::to_string(l_bh)}})).status, 0);
  // The reservations come last in Everything(), after its final bar. Cutting there and putting the
  // bar back gives the state in which only the reservation is gone, so the single call must have
  // dropped the rate and the segment too and left the kept contract's rate alone. This holds
  // because the saved contract no longer has a reservation.
  EXPECT_EQ(Everything(), before.substr(0, before.rfind('|')) + "|");
  // Nothing recorded under a number is nothing to do, as after a failed reservation (number 0).
  EXPECT_GE(Call("GetZqzyhg_Deletell", Doc("Param", {{"l_bh", "0"}})).status, 0);
  EXPECT_GE(Call("Del_VIVIVOD_FdzlxList", Doc("Param", {{"ItemID", "0"}})).status, 0);
  // Another user's new contract is not this user's to drop.
  const long long theirs = Reserve("operator");
  EXPECT_EQ(Call("GetZqzyhg_Deletell", Doc("Param", {{"l_bh", std::to_string(theirs)}})).error,
            "该合同序号正由其他用户新建，不能维护");
}

TEST_P(SideTableTest, PledgedBondsAreReplacedByTheDocumentSent) {
  const long long l_bh = AddContract();
  const std::string id = std::to_string(l_bh);
  // An answer without rows still describes its fields, so it serves as the blank list that the
  // bonds are added to.
  auto empty = Call("Vivivod_GetZyqList", Doc("Params", {{"ItemID", id}}));
  auto bonds = Rows(empty);
  EXPECT_EQ(FieldNames(bonds), "l_zqnm,vc_zqdm,vc_zqjc,en_sl");
  ASSERT_TRUE(
      bonds.AddRow({kx::data::Variant(std::int64_t{1}), "019723", "23国债20", 300000.0}).ok);
  // FromMantissa(25, 1) is 25 with one decimal place, the 2.5 read back below.
  ASSERT_TRUE(bonds
                  .AddRow({kx::data::Variant(std::int64_t{4}), "019737", "24国债06",
                           kx::data::Variant(kx::data::Decimal::FromMantissa(25, 1))})
                  .ok);
  // The contract number is no field of the rows but an attribute of the root element, so one
  // document names the contract and carries its full list.
  auto send = [&](const kx::data::RecordSet& rs, const std::string& user = "admin") {
    auto xml = kx::data::SetRootAttribute(kx::data::WriteRowset(rs), "ItemID", id);
    EXPECT_TRUE(xml.ok);
    return Call("Update_Zyq_Vivivod", xml.xml, user);
  };
  ASSERT_GE(send(bonds).status, 0);
  auto stored = CallRows("Vivivod_GetZyqList", Doc("Params", {{"ItemID", id}}));
  EXPECT_EQ(Column(stored, "vc_zqdm"), "019723|019737");
  EXPECT_EQ(Column(stored, "en_sl"), "300000|2.5");

  const std::string before = Everything();
  auto wrong = bonds.Clone(false);
  // One copy is altered step by step, so each step has to undo the last: the key goes from 18 to
  // 1, which the first row already has, then to 17, and back to its own 4 before the quantity
  // becomes 0. The code and name stay untouched, so it is l_zqnm that the checks go by. Row index
  // 1 is row 2 in the texts.
  ASSERT_TRUE(wrong.SetValue(1, "l_zqnm", kx::data::Variant(std::int64_t{18})).ok);  // Shenzhen
  EXPECT_EQ(send(wrong).error, "第2行的证券不是本交易市场可质押的债券");
  ASSERT_TRUE(wrong.SetValue(1, "l_zqnm", kx::data::Variant(std::int64_t{1})).ok);
  EXPECT_EQ(send(wrong).error, "证券重复，选择的证券已经存在于质押券列表中，请重新录入。");
  ASSERT_TRUE(wrong.SetValue(1, "l_zqnm", kx::data::Variant(std::int64_t{17})).ok);  // a stock
  EXPECT_EQ(send(wrong).error, "第2行的证券不是本交易市场可质押的债券");
  ASSERT_TRUE(wrong.SetValue(1, "l_zqnm", kx::data::Variant(std::int64_t{4})).ok);
  ASSERT_TRUE(wrong.SetValue(1, "en_sl", kx::data::Variant(0.0)).ok);
  EXPECT_EQ(send(wrong).error, "第2行的质押证券数量必须大于0");
  EXPECT_EQ(Call("Update_Zyq_Vivivod", "<xml ItemID=\"" + id + "\"><broken", "admin")
                .error.rfind("参数文档格式不正确", 0),
            0u);
  // After five refusals the two bonds stored earlier are still there, so a refused document does
  // not cost the contract its old list.
  EXPECT_EQ(Everything(), before);

  // An empty list removes them all; a number that is not saved has none.
  bonds.Clear();
  // Since the document replaces the list, one without rows is a valid request and not an error.
  ASSERT_GE(send(bonds).status, 0);
  EXPECT_EQ(CallRows("Vivivod_GetZyqList", Doc("Params", {{"ItemID", id}})).RowCount(), 0);
  EXPECT_EQ(CallRows("Vivivod_GetZyqList", Doc("Params", {{"ItemID", "0"}})).RowCount(), 0);
}

KX_SERVER_BACKENDS(SideTableTest);

}  // namespace
}  // namespace kx::server::testing
