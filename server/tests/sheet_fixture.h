#pragma once
// A sheet written inline as CSV text, for the tests of the administrator's loads.
#include <gtest/gtest.h>

#include <string>

#include "data/csv.h"
#include "server/reference_sheet.h"

namespace kx::server::testing {

inline Sheet SheetOf(const std::string& name, const std::string& csv) {
  const kx::data::CsvResult parsed = kx::data::ParseCsv(csv);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  Sheet sheet{name, {}};
  for (std::size_t r = 0; r < parsed.rows.size(); ++r) {
    sheet.rows.push_back({static_cast<long long>(r + 1), parsed.rows[r]});
  }
  return sheet;
}

}  // namespace kx::server::testing
