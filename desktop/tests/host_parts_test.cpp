// The host application's parts on their own: options and settings, the display block, the
// plug-in loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "desktop/app/data_files.h"
#include "desktop/app/display_block_writer.h"
#include "desktop/app/host_application.h"
#include "desktop/app/host_options.h"
#include "desktop/app/plugin_library.h"

namespace kx::desktop::testing {
namespace {

namespace fs = std::filesystem;

// Calls the option parser, the shared-memory display block, the database file preparation and the
// plug-in loader directly, and checks what they leave behind in real files, environment variables
// and shared memory. That state is shared by the whole machine or process, so names and block
// handles carry the test's process id, and changed variables are put back. The block tests look at
// an object through descriptors of their own, not only through the writer that made it. The
// plug-in tests need the fixture libraries beside the test program.
std::string BinDir() {
  std::error_code ec;
  // If the link cannot be read, the error code keeps this from throwing and the result is an empty
  // string.
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The file name depends only on the process id, so two of these alive at once would share one
// file. Each test keeps a single one.
class TempIni {
 public:
  explicit TempIni(const std::string& text) {
    path_ = (fs::temp_directory_path() / ("kxhost-" + std::to_string(getpid()) + ".ini")).string();
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the parser opens it.
    std::ofstream(path_) << text;
  }
  ~TempIni() { fs::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The account set and the colours are expected from the ini in every case, because no case names
// them on the command line. Naming another database must not disturb them.
TEST(HostOptionsTest, CommandLineOverIniOverDefaults) {
  TempIni ini(
      "[Host]\nUser=operator\nDatabase=/srv/kx/"
      "repo.sqlite\nAccountSet=1002\n[Colors]\nEvenRow=0xEEEEEE\nRow=oops\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string database;
    bool postgres;
    std::string user;
  };
  const Case cases[] = {
      {"ini settings", {}, "/srv/kx/repo.sqlite", false, "operator"},
      {"options win",
       {"--db", "/tmp/a.sqlite", "--user", "admin"},
       "/tmp/a.sqlite",
       false,
       "admin"},
      {"postgres", {"--pg", "host=db dbname=kx"}, "host=db dbname=kx", true, "operator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so each works on a copy, to which the same --ini is added.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--ini", ini.Path()});
    const ParsedOptions parsed = ParseHostOptions(args, "/nowhere/kxhost.ini", "/data/kxhost");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.database, c.database);
    EXPECT_EQ(parsed.options.postgres, c.postgres);
    // In the postgres case only the database comes from the command line; the user is still the
    // ini's "operator".
    EXPECT_EQ(parsed.options.user, c.user);
    EXPECT_EQ(parsed.options.ini, ini.Path());
    EXPECT_EQ(parsed.options.account_set, 1002);
    EXPECT_EQ(parsed.options.colors.even_row, 0xEEEEEEu);
    // A colour that is not a number keeps its default.
    EXPECT_EQ(parsed.options.colors.row, DisplayColors{}.row);
  }
}

// The same ini is parsed three times: alone, with another server, and with a database file. Only
// the last drops the remembered server.
TEST(HostOptionsTest, ARememberedTeamServerIsUsedUnlessADatabaseIsNamed) {
  TempIni ini(
      "[Host]\nUser=operator\nServer=https://kx.example:8443\n"
      "ServerCertificate=/etc/kx/kx.crt\n");
  ParsedOptions parsed = ParseHostOptions({"--ini", ini.Path()}, "/nowhere.ini", "/data");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.server, "https://kx.example:8443");
  EXPECT_EQ(parsed.options.server_ca, "/etc/kx/kx.crt");
  EXPECT_EQ(parsed.options.user, "operator");
  parsed =
      ParseHostOptions({"--ini", ini.Path(), "--server", "https://other:9443", "--ca", "o.crt"},
                       "/nowhere.ini", "/data");
  EXPECT_EQ(parsed.options.server, "https://other:9443");
  EXPECT_EQ(parsed.options.server_ca, "o.crt");
  parsed =
      ParseHostOptions({"--ini", ini.Path(), "--db", "/tmp/a.sqlite"}, "/nowhere.ini", "/data");
  // The ini still names a server, so the empty value shows that --db cleared it rather than merely
  // adding a database beside it.
  EXPECT_EQ(parsed.options.server, "");
  EXPECT_EQ(parsed.options.database, "/tmp/a.sqlite");
}

TEST(HostOptionsTest, WithoutSettingsTheDemoDatabaseLivesInTheDataFolderForAdmin) {
  const ParsedOptions parsed = ParseHostOptions({}, "/nowhere/kxhost.ini", "/data/kxhost");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.database, "/data/kxhost/kxrepo.sqlite");
  EXPECT_EQ(parsed.options.user, "admin");
  // Zero means that no account set was named.
  EXPECT_EQ(parsed.options.account_set, 0);
  EXPECT_FALSE(parsed.options.screenshots.has_value());
}

// An empty value counts as a missing one, as "--user" followed by "" shows, and --ca without
// --server is an error of its own.
TEST(HostOptionsTest, ABadCommandLineIsRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--db"}, "选项 --db 缺少取值"},
      {{"--user", ""}, "选项 --user 缺少取值"},
      {{"--db", "a", "--pg", "b"}, "--db、--pg 与 --server 只能选一个"},
      {{"--server", "https://kx:8443", "--db", "b"}, "--db、--pg 与 --server 只能选一个"},
      {{"--ca", "kx.crt"}, "--ca 只用于 --server"},
      {{"--verbose"}, "不认识的选项: --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ParseHostOptions(c.args, "/nowhere.ini", "/data").error, c.error);
  }
}

TEST(HostOptionsTest, TheDataFolderFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The text is copied because a later setenv may invalidate what getenv returned. After that the
  // pointer only tells whether the variable was set.
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(DefaultDataHome(), "/tmp/xdg-data/kxhost");
  unsetenv("XDG_DATA_HOME");
  // HOME must be set for this test, since a string cannot be built from a null pointer. The
  // changed result also shows that the variable is read anew on each call.
  EXPECT_EQ(DefaultDataHome(), std::string(std::getenv("HOME")) + "/.local/share/kxhost");
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1);
}

// Each user has an ini file of their own, however the program was installed; the file an
// earlier host kept beside the program is taken over once and never again.
TEST(HostOptionsTest, TheIniIsTheUsersOwnAndAnOlderOneBesideTheProgramIsCopiedOnce) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = saved ? saved : "";
  const fs::path folder = fs::temp_directory_path() / ("kxhost-config-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left; an older ini there would
  // change the first result.
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_EQ(DefaultIniFile(), std::string(std::getenv("HOME")) + "/.config/kxhost/kxhost.ini");
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  const std::string own = DefaultIniFile();
  EXPECT_EQ(own, (folder / "config" / "kxhost" / "kxhost.ini").string());

  // Without an older file the folder is made, so the host can write the file later.
  ParsedOptions parsed = ParseHostOptions({}, own, "/data", (folder / "none.ini").string());
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(fs::is_directory(fs::path(own).parent_path()));
  // The mask keeps the nine permission bits, so the folder must be exactly 0700.
  EXPECT_EQ(fs::status(fs::path(own).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  // Only the folder is made at this point. The missing file leaves the user at the default,
  // "admin".
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(parsed.options.user, "admin");

  const std::string older = (folder / "kxhost.ini").string();
  std::ofstream(older) << "[Host]\nUser=operator\n";
  parsed = ParseHostOptions({}, own, "/data", older);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.ini, own);
  EXPECT_EQ(parsed.options.user, "operator");
  // The copy must be 0600 whatever mode the older file got from the umask.
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Once the user's file exists it is theirs: a changed older file is not copied again.
  std::ofstream(older) << "[Host]\nUser=someone\n";
  EXPECT_EQ(ParseHostOptions({}, own, "/data", older).options.user, "operator");
  // --ini chooses the file; nothing is copied for it.
  const std::string chosen = (folder / "chosen.ini").string();
  parsed = ParseHostOptions({"--ini", chosen}, own, "/data", older);
  EXPECT_EQ(parsed.options.ini, chosen);
  // The user's own ini says "operator" by now, so "admin" shows that --ini replaces that file
  // instead of being read on top of it.
  EXPECT_EQ(parsed.options.user, "admin");
  EXPECT_FALSE(fs::exists(chosen));

  // A variable that was not set is removed again, not left behind as an empty one.
  if (saved)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(folder);
}

TEST(DisplayBlockTest, TheColoursLieAtTheirOffsetsForAnyReaderOfTheName) {
  DisplayBlockWriter writer;
  std::string error;
  // Each block test adds the process id to a base of its own, so their handles differ within one
  // run. For process 1234 this one is 4243234, which ends the object's name.
  ASSERT_TRUE(writer.Create(4242000 + getpid(), error)) << error;
  EXPECT_EQ(writer.Name(), "/GlobalMemoryVariantOf" + std::to_string(4242000 + getpid()));
  writer.Write(DisplayColors{0x111111, 0x222222, 0x333333, 0x0000C0});

  // Opened by name and read-only, as a separate reader would, so the check does not rest on the
  // writer's own mapping.
  const int fd = shm_open(writer.Name().c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 352);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  void* view = mmap(nullptr, 352, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(view, MAP_FAILED);
  auto at = [view](size_t offset) {
    uint32_t v = 0;
    // Offsets are in bytes; copying four of them avoids reading through a pointer of another type.
    std::memcpy(&v, static_cast<const char*>(view) + offset, 4);
    return v;
  };
  EXPECT_EQ(at(256), 0x111111u);
  EXPECT_EQ(at(260), 0x222222u);
  // The second colour ends at 264 and the third begins at 268, so these four bytes belong to no
  // colour and stay zero.
  EXPECT_EQ(at(264), 0u);
  EXPECT_EQ(at(268), 0x333333u);
  EXPECT_EQ(at(308), 0x0000C0u);
  EXPECT_EQ(at(0), 0u);
  munmap(view, 352);
  close(fd);

  // Copied before Remove, so the last check does not depend on what Name returns afterwards.
  const std::string name = writer.Name();
  writer.Remove();
  EXPECT_LT(shm_open(name.c_str(), O_RDONLY, 0), 0);
}

// A shared memory object made by the test, as a stale block or another user's would be.
void MakeObject(const std::string& name, mode_t mode, uid_t owner, const char* bytes) {
  // O_EXCL makes a leftover object of that name fail the test instead of being reused.
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  // A failed ASSERT in this helper returns only from the helper; the calling test goes on.
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  // The umask applies to the mode given to shm_open, so the exact mode, such as 0666, is set
  // afterwards.
  ASSERT_EQ(fchmod(fd, mode), 0);
  if (owner != geteuid()) {
    ASSERT_EQ(fchown(fd, owner, owner), 0);
  }
  close(fd);
}

// Any failure to open counts as missing, including a refusal. Another user's 0600 object is
// therefore visible here only to root.
bool ObjectExists(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

TEST(DisplayBlockTest, AStaleBlockOfOursIsReplacedByAPrivateZeroOne) {
  const std::intptr_t handle = 4243000 + getpid();
  const std::string name = "/GlobalMemoryVariantOf" + std::to_string(handle);
  MakeObject(name, 0666, geteuid(), "left by a host that ended");
  DisplayBlockWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(handle, error)) << error;
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  fstat(fd, &st);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 352);
  // Had the old contents been kept, the first four bytes would be the letters "left" and not zero.
  EXPECT_EQ(writer.ColorAt(0), 0u);
}

TEST(DisplayBlockTest, AnotherUsersObjectUnderTheNameIsRefusedAndLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make an object of another user";
  const std::intptr_t handle = 4244000 + getpid();
  const std::string name = "/GlobalMemoryVariantOf" + std::to_string(handle);
  // Root could open this object whatever its mode, so a refusal has to come from looking at the
  // owner.
  MakeObject(name, 0666, 65534, "theirs");
  DisplayBlockWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Create(handle, error));
  EXPECT_EQ(error, "共享内存对象 " + name + " 已被其他用户占用（所有者 uid 65534）");
  EXPECT_FALSE(writer.Created());
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  fstat(fd, &st);
  close(fd);
  EXPECT_EQ(st.st_size, 6);  // not truncated
  // The writer never took this object, so the test removes it itself.
  shm_unlink(name.c_str());
}

// The id of a process that has ended: no host runs under it now.
pid_t EndedProcess() {
  const pid_t child = fork();
  // _exit leaves the child without running the exit handlers and buffered output it inherited from
  // the test program.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child still holds its process id and would look alive.
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

TEST(DisplayBlockTest, BlocksOfEndedHostsOfThisUserAreRemovedAtStart) {
  auto block = [](auto pid) { return "/GlobalMemoryVariantOf" + std::to_string(pid); };
  const pid_t gone = EndedProcess(), alsoGone = EndedProcess();
  ASSERT_GT(gone, 0);
  ASSERT_GT(alsoGone, 0);
  const std::string ended = block(gone);
  // The test's parent process is certainly running, so its id stands for a live host.
  const std::string running = block(getppid());
  // It carries the ended process's id too; only the extra letter keeps it from being a block's
  // name.
  const std::string notAHost = block(gone) + "x";
  const std::string theirs = block(alsoGone);  // another user's: not ours to remove
  for (const std::string& name : {ended, running, notAHost}) MakeObject(name, 0600, geteuid(), "");
  const bool root = geteuid() == 0;
  if (root) MakeObject(theirs, 0600, 65534, "");

  DisplayBlockWriter writer;
  std::string error;
  // Create is the only call made on the writer, so the clearing out happens within it.
  ASSERT_TRUE(writer.Create(4245000 + getpid(), error)) << error;
  EXPECT_FALSE(ObjectExists(ended));
  EXPECT_TRUE(ObjectExists(running));
  EXPECT_TRUE(ObjectExists(notAHost));
  if (root) {
    EXPECT_TRUE(ObjectExists(theirs));
  }
  // Names already gone, or never made when not root, just fail to unlink, and the result is
  // ignored.
  for (const std::string& name : {ended, running, notAHost, theirs}) shm_unlink(name.c_str());
}

TEST(DisplayBlockTest, ABlockShrunkBehindTheHostIsNeitherReadNorWritten) {
  DisplayBlockWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(4246000 + getpid(), error)) << error;
  writer.Write(DisplayColors{0x111111, 0x222222, 0x333333, 0x0000C0});
  const int fd = shm_open(writer.Name().c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // The writer's mapping stays, but its pages now lie past the end of the object, and touching
  // them raises SIGBUS.
  ASSERT_EQ(ftruncate(fd, 0), 0);
  close(fd);
  // This offset held 0x111111 before the shrinking, so zero means that the size was checked first.
  EXPECT_EQ(writer.ColorAt(256), 0u);
  writer.Write(DisplayColors{});  // would end the process on the vanished page
  EXPECT_EQ(writer.ColorAt(308), 0u);
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  // The mask leaves at most 0777, so 01000 cannot be mistaken for the mode of an existing file.
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;  // 01000: missing
}

TEST(DataFilesTest, AnEarlierDatabaseAndItsSideFilesBecomePrivateAndTheFolderStays) {
  const fs::path folder = fs::temp_directory_path() / ("kxhost-data-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0755));
  const std::string db = (folder / "kxrepo.sqlite").string();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // One letter is no SQLite database, so the preparation has to work on the files without
    // opening them as one.
    std::ofstream(db + suffix) << "x";
    fs::permissions(db + suffix, fs::perms(0644));
  }
  std::string error;
  ASSERT_TRUE(PreparePrivateDatabase(db, error)) << error;
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(db + suffix), 0600u) << suffix;
  EXPECT_EQ(ModeOf(folder), 0755u);  // a folder the host did not make keeps its mode
  // A side file that was not there is not created either.
  EXPECT_EQ(ModeOf(db + "-journal"), 01000u);
  fs::remove_all(folder);
}

TEST(DataFilesTest, TheScreenshotsCopyOfTheBooksIsPrivate) {
  const fs::path db = fs::temp_directory_path() / ("kxhost-books-" + std::to_string(getpid()));
  std::ofstream(db) << "books";
  fs::permissions(db, fs::perms(0644));
  HostOptions options;
  options.database = db.string();
  std::string error;
  const std::optional<std::string> copy = ScratchDatabase(options, error);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(ModeOf(*copy), 0600u);
  std::ifstream in(*copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "books");
  fs::remove(*copy);
  fs::remove(db);

  options.database = (fs::temp_directory_path() / "kxhost-no-such-books.sqlite").string();
  // A missing source is no error: a path is still returned, but no file is made at it.
  const std::optional<std::string> fresh = ScratchDatabase(options, error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_EQ(ModeOf(*fresh), 01000u);  // nothing to copy: a fresh demo database there
}

TEST(PluginLibraryTest, ALibraryThatCannotServeIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  const std::string dir = BinDir();
  // The cases fail at successive stages: opening the library, finding its exports, comparing the
  // interface version, and starting it.
  const Case cases[] = {
      {"absent", dir + "/libabsent.so", "无法加载插件 " + dir + "/libabsent.so："},
      {"missing exports", dir + "/libkxpluginfixture_partial.so",
       "插件 " + dir +
           "/libkxpluginfixture_partial.so 缺少导出函数：kxTradeMng_Start, "
           "Show_Trade_HGJY_ZQZY, SHOW_ZQZYHGJY_HGXX, SHOW_ZQZYHGJY_HGLS, SHOW_ZQZYHGJY_HGLX, "
           "kxTradeMng_NavigatorOf"},
      {"other version", dir + "/libkxpluginfixture_version.so",
       "插件 " + dir + "/libkxpluginfixture_version.so 的接口版本为 99，本程序需要 1"},
      {"start fails", dir + "/libkxpluginfixture_startfails.so",
       "插件 " + dir + "/libkxpluginfixture_startfails.so 无法启动：Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(PluginLibrary::Load(c.path, 1, error), nullptr);
    // Only the beginning is compared, because the system loader's own words follow the colon in
    // the first case.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}

TEST(PluginLibraryTest, TheRealPlugInLoadsAndStarts) {
  // The block the host would publish first; the plug-in stays loaded for the rest of the
  // process, attached to it, as it does in the host.
  DisplayBlockWriter block;
  std::string error;
  // The block and the plug-in get the same window handle, since the handle forms the name under
  // which the block is found.
  ASSERT_TRUE(block.Create(HostApplication::WindowHandle(), error)) << error;
  block.Write(DisplayColors{});
  std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(
      BinDir() + "/libkxTradeMng_VIVIVOD.so", HostApplication::WindowHandle(), error);
  ASSERT_NE(plugin, nullptr) << error;
  EXPECT_NE(plugin->Functions().show_contracts, nullptr);
  EXPECT_EQ(plugin->Functions().abi_version(), KX_TRADEMNG_ABI_VERSION);
}

}  // namespace
}  // namespace kx::desktop::testing
