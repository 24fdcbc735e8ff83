#pragma once
// The repo rates of a contract: the rate list TZqzyhgLLFrm, its entry dialog TZqzyhgLLSet,
// and the small dialog TZqzyhgLXJSSet that asks for a rate and days per year for the
// total-interest calculations. Rate entries go to the server at once under the contract number.
#include <string_view>

namespace kx::plugin {

// Shows the rate list of contract `contractNo` of account set `accountSet` modally; add, edit
// and delete are offered only when `editable`. True when the dialog closed with OK.
bool ShowRateList(std::string_view accountSet, int contractNo, bool editable);

// Asks for a rate in percent and a number of days per year, both greater than 0. True when
// the user confirmed; then `rate` is the entered rate divided by 100 and `daysPerYear` the
// entered day count. Both are left alone when the user cancelled.
bool AskInterestParameters(double& rate, double& daysPerYear);

}  // namespace kx::plugin
