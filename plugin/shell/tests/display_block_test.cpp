/*
 * Checks SharedDisplayBlock against real POSIX shared memory, with the test itself acting as the
 * host. HostWrites creates the object and puts colours at raw offsets, the block under test
 * attaches by the same handle, and Color is compared with what was written. SizeOnSystem looks at
 * the object independently of the block, to tell what Attach and Detach did to it. Each test has
 * its own handle, and TearDown unlinks that name.
 */
#include "plugin/shell/display_block.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace kx::plugin {
namespace {

// A handle no other test or host uses, so each test owns its block and removes it after.
std::intptr_t UniqueHandle() {
  static int counter = 0;
  // Process 1234 gets 1234001, 1234002 and so on, so test programs running at the same time do not
  // share a block.
  return static_cast<std::intptr_t>(getpid()) * 1000 + ++counter;
}

class DisplayBlockTest : public ::testing::Test {
 protected:
  void TearDown() override { shm_unlink(DisplayBlockName(handle_).c_str()); }

  // Plays the host: creates the block and writes a colour at an offset.
  void HostWrites(std::size_t offset, std::uint32_t colour) {
    // Opens without O_EXCL, and setting the same size again keeps the contents, so a test can call
    // this several times to build up one block or to change it after attaching.
    const int fd = shm_open(DisplayBlockName(handle_).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kDisplayBlockSize), 0);
    // The colour is laid out lowest byte first whatever the machine's own order: 0x00123456 is
    // written as 56 34 12 00.
    unsigned char bytes[4] = {static_cast<unsigned char>(colour & 0xff),
                              static_cast<unsigned char>((colour >> 8) & 0xff),
                              static_cast<unsigned char>((colour >> 16) & 0xff),
                              static_cast<unsigned char>(colour >> 24)};
    ASSERT_EQ(pwrite(fd, bytes, 4, static_cast<off_t>(offset)), 4);
    close(fd);
  }

  // Gives -1 when no object has that name. It opens without O_CREAT, so looking never creates one.
  off_t SizeOnSystem() {
    struct stat st {};
    const int fd = shm_open(DisplayBlockName(handle_).c_str(), O_RDONLY, 0);
    if (fd < 0) return -1;
    fstat(fd, &st);
    close(fd);
    return st.st_size;
  }

  // The test framework builds a new fixture object for each test, so this initializer runs once
  // per test and gives a fresh handle.
  std::intptr_t handle_ = UniqueHandle();
};

TEST_F(DisplayBlockTest, NameCarriesTheHandleInDecimal) {
  EXPECT_EQ(DisplayBlockName(4242), "/GlobalMemoryVariantOf4242");
}

TEST_F(DisplayBlockTest, MissingBlockIsCreatedZeroFilled) {
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  EXPECT_TRUE(block.Mapped());
  EXPECT_EQ(SizeOnSystem(), static_cast<off_t>(kDisplayBlockSize));
  for (auto which : {DisplayColor::Row, DisplayColor::EvenRow, DisplayColor::SelectedRow,
                     DisplayColor::UnverifiedText}) {
    EXPECT_EQ(block.Color(which), 0u) << static_cast<std::size_t>(which);
  }
}

TEST_F(DisplayBlockTest, ReadsTheHostsColoursAtTheirOffsets) {
  // Four different values at four offsets, so a colour read from a neighbour's place would show up
  // as a mismatch.
  HostWrites(256, 0x00F0F0F0);
  HostWrites(260, 0x00E0FFFF);
  HostWrites(268, 0x00FFCC99);
  HostWrites(308, 0x000000FF);
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  EXPECT_EQ(block.Color(DisplayColor::Row), 0x00F0F0F0u);
  EXPECT_EQ(block.Color(DisplayColor::EvenRow), 0x00E0FFFFu);
  EXPECT_EQ(block.Color(DisplayColor::SelectedRow), 0x00FFCC99u);
  EXPECT_EQ(block.Color(DisplayColor::UnverifiedText), 0x000000FFu);
}

TEST_F(DisplayBlockTest, SeesLaterWritesOfTheHost) {
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  // Written only after Attach, so the value can be seen only if Color reads the shared memory
  // itself and not a copy taken while attaching.
  HostWrites(268, 0x00123456);
  EXPECT_EQ(block.Color(DisplayColor::SelectedRow), 0x00123456u);
}

TEST_F(DisplayBlockTest, SecondAttachmentDoesNothing) {
  HostWrites(256, 0x00ABCDEF);
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  const std::intptr_t other = UniqueHandle();
  // The second call reports success although it changes nothing; the handle and the colour below
  // show that the first block is still the one in use.
  EXPECT_EQ(block.Attach(other).text, "");
  EXPECT_EQ(block.HostWindow(), handle_);
  EXPECT_EQ(block.Color(DisplayColor::Row), 0x00ABCDEFu);
  // Nothing was created under the other name.
  EXPECT_LT(shm_open(DisplayBlockName(other).c_str(), O_RDONLY, 0), 0);
}

TEST_F(DisplayBlockTest, ShortBlockIsExtendedWithoutLosingTheHostsBytes) {
  const int fd = shm_open(DisplayBlockName(handle_).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 260 bytes end exactly after the four-byte Row colour at 256. The text colour at 308 lies
  // outside until Attach extends the block, and the added bytes read as zero.
  ASSERT_EQ(ftruncate(fd, 260), 0);
  const unsigned char red[4] = {0xff, 0, 0, 0};
  ASSERT_EQ(pwrite(fd, red, 4, 256), 4);
  close(fd);

  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  EXPECT_EQ(SizeOnSystem(), static_cast<off_t>(kDisplayBlockSize));
  // The single ff byte comes first in memory and is therefore the lowest one, giving 0x000000FF.
  EXPECT_EQ(block.Color(DisplayColor::Row), 0x000000FFu);
  EXPECT_EQ(block.Color(DisplayColor::UnverifiedText), 0u);
}

TEST_F(DisplayBlockTest, FailureGivesTheSystemErrorTextAndLeavesNothingMapped) {
  // A directory where the object should be: the system refuses it (glibc reports a
  // directory name as an invalid argument).
  const std::string path = "/dev/shm" + DisplayBlockName(handle_);
  // On Linux, shared memory objects appear as files in /dev/shm, so a directory of that name
  // blocks the open.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  SharedDisplayBlock block;
  const AttachResult result = block.Attach(handle_);
  EXPECT_EQ(result.error, EINVAL);
  EXPECT_EQ(result.text, std::strerror(EINVAL));
  EXPECT_FALSE(block.Mapped());
  EXPECT_EQ(block.Color(DisplayColor::Row), 0u);
  // TearDown's shm_unlink does not remove a directory, so it has to go here or it would stay on
  // the machine.
  rmdir(path.c_str());
}

// Each case starts from an acceptable block and spoils one property, either the mode or the owner.
// Attach must then refuse with EPERM, map nothing, and name both the object and the offending
// value in its text.
TEST_F(DisplayBlockTest, ABlockAnotherUserCouldReachIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: this user
    const char* shown;
  };
  const Case cases[] = {
      {"open to everybody", 0666, 0, "权限 0666"},
      {"readable by the group", 0640, 0, "权限 0640"},
      {"another user's", 0600, 65534, "所有者 uid 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && geteuid() != 0) continue;  // only root can give an object away
    const std::string name = DisplayBlockName(handle_);
    // O_EXCL makes sure the case works on an object it has just created, not on a leftover with
    // another mode or owner.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kDisplayBlockSize), 0);
    // Set explicitly because the process umask could strip bits from a mode passed to shm_open,
    // while fchmod applies it as given.
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(fchown(fd, c.owner, c.owner), 0);
    }
    close(fd);
    SharedDisplayBlock block;
    const AttachResult result = block.Attach(handle_);
    EXPECT_EQ(result.error, EPERM);
    EXPECT_NE(result.text.find(name), std::string::npos) << result.text;
    EXPECT_NE(result.text.find(c.shown), std::string::npos) << result.text;
    EXPECT_FALSE(block.Mapped());
    // All cases share one handle, so the name must be free again before the next O_EXCL open.
    shm_unlink(name.c_str());
  }
}

TEST_F(DisplayBlockTest, ABlockShrunkAfterMappingReadsAsZeros) {
  HostWrites(256, 0x00ABCDEF);
  HostWrites(308, 0x000000FF);
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  const int fd = shm_open(DisplayBlockName(handle_).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // The cut at 300 falls between the two colours: Row occupies 256 to 259 and stays, while the
  // text colour at 308 is cut off.
  ASSERT_EQ(ftruncate(fd, 300), 0);
  EXPECT_EQ(block.Color(DisplayColor::Row), 0x00ABCDEFu);    // still inside
  EXPECT_EQ(block.Color(DisplayColor::UnverifiedText), 0u);  // beyond the end now
  // Emptied, the mapped page is gone: a read of it would end the process.
  ASSERT_EQ(ftruncate(fd, 0), 0);
  // Color must notice the new size before it touches the mapping, as the block is still attached
  // at this point.
  EXPECT_EQ(block.Color(DisplayColor::Row), 0u);
  close(fd);
}

TEST_F(DisplayBlockTest, DetachKeepsTheHostsObjectAndAllowsANewAttachment) {
  HostWrites(308, 0x00010203);
  SharedDisplayBlock block;
  ASSERT_EQ(block.Attach(handle_).text, "");
  block.Detach();
  EXPECT_FALSE(block.Mapped());
  EXPECT_EQ(block.Color(DisplayColor::UnverifiedText), 0u);
  // Detaching ends only this side's mapping. The named object keeps its size and bytes, which is
  // why the second Attach finds the same colour again.
  EXPECT_EQ(SizeOnSystem(), static_cast<off_t>(kDisplayBlockSize));
  ASSERT_EQ(block.Attach(handle_).text, "");
  EXPECT_EQ(block.Color(DisplayColor::UnverifiedText), 0x00010203u);
}

}  // namespace
}  // namespace kx::plugin
