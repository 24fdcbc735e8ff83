#include "kxserverd/settings.h"

#include <gtest/gtest.h>

namespace kx::serverd {
namespace {

TEST(SettingsTest, ReadsAFileWithPathsFromItsFolder) {
  const SettingsResult r = ParseSettings(
      "# team server\n[kxserverd]\ndatabase = postgresql://kx@db/kx\naddress = 0.0.0.0\n"
      "port = 9443\ncertificate = tls/kx.crt\nprivate_key = /etc/kx/kx.key\npool = 12\n"
      "session_minutes = 30\nlog = kxserverd.log\ndemo_data = none\n",
      "/srv/kx");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.database, "postgresql://kx@db/kx");
  EXPECT_EQ(r.settings.address, "0.0.0.0");
  EXPECT_EQ(r.settings.port, 9443);
  // The text has no tls line, so this checks that TLS is on by default.
  EXPECT_TRUE(r.settings.tls);
  // A relative path is joined to the folder, while the absolute key path below stays as given. The
  // database URL above is not treated as a path, but the plain file name further down is.
  EXPECT_EQ(r.settings.certificate, "/srv/kx/tls/kx.crt");
  EXPECT_EQ(r.settings.private_key, "/etc/kx/kx.key");
  EXPECT_EQ(r.settings.pool, 12);
  EXPECT_EQ(r.settings.session_minutes, 30);
  EXPECT_EQ(r.settings.log, "/srv/kx/kxserverd.log");
  EXPECT_EQ(r.settings.demo_data, kx::server::DemoData::kNone);
  EXPECT_EQ(ParseSettings("database = kx.sqlite\ntls = off\n", "/srv").settings.database,
            "/srv/kx.sqlite");
}

// A primary and its standby are named together, in either of libpq's forms; the string stays
// as written (the database layer adds its defaults when it connects).
TEST(SettingsTest, TakesAConnectionStringThatNamesSeveralHosts) {
  for (const char* database :
       {"host=db1,db2 port=5432,5432 dbname=kx user=kx password=s3cret "
        "target_session_attrs=read-write",
        "postgresql://kx:s3cret@db1:5432,db2:5432/kx?target_session_attrs=read-write"}) {
    SCOPED_TRACE(database);
    const SettingsResult r =
        ParseSettings(std::string("database = ") + database + "\ntls = off\n", "/srv");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.settings.database, database);
  }
}

TEST(SettingsTest, RefusesWhatWouldBeUnsafeOrUnclear) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"no database", "tls = off\n", "未设置 database"},
      {"plain HTTP on the network", "database = a\naddress = 0.0.0.0\ntls = off\n",
       "tls = off 只允许用于本机地址（127.0.0.1、::1），0.0.0.0 须使用 TLS"},
      {"TLS without a certificate", "database = a\n",
       "使用 TLS 时须设置 certificate 和 private_key"},
      {"unknown key", "database = a\npasword = x\n", "第 2 行：未知的设置：pasword"},
      {"port out of range", "port = 70000\n", "第 1 行：port 须为 0 到 65535 的整数"},
      {"not a number", "pool = 8x\n", "第 1 行：pool 须为 1 到 256 的整数"},
      {"no equals sign", "database\n", "第 1 行：缺少『=』"},
      // libpq would quote "cret", a piece of the password.
      {"a connection string libpq cannot read", "database = host=db password=se cret\n",
       "第 1 行：database：数据库连接串格式不正确"},
      {"tls neither on nor off", "tls = yes\n", "第 1 行：tls 须为 on 或 off"},
      {"a name that only starts like loopback",
       "database = a\naddress = 127.attacker.example\ntls = off\n",
       "tls = off 只允许用于本机地址（127.0.0.1、::1），127.attacker.example 须使用 TLS"},
      {"every address", "database = a\naddress = ::\ntls = off\n",
       "tls = off 只允许用于本机地址（127.0.0.1、::1），:: 须使用 TLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseSettings(c.text, "/srv").error, c.error);
  }
  for (const char* loopback : {"127.0.0.1", "127.0.0.2", "::1", "::ffff:127.0.0.1", "localhost"}) {
    EXPECT_EQ(
        ParseSettings(std::string("database = a\ntls = off\naddress = ") + loopback, "/").error,
        "");
  }
}

}  // namespace
}  // namespace kx::serverd
