/*
 * Checks that SkinDialog recolours a dialog only while the library's display block is attached and
 * the skin library can do the work. The block is shared by the whole process, so the fixture
 * detaches it before and after each test.
 */
#include "plugin/shell/skin.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "plugin/shell/display_block.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/graphics.h"

namespace kx::plugin {
namespace {

// A dialog with the band the host's skin recolours.
struct Dialog {
  // The form is declared before the panel because the panel's constructor takes its address; on
  // destruction the panel goes first.
  Dialog() : form(nullptr), head(&form) {
    head.SetName("PanelHead");
    head.SetColor(tk::clBtnFace);
  }
  tk::TForm form;
  tk::TPanel head;
};

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override { LibraryDisplayBlock().Detach(); }
  void TearDown() override {
    LibraryDisplayBlock().Detach();
    // A shared memory name outlives the process, so it is removed explicitly.
    shm_unlink(DisplayBlockName(handle_).c_str());
  }
  void Attach() { ASSERT_TRUE(LibraryDisplayBlock().Attach(handle_).Ok()); }
  // Derived from the process id so that parallel runs use different blocks.
  std::intptr_t handle_ = static_cast<std::intptr_t>(getpid()) * 1000 + 900;
};

TEST_F(SkinTest, HostSkinIsAppliedWhileTheDisplayBlockIsAttached) {
  Attach();
  Dialog dialog;
  SkinDialog(&dialog.form);
  EXPECT_EQ(dialog.head.Color(), tk::clWhite);
}

TEST_F(SkinTest, DialogIsLeftAloneWithoutBlockOrSkinLibrary) {
  Dialog unattached;
  SkinDialog(&unattached.form);
  EXPECT_EQ(unattached.head.Color(), tk::clBtnFace);

  Attach();
  for (const char* library : {"libkxNoSuchSkin.so", "libkxlibprocfixture.so"}) {
    SCOPED_TRACE(library);
    Dialog dialog;
    SkinDialog(&dialog.form, library);
    EXPECT_EQ(dialog.head.Color(), tk::clBtnFace);
  }
  // A null form must be tolerated even while the block is attached.
  SkinDialog(nullptr);
}

}  // namespace
}  // namespace kx::plugin
