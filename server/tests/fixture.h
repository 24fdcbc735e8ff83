// Test fixtures of the server: every TEST_P runs on a fresh SQLite file and, when KX_TEST_PG
// holds a connection string, on PostgreSQL inside a schema of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/db.h"
#include "server/server.h"

namespace kx::server::testing {

class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool OnPostgres() const { return GetParam() == "postgres"; }
  // The database target and options of this test's private database.
  const std::string& target() const { return target_; }
  OpenOptions Options(DemoData demo) const;

  std::unique_ptr<Server> OpenServer(DemoData demo = DemoData::kReference);
  // A second, independent session on the same database (schema already created).
  std::unique_ptr<Db> OpenDb();

 private:
  std::string target_;
  std::string schema_;
  std::string file_;
};

}  // namespace kx::server::testing

#define KX_SERVER_BACKENDS(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values("sqlite", "postgres"), \
                           [](const ::testing::TestParamInfo<std::string>& info) {  \
                             return info.param;                                     \
                           })
