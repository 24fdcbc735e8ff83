#pragma once
// The contracts of an account set offered in an editor's contract drop-down, as the flow and
// interest editors fill theirs. The editors differ in how an entry is labelled and in what they
// choose afterwards; the lookup and the entries are the same.
//
// Failures: a failed lookup is told in a message box and leaves the drop-down empty.
#include <optional>
#include <string>

#include "data/variant.h"
#include "host/kxcontrols.h"

namespace kx::plugin {

// An entry's text from the contract's number and its initial trade date as the server gave it.
using ContractChoiceLabel = std::string (*)(const kx::data::Variant& number,
                                            const kx::data::Variant& start);

// Empties `combo` and offers each contract of `accountSet` under `label`, its key as the value.
// nullopt when there is no account set (then nothing changes) or the lookup failed; else how
// many contracts there are.
std::optional<int> LoadContractChoices(kx::host::TkxComboBoxValue& combo,
                                       const std::string& accountSet, ContractChoiceLabel label);

}  // namespace kx::plugin
