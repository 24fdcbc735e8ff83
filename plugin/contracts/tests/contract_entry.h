#pragma once
// Entering a contract through its editor as a person does, for the tests that run the screens
// against the reference server: the terms of a one-month repo and one rate of its rate table.
#include <string>

#include "data/datetime.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/contracts/kxhgyw_zqzyhgll.h"
#include "plugin/contracts/kxhgyw_zqzyhgllSet.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

// Both business days of the reference calendar.
inline const DateTime kEntryStart = DateTime::FromYmd(2025, 6, 16);    // a Monday
inline const DateTime kEntryBuyBack = DateTime::FromYmd(2025, 7, 16);  // a Wednesday

// Contract number, initial trade on kEntryStart, buy-back on kEntryBuyBack, 1,000,000.00.
inline void EnterContractTerms(TFrmTrade_ZQZYHGJY_Hgxx_Edit& ed, const char* number) {
  ed.dtpCsJyr->SetDateByUser(kEntryStart);
  ed.dtpGhjyr->SetDateByUser(kEntryBuyBack);
  ed.edthtxh->TypeText(number);
  ed.edtCsjyje->TypeText("1000000");
}

// One rate from kEntryStart, 365 days a year, through the rate list and its entry dialog.
inline void AddContractRate(tk::testing::ScriptedPlatform& platform,
                            TFrmTrade_ZQZYHGJY_Hgxx_Edit& ed, const char* rate) {
  platform.ExpectModal("TZqzyhgLLFrm", [&](tk::TForm& form) {
    auto& rates = As<TZqzyhgLLFrm>(form);
    platform.ExpectModal("TZqzyhgLLSet", [&](tk::TForm& entry) {
      auto& set = As<TZqzyhgLLSet>(entry);
      set.dtpksrq->SetDateByUser(kEntryStart);
      set.edtLL->TypeText(rate);
      set.edtNjxts->TypeText("365");
      set.BBtnOK->Click();
    });
    rates.tbAdd->Click();
    rates.tbClose->Click();
  });
  ed.btnNll->Click();
}

// Expects the contract editor next and enters contract `number` of the account set the editor
// offers first with the terms above and a rate of 2.5, then OK. The script runs after this
// returns, so it keeps what it needs by value.
inline void ExpectContractEntry(tk::testing::ScriptedPlatform& platform, const char* number) {
  platform.ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&platform, number](tk::TForm& f) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgxx_Edit>(f);
    EnterContractTerms(ed, number);
    AddContractRate(platform, ed, "2.5");
    ed.BBtnOK->Click();
  });
}

}  // namespace kx::plugin::testing
