/*
 * Turns raw audit entries into text for a history view. ShowAuditEntry parses the before and after
 * rows of an entry, orders their columns by the per-table field list, and passes each value
 * through ShowStoredValue, which picks a formatter, a code label or a name lookup by the field's
 * kind. HistoryNames keeps looked-up names between calls, so one instance passed along for many
 * entries saves repeated queries. Values that cannot be converted or named fall back to their
 * stored text, so nothing recorded is hidden by a failed conversion.
 */
#include "server/history_format.h"

#include <algorithm>

#include "server/audit_json.h"
#include "server/values.h"

namespace kx::server {

namespace {

// value / 10^scale with at least `min_decimals` and at most `scale` decimals (trailing zeros
// beyond the minimum dropped), thousands separators in the whole part.
std::string FormatScaledGrouped(long long value, int scale, int min_decimals) {
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  // Pads so that at least one digit stays before the decimal point: 5 at scale 2 becomes "005",
  // which splits into "0" and "05" and prints as 0.05.
  if (digits.size() <= static_cast<std::size_t>(scale)) {
    digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
  }
  const std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(scale));
  std::string fraction = digits.substr(whole.size());
  // Stops at min_decimals even when more zeros follow: 3500000 at scale 6 with a minimum of 2 has
  // the fraction "500000" and ends as 3.50. With a minimum of 0 the fraction can become empty, and
  // then no point is written.
  while (fraction.size() > static_cast<std::size_t>(min_decimals) && fraction.back() == '0') {
    fraction.pop_back();
  }
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 1234567 that is
    // before index 1 (six left) and index 4 (three left), giving 1,234,567. The test on i keeps a
    // comma from leading the number.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

// The label paired with `code` in the comma-separated lists; the code itself when it has none.
std::string Label(const std::string& code, std::string_view codes, std::string_view labels) {
  // Both lists are cut in step, so a code and its label must sit at the same position. Whole items
  // are compared: looking for "1353" in "1351,1353" fails on the first item, drops five characters
  // and matches the second. The std::min calls turn a missing comma into the end of the list and
  // keep remove_prefix within the view on the last item.
  while (!codes.empty()) {
    const std::size_t c = std::min(codes.find(','), codes.size());
    const std::size_t l = std::min(labels.find(','), labels.size());
    if (codes.substr(0, c) == code) return std::string(labels.substr(0, l));
    codes.remove_prefix(std::min(c + 1, codes.size()));
    labels.remove_prefix(std::min(l + 1, labels.size()));
  }
  return code;
}

constexpr const char* kMarket = "1,2";
constexpr const char* kMarketLabels = "上海,深圳";
constexpr const char* kDirection = "1351,1353";
constexpr const char* kDirectionLabels = "融资,融券";
constexpr const char* kFlowOrigin = "1,2,3";
constexpr const char* kFlowOriginLabels = "手工,清算生成,转账生成";
constexpr const char* kYesNo = "1,0";
constexpr const char* kYesNoLabels = "是,否";

// Built once on first use. The order of the fields in a table is the order in which a change is
// shown. A column missing here still appears, but after the others, under its raw name and as
// unformatted text. Codes belong to the table as well as the column: l_clbz has two values in
// repo_contracts and three in repo_flows and repo_interest.
const std::map<std::string_view, std::vector<FieldFormat>>& Tables() {
  using K = FieldKind;
  static const std::map<std::string_view, std::vector<FieldFormat>> tables = {
      {"repo_contracts",
       {{"l_bh", "合同序号", K::kKey},
        {"l_ztbh", "账套", K::kAccountSet},
        {"l_sclb", "交易市场", K::kCode, kMarket, kMarketLabels},
        {"vc_cjbh", "成交编号", K::kText},
        {"vc_xmbh", "合同编号", K::kText},
        {"l_ywlb", "回购方向", K::kCode, kDirection, kDirectionLabels},
        {"d_sdate", "初始交易日", K::kDate},
        {"d_edate", "购回交易日", K::kDate},
        {"d_tqghr", "提前购回日", K::kDate},
        {"vc_mxkm", "科目编码", K::kText},
        {"vc_xwdm", "席位代码", K::kText},
        {"vc_gddm", "股东代码", K::kText},
        {"vc_qsbh", "执行券商", K::kText},
        {"l_sfjrjg", "是否为金融机构", K::kCode, kYesNo, kYesNoLabels},
        {"vc_hgdm", "回购代码", K::kText},
        {"l_jxff", "总利息摊销方式", K::kCode, "6,7", "开始日至到期日摊销,分段摊销"},
        {"l_clbz", "处理标志", K::kCode, "1,2", "手工,自动"},
        {"vc_llr", "修改人", K::kUser}}},
      {"pledged_bonds",
       {{"l_bh", "合同序号", K::kKey},
        {"l_zqnm", "回购质押证券", K::kSecurity},
        {"en_sl", "证券数量", K::kQuantity}}},
      {"repo_rates",
       {{"l_bh", "合同序号", K::kKey},
        {"d_date", "调整日期", K::kDate},
        {"l_ztbh", "账套", K::kAccountSet},
        {"en_ll", "利率(%)", K::kRate},
        {"l_jxnts", "年计息天数", K::kWhole},
        {"vc_llr", "修改人", K::kUser}}},
      {"repo_segments",
       {{"l_bh", "合同序号", K::kKey},
        {"d_sdate", "开始日期", K::kDate},
        {"d_edate", "结束日期", K::kDate},
        {"en_zlx", "总利息", K::kAmount},
        {"vc_llr", "修改人", K::kUser}}},
      {"repo_flows",
       {{"l_lsbh", "流水号", K::kKey},
        {"l_bh", "合同序号", K::kKey},
        {"l_ztbh", "账套", K::kAccountSet},
        {"vc_type", "业务类别", K::kCode, "MR,ZJ,JX,HK", "初始交易,追加本金,回购结息,回购购回"},
        {"d_date", "业务日期", K::kDate},
        {"en_bjbd", "本金变动", K::kAmount},
        {"en_lxbd", "利息变动", K::kAmount},
        {"en_fy", "费用", K::kAmount},
        {"en_yj", "佣金", K::kAmount},
        {"en_cjje", "成交金额", K::kAmount},
        {"vc_bfzh", "资金账户", K::kText},
        {"d_jxrq", "结息截止日期", K::kDate},
        {"l_jxsfhbfy", "成交金额含费用和佣金", K::kCode, kYesNo, kYesNoLabels},
        {"l_clbz", "处理标志", K::kCode, kFlowOrigin, kFlowOriginLabels},
        {"vc_llr", "修改人", K::kUser}}},
      {"repo_interest",
       {{"l_bh", "合同序号", K::kKey},
        {"d_date", "业务日期", K::kDate},
        {"l_ztbh", "账套", K::kAccountSet},
        {"en_lx", "应计利息", K::kAmount},
        {"l_clbz", "处理标志", K::kCode, kFlowOrigin, kFlowOriginLabels},
        {"vc_llr", "修改人", K::kUser}}},
  };
  return tables;
}

// Columns the history leaves out: the modification time moves with every change and is the
// entry's own time.
bool Hidden(const std::string& column) {
  // Consulted only for columns absent from Tables(), so listing d_modified there would make it
  // visible again.
  return column == "d_modified";
}

}  // namespace

std::string FormatAmount(long long hundredths) {
  return FormatScaledGrouped(hundredths, kAmountScale, 2);
}

std::string FormatRate(long long millionths) {
  return FormatScaledGrouped(millionths, kRateScale, 2);
}

std::string FormatQuantity(long long hundredths) {
  return FormatScaledGrouped(hundredths, kQuantityScale, 0);
}

std::string FormatWhole(long long value) {
  return FormatScaledGrouped(value, 0, 0);
}

// An unknown table gets a shared empty list, which makes ShowAuditEntry show its columns by raw
// name. The reference stays valid because both lists are static.
const std::vector<FieldFormat>& HistoryFields(std::string_view table) {
  static const std::vector<FieldFormat> none;
  const auto& tables = Tables();
  const auto it = tables.find(table);
  return it == tables.end() ? none : it->second;
}

// Looks a name up at most once per code and cache. The result may be empty, meaning no name, and
// the callers then show the code itself. A name changed in the database afterwards is not noticed
// while this object keeps its cache.
std::string HistoryNames::Cached(std::map<std::string, std::string>& cache, const std::string& code,
                                 const char* sql, bool numeric_key) {
  if (const auto it = cache.find(code); it != cache.end()) return it->second;
  std::optional<std::string> name;
  long long number = 0;
  if (db_ && !numeric_key) {
    // With numeric_key set, the code must parse as an integer before it is bound as one; text that
    // does not parse skips the query and counts as having no name.
    name = db_->QueryText(sql, {code});
  } else if (db_ && ParseInt(code, number)) {
    name = db_->QueryText(sql, {number});
  }
  // Misses are stored too, as an empty string, so an unknown code does not query again for every
  // entry that mentions it.
  return cache[code] = name.value_or("");
}

// Keeps the code in front of the name, as in "7_Name", unlike User and Security, which replace the
// stored value altogether.
std::string HistoryNames::AccountSet(const std::string& code) {
  const std::string name =
      Cached(sets_, code, "SELECT vc_name FROM account_sets WHERE l_ztbh = ?", true);
  return name.empty() ? code : code + "_" + name;
}

std::string HistoryNames::User(const std::string& login) {
  const std::string name =
      Cached(users_, login, "SELECT vc_name FROM users WHERE vc_user = ?", false);
  return name.empty() ? login : name;
}

std::string HistoryNames::Security(const std::string& code) {
  const std::string name = Cached(
      securities_, code, "SELECT vc_zqdm || ' ' || vc_zqmc FROM securities WHERE l_zqnm = ?", true);
  return name.empty() ? code : name;
}

std::string ShowStoredValue(const FieldFormat& field, const std::string& stored,
                            HistoryNames& names) {
  long long number = 0;
  // ParseInt fills number before the chosen formatter reads it; text that is not an integer is
  // shown as stored.
  auto scaled = [&](std::string (*format)(long long)) {
    return ParseInt(stored, number) ? format(number) : stored;
  };
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kKey:
      return stored;
    case FieldKind::kWhole:
      return scaled(FormatWhole);
    case FieldKind::kAmount:
      return scaled(FormatAmount);
    case FieldKind::kRate:
      return scaled(FormatRate);
    case FieldKind::kQuantity:
      return scaled(FormatQuantity);
    case FieldKind::kDate: {
      const std::optional<std::string> day = ParseDate(stored);
      return day ? *day : stored;
    }
    case FieldKind::kCode:
      return Label(stored, field.codes, field.labels);
    case FieldKind::kAccountSet:
      return names.AccountSet(stored);
    case FieldKind::kUser:
      return names.User(stored);
    case FieldKind::kSecurity:
      return names.Security(stored);
  }
  // Reached only for a kind without a case above. A new FieldKind needs its own case, or its
  // values appear raw.
  return stored;
}

ShownChange ShowAuditEntry(const std::string& table, const AuditEntry& entry, HistoryNames& names) {
  ShownChange out;
  out.time = entry.time;
  out.user = entry.user;
  out.method = entry.method;
  out.action = entry.op == "INSERT"   ? "新增"
               : entry.op == "UPDATE" ? "修改"
               : entry.op == "DELETE" ? "删除"
                                      : entry.op;
  const std::optional<AuditRow> before = ParseAuditRow(entry.before);
  const std::optional<AuditRow> after = ParseAuditRow(entry.after);
  // Both sides must parse, since a difference against an unreadable row would mislead. The caller
  // still gets time, user, method and action, with ok false and no fields.
  if (!before || !after) {
    out.ok = false;
    return out;
  }
  // The screens' fields in their order, then any column the screens do not show, by name.
  std::vector<FieldFormat> fields = HistoryFields(table);
  std::vector<std::string> others;
  // Both rows are scanned because a column may occur in just one of them; the search in others
  // keeps a column found in both from being listed twice.
  for (const AuditRow* row : {&*before, &*after}) {
    for (const auto& [column, value] : *row) {
      // Named again for the lambda: clang before 16 cannot capture a structured binding.
      const std::string& name = column;
      const bool known = std::any_of(fields.begin(), fields.end(),
                                     [&](const FieldFormat& f) { return name == f.column; });
      if (!known && !Hidden(column) &&
          std::find(others.begin(), others.end(), column) == others.end()) {
        others.push_back(column);
      }
    }
  }
  // Sorting comes before the c_str() calls below, because moving strings around would invalidate
  // pointers into them. For the same reason others must not change while fields is in use.
  std::sort(others.begin(), others.end());
  for (const std::string& column : others) {
    fields.push_back({column.c_str(), column.c_str(), FieldKind::kText});
  }
  auto shown = [&](const AuditRow& row, const FieldFormat& field) {
    // An absent column and a null one both give empty text, so a step from one to the other is not
    // listed as a change.
    const auto it = row.find(std::string_view(field.column));
    return it == row.end() || !it->second ? std::string()
                                          : ShowStoredValue(field, *it->second, names);
  };
  for (const FieldFormat& field : fields) {
    // The sides are compared as shown, not as stored: amounts 12345 and 12350 differ as 123.45 and
    // 123.50, while two stored values with the same text produce no line. Fields empty on both
    // sides drop out the same way, which keeps nulls out of new and deleted records.
    ShownField f{field.caption, shown(*before, field), shown(*after, field)};
    // A change lists what changed; a new or deleted record every value it had (its other side
    // is empty).
    if (f.before == f.after) continue;
    out.fields.push_back(std::move(f));
  }
  return out;
}

// Keys must match the recorded method name exactly, including case. A method without an entry is
// shown by its raw name, so a new writing method needs a line here to read well; an empty name
// stands for a change made outside any method.
std::string MethodWords(const std::string& method) {
  // Every method that changes audited records, and the other writers of the books.
  static const std::map<std::string, std::string, std::less<>> words = {
      {"ADD_ZQZYHG_Hgxx", "新建合同"},
      {"Edit_ZQZYHG_Hgxx", "修改合同"},
      {"Del_ZQZYHG_Hgxx", "删除合同"},
      {"Update_Zyq_Vivivod", "维护质押证券"},
      {"GetZqzyhg_ID", "释放未保存的合同序号"},
      {"GetZqzyhg_Deletell", "删除全部回购利率"},
      {"GetZqzyhg_hgllAdd", "新增回购利率"},
      {"GetZqzyhg_hgllEdit", "修改回购利率"},
      {"GetZqzyhg_hgllDel", "删除回购利率"},
      {"VIVIVOD_FdzlxAdd", "新增分段总利息"},
      {"VIVIVOD_FdzlxEdit", "修改分段总利息"},
      {"VIVIVOD_FdzlxDel", "删除分段总利息"},
      {"Del_VIVIVOD_FdzlxList", "删除分段总利息"},
      {"Add_ZQZYHG_HgLS", "新增回购流水"},
      {"Edit_ZQZYHG_HgLS", "修改回购流水"},
      {"Del_ZQZYHG_HgLS", "删除回购流水"},
      {"Imp_Hgjxls_Zqzyhg", "导入结息"},
      {"GetZqzyhglx_Insert", "新增回购利息"},
      {"GetZqzyhglx_Edit", "修改回购利息"},
      {"GetGpzyhg_Delhglx", "删除回购利息"},
      {"VIVIVOD_AccrueInterest", "清算生成利息"},
      {"VIVIVOD_Restore", "恢复已删除记录"},
      {"(demo data)", "演示数据"},
  };
  if (method.empty()) return "直接修改数据库";
  const auto found = words.find(method);
  return found == words.end() ? method : found->second;
}

}  // namespace kx::server
