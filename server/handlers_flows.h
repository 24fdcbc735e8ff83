// Pieces shared by the flow, interest and import handlers: the contract a record belongs to,
// the filter of the list queries, and the checked booking of one flow.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/audit_json.h"
#include "server/calendar.h"
#include "server/db.h"
#include "server/handler.h"
#include "server/handler_util.h"

namespace kx::server {

// A saved contract as the flow and interest rules need it. Dates are yyyy-mm-dd; the buy-back
// dates are empty when not set.
struct RepoContract {
  long long l_bh = 0;
  long long l_ztbh = 0;
  long long l_sclb = 0;
  long long l_ywlb = 0;
  std::string vc_xmbh;
  std::string d_sdate;
  std::string d_edate;
  std::string d_tqghr;
  std::optional<long long> l_jxff;

  // The day the repo ends: the early buy-back date when set, else the buy-back date ("" when
  // neither is set).
  const std::string& EndDate() const { return d_tqghr.empty() ? d_edate : d_tqghr; }
};

std::optional<RepoContract> LoadRepoContract(Db& db, long long l_bh);
// The columns LoadRepoContract reads, of repo_contracts as "c", their kinds, and the contract
// of a row that starts with them: for a caller that reads more beside the contract in one
// statement.
extern const char* const kRepoContractColumns;
const std::vector<ColumnKind>& RepoContractKinds();
RepoContract RepoContractOf(const DbRow& row);

// The filter of a list query over contracts aliased "c": the account sets of `FundID` that the
// session user may see (none chosen: no rows), `sclb` and `hgfx` ("0", empty or missing: all).
// Appends " AND ..." conditions with their parameters; returns "" or a refusal text.
std::string AppendListFilter(Context& ctx, Params& p, std::string& where, SqlParams& params);

// The condition of an advanced query, on the contracts joined as `c`: the date kind `rqflag`
// (0, the default, the initial trade date; 1 the buy-back date) lies between `sdate` and
// `edate`, both required and in order. Appends " AND ..." with its parameters; returns "" or
// a refusal text.
std::string AppendContractDateRange(Params& p, std::string& where, SqlParams& params);

// The largest amount the flow editor accepts, 999999999999.99, in hundredths.
inline constexpr long long kMaxFlowAmount = 99'999'999'999'999LL;

// One flow as booked. Amounts are in hundredths; only the amounts the type carries are kept
// (see NormaliseFlow).
struct FlowValues {
  std::string vc_type;  // MR ZJ JX HK
  std::string d_date;
  long long en_bjbd = 0;
  long long en_lxbd = 0;
  long long en_fy = 0;
  long long en_yj = 0;
  std::string vc_bfzh;
  std::string d_jxrq;  // JX only
};

// Checks a flow against its contract (business day, not before the contract's start, required
// amounts of its type, amounts within the editor's maximum, known fund account) and clears the
// amounts its type does not carry, so that a hidden field of the editor never reaches the books.
// Returns "" or a refusal text.
std::string NormaliseFlow(Context& ctx, const RepoContract& contract, FlowValues& flow);

// NormaliseFlow in two steps, so that a caller can send the lookups the checks need together
// with its own statements: AskFlowLookups gives them ahead (Db::QueryAhead; `ztbh` is the
// contract's account set) and refuses an unknown type before asking anything; once the next
// statement has run (or Db::Flush), CheckFlow decides as NormaliseFlow does. `out` must outlive
// that statement.
struct FlowLookups {
  DayStatus day;
  bool known_account = true;
};
std::string AskFlowLookups(Context& ctx, long long ztbh, const FlowValues& flow, FlowLookups& out);
std::string CheckFlow(const RepoContract& contract, FlowValues& flow, const FlowLookups& lookups);

// Inserts a checked flow entered by the session user and returns its number. The trade amount
// and the fee rule come from the account set's own parameter, not from the client.
long long InsertFlow(Context& ctx, const RepoContract& contract, const FlowValues& flow);

// InsertFlow for a caller that needs no flow number: the insert waits and goes to the database
// with the next statement (on PostgreSQL with the call's COMMIT), under the fee rule given.
void InsertFlowAhead(Context& ctx, const RepoContract& contract, const FlowValues& flow,
                     bool fee_rule);

// The trade amount of a flow under the account set's fee rule; sets `fee_rule` to the rule used.
long long FlowTradeAmount(Context& ctx, const RepoContract& contract, const FlowValues& flow,
                          bool& fee_rule);

// After a change of a contract's flows: the principal balance (MR + ZJ - HK) must never fall
// below zero on any day. Returns "" or the first day on which it does.
std::string FirstOverdrawnDay(Db& db, long long l_bh);
// The refusal of a booked flow of `type` that left the contract overdrawn, or "".
std::string BalanceRefusal(Db& db, const RepoContract& contract, const std::string& type);

// Books a deleted contract again from its row and its initial trade's as the audit trail kept
// them, under its own number and the initial trade's own, through the checks a new contract
// meets today (number free, business days, amounts, fund account, codes, interest method).
// `side_tables` books its pledged bonds, rates and segments once the contract row is in (they
// refer to it); `with_segments` says segments are among them, which the total-interest method
// by segments needs. Returns "" or the refusal; a refusal leaves whatever was booked to the
// call's rollback.
std::string RebookContract(Context& ctx, const AuditRow& contract, const AuditRow& initial_trade,
                           bool with_segments, const std::function<void()>& side_tables);

}  // namespace kx::server
