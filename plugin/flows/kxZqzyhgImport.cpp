#include "plugin/flows/kxZqzyhgImport.h"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_set>

#include "data/datetime.h"
#include "host/kxutils.h"
#include "host/waitform.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

namespace kx::plugin {

namespace {

constexpr char kWholeSheet[] = "select * from [$A1:IU65535]";
constexpr char kCheckTitle[] = "导入质押式回购结息数据";
constexpr char kBookTitle[] = "导入债券质押回购结息数据";
constexpr char kReadingText[] = "读取EXCEL数据开始，请稍候...";
constexpr char kCheckingText[] = "正在检查债券质押回购结息数据，请稍候...";
constexpr char kBookingText[] = "正在导入债券质押回购结息数据，请稍候...";
// The status "Imp_Hgjxls_Zqzyhg" answers when the settlement is in the books already.
constexpr int kAlreadyBooked = 1;
// Row lists in the closing reports name this many rows, then "...".
constexpr int kListedRows = 10;

std::string Trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string Cell(const kx::data::RecordSet& rows, int row, int column) {
  if (column >= rows.FieldCount()) return {};
  const kx::data::Variant& value = rows.Value(row, column);
  return value.IsNull() ? std::string() : Trimmed(value.AsText());
}

std::string MarketCode(const std::string& name) {
  if (name == "上海") return "1";
  if (name == "深圳") return "2";
  return {};
}

std::string DirectionCode(const std::string& name) {
  if (name == "融资") return "1351";
  if (name == "融券") return "1353";
  return {};
}

// A date column as the booking reads it: eight characters that name a real day, written
// YYYYMMDD or with one-digit month and day between "/" or "-" (2014/8/2). The checking pass
// refuses anything else, so that no row is refused only once the rows before it are booked.
bool IsSheetDate(const std::string& text) {
  if (text.size() != 8) return false;
  auto digits = [&](std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0;
  const bool compact = digits(0, 4, year) && digits(4, 2, month) && digits(6, 2, day);
  const bool separated = !compact && digits(0, 4, year) && (text[4] == '/' || text[4] == '-') &&
                         text[6] == text[4] && digits(5, 1, month) && digits(7, 1, day);
  // The server keeps no day before 1900.
  return (compact || separated) && year >= 1900 && kx::data::DateTime::IsValidYmd(year, month, day);
}

// "[2],[5]" with up to ten entries, then "..." once.
class RowList {
 public:
  void Add(int row) {
    ++count_;
    if (count_ > kListedRows) {
      if (count_ == kListedRows + 1) text_ += "...";
      return;
    }
    if (!text_.empty()) text_ += ",";
    text_ += "[" + std::to_string(row) + "]";
  }
  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  const std::string& Text() const { return text_; }

 private:
  int count_ = 0;
  std::string text_;
};

// The wait window for one pass: its text with the row being worked on and the bar. A pass of
// many rows updates it every few rows only, so the window itself never slows the import.
class PassProgress {
 public:
  PassProgress(const char* text, int total)
      : text_(text), total_(total), step_(std::max(1, total / 500)) {}
  void At(int row) {
    if (row != 1 && row != total_ && row % step_ != 0) return;
    kx::host::ShowWaitForm(std::string(text_) + "\n第 " + std::to_string(row) + " 行，共 " +
                           std::to_string(total_) + " 行");
    kx::host::SetWaitFormProgress(row, total_);
  }

 private:
  const char* text_;
  int total_;
  int step_;
};

std::string CheckDocument(const SettlementRow& row) {
  return FillTemplate(R"(<param sHTBH="%s" sZTBH="%s" sclb="%s" ywlb="%s" sHTRQ="%s"/>)", row.xmbh,
                      row.ztbh, row.sclb, row.ywlb, row.htrq);
}

// The hourglass and the wait window for the life of one import; on the way out, however it
// ends, the normal cursor, no wait window, and the list refreshed when a row was booked.
class ImportScope {
 public:
  explicit ImportScope(TFramTrade_ZQZYHGJY_Hgls& list) : list_(list) {
    tk::Application().SetCursor(tk::crHourGlass);
    kx::host::ShowWaitForm(kReadingText);
  }
  ~ImportScope() {
    tk::Application().SetCursor(tk::crDefault);
    kx::host::CloseWaitForm();
    if (booked > 0) list_.RefreshList();
  }
  ImportScope(const ImportScope&) = delete;
  ImportScope& operator=(const ImportScope&) = delete;

  int booked = 0;

 private:
  TFramTrade_ZQZYHGJY_Hgls& list_;
};

// Runs the checking pass over the data rows; false when a row was refused (and told).
bool CheckRows(const kx::data::RecordSet& rows) {
  const int total = rows.RowCount() - 1;
  PassProgress progress(kCheckingText, total);
  for (int n = 1; n <= total; ++n) {
    progress.At(n);
    const SettlementRow row = ReadSettlementRow(rows, n);
    if (const std::string refusal = CheckSettlementRow(row); !refusal.empty()) {
      kx::host::kxMsgBox(refusal, kCheckTitle, kMbWarning);
      return false;
    }
    if (CallService(method::Zqzyhglsjx_Import_Check, CheckDocument(row),
                    FailureBox::Always(kCheckTitle, kMbWarning))
            .Failed())
      return false;
  }
  return true;
}

using AccountSet = std::unordered_set<std::string>;

// The fund accounts known for an account set, or none when the answer holds no record set;
// nullopt when the call failed (and was told).
std::optional<AccountSet> FundAccounts(const std::string& ztbh) {
  const ServiceAnswer answer =
      CallService(method::AccountCode_List, FillTemplate(R"(<param ztbh="%s"/>)", ztbh),
                  FailureBox::WithText("获取账户信息", kMbError));
  if (answer.Failed()) return std::nullopt;
  AccountSet accounts;
  const int column = answer.rows ? answer.rows->FieldIndex("vc_zh") : -1;
  for (int r = 0; column >= 0 && r < answer.RowCount(); ++r)
    accounts.insert(answer.rows->Value(r, column).AsText());
  return accounts;
}

// The fund accounts of every account set the file names, each asked for once, before
// anything is booked: a row's fund account is looked up in its own account set. A file of
// the header only asks for the navigation window's choice. Nullopt when a call failed.
std::optional<std::map<std::string, AccountSet>> FundAccountsOfRows(const kx::data::RecordSet& rows,
                                                                    const std::string& fund_id) {
  std::vector<std::string> sets;
  for (int n = 1; n < rows.RowCount(); ++n) {
    const std::string ztbh = ReadSettlementRow(rows, n).ztbh;
    if (std::find(sets.begin(), sets.end(), ztbh) == sets.end()) sets.push_back(ztbh);
  }
  if (sets.empty()) sets.push_back(fund_id);
  std::map<std::string, AccountSet> accounts;
  for (const std::string& ztbh : sets) {
    auto known = FundAccounts(ztbh);
    if (!known) return std::nullopt;
    accounts.emplace(ztbh, std::move(*known));
  }
  return accounts;
}

// What the booking pass tells the user at its end, however it ends. Rows are named by sheet
// row, the header being row 1, so the user finds them in the workbook as numbered there.
struct BookingReport {
  RowList missing_accounts;  // booked (or found booked) with the fund account left empty
  RowList skipped;           // found in the books already
  int booked = 0;
};

constexpr char kSheetRows[] = "（工作表行号，表头为第1行）";

void ShowClosingReports(const BookingReport& report) {
  if (!report.missing_accounts.Empty())
    kx::host::kxMsgBox(std::string("以下行号的资金账户信息在系统中不存在") + kSheetRows + ":\n\r" +
                           report.missing_accounts.Text(),
                       kBookTitle, kMbWarning);
  if (!report.skipped.Empty())
    kx::host::kxMsgBox("以下" + std::to_string(report.skipped.Count()) +
                           "行结息数据已在系统中登记，未重复导入" + kSheetRows + ":\n\r" +
                           report.skipped.Text(),
                       kBookTitle, kMbInformation);
}

void ShowUnexpectedFailure(const std::exception& e) {
  kx::host::kxMsgBox(std::string("导入债券质押回购结息数据出错：") + e.what(), kBookTitle,
                     kMbError);
}

// The booking pass: every data row in order, stopping at the first row that cannot be booked
// (and telling why); the rows before it stay booked and are in `report`.
void BookRows(const kx::data::RecordSet& rows, const std::map<std::string, AccountSet>& accounts,
              BookingReport& report) {
  const int total = rows.RowCount() - 1;
  PassProgress progress(kBookingText, total);
  for (int n = 1; n <= total; ++n) {
    const int sheet_row = n + 1;
    SettlementRow row = ReadSettlementRow(rows, n);
    const ServiceAnswer found = CallService(method::Get_HgxxBh_Imp, CheckDocument(row));
    // The key comes from this row's own answer only: an answer without it stops the import
    // rather than booking on another row's contract.
    const kx::data::Variant& key = found.First("L_BH");
    if (found.status < 1 || key.IsNull() || key.AsText().empty()) {
      const std::string text =
          found.status >= 1 && found.error.empty()
              ? "账套" + row.ztbh + "的合同编号" + row.xmbh + "未找到对应的回购合同"
              : found.error;
      kx::host::kxMsgBox(text, kCheckTitle, kMbWarning);
      return;
    }
    const auto own = accounts.find(row.ztbh);
    const bool unknown_account =
        !row.bfzh.empty() && (own == accounts.end() || own->second.count(row.bfzh) == 0);
    if (unknown_account) row.bfzh.clear();
    progress.At(n);
    const ServiceAnswer booked = CallService(
        method::Imp_Hgjxls_Zqzyhg,
        FillTemplate(R"(<param l_bh="%s" l_ztbh="%s" d_date="%s" en_bj="%s" en_lx="%s" )"
                     R"(ywlb="%s" d_jxrq="%s" lywlb="%s" bfzh="%s"/>)",
                     key.AsText(), row.ztbh, row.date, "0", row.amount, "JX", row.jxrq, row.ywlb,
                     row.bfzh));
    if (booked.Failed()) {
      kx::host::kxMsgBox("导入债券质押回购结息数据出错，请检查导入文件：\r" + booked.error,
                         kBookTitle, kMbWarning);
      return;
    }
    // Listed only once the row is in the books: a row that failed was not booked at all.
    if (unknown_account) report.missing_accounts.Add(sheet_row);
    if (booked.status == kAlreadyBooked) {
      report.skipped.Add(sheet_row);
    } else {
      ++report.booked;
    }
  }
}

void RunImport(TFramTrade_ZQZYHGJY_Hgls& list, const std::string& fund_id,
               const std::string& file) {
  ImportScope scope(list);
  if (kx::data::ToUpperAscii(tk::ExtractFileExt(file)) != ".XLS") return;

  kx::data::RecordSet rows;
  std::string why;
  if (!ReadWorkbook(kWholeSheet, file, false, rows, {}, &why)) {
    kx::host::kxMsgBox(why.empty() ? "打开文件失败" : "打开文件失败\r\n" + why, "导入账套分类数据",
                       kMbWarning);
    return;
  }
  if (rows.RowCount() == 0) return;
  if (!CheckRows(rows)) return;
  const auto accounts = FundAccountsOfRows(rows, fund_id);
  if (!accounts) return;

  BookingReport report;
  try {
    BookRows(rows, *accounts, report);
  } catch (const std::exception& e) {
    ShowUnexpectedFailure(e);
  }
  scope.booked = report.booked;
  ShowClosingReports(report);
}

}  // namespace

SettlementRow ReadSettlementRow(const kx::data::RecordSet& rows, int row) {
  SettlementRow r;
  r.ztbh = Cell(rows, row, 0);
  r.xmbh = Cell(rows, row, 1);
  r.sclb = MarketCode(Cell(rows, row, 2));
  r.ywlb = DirectionCode(Cell(rows, row, 3));
  r.jxrq = Cell(rows, row, 4);
  r.date = Cell(rows, row, 5);
  r.amount = Cell(rows, row, 6);
  r.bfzh = Cell(rows, row, 7);
  r.htrq = Cell(rows, row, 8);
  return r;
}

std::string CheckSettlementRow(const SettlementRow& row) {
  auto refused = [](const char* what) {
    return std::string("读取失败：") + what + "！请重新核对文件后再导入！";
  };
  if (row.ztbh.empty()) return refused("帐套编号不可为空");
  if (row.xmbh.empty()) return refused("合同编号不可为空");
  if (row.sclb.empty()) return refused("交易市场不正确");
  if (row.ywlb.empty()) return refused("回购方向不正确");
  if (!IsSheetDate(row.jxrq)) return refused("利息截止日期格式不正确");
  if (!IsSheetDate(row.date)) return refused("结息日期格式不正确");
  if (row.amount.empty()) return refused("结息金额不可为空");
  return {};
}

void ImportSettlementFlows(TFramTrade_ZQZYHGJY_Hgls& list) {
  const std::optional<std::string> document = list.Params().Fetch();
  if (!document) return;
  const std::string fund_id = ParamValue(*document, "FundID");
  if (fund_id.empty()) return;

  tk::TOpenDialog dialog(nullptr);
  dialog.Title = "选择导入的债券交易数据文件";
  dialog.Filter = "Excel文件|*.xls";
  dialog.DefaultExt = "*.xls";
  if (!dialog.Execute()) return;
  try {
    RunImport(list, fund_id, dialog.FileName);
  } catch (const std::exception& e) {
    ShowUnexpectedFailure(e);
  }
}

}  // namespace kx::plugin
