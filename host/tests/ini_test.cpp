/*
 * Exercises reading and writing of single INI values through real files in a temporary folder, and
 * also the parser's fault texts and the choice of the default file name. Write seeds the file
 * where a test needs one, the calls under test get path_, and Read returns the raw text, so that
 * layout and untouched lines can be compared as well as values. The file name setting outlives the
 * test that changes it, so that test puts it back.
 */
#include "host/ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/testing/temp_folder.h"

namespace kx::host {
namespace {

class IniTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { folder_.Write("kxhost.ini", text); }
  std::string Read() { return folder_.Read("kxhost.ini"); }
  testing::TempFolder folder_;
  // Must stay declared after folder_: members are initialised in declaration order and the path is
  // computed from the folder.
  const std::string path_ = folder_.File("kxhost.ini");
};

TEST_F(IniTest, ReadsIntegersByCaseInsensitiveNames) {
  // The same key stands under [Other] with 9, so only a lookup that honours the section gives -2.
  Write(
      "\xEF\xBB\xBF; host settings\r\n[Other]\r\nAccountDateStep=9\r\n[sysinfo]\r\n"
      "  accountdatestep = -2 \r\n");
  int step = 0;
  EXPECT_TRUE(ReadIniValue(path_, "SysInfo", "AccountDateStep", step));
  EXPECT_EQ(step, -2);
}

TEST_F(IniTest, MissingOrBadValueKeepsTheInitialValue) {
  // "1x" starts as a number but does not end as one, and AccountDate occurs only in a commented
  // line.
  Write("[SysInfo]\nAccountDateStep=1x\nEmpty=\n;AccountDate=5\n");
  for (const char* key : {"AccountDateStep", "Empty", "AccountDate", "Nothing"}) {
    SCOPED_TRACE(key);
    int step = 0;
    EXPECT_FALSE(ReadIniValue(path_, "SysInfo", key, step));
    EXPECT_EQ(step, 0);
  }
  int step = 0;
  EXPECT_FALSE(ReadIniValue(folder_.File("none.ini"), "SysInfo", "AccountDateStep", step));
  EXPECT_EQ(step, 0);
}

TEST_F(IniTest, WriteKeepsEverythingElse) {
  Write("; top\n[SysInfo]\nA=1\n\n[Other]\nB=2\n");
  // The new key goes behind A=1 and before the blank line that closes the section.
  ASSERT_TRUE(WriteIniValue(path_, "SYSINFO", "AccountDateStep", 3));
  // The name matches without regard to case but is stored in the caller's spelling: B=2 becomes
  // b=5.
  ASSERT_TRUE(WriteIniValue(path_, "Other", "b", 5));
  ASSERT_TRUE(WriteIniString(path_, "New", "Name", "账套"));
  EXPECT_EQ(Read(),
            "; top\n[SysInfo]\nA=1\nAccountDateStep=3\n\n[Other]\nb=5\n\n[New]\nName=账套\n");
}

TEST_F(IniTest, ValuesRoundTripAndLinesCannotBeInjected) {
  for (const char* value : {"  blanks kept  ", "\"quoted\"", "a=b;c", ""}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(WriteIniString(path_, "S", "K", value));
    // The default "-" tells a stored empty value from a missing key.
    EXPECT_EQ(ReadIniString(path_, "S", "K", "-"), value);
  }
  EXPECT_FALSE(WriteIniString(path_, "S", "K", "1\n[Evil]\nX=1"));
  EXPECT_FALSE(WriteIniString(path_, "S", "K=2", "1"));
  EXPECT_FALSE(WriteIniString(path_, "S]", "K", "1"));
  EXPECT_EQ(IniFile::Load(path_).Sections(), (std::vector<std::string>{"S"}));
}

TEST(IniFileTest, ANulOrACarriageReturnInsideALineIsAFault) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    const char* fault;
  } cases[] = {
      {"[Host]\r\nDatabase=/srv/kx.sqlite\r\n"s, ""},
      {"[Host]\nDatabase=/srv/kx.sqlite"s, ""},
      {"[Host]\nDatabase=/srv/a\0/b.sqlite\n"s, "第 2 行含有 NUL 字符"},
      {"[Host]\nUser=admin\rDatabase=/tmp/x\n"s, "第 2 行中间含有回车符"},
      {"; a\n[Host]\nUser=admin\r\r\n"s, "第 3 行中间含有回车符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(IniFile::Parse(c.text).Fault(), c.fault);
  }
  IniFile ini;
  EXPECT_FALSE(ini.Set("Host", "User", "admin\0root"s));
}

TEST_F(IniTest, WriteCreatesTheFileAndFailsInAMissingFolder) {
  ASSERT_TRUE(WriteIniValue(path_, "SysInfo", "AccountDateStep", 1));
  EXPECT_EQ(Read(), "[SysInfo]\nAccountDateStep=1\n");
  EXPECT_FALSE(WriteIniValue(folder_.File("no/such.ini"), "S", "K", 1));
}

TEST(IniFilename, DefaultsNextToTheProgramAndFollowsTheSetting) {
  SetIniFilename("");
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(IniFilename(), exe.parent_path() / (exe.stem().string() + ".ini"));
  SetIniFilename("/etc/kx/kxhost.ini");
  EXPECT_EQ(IniFilename(), "/etc/kx/kxhost.ini");
  SetIniFilename("");
}

}  // namespace
}  // namespace kx::host
