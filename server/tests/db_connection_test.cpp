// How a PostgreSQL connection string is taken: one host or several, key=value or URI, with
// defaults that keep a dead host from holding a call, and errors that never show a password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server/db.h"

namespace kx::server::testing {
namespace {

// The cases compare whole strings, so the order of these settings matters as much as their values.
// target_session_attrs stays out because it is expected just for strings that name several hosts.
const std::string kDefaults =
    "connect_timeout=5 keepalives=1 keepalives_idle=10 keepalives_interval=5 keepalives_count=3 "
    "tcp_user_timeout=30000";

TEST(PostgresTarget, AddsTimeoutsKeepalivesAndAWritableHostWhereTheStringSetsNone) {
  // The same settings in URI form, joined to the given string by "?" when it has no query yet and
  // by "&" when it has one.
  const std::string uri_defaults =
      "connect_timeout=5&keepalives=1&keepalives_idle=10&keepalives_interval=5&keepalives_count=3&"
      "tcp_user_timeout=30000";
  const struct {
    const char* name;
    std::string given, taken;
  } cases[] = {
      {"one host", "host=db dbname=kx user=kx", "host=db dbname=kx user=kx " + kDefaults},
      {"several hosts", "host=db1,db2 port=5432,5433 dbname=kx",
       "host=db1,db2 port=5432,5433 dbname=kx " + kDefaults + " target_session_attrs=read-write"},
      {"its own choices stay",
       "host=db1,db2 dbname=kx connect_timeout=2 keepalives=0 keepalives_idle=1 "
       "keepalives_interval=1 keepalives_count=1 tcp_user_timeout=0 target_session_attrs=any",
       "host=db1,db2 dbname=kx connect_timeout=2 keepalives=0 keepalives_idle=1 "
       "keepalives_interval=1 keepalives_count=1 tcp_user_timeout=0 target_session_attrs=any"},
      {"a URI", "postgresql://kx@db/kx", "postgresql://kx@db/kx?" + uri_defaults},
      {"a URI of a host alone", "postgresql://db", "postgresql://db?" + uri_defaults},
      {"a quoted password with blanks", "host=db password='a b' dbname=kx",
       "host=db password='a b' dbname=kx " + kDefaults},
      {"a URI with a query and several hosts",
       "postgresql://kx:pw@db1:5432,db2:5433/kx?sslmode=require",
       "postgresql://kx:pw@db1:5432,db2:5433/kx?sslmode=require&" + uri_defaults +
           "&target_session_attrs=read-write"},
      {"a URI that chose its session",
       "postgres://db1,db2/kx?target_session_attrs=primary&connect_timeout=3",
       "postgres://db1,db2/kx?target_session_attrs=primary&connect_timeout=3&keepalives=1&"
       "keepalives_idle=10&keepalives_interval=5&keepalives_count=3&tcp_user_timeout=30000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a non-empty text proves that a successful call clears the error.
    std::string error = "left over";
    EXPECT_EQ(PostgresTarget(c.given, error), c.taken);
    EXPECT_EQ(error, "");
    // libpq reads what was added and finds nothing missing any more.
    EXPECT_EQ(PostgresTarget(c.taken, error), c.taken);
    EXPECT_EQ(error, "");
  }
}

// Refusal shows as an empty target plus a message. An unquoted blank ends a value, so "password=se
// cret" leaves "cret" as a stray word and the expected message stays general; the unknown key in a
// key=value string is named, since it reveals nothing of a password.
TEST(PostgresTarget, AStringLibpqCannotReadIsRefusedWithoutItsPassword) {
  const struct {
    const char* given;
    const char* error;
  } cases[] = {
      // libpq's own message would quote "cret", a piece of the password.
      {"host=db password=se cret dbname=kx", "数据库连接串格式不正确"},
      {"host=db password='open", "数据库连接串格式不正确"},
      {"postgresql://kx:secret@db/kx?no_such_key=1", "数据库连接串格式不正确"},
      {"host=db dbname=kx no_such_key=1",
       "数据库连接串格式不正确：invalid connection option \"no_such_key\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    std::string error;
    EXPECT_EQ(PostgresTarget(c.given, error), "");
    EXPECT_EQ(error, c.error);
    // Opening with the same string must give no session and the same message.
    EXPECT_EQ(Db::Open(c.given, "", error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

// The form a primary and its standby are named in: the first host does not answer, the
// session goes on to the next.
TEST(DbOpen, TakesTheNextHostOfAListWhenTheFirstDoesNotAnswer) {
  const char* pg = std::getenv("KX_TEST_PG");
  if (!pg || !*pg) GTEST_SKIP() << "KX_TEST_PG is not set";
  const std::string target = pg;
  // Takes the text after "key=" up to the next blank. In "host=db port=5432" the key "port" is
  // found at 8 and its value starts at 13; no blank follows, so substr runs to the end and gives
  // "5432". A missing key gives an empty string.
  auto value = [&](const std::string& key) {
    const std::size_t at = target.find(key + "=");
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + key.size() + 1;
    return target.substr(from, target.find(' ', from) - from);
  };
  if (value("host").empty() || value("port").empty() || value("dbname").empty()) {
    GTEST_SKIP() << "needs a key=value target with host, port and dbname";
  }
  // libpq pairs hosts and ports by position and takes a host starting with "/" as a socket
  // directory, so the first entry fails without any network wait. A password in KX_TEST_PG is not
  // carried over.
  const std::string several = "host=/nonexistent-kx-host," + value("host") + " port=1," +
                              value("port") + " dbname=" + value("dbname") +
                              (value("user").empty() ? "" : " user=" + value("user"));
  std::string error;
  std::unique_ptr<Db> db = Db::Open(several, "", error);
  ASSERT_NE(db, nullptr) << error;
  // "off" shows that the session can write, as read-write asks of a list of hosts.
  EXPECT_EQ(db->QueryText("SELECT current_setting('transaction_read_only')"), "off");
  // The server reports the port it listens on itself, so a target reached through a forwarded port
  // would not match.
  EXPECT_EQ(db->QueryText("SELECT current_setting('port')"), value("port"));
}

}  // namespace
}  // namespace kx::server::testing
