/*
 * Runs the shell's helpers for parameters, dictionaries, dates and workbooks against a scripted
 * server and platform. A test opens the session, queues the expected method with its answer, calls
 * the helper, then checks the result, the lists or the message count. The helpers are handed no
 * connection, so the session object must be alive before the call. Services describes the host
 * library, ini file and local clock to use, and the fallback test swaps the library there to see
 * what remains without it.
 */
#include "plugin/shell/kxPubUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/datetime.h"
#include "data/rowset.h"
#include "host/testing/scripted_server.h"
#include "host/xls_writer.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::data::DateTime;
using kx::data::FieldType;
using kx::data::FixedClock;
using kx::data::RecordSet;
using kx::host::testing::ScriptedSession;
using tk::testing::ScriptedPlatformScope;

// A temporary folder removed with the fixture.
class TempDir {
 public:
  // The process id keeps test processes running side by side apart, and the counter keeps folders
  // within one process apart, so a test never sees files left by another one.
  TempDir()
      : path_(std::filesystem::temp_directory_path() /
              ("kxpubutils_" + std::to_string(getpid()) + "_" + std::to_string(++count_))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // text is on disk before the path is returned.
  std::string File(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::ofstream(file) << text;
    return file.string();
  }
  // Only composes the name and creates nothing, which is why tests also use it for files that must
  // not exist.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
};

// The single field is named VC_VALUE, the column in which the parameter tests place the server's
// answer; the type varies so that conversion to text can be checked.
RecordSet OneValue(FieldType type, kx::data::Variant value) {
  RecordSet rs;
  rs.AddField({"VC_VALUE", type});
  rs.AddRow({value});
  return rs;
}

// Codes of different length and one name outside ASCII, so a label such as 12_稳健一号 shows that
// neither part is cut or re-encoded.
RecordSet Dictionary() {
  RecordSet rs;
  rs.AddField({"vc_code", FieldType::Text});
  rs.AddField({"vc_name", FieldType::Text});
  rs.AddRow({"1", "A"});
  rs.AddRow({"12", "稳健一号"});
  return rs;
}

RecordSet DatabaseNow(DateTime now) {
  RecordSet rs;
  rs.AddField({"d_now", FieldType::Date});
  rs.AddRow({now});
  return rs;
}

// The clock is kept as a bare pointer and must outlive the returned value. Null is passed where
// the scripted server supplies the date.
HostServices Services(const kx::data::Clock* clock, std::string ini_file = {},
                      std::string library = kx::host::kCommonLibrary) {
  HostServices host;
  host.common_library = std::move(library);
  host.ini_file = std::move(ini_file);
  host.clock = clock;
  return host;
}

// A Friday evening.
const DateTime kFridayEvening = DateTime::FromYmdHms(2024, 3, 1, 20, 30, 0);

// The caller's mixed-case name must arrive as VIVIVODLXJSFS. The default travels in the request
// too, yet the server's "2" wins over it.
TEST(GetAccountSysParamTest, SendsTheNameInUpperCaseWithTheDefault) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("Get_Account_SysParam")
      .Document("<Param FundID=\"3\" Param=\"VIVIVODLXJSFS\" Default=\"1\" Desc=\"\"/>")
      .Rows(OneValue(FieldType::Text, "2"));
  const SysParamAnswer answer = GetAccountSysParam(3, "vivivodLxjsfs", "1");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.value, "2");
}

// A negative status is a failure: the default "0" comes back, and a box appears only if the server
// gave a text. Other statuses are passed on unchanged, so 5 arrives together with its value "1".
TEST(GetAccountSysParamTest, AnswersAndFailures) {
  struct Case {
    const char* name;
    int status;
    std::string error;
    std::optional<RecordSet> rows;
    bool box;
    std::string value;
  };
  // Two kinds of nothing are told apart: without a row the default "0" is returned, while a row
  // whose field is null yields an empty string and the default is not used.
  RecordSet no_rows;
  no_rows.AddField({"VC_VALUE", FieldType::Text});
  RecordSet null_value;
  null_value.AddField({"VC_VALUE", FieldType::Text});
  null_value.AddRow();
  const Case cases[] = {
      {"failure without text: silent, default kept", -1, "", std::nullopt, false, "0"},
      {"failure with text: warning, default kept", -2, "账套不存在", std::nullopt, true, "0"},
      {"no record set", 0, "", std::nullopt, false, "0"},
      {"zero rows", 0, "", no_rows, false, "0"},
      {"empty field", 0, "", null_value, false, ""},
      {"status handed back with the value", 5, "", OneValue(FieldType::Text, "1"), false, "1"},
      {"a number field as text", 0, "", OneValue(FieldType::Integer, 1), false, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session;
    ScriptedPlatformScope platform;
    auto& call = session.server->Expect("Get_Account_SysParam");
    if (c.status < 0) {
      call.Fail(c.status, c.error);
    } else {
      // A case without a record set answers with an empty string, which differs from a rowset
      // document holding zero rows.
      call.Answer(c.status, c.rows ? kx::data::WriteRowset(*c.rows) : std::string());
    }
    // The box must be announced before the call, because it opens while GetAccountSysParam is
    // still running.
    if (c.box) platform->ExpectMessage(c.error, "获取参数", 0x30);
    const SysParamAnswer answer = GetAccountSysParam(1, kTradeAmountNetsFeesParam, "0");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(platform->MessageCount(), c.box ? 1 : 0);
  }
}

// Without an explicit choice the dictionary's name decides whether labels read 1_A or just A. The
// last two cases show that a given show_codes overrides the name in both directions.
TEST(FillDictionaryTest, LabelsCarryTheCodeForAccountSetDictionaries) {
  struct Case {
    const char* dictionary;
    std::optional<bool> show_codes;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"用户账套", std::nullopt, {"1_A", "12_稳健一号"}},
      {"基金账套", std::nullopt, {"1_A", "12_稳健一号"}},
      {"管理账套", std::nullopt, {"1_A", "12_稳健一号"}},
      {"用户列表", std::nullopt, {"A", "稳健一号"}},
      {"用户列表", true, {"1_A", "12_稳健一号"}},
      {"用户账套", false, {"A", "稳健一号"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    ScriptedSession session;
    ScriptedPlatformScope platform;
    session.server->Expect("Host_Dictionary").Attr("Name", c.dictionary).Rows(Dictionary());
    // Both lists start with an old entry, so the exact comparison below proves that filling
    // replaces the contents and does not append.
    tk::TStrings codes{"old"}, labels{"old"};
    EXPECT_EQ(FillDictionary(c.dictionary, codes, labels, c.show_codes), 2);
    EXPECT_EQ(codes.Items(), (std::vector<std::string>{"1", "12"}));
    EXPECT_EQ(labels.Items(), c.labels);
  }
}

// Two rows are added but each list reports one change, so controls bound to the lists refresh once
// per fill and not once per entry.
TEST(FillDictionaryTest, ListsChangeOnceEachWhileFilled) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("Host_Dictionary").Rows(Dictionary());
  tk::TStrings codes, labels;
  int code_changes = 0, label_changes = 0;
  codes.OnChange = [&] { ++code_changes; };
  labels.OnChange = [&] { ++label_changes; };
  ASSERT_EQ(FillDictionary("用户账套", codes, labels), 2);
  EXPECT_EQ(code_changes, 1);
  EXPECT_EQ(label_changes, 1);
}

TEST(FillDictionaryTest, EmptyDictionaryLeavesLabelsAlone) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  RecordSet empty = Dictionary();
  empty.Clear();
  session.server->Expect("Host_Dictionary").Rows(empty);
  tk::TStrings codes, labels;
  EXPECT_EQ(FillDictionary("用户账套", codes, labels), 0);
  EXPECT_TRUE(labels.Empty());
}

TEST(DatabaseDateTest, ComesFromTheServerThroughTheHostLibrary) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("Host_DatabaseDate").Rows(DatabaseNow(kFridayEvening));
  // The local date is years away from the server's, so the expected value cannot have come from
  // this clock.
  const FixedClock local(DateTime::FromYmd(2000, 1, 1));
  EXPECT_EQ(GetDatabaseDate(Services(&local)), kFridayEvening);
}

// Same expected value as above, but now only the local clock holds it, since the server call
// fails.
TEST(DatabaseDateTest, ServerFailureFallsBackToTheLocalClock) {
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("Host_DatabaseDate").Fail(-1, "数据库不可用");
  const FixedClock local(kFridayEvening);
  EXPECT_EQ(GetDatabaseDate(Services(&local)), kFridayEvening);
}

// The time of day is dropped before the step is added: 20:30 on 1 March plus 1 gives 2 March, a
// Saturday, so weekends are not skipped. Minus 3 gives 27 February because 2024 has a 29th. That
// case also shows that section and key match in lower case.
TEST(DefaultBusinessDateTest, StepIsCalendarDaysFromTheDatabaseDay) {
  struct Case {
    const char* name;
    std::string ini;
    DateTime expected;
  };
  const Case cases[] = {
      {"Friday evening plus one is Saturday", "[SysInfo]\nAccountDateStep=1\n",
       DateTime::FromYmd(2024, 3, 2)},
      {"no key: the database day", "[SysInfo]\nOther=3\n", DateTime::FromYmd(2024, 3, 1)},
      {"not a number: the database day", "[SysInfo]\nAccountDateStep=x\n",
       DateTime::FromYmd(2024, 3, 1)},
      {"a step back", "[sysinfo]\naccountdatestep=-3\n", DateTime::FromYmd(2024, 2, 27)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScriptedSession session;
    ScriptedPlatformScope platform;
    session.server->Expect("Host_DatabaseDate").Rows(DatabaseNow(kFridayEvening));
    // The folder object lives until the end of the loop body, so the ini file still exists while
    // it is being read.
    EXPECT_EQ(DefaultBusinessDate(Services(nullptr, dir.File("kxhost.ini", c.ini))), c.expected);
  }
}

TEST(DefaultBusinessDateTest, MissingIniFileGivesTheDatabaseDay) {
  TempDir dir;
  ScriptedSession session;
  ScriptedPlatformScope platform;
  session.server->Expect("Host_DatabaseDate").Rows(DatabaseNow(kFridayEvening));
  EXPECT_EQ(DefaultBusinessDate(Services(nullptr, dir.Path("none.ini"))),
            DateTime::FromYmd(2024, 3, 1));
}

// Losing the host library must cost neither an exception nor a message box: lists and rows stay as
// they were, and the date comes from the local clock.
TEST(HostLibraryFallbackTest, MissingLibraryOrFunctionGivesTheDocumentedFallbacks) {
  // No library at all, and a real library that lacks every function asked for.
  const std::string libraries[] = {"libkxNoSuchLibrary.so", "libkxlibprocfixture.so"};
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library);
    // No server call may happen: the scripted server fails any.
    ScriptedSession session;
    ScriptedPlatformScope platform;
    const FixedClock local(kFridayEvening);
    TempDir dir;
    const HostServices host =
        Services(&local, dir.File("kxhost.ini", "[SysInfo]\nAccountDateStep=1\n"), library);

    // In contrast to a successful fill, the existing entries have to survive, so a screen keeps
    // what it already shows.
    tk::TStrings codes{"keep"}, labels{"me"};
    EXPECT_EQ(FillDictionary("用户账套", codes, labels, std::nullopt, host), 0);
    EXPECT_EQ(codes.Items(), std::vector<std::string>{"keep"});
    EXPECT_EQ(labels.Items(), std::vector<std::string>{"me"});

    EXPECT_EQ(GetDatabaseDate(host), kFridayEvening);
    // The ini step still applies on top of the local date: 1 March plus 1 is 2 March.
    EXPECT_EQ(DefaultBusinessDate(host), DateTime::FromYmd(2024, 3, 2));

    // The odd field name is a marker: if the record set were cleared or refilled, the field count
    // or the name would no longer match.
    RecordSet rows;
    rows.AddField({"untouched", FieldType::Text});
    EXPECT_FALSE(ReadWorkbook("select * from [$A1:IU65535]", dir.Path("a.xls"), false, rows, host));
    EXPECT_EQ(rows.FieldCount(), 1);
    EXPECT_EQ(session.server->Calls().size(), 0u);
    EXPECT_EQ(platform->MessageCount(), 0);
  }
}

// With the flag set to true the first sheet row supplies the field names, so two written rows
// become one data row, addressed by its heading.
TEST(ReadWorkbookTest, ReadsRowsAndFailsQuietlyOnAMissingFile) {
  TempDir dir;
  const std::string file = dir.Path("jx.xls");
  ASSERT_TRUE(kx::host::WriteXls(
      kx::host::TextBook({{"合同编号", "结息日"}, {"HT-1", "2024-03-01"}}), file));
  RecordSet rows;
  ASSERT_TRUE(ReadWorkbook("select * from [$A1:IU65535]", file, true, rows));
  ASSERT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(rows.Value(0, "合同编号").AsText(), "HT-1");

  std::string why;
  // The same record set is passed again on purpose: a failed read must drop the earlier row, so
  // stale data cannot pass for the new file's. The reason goes to the optional last argument.
  EXPECT_FALSE(
      ReadWorkbook("select * from [$A1:IU65535]", dir.Path("none.xls"), true, rows, {}, &why));
  EXPECT_EQ(rows.RowCount(), 0);
  EXPECT_EQ(why, "文件不存在");
}

}  // namespace
}  // namespace kx::plugin
