// Opening positions: the open contracts of a house that already holds repos, with their
// history, from a migration workbook. Every record is booked by the same methods the screens
// call (reserve, rates, segments, save, pledged bonds, flows, interest), inside this one call,
// so a migrated contract passes the same checks and leaves the same audit trail as one entered
// by hand. A contract already in the books (same account set, market, direction, number and
// initial trade day) is left as it is, so loading the file again changes nothing.
#include <map>
#include <set>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "server/handler_util.h"
#include "server/reference_load.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// One sheet of the workbook as it must look. Headings stand in column order, because LoadOpening
// compares them by position and BookContract then reads cells by the same positions.
struct SheetLayout {
  const char* name;
  std::vector<const char*> headings;
  bool required;
};

// The contract sheet's columns are the contract editor's fields; the others name their
// contract by account set and contract number.
const std::vector<SheetLayout>& Layouts() {
  // A column's place here is the index BookContract passes to Line::At, so moving or inserting a
  // heading means changing those indexes too. The contract number sits at index 3 in the contract
  // sheet but at index 1 in the others, which is how LoadOpening links them.
  static const std::vector<SheetLayout> layouts = {
      {"合同",
       {"账套编号", "交易市场", "回购方向", "合同编号", "成交编号", "初始交易日", "购回交易日",
        "提前购回日", "科目代码", "席位代码", "券商编号", "股东代码", "资金账号", "初始交易金额",
        "手续费", "佣金", "总利息", "总利息摊销方式", "是否为金融机构"},
       true},
      {"利率", {"账套编号", "合同编号", "调整日期", "利率(%)", "年计息天数"}, false},
      {"分段", {"账套编号", "合同编号", "开始日期", "结束日期", "总利息"}, false},
      {"质押券", {"账套编号", "合同编号", "证券代码", "数量"}, false},
      {"流水",
       {"账套编号", "合同编号", "业务类别", "业务日期", "本金", "利息", "手续费", "佣金",
        "资金账号", "结息截止日期"},
       false},
      {"利息", {"账套编号", "合同编号", "日期", "应计利息"}, false},
  };
  // The list's order is also the order in which layout and linking problems are reported.
  return layouts;
}

// One non-blank row of a sheet, its cells already trimmed. The number is the row as the user sees
// it in the workbook and is used only in messages.
struct Line {
  long long number;
  std::vector<std::string> cells;
  // A column past the end reads as empty text, so short rows need no check by the caller. The
  // reference points into the line itself or to the shared empty string, so it must not outlive
  // the line.
  const std::string& At(std::size_t i) const {
    static const std::string empty;
    return i < cells.size() ? cells[i] : empty;
  }
};

// A row of the contract sheet together with the rows of the other sheets that name it, which keep
// their sheet order.
struct Contract {
  Line line;
  std::map<std::string, std::vector<Line>> children;  // sheet -> its rows for this contract
};

// The business methods, called as the screens call them.
const Registry& Methods() {
  // Built once, on the first call, and shared by every later load.
  static const Registry registry = [] {
    Registry r;
    RegisterAllHandlers(r);
    return r;
  }();
  return registry;
}

// Calls registered methods from within this call. Each runs on the caller's database connection
// and with the caller's user and rights, so its writes fall inside the savepoints LoadOpening
// sets.
class Booker {
 public:
  explicit Booker(Context& ctx) : ctx_(ctx) {}

  // Runs one method with the attributes given; the refusal text, or "" when it went through.
  std::string Call(const char* method,
                   const std::vector<std::pair<std::string, std::string>>& attributes,
                   Answer* answer = nullptr, const std::string& body = {}) {
    // Without a body, the attributes alone make up the request document.
    kx::data::ParamDoc doc("Param");
    for (const auto& [name, value] : attributes) doc.Set(name, value);
    std::string xml = doc.ToXml().xml;
    // With a body, the body becomes the document and the attributes are written onto its root
    // element, because such a method reads its rows and its parameters from the same XML.
    if (!body.empty()) {
      xml = body;
      for (const auto& [name, value] : attributes) {
        auto set = kx::data::SetRootAttribute(xml, name, value);
        if (set.ok) xml = std::move(set.xml);
      }
    }
    // The text is parsed back so that the method gets both forms it may read: the parameters and
    // the raw XML.
    const kx::data::ParamDocResult parsed = kx::data::ParseParamDoc(xml);
    if (!parsed.ok) return "参数格式不正确：" + parsed.error;
    Context sub(ctx_.user, ctx_.db, parsed.doc, xml, ctx_.Rights());
    const Registry::Entry* entry = Methods().Find(method);
    Answer a = entry->handler(sub);
    if (answer) *answer = a;
    // Only a negative status is a refusal; 0 and above count as success. A refusal without a text
    // gets a general one, since an empty string would tell the caller that the call went through.
    return a.status < 0 ? (a.error.empty() ? std::string("未能保存") : a.error) : std::string();
  }

 private:
  Context& ctx_;
};

// Turns a shown name into its stored code, such as 上海 into 1. A cell that matches no choice is
// passed on unchanged, so the business method that receives it judges it and words the refusal.
std::string Code(const char* choices, const std::string& cell) {
  return StoredChoice(choices, cell).value_or(cell);
}

std::string Market(const std::string& cell) {
  return Code("1=上海|2=深圳", cell);
}
std::string Direction(const std::string& cell) {
  return Code("1351=融资回购|1353=融券回购", cell);
}
// Three wordings of a repurchase share the stored code HK, so 提前购回 and 购回 are booked as the same
// flow type.
std::string FlowType(const std::string& cell) {
  return Code("ZJ=追加本金|JX=回购结息|HK=购回|HK=回购购回|HK=提前购回", cell);
}

// A pledged-bond rowset as the pledged-bond window sends it.
std::string BondRowset(const std::vector<std::pair<long long, std::string>>& bonds) {
  // The quantity stays the text of the cell, so nothing is rounded or reformatted before the
  // pledged-bond method reads it.
  kx::data::RecordSet rs;
  rs.AddField({"l_zqnm", kx::data::FieldType::Integer});
  rs.AddField({"en_sl", kx::data::FieldType::Text});
  for (const auto& [zqnm, quantity] : bonds) {
    rs.AddRow({kx::data::Variant(static_cast<std::int64_t>(zqnm)), kx::data::Variant(quantity)});
  }
  return kx::data::WriteRowset(rs);
}

// What a load booked, for its answer. A contract that is rolled back is not subtracted again; that
// does no harm, because one refusal fails the whole load and the totals are then not reported.
struct Totals {
  long long contracts = 0, existing = 0, flows = 0, rates = 0, segments = 0, bonds = 0,
            interest = 0;
};

// Books one contract and its history; the first refusal with its sheet and row, or "".
std::string BookContract(Context& ctx, Booker& book, const Contract& c, Totals& totals) {
  const Line& l = c.line;
  // Prefix that names the sheet and row of a refusal, for example 工作表『利率』第5行.
  auto at = [&](const char* sheet, const Line& line) {
    return std::string("工作表『") + sheet + "』第" + std::to_string(line.number) + "行：";
  };
  long long ztbh = 0;
  // These numbers serve only the lookups made here, for an existing contract and for bond codes.
  // The booking methods get the texts and check them themselves.
  ParseInt(l.At(0), ztbh);
  const std::string sclb = Market(l.At(1)), ywlb = Direction(l.At(2));
  const auto sdate = ParseDate(l.At(5));
  long long sclb_n = 0, ywlb_n = 0;
  ParseInt(sclb, sclb_n);
  ParseInt(ywlb, ywlb_n);
  // A day that cannot be read skips this lookup, and the save method then receives the cell as it
  // stands.
  if (sdate &&
      ctx.db.QueryInt("SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ? AND l_sclb = ? "
                      "AND l_ywlb = ? AND vc_xmbh = ? AND d_sdate = ?",
                      {ztbh, sclb_n, ywlb_n, l.At(3), *sdate})
              .value_or(0) > 0) {
    // Returning before a number is reserved means the contract's rates, bonds, flows and interest
    // in the file are passed over with it.
    ++totals.existing;
    return {};
  }
  Answer reserved;
  if (std::string e = book.Call("GetZqzyhg_ID", {}, &reserved); !e.empty())
    return at("合同", l) + e;
  const auto rs = kx::data::ParseRowset(reserved.result);
  if (!rs.ok || rs.rs.RowCount() == 0) return at("合同", l) + "未能取得合同序号";
  // The reserved number, kept as text because each following call sends it as an attribute.
  const std::string id = rs.rs.Value(0, "l_id").AsText();

  // A sheet without rows for this contract gives a shared empty list, so the loops below simply do
  // not run.
  auto children = [&](const char* sheet) -> const std::vector<Line>& {
    static const std::vector<Line> none;
    const auto it = c.children.find(sheet);
    return it == c.children.end() ? none : it->second;
  };
  // Rates and segments are recorded under the reserved number before the contract is saved; bonds,
  // flows and interest follow the save because they belong to a contract that exists.
  for (const Line& r : children("利率")) {
    if (std::string e = book.Call("GetZqzyhg_hgllAdd", {{"l_bh", id},
                                                        {"d_date", r.At(2)},
                                                        {"l_ztbh", l.At(0)},
                                                        {"en_ll", r.At(3)},
                                                        {"en_njxts", r.At(4)}});
        !e.empty()) {
      // The rate method answers a repeated adjustment date with the bare text -2, which is put
      // into words here.
      return at("利率", r) + (e == "-2" ? "该调整日期的利率重复" : e);
    }
    ++totals.rates;
  }
  for (const Line& r : children("分段")) {
    if (std::string e =
            book.Call("VIVIVOD_FdzlxAdd",
                      {{"l_bh", id}, {"sdate", r.At(2)}, {"edate", r.At(3)}, {"en_zlx", r.At(4)}});
        !e.empty()) {
      return at("分段", r) + e;
    }
    ++totals.segments;
  }
  // The attributes do not follow the sheet's column order: index 12, the fund account, goes to
  // bfzh, while index 13, the initial amount, goes to csje. Check each index against Layouts when
  // changing either.
  if (std::string e = book.Call("ADD_ZQZYHG_Hgxx",
                                {{"ItemID", id},       {"ztbh", l.At(0)},
                                 {"sclb", sclb},       {"ywlb", ywlb},
                                 {"mxkm", l.At(8)},    {"cjbh", l.At(4)},
                                 {"xmbh", l.At(3)},    {"csjyr", l.At(5)},
                                 {"ghjyr", l.At(6)},   {"tqghr", l.At(7)},
                                 {"xwdm", l.At(9)},    {"qsbh", l.At(10)},
                                 {"gddm", l.At(11)},   {"csje", l.At(13)},
                                 {"fy", l.At(14)},     {"yj", l.At(15)},
                                 {"bfzh", l.At(12)},   {"zlx", l.At(16)},
                                 {"L_JXFF", l.At(17)}, {"l_sfjrjg", Code("1=是|0=否", l.At(18))}});
      !e.empty()) {
    return at("合同", l) + e;
  }
  ++totals.contracts;
  std::vector<std::pair<long long, std::string>> bonds;
  for (const Line& r : children("质押券")) {
    // A bond code is looked up within the contract's own market, since the code alone does not say
    // which market is meant.
    const auto zqnm = ctx.db.QueryInt(
        "SELECT l_zqnm FROM securities WHERE l_sclb = ? AND vc_zqdm = ?", {sclb_n, r.At(2)});
    if (!zqnm) return at("质押券", r) + "没有这个证券：" + r.At(2);
    bonds.emplace_back(*zqnm, r.At(3));
  }
  // All bonds go in one call, as the window sends them, so a refusal cannot be tied to a single
  // row and is reported at the first bond row. An unknown code was already reported at its own row
  // above.
  if (!bonds.empty()) {
    if (std::string e =
            book.Call("Update_Zyq_Vivivod", {{"ItemID", id}}, nullptr, BondRowset(bonds));
        !e.empty()) {
      return at("质押券", children("质押券").front()) + e;
    }
    totals.bonds += static_cast<long long>(bonds.size());
  }
  // Account set, direction, market and interest method come from the contract's row, because the
  // flow sheet has no columns for them. Flows are booked in sheet order.
  for (const Line& r : children("流水")) {
    if (std::string e = book.Call("Add_ZQZYHG_HgLS", {{"ItemID", "0"},
                                                      {"ztbh", l.At(0)},
                                                      {"HTXXID", id},
                                                      {"ywlb", ywlb},
                                                      {"sclb", sclb},
                                                      {"ywrq", r.At(3)},
                                                      {"vc_type", FlowType(r.At(2))},
                                                      {"csje", r.At(4)},
                                                      {"zlx", r.At(5)},
                                                      {"fy", r.At(6)},
                                                      {"yj", r.At(7)},
                                                      {"bfzh", r.At(8)},
                                                      {"jxrq", r.At(9)},
                                                      {"L_JXFF", l.At(17)}});
        !e.empty()) {
      return at("流水", r) + e;
    }
    ++totals.flows;
  }
  for (const Line& r : children("利息")) {
    if (std::string e = book.Call("GetZqzyhglx_Insert", {{"l_bh", id},
                                                         {"l_ztbh", l.At(0)},
                                                         {"d_date", r.At(2)},
                                                         {"en_lx", r.At(3)},
                                                         {"ywlb", ywlb}});
        !e.empty()) {
      return at("利息", r) + e;
    }
    ++totals.interest;
  }
  return {};
}

// Works in stages: group the rows by sheet, check the layout, link rows to contracts, then book. A
// stage that finds problems ends the load before the next one starts, so cells are read by
// position only after the headings have proved right.
Answer LoadOpening(Context& ctx) {
  Params p(ctx.params);
  const bool dry_run = p.Text("dryrun") == "1";
  // A dry run asks for the same right as a real load.
  if (std::string refusal = CheckReferenceAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  const kx::data::RowsetResult parsed = kx::data::ParseRowset(ctx.xml);
  if (!parsed.ok) return Fail("文件内容格式不正确：" + parsed.error);
  const kx::data::RecordSet& rs = parsed.rs;
  // The sheets as they came, in order.
  std::map<std::string, std::vector<Line>> sheets;
  const int sheet_col = rs.FieldIndex("vc_sheet"), row_col = rs.FieldIndex("l_row");
  if (sheet_col < 0) return Fail("文件内容格式不正确：缺少工作表名");
  for (int r = 0; r < rs.RowCount(); ++r) {
    // Without a row number column, the record's position stands in: the third record is reported
    // as row 3.
    Line line{row_col >= 0 ? rs.Value(r, row_col).AsInt(r + 1) : r + 1, {}};
    bool blank = true;
    // Cells are the fields c1, c2 and so on up to the first missing name. All sheets share these
    // fields, so a narrow sheet's lines end in empty cells.
    for (int c = 1; rs.FieldIndex("c" + std::to_string(c)) >= 0; ++c) {
      const auto& v = rs.Value(r, rs.FieldIndex("c" + std::to_string(c)));
      line.cells.push_back(v.IsNull() ? std::string() : TrimCell(v.AsText()));
      blank = blank && line.cells.back().empty();
    }
    // Blank rows are dropped, while the rest keep their own row numbers. The first row left in a
    // sheet is taken as its heading row.
    if (!blank) sheets[rs.Value(r, sheet_col).AsText()].push_back(std::move(line));
  }

  std::string problems;
  std::size_t count = 0;
  // Every problem is counted but only the first kMaxLoadProblems are kept as text. The count, not
  // the text, decides whether the load goes on.
  auto problem = [&](const std::string& text) {
    if (++count <= kMaxLoadProblems) problems += (problems.empty() ? "" : "\n") + text;
  };
  // A misspelt sheet name has to be reported, or an optional sheet would look absent and its rows
  // would be left out unnoticed.
  for (const auto& [name, lines] : sheets) {
    bool known = false;
    for (const SheetLayout& layout : Layouts()) known = known || name == layout.name;
    if (!known) problem("工作表『" + name + "』：不认识的工作表");
  }
  for (const SheetLayout& layout : Layouts()) {
    const auto it = sheets.find(layout.name);
    if (it == sheets.end() || it->second.empty()) {
      if (layout.required)
        problem(std::string("工作表『") + layout.name + "』：是空的，没有标题行和数据");
      continue;
    }
    const Line& head = it->second.front();
    // Running to the longer of the two lists catches both a missing heading and an extra one. The
    // bond sheet has 4 headings, so with 19 cell fields its columns 5 to 19 must be empty.
    for (std::size_t c = 0; c < std::max(layout.headings.size(), head.cells.size()); ++c) {
      const std::string want = c < layout.headings.size() ? layout.headings[c] : "";
      if (want == head.At(c)) continue;
      problem(
          std::string("工作表『") + layout.name + "』第" + std::to_string(head.number) + "行第" +
          std::to_string(c + 1) + "列：" +
          (want.empty() ? "多余的列" : "标题应为『" + want + "』，文件中为『" + head.At(c) + "』"));
    }
    // Reports a value that stands under no heading, at most once per row.
    for (std::size_t r = 1; r < it->second.size(); ++r) {
      const Line& line = it->second[r];
      for (std::size_t c = layout.headings.size(); c < line.cells.size(); ++c) {
        if (line.cells[c].empty()) continue;
        problem(std::string("工作表『") + layout.name + "』第" + std::to_string(line.number) +
                "行第" + std::to_string(c + 1) + "列：多余的列，该列没有标题");
        break;
      }
    }
    if (layout.required && it->second.size() < 2) {
      problem(std::string("工作表『") + layout.name + "』：只有标题行，没有数据");
    }
  }
  const std::string head = "文件未导入，请改正以下问题后重新导入：\n";
  if (count) return Fail(head + problems);

  // Contracts by account set and number; every other row must name one of them.
  std::map<std::pair<std::string, std::string>, Contract> contracts;
  // Remembers the file's order for booking, since the map sorts by key.
  std::vector<std::pair<std::string, std::string>> order;
  const auto& main = sheets["合同"];
  for (std::size_t r = 1; r < main.size(); ++r) {
    // The other sheets name a contract by account set and number alone, so the pair must be unique
    // in the file even across markets and directions. It is compared as text.
    const auto key = std::make_pair(main[r].At(0), main[r].At(3));
    if (contracts.count(key)) {
      problem("工作表『合同』第" + std::to_string(main[r].number) + "行：与第" +
              std::to_string(contracts[key].line.number) + "行的账套和合同编号重复");
      continue;
    }
    contracts[key].line = main[r];
    order.push_back(key);
  }
  for (const SheetLayout& layout : Layouts()) {
    if (layout.required) continue;
    const auto it = sheets.find(layout.name);
    if (it == sheets.end()) continue;
    for (std::size_t r = 1; r < it->second.size(); ++r) {
      const Line& line = it->second[r];
      const auto found = contracts.find({line.At(0), line.At(1)});
      if (found == contracts.end()) {
        problem(std::string("工作表『") + layout.name + "』第" + std::to_string(line.number) +
                "行：合同工作表中没有账套" + line.At(0) + "的合同" + line.At(1));
        continue;
      }
      found->second.children[layout.name].push_back(line);
    }
  }
  if (count) return Fail(head + problems);

  // Each contract in a savepoint of its own: a refused one is taken back and the others still
  // run, so the answer names every contract's first problem; any problem refuses the whole
  // load, and a dry run takes everything back.
  ctx.db.Exec("SAVEPOINT opening_load");
  Booker book(ctx);
  Totals totals;
  for (const auto& key : order) {
    ctx.db.Exec("SAVEPOINT opening_contract");
    const std::string e = BookContract(ctx, book, contracts[key], totals);
    if (!e.empty()) {
      problem(e);
      // Rolling back to a savepoint leaves the savepoint itself in place, so the release below is
      // needed after a refusal as well as after a success.
      ctx.db.Exec("ROLLBACK TO SAVEPOINT opening_contract");
    }
    ctx.db.Exec("RELEASE SAVEPOINT opening_contract");
  }
  if (count) {
    // Tells the user how many problems there are when not all of them are listed.
    if (count > kMaxLoadProblems) problems += "\n……共" + std::to_string(count) + "处问题";
    return Fail(head + problems);
  }
  // The totals live in memory and survive the rollback, so a dry run reports the counts a real
  // load would. The reserved numbers and the counter are taken back with the rest.
  if (dry_run) ctx.db.Exec("ROLLBACK TO SAVEPOINT opening_load");
  ctx.db.Exec("RELEASE SAVEPOINT opening_load");
  return Ok(
      ValuesRowset({{"l_contracts", OutKind::kInt},
                    {"l_existing", OutKind::kInt},
                    {"l_flows", OutKind::kInt},
                    {"l_rates", OutKind::kInt},
                    {"l_segments", OutKind::kInt},
                    {"l_bonds", OutKind::kInt},
                    {"l_interest", OutKind::kInt},
                    {"l_dryrun", OutKind::kInt}},
                   {{SqlValue(totals.contracts), SqlValue(totals.existing), SqlValue(totals.flows),
                     SqlValue(totals.rates), SqlValue(totals.segments), SqlValue(totals.bonds),
                     SqlValue(totals.interest), SqlValue(dry_run ? 1LL : 0LL)}}));
}

}  // namespace

void RegisterOpeningHandlers(Registry& registry) {
  registry.Add("Admin_LoadOpening", Access::kWrite, LoadOpening);
}

}  // namespace kx::server
