/*
 * Describes the reference-data tables as data: for each its columns with their headings and cell
 * kinds, the query that counts the uses of a row, the key columns, and the positions of the
 * columns whose values fill that query. Nothing is run here; the SQL is only text for the code
 * that looks a table up by its kind. The column builders give tables that share an account set or
 * a market the same column.
 */
#include "server/reference_tables.h"

namespace kx::server {

namespace {

// Takes one parameter, the account set's number; a count of 0 goes with the message below.
constexpr const char* kSetExists = "SELECT COUNT(*) FROM account_sets WHERE l_ztbh = ?";
constexpr const char* kNoSet = "没有这个账套";

RefColumn AccountSetColumn() {
  return {"账套编号", "l_ztbh", CellKind::kInt, true, true, nullptr, kSetExists, kNoSet};
}
// A column's place in its table matters to the position lists: the market is 1 after an account
// set, but 0 in securities, where it comes first.
RefColumn MarketColumn() {
  return {"交易市场", "l_sclb", CellKind::kMarket, true};
}

}  // namespace

// The closing list of a table has one entry per '?' of its use query, in the order of the '?',
// each a 0-based position in the table's columns. Adding a '?' or moving a column means changing
// the list too: account_sets repeats 0 eight times because its query asks eight tables for the
// same number. Tables without a use query have an empty list. Tables that others look up stand
// before them, as brokers before broker_seats and security_kinds before securities.
const std::vector<RefTable>& ReferenceTables() {
  // The trading_codes list shows why positions repeat. For set 7, market 1, flag 0, code A1, the
  // ten values are 7, 1, 0, A1, 0, A1, 0, 7, 1, A1: the tests for flag 1 fail, so only contracts
  // with A1 in vc_gddm count. With flag 1 the code is sought in vc_xwdm of the contracts and in
  // broker_seats instead.
  static const std::vector<RefTable> tables = {
      {"account_sets",
       "账套",
       "account_sets",
       {{"账套编号", "l_ztbh", CellKind::kInt, true},
        {"账套名称", "vc_name", CellKind::kText},
        {"账套类型", "vc_kind", CellKind::kChoice, false, true, "fund=基金账套|managed=管理账套"}},
       "SELECT (SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ?) + (SELECT COUNT(*) FROM "
       "fund_accounts WHERE l_ztbh = ?) + (SELECT COUNT(*) FROM trading_codes WHERE l_ztbh = "
       "?) + (SELECT COUNT(*) FROM subject_codes WHERE l_ztbh = ?) + (SELECT COUNT(*) FROM "
       "broker_seats WHERE l_ztbh = ?) + (SELECT COUNT(*) FROM account_params WHERE l_ztbh = "
       "?) + (SELECT COUNT(*) FROM user_account_rights WHERE l_ztbh = ?) + (SELECT COUNT(*) "
       "FROM repo_rates WHERE l_ztbh = ?)",
       nullptr,
       "l_ztbh",
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"account_params",
       "系统参数",
       "account_params",
       {AccountSetColumn(),
        {"参数名称", "vc_param", CellKind::kUpperCode, true},
        {"参数值", "vc_value", CellKind::kText}},
       nullptr,
       nullptr,
       "l_ztbh, vc_param",
       {}},
      {"fund_accounts",
       "资金账号",
       "fund_accounts",
       {AccountSetColumn(),
        {"资金账号", "vc_zh", CellKind::kCode, true},
        {"账户名称", "vc_mc", CellKind::kText}},
       "SELECT COUNT(*) FROM repo_flows WHERE l_ztbh = ? AND vc_bfzh = ?",
       nullptr,
       "l_ztbh, vc_zh",
       {0, 1}},
      {"trading_codes",
       "席位与股东代码",
       "trading_codes",
       {AccountSetColumn(),
        MarketColumn(),
        {"类别", "l_flag", CellKind::kChoice, true, true, "1=席位|0=股东代码"},
        {"代码", "vc_code", CellKind::kCode, true}},
       "SELECT (SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ? AND l_sclb = ? AND "
       "((? = 1 AND vc_xwdm = ?) OR (? = 0 AND vc_gddm = ?))) + (SELECT COUNT(*) FROM "
       "broker_seats WHERE ? = 1 AND l_ztbh = ? AND l_sclb = ? AND vc_xwdm = ?)",
       nullptr,
       "l_ztbh, l_sclb, l_flag, vc_code",
       {0, 1, 2, 3, 2, 3, 2, 0, 1, 3}},
      {"brokers",
       "券商",
       "brokers",
       {{"券商编号", "vc_qsbh", CellKind::kCode, true}, {"券商名称", "vc_mc", CellKind::kText}},
       "SELECT (SELECT COUNT(*) FROM broker_seats WHERE vc_qsbh = ?) + (SELECT COUNT(*) FROM "
       "repo_contracts WHERE vc_qsbh = ?)",
       nullptr,
       "vc_qsbh",
       {0, 0}},
      {"broker_seats",
       "券商席位",
       "broker_seats",
       {AccountSetColumn(),
        MarketColumn(),
        {"席位代码", "vc_xwdm", CellKind::kCode, true},
        {"券商编号", "vc_qsbh", CellKind::kCode, true, true, nullptr,
         "SELECT COUNT(*) FROM brokers WHERE vc_qsbh = ?", "没有这个券商"}},
       "SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ? AND l_sclb = ? AND vc_xwdm = ? "
       "AND vc_qsbh = ?",
       nullptr,
       "l_ztbh, l_sclb, vc_xwdm, vc_qsbh",
       {0, 1, 2, 3}},
      {"subject_codes",
       "科目代码",
       "subject_codes",
       {AccountSetColumn(),
        MarketColumn(),
        {"回购方向", "l_ywlb", CellKind::kChoice, true, true, "1351=融资回购|1353=融券回购"},
        {"科目代码", "vc_kmbh", CellKind::kCode}},
       nullptr,
       nullptr,
       "l_ztbh, l_sclb, l_ywlb",
       {}},
      {"security_kinds",
       "证券类别",
       "security_kinds",
       {{"类别代码", "vc_zqlb", CellKind::kCode, true},
        {"类别名称", "vc_name", CellKind::kText},
        {"可质押", "l_pledge", CellKind::kYesNo}},
       "SELECT COUNT(*) FROM securities WHERE vc_zqlb = ?",
       nullptr,
       "vc_zqlb",
       {0}},
      {"securities",
       "证券",
       "securities",
       {MarketColumn(),
        {"证券代码", "vc_zqdm", CellKind::kCode, true},
        {"证券名称", "vc_zqmc", CellKind::kText},
        {"ISIN", "vc_isin", CellKind::kCode, false, false},
        {"市场编码", "vc_scbm", CellKind::kCode, false, false},
        {"证券类别", "vc_zqlb", CellKind::kCode, false, true, nullptr,
         "SELECT COUNT(*) FROM security_kinds WHERE vc_zqlb = ?", "没有这个证券类别"}},
       "SELECT COUNT(*) FROM pledged_bonds b JOIN securities s ON s.l_zqnm = b.l_zqnm WHERE "
       "s.l_sclb = ? AND s.vc_zqdm = ?",
       "l_zqnm",
       "l_sclb, vc_zqdm",
       {0, 1}},
      {"form_rights",
       "窗口权限",
       "form_rights",
       {{"用户", "vc_user", CellKind::kCode, true, true, nullptr,
         "SELECT COUNT(*) FROM users WHERE vc_user = ?", "没有这个用户"},
        {"窗口", "vc_form", CellKind::kCode, true},
        {"权限", "l_grant", CellKind::kInt}},
       nullptr,
       nullptr,
       "vc_user, vc_form",
       {}},
  };
  // Built on the first call and kept until the program ends, so references into it stay valid.
  return tables;
}

// Compares the kind exactly, case included; the pointer leads into the static list and must not be
// freed.
const RefTable* FindReferenceTable(const std::string& kind) {
  for (const RefTable& t : ReferenceTables()) {
    if (kind == t.kind) return &t;
  }
  // An unknown kind gives null, which the caller must test before using the result.
  return nullptr;
}

}  // namespace kx::server
