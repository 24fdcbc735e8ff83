#pragma once
// The host's report back end for the lists' export tests: keeps every request and the grid it
// was handed, and reports success; installed for the life of the object.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/export.h"
#include "plugin/framework/Base_ListFrame.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

class CapturingBackend : public kx::host::ReportBackend {
 public:
  bool ExportGrid(tk::TDBGridEh& grid, const kx::host::ExportRequest& request,
                  std::string&) override {
    this->grid = &grid;
    requests.push_back(request);
    return true;
  }
  bool PrintGrid(tk::TDBGridEh&, const kx::host::PrintRequest&, std::string&) override {
    return false;
  }
  tk::TDBGridEh* grid = nullptr;
  std::vector<kx::host::ExportRequest> requests;
};

// Installs a capturing back end and puts the previous one back at the end of the scope.
class CapturingBackendScope {
 public:
  CapturingBackendScope() : previous_(kx::host::GetReportBackend()) {
    kx::host::SetReportBackend(backend_);
  }
  ~CapturingBackendScope() { kx::host::SetReportBackend(previous_); }
  CapturingBackend* operator->() const { return backend_.get(); }

 private:
  std::shared_ptr<CapturingBackend> backend_ = std::make_shared<CapturingBackend>();
  std::shared_ptr<kx::host::ReportBackend> previous_;
};

struct ExportCase {
  const char* document;  // the list's current filter
  bool nameFails;        // the account-set name lookup fails (and stays failing)
  const char* title;
};

// Exports `frame` through its acExcel once per case and checks the title, the caption and
// the grid handed over. `server` answers "GetZTMC_List_Trade" before the first failing case;
// `query`, when given, runs after each case's filter is set (a list whose title depends on
// its last query).
template <class Server>
void ExpectExportTitles(TBaseListFrame& frame, Filter& filter, Server& server,
                        tk::testing::ScriptedPlatform& platform, const char* caption,
                        const std::vector<ExportCase>& cases,
                        const std::function<void()>& query = {}) {
  CapturingBackendScope backend;
  auto* export_action = dynamic_cast<tk::TAction*>(frame.GetComponentProperty("acExcel"));
  ASSERT_NE(export_action, nullptr);
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.title);
    filter.document = c.document;
    if (query) query();
    if (c.nameFails) {
      server.Fail("GetZTMC_List_Trade", "账套不存在");
      platform.ExpectMessage("账套不存在", "获取指定账套的账套名称", 0x10);
    }
    export_action->Execute();
    platform.Verify();
    ASSERT_FALSE(backend->requests.empty());
    EXPECT_EQ(backend->requests.back().title, c.title);
    EXPECT_EQ(backend->requests.back().caption, caption);
    EXPECT_EQ(backend->requests.back().options, kx::host::eoWriteTitle | kx::host::eoAskFileName);
    EXPECT_EQ(backend->grid, frame.DBGridEh1);
  }
}

}  // namespace kx::plugin::testing
