// The pictures of the numbered images: the icon each number stands for, the theme size chosen
// for a list's size, and the real theme the install script puts on the machine.
#include "plugin/shell/stock_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/testing/temp_folder.h"
#include "toolkit/imglist.h"

namespace kx::plugin {
namespace {

// The content is not a real picture; these tests look at paths, sizes and whether an image is
// empty.
void Touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "png";
}

// Sizes are compared per icon, not per theme. For edit-delete, 20 picks 24 and 36 picks 48. The
// folder icon exists only at 16, so a request for 20 falls back to it. An icon found nowhere gives
// an empty path.
TEST(StockImagesTest, TheSmallestThemeSizeThatIsNotSmallerIsChosen) {
  kx::host::testing::TempFolder theme;
  const std::filesystem::path& root = theme.Path();
  Touch(root / "24x24/legacy/edit-delete.png");
  Touch(root / "48x48/legacy/edit-delete.png");
  Touch(root / "16x16/places/folder.png");
  const struct {
    const char* icon;
    int size;
    const char* expected;
  } cases[] = {
      {"edit-delete", 20, "24x24/legacy/edit-delete.png"},
      {"edit-delete", 24, "24x24/legacy/edit-delete.png"},
      {"edit-delete", 36, "48x48/legacy/edit-delete.png"},
      {"edit-delete", 100, "48x48/legacy/edit-delete.png"},  // none larger: the largest
      {"folder", 20, "16x16/places/folder.png"},
      {"view-refresh", 20, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.icon) + " " + std::to_string(c.size));
    // An empty expectation must stay empty; joining it to the root would yield the folder's own
    // path.
    const std::string expected = *c.expected ? (root / c.expected).string() : std::string();
    EXPECT_EQ(FindThemeIcon(c.icon, c.size, theme.Path().string()), expected);
  }
}

// Positions are the image numbers, so a missing icon needs a placeholder; skipping it would shift
// every later picture. The count of 21 covers numbers 0 to 20.
TEST(StockImagesTest, AListGetsEveryNumberWithItsPictureOrAnEmptyImage) {
  kx::host::testing::TempFolder theme;
  Touch(theme.Path() / "48x48/legacy/edit-delete.png");
  tk::TImageList list(nullptr);
  // Set before loading, because the list's size selects the theme folder: 36 leads to the 48 file,
  // while the image keeps width 36.
  list.SetSize(36, 34);
  LoadStockImages(list, StockImageSet::Actions, theme.Path().string());
  ASSERT_EQ(list.Count(), 21);
  EXPECT_EQ(list.Image(0)->Source, (theme.Path() / "48x48/legacy/edit-delete.png").string());
  EXPECT_EQ(list.Image(0)->Width, 36);
  EXPECT_TRUE(list.Image(15)->Empty());  // the theme lacks document-new
  EXPECT_TRUE(list.Image(4)->Empty());   // a number no action uses
}

// Passes no theme folder, so it depends on the theme being installed on the test machine.
TEST(StockImagesTest, TheInstalledThemeHasEveryIconTheScreensName) {
  for (const StockImageSet set : {StockImageSet::Actions, StockImageSet::Tree}) {
    const int size = set == StockImageSet::Actions ? 36 : 20;
    for (int index = 0; index <= 20; ++index) {
      const std::string_view icon = StockIconName(set, index);
      // Numbers without an icon name are gaps in the numbering, not failures.
      if (icon.empty()) continue;
      SCOPED_TRACE(std::string(icon));
      EXPECT_NE(FindThemeIcon(icon, size), "");
    }
  }
  EXPECT_EQ(StockIconName(StockImageSet::Actions, 0), "edit-delete");
  EXPECT_EQ(StockIconName(StockImageSet::Tree, 2), "folder");
  EXPECT_EQ(StockIconName(StockImageSet::Tree, 3), "folder-open");
}

}  // namespace
}  // namespace kx::plugin
