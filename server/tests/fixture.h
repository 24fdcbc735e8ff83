// Test fixtures of the server: every TEST_P runs on a fresh SQLite file and, when KX_TEST_PG
// holds a connection string, on PostgreSQL inside a schema of its own.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "data/recordset.h"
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

// One session on a database of its own, with nothing made in it yet.
class SessionTest : public BackendTest {
 protected:
  void SetUp() override;

  std::unique_ptr<Db> db_;
};

// A server on its own database (reference data unless told otherwise), with a second session
// for looking at the tables directly.
class ServerTest : public BackendTest {
 public:
  // A parameter document with the attributes in the order given, every value escaped.
  static std::string Doc(const char* root,
                         std::initializer_list<std::pair<const char*, std::string>> attributes);
  static std::string FieldNames(const kx::data::RecordSet& rs);
  // One column of every row as text, joined by "|".
  static std::string Column(const kx::data::RecordSet& rs, const std::string& field);

 protected:
  void SetUp() override;

  Answer Call(const std::string& method, const std::string& xml,
              const std::string& user = "admin") {
    return server_->Call(user, method, xml);
  }
  // The rows of a successful answer; a failure or an unreadable rowset fails the test.
  kx::data::RecordSet Rows(const Answer& answer);
  // Rows of a call that must succeed.
  kx::data::RecordSet CallRows(const std::string& method, const std::string& xml,
                               const std::string& user = "admin") {
    return Rows(Call(method, xml, user));
  }

  // Every row of a query as text ("a,b;c,d"), for before-and-after comparisons.
  std::string Dump(const std::string& sql, std::size_t columns);

  virtual DemoData Demo() const { return DemoData::kReference; }

  std::unique_ptr<Server> server_;
  std::unique_ptr<Db> db_;
};

}  // namespace kx::server::testing

#define KX_SERVER_BACKENDS(Suite)                               \
  INSTANTIATE_TEST_SUITE_P(                                     \
      Backends, Suite, ::testing::Values("sqlite", "postgres"), \
      [](const ::testing::TestParamInfo<std::string>& info) { return info.param; })
