#pragma once
// The contract list above the flow list in one window, both on the June 2025 contracts of
// account set 1001, against the reference server: what the flow screens' end-to-end tests
// drive.
#include <memory>

#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "plugin/framework/tests/reference_backend.h"

namespace kx::plugin::testing {

// Every flow of the contracts that start in June 2025, and their balances at the month's end.
inline constexpr char kJuneContracts[] =
    "<Param QueryFlag=\"1\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" rqflag=\"0\" "
    "sdate=\"2025-06-01\" edate=\"2025-06-30\" d_date=\"2025-06-30\"/>";

// Puts the contract list (300 high) above the flow list (`flowsHeight` high) on `form`, both
// reading `filter`; the flow list is given the selection its delete action asks for.
inline void PlaceContractAndFlowLists(tk::TForm& form, Filter& filter, int flowsHeight,
                                      TFramTrade_ZQZYHGJY_Hgxx*& contracts,
                                      TFramTrade_ZQZYHGJY_Hgls*& flows) {
  const QueryParams params(&FilterParams, reinterpret_cast<intptr_t>(&filter));
  contracts = new TFramTrade_ZQZYHGJY_Hgxx(&form, params);
  contracts->SetParent(&form);
  contracts->SetBounds(0, 0, 1000, 300);
  flows = new TFramTrade_ZQZYHGJY_Hgls(&form, params);
  flows->SetParent(&form);
  flows->SetBounds(0, 300, 1000, flowsHeight);
  ProvideSelection(*flows);
}

class ContractAndFlowListsTest : public ScreensEndToEndTest {
 protected:
  // The schema is named after `prefix`; each of `days` must be a business day of the calendar.
  // Call with ASSERT_NO_FATAL_FAILURE and return when the test was skipped.
  void OpenLists(const char* prefix, std::initializer_list<const char*> days) {
    ASSERT_NO_FATAL_FAILURE(OpenBackend(prefix));
    if (IsSkipped()) return;
    for (const char* day : days) ASSERT_TRUE(CheckTradingDay(day)) << day;

    form = std::make_unique<tk::TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 700);
    filter.document = kJuneContracts;
    PlaceContractAndFlowLists(*form, filter, 400, contracts, flows);
    form->Show();
  }

  TFramTrade_ZQZYHGJY_Hgxx* contracts = nullptr;
  TFramTrade_ZQZYHGJY_Hgls* flows = nullptr;
};

}  // namespace kx::plugin::testing
