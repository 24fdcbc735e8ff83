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
    const QueryParams params(&FilterParams, reinterpret_cast<intptr_t>(&filter));
    contracts = new TFramTrade_ZQZYHGJY_Hgxx(form.get(), params);
    contracts->SetParent(form.get());
    contracts->SetBounds(0, 0, 1000, 300);
    flows = new TFramTrade_ZQZYHGJY_Hgls(form.get(), params);
    flows->SetParent(form.get());
    flows->SetBounds(0, 300, 1000, 400);
    ProvideSelection(*flows);
    form->Show();
  }

  TFramTrade_ZQZYHGJY_Hgxx* contracts = nullptr;
  TFramTrade_ZQZYHGJY_Hgls* flows = nullptr;
};

}  // namespace kx::plugin::testing
