/*
 * Drives the library's exported functions and CreateListFrame the way a host program would. The
 * library keeps one display block for the whole process, so the fixture detaches it, starts the
 * library on a handle of its own and detaches again afterwards; tests of the unstarted state
 * detach once more themselves. TTestListFrame and NewTestFrame stand in for a real screen and
 * record what they are given, and Creator with CreatorParams plays the caller that supplies the
 * query document.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "plugin/shell/display_block.h"
#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "plugin/shell/screens.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"

namespace kx::plugin {
namespace {

std::intptr_t UniqueHandle() {
  static int counter = 0;
  // The added 500 keeps these handles apart from the display block tests' numbers for the same
  // process id: 1234 gives 1234501 first, where those begin at 1234001.
  return static_cast<std::intptr_t>(getpid()) * 1000 + 500 + ++counter;
}

// Plays the host around each test: the library starts on a block of the test's own and is
// detached after, and the block is removed as its owner would.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A start on an attached block does nothing and still returns 0, so without this the test
    // could run on an earlier block.
    LibraryDisplayBlock().Detach();
    // Filled beforehand, so the empty text checked below proves that a successful start writes to
    // the buffer.
    char error[128] = "x";
    ASSERT_EQ(kxTradeMng_Start(handle_, error, sizeof error), 0);
    EXPECT_STREQ(error, "");
  }
  void TearDown() override {
    LibraryDisplayBlock().Detach();
    shm_unlink(DisplayBlockName(handle_).c_str());
  }
  std::intptr_t handle_ = UniqueHandle();
};

// A list frame as the screen folders make them, remembering what it was given.
class TTestListFrame : public tk::TFrame {
 public:
  TTestListFrame(tk::TComponent* owner, QueryParams params, bool* destroyed)
      : tk::TFrame(owner), params(params), destroyed_(destroyed) {
    // Gives each frame the same component name, so the tests can see that CreateListFrame clears
    // it.
    SetName("TTestListFrame");
  }
  ~TTestListFrame() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  QueryParams params;

 private:
  bool* destroyed_;
};

// The factory signature has no room for this pointer, so it travels through a global that
// NewTestFrame reads at the moment of creation.
bool* g_destroyed = nullptr;  // where the next test frame reports its end

tk::TFrame* NewTestFrame(tk::TWinControl* container, QueryParams params) {
  return new TTestListFrame(container, params, g_destroyed);
}

// Its address travels as the callback's user data, so it must outlive any Fetch made through that
// callback.
struct Creator {
  std::string document;
  bool has_document = true;
  int calls = 0;
};

bool CreatorParams(intptr_t user_data, kxTextSink write, void* sink) {
  auto* creator = reinterpret_cast<Creator*>(user_data);
  ++creator->calls;
  // Leaves before anything is written; Fetch turns the false into no document at all.
  if (!creator->has_document) return false;
  write(sink, "stale", 5);  // a later write replaces an earlier one
  WriteQueryParams(write, sink, creator->document);
  return true;
}

TEST_F(ExportsTest, AbiVersionIsTheHeadersVersion) {
  EXPECT_EQ(kxTradeMng_AbiVersion(), KX_TRADEMNG_ABI_VERSION);
}

TEST_F(ExportsTest, ListFrameIsMadeInsideItsContainerAndKeepsItsCreatorsCallback) {
  tk::TForm container(nullptr);
  // The container sits at 10, 20, so the frame's expected position of 0, 0 shows that it is placed
  // relative to the container's client area.
  container.SetBounds(10, 20, 400, 300);
  Creator creator{.document = "<param QueryFlag=\"0\" FundID=\"1,3\"/>"};

  tk::TFrame* frame = CreateListFrame(
      &container, QueryParams(&CreatorParams, reinterpret_cast<intptr_t>(&creator)), &NewTestFrame);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Owner(), &container);
  EXPECT_EQ(frame->Name(), "");
  EXPECT_EQ(frame->Parent(), &container);
  EXPECT_EQ(frame->Align(), tk::alClient);
  EXPECT_EQ(frame->Width(), container.ClientWidth());
  EXPECT_EQ(frame->Height(), container.ClientHeight());
  EXPECT_EQ(frame->Left(), 0);
  EXPECT_EQ(frame->Top(), 0);
  EXPECT_EQ(creator.calls, 0);  // a frame does not query on creation

  // The user data is a whole pointer, handed back unchanged.
  const QueryParams& params = static_cast<TTestListFrame*>(frame)->params;
  EXPECT_EQ(params.UserData(), reinterpret_cast<intptr_t>(&creator));
  EXPECT_EQ(params.Fetch(), creator.document);
  creator.has_document = false;
  // Fetch asks the callback afresh each time and keeps no earlier document: the creator's change
  // shows at once, and the count reaches 2.
  EXPECT_EQ(params.Fetch(), std::nullopt);
  EXPECT_EQ(creator.calls, 2);
}

TEST_F(ExportsTest, TwoFramesOfOneClassLiveInOneContainerAndDieWithIt) {
  // Declared outside the inner scope because the frames write to these flags from their
  // destructors, when the container goes.
  bool first_gone = false, second_gone = false;
  {
    tk::TPanel container(nullptr);
    g_destroyed = &first_gone;
    tk::TFrame* a = CreateListFrame(&container, {}, &NewTestFrame);
    g_destroyed = &second_gone;
    tk::TFrame* b = CreateListFrame(&container, {}, &NewTestFrame);
    // Cleared so that no later frame gets the address of a local variable of this test.
    g_destroyed = nullptr;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Both frames are owned by the container, so the end of the scope destroys them without a
    // delete here.
    EXPECT_EQ(container.ComponentCount(), 2);
    EXPECT_EQ(static_cast<TTestListFrame*>(b)->params.Fetch(), std::nullopt);
  }
  EXPECT_TRUE(first_gone);
  EXPECT_TRUE(second_gone);
}

TEST_F(ExportsTest, NoContainerOrNoScreenGivesNoFrame) {
  tk::TPanel container(nullptr);
  EXPECT_EQ(CreateListFrame(nullptr, {}, &NewTestFrame), nullptr);
  EXPECT_EQ(CreateListFrame(&container, {}, nullptr), nullptr);
  // A factory that runs but gives null is a separate case from having no factory, and the result
  // must be null for both.
  EXPECT_EQ(CreateListFrame(
                &container, {},
                [](tk::TWinControl*, QueryParams) { return static_cast<tk::TFrame*>(nullptr); }),
            nullptr);
  EXPECT_EQ(SHOW_ZQZYHGJY_HGXX(nullptr, 1, &CreatorParams, 0), nullptr);
  // A component that is not a windowed control cannot hold a frame.
  tk::TComponent plain(nullptr);
  // The cast to TComponent comes before the pointer turns into void*, because the type is lost
  // there and the export can rely only on an agreed base address.
  EXPECT_EQ(SHOW_ZQZYHGJY_HGLS(static_cast<tk::TComponent*>(&plain), 2, &CreatorParams, 0),
            nullptr);
  EXPECT_EQ(plain.ComponentCount(), 0);
}

TEST_F(ExportsTest, NavigatorStatusIsZeroAndANullStatusIsAllowed) {
  // Starts at 7, so a 0 afterwards can come only from the export writing it.
  int32_t status = 7;
  void* window = Show_Trade_HGJY_ZQZY("", 0, &status);
  EXPECT_EQ(status, 0);
  // The test deletes the window itself. It goes through TComponent, the type behind the void*, and
  // a null window would make this a no-op.
  delete static_cast<tk::TComponent*>(window);
  window = Show_Trade_HGJY_ZQZY(nullptr, 0, nullptr);
  delete static_cast<tk::TComponent*>(window);
}

TEST_F(ExportsTest, ExportsRefuseToWorkBeforeTheLibraryStarted) {
  // Undoes the start made by SetUp. TearDown detaches once more, which has to work on a block that
  // is already detached.
  LibraryDisplayBlock().Detach();
  tk::TPanel container(nullptr);
  int32_t status = 7;
  EXPECT_EQ(Show_Trade_HGJY_ZQZY(nullptr, 0, &status), nullptr);
  // The status is written even though no window is made, so a host cannot tell a refusal from it
  // and has to look at the returned pointer.
  EXPECT_EQ(status, 0);
  for (auto show : {&SHOW_ZQZYHGJY_HGXX, &SHOW_ZQZYHGJY_HGLS, &SHOW_ZQZYHGJY_HGLX}) {
    EXPECT_EQ(show(static_cast<tk::TComponent*>(&container), 0, &CreatorParams, 0), nullptr);
  }
  EXPECT_EQ(container.ComponentCount(), 0);
}

TEST_F(ExportsTest, SecondStartDoesNothing) {
  const std::intptr_t other = UniqueHandle();
  char error[64] = "x";
  EXPECT_EQ(kxTradeMng_Start(other, error, sizeof error), 0);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(LibraryDisplayBlock().HostWindow(), handle_);
  // Opening without O_CREAT fails for an unknown name, which shows that the second start created
  // no block for the other handle.
  EXPECT_LT(shm_open(DisplayBlockName(other).c_str(), O_RDONLY, 0), 0);
}

TEST_F(ExportsTest, FailedStartGivesTheSystemErrorText) {
  // Needed to reach the failure at all: while a block is attached, a start returns 0 without
  // looking at the handle.
  LibraryDisplayBlock().Detach();
  const std::intptr_t broken = UniqueHandle();
  const std::string path = "/dev/shm" + DisplayBlockName(broken);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);

  char error[128] = "x";
  EXPECT_EQ(kxTradeMng_Start(broken, error, sizeof error), EINVAL);
  EXPECT_STREQ(error, std::strerror(EINVAL));
  // Four bytes hold three characters and the terminating zero, so the message is cut: "Invalid
  // argument" arrives as "Inv".
  char small[4] = "xyz";
  EXPECT_EQ(kxTradeMng_Start(broken, small, sizeof small), EINVAL);
  EXPECT_EQ(std::string(small), std::string(std::strerror(EINVAL)).substr(0, 3));
  // A host that wants no text may pass a null buffer of size 0 and still gets the error code.
  EXPECT_EQ(kxTradeMng_Start(broken, nullptr, 0), EINVAL);
  EXPECT_FALSE(LibraryDisplayBlock().Mapped());
  rmdir(path.c_str());
}

// Has two base classes, so its TComponent part and its INavigatorWindow part lie at different
// addresses. That makes it a real check of the pointer conversion in kxTradeMng_NavigatorOf.
class TTestNavigator : public tk::TForm, public INavigatorWindow {
 public:
  TTestNavigator() : tk::TForm(nullptr), panel(this) {}
  tk::TPanel* GetNavigatorPanel() override { return &panel; }
  void RebuildNavigator() override { ++rebuilds; }
  tk::TPanel panel;
  int rebuilds = 0;
};

TEST_F(ExportsTest, NavigatorInterfaceIsFoundOnlyOnANavigatorWindow) {
  TTestNavigator window;
  // The returned void* must already point at the INavigatorWindow part, since a static_cast from
  // void* adjusts nothing.
  auto* nav =
      static_cast<INavigatorWindow*>(kxTradeMng_NavigatorOf(static_cast<tk::TComponent*>(&window)));
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->GetNavigatorPanel(), &window.panel);
  nav->RebuildNavigator();
  EXPECT_EQ(window.rebuilds, 1);

  // An ordinary form is a valid component without the interface, so the answer is null, just as
  // for a null window.
  tk::TForm plain(nullptr);
  EXPECT_EQ(kxTradeMng_NavigatorOf(static_cast<tk::TComponent*>(&plain)), nullptr);
  EXPECT_EQ(kxTradeMng_NavigatorOf(nullptr), nullptr);
}

// Uses no fixture, because QueryParams works without a started library.
TEST(QueryParamsTest, CallbackWithoutWriteOrThatThrowsGivesEmptyTextOrNone) {
  // Returning true without writing means an empty document, which is different from none. The
  // lambdas capture nothing, so they convert to the plain function pointer that the callback type
  // needs.
  const QueryParams silent([](intptr_t, kxTextSink, void*) { return true; }, 0);
  EXPECT_EQ(silent.Fetch(), std::string());
  const QueryParams throwing(
      [](intptr_t, kxTextSink, void*) -> bool { throw std::runtime_error("boom"); }, 0);
  EXPECT_EQ(throwing.Fetch(), std::nullopt);
  EXPECT_EQ(QueryParams().Fetch(), std::nullopt);
}

}  // namespace
}  // namespace kx::plugin
