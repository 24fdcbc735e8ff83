/*
 * Maps image numbers to icon names and fills an image list from the PNG files of an icon theme.
 * LoadStockImages finds the theme folder, then walks the numbers from 0 to the highest one the set
 * uses; each number goes through StockIconName to a name and through FindThemeIcon to a path. An
 * empty path at any stage ends as an empty bitmap, so the position in the list stays equal to the
 * number.
 */
#include "plugin/shell/stock_images.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "toolkit/imglist.h"

namespace kx::plugin {

namespace {

struct StockImage {
  StockImageSet set;
  int index;
  const char* icon;
};

// The numbers the actions use: 0 delete, 1 verify, 2 cancel verification, 3 close, 8 edit,
// 9 export, 10 import, 15 new, 17 view and find, 19 print, 20 refresh; the tree's closed and
// open category.
constexpr StockImage kStockImages[] = {
    {StockImageSet::Actions, 0, "edit-delete"},
    {StockImageSet::Actions, 1, "emblem-default"},
    {StockImageSet::Actions, 2, "edit-undo"},
    {StockImageSet::Actions, 3, "window-close"},
    {StockImageSet::Actions, 8, "accessories-text-editor"},
    {StockImageSet::Actions, 9, "x-office-spreadsheet"},
    {StockImageSet::Actions, 10, "document-open"},
    {StockImageSet::Actions, 15, "document-new"},
    {StockImageSet::Actions, 17, "document-print-preview"},
    {StockImageSet::Actions, 19, "document-print"},
    {StockImageSet::Actions, 20, "view-refresh"},
    {StockImageSet::Tree, 2, "folder"},
    {StockImageSet::Tree, 3, "folder-open"},
};

constexpr char kThemeName[] = "Adwaita";
// Ascending order matters: FindThemeIcon walks it forwards for the nearest larger size and
// backwards for the nearest smaller one.
constexpr std::array<int, 9> kThemeSizes = {16, 22, 24, 32, 48, 64, 96, 256, 512};
// The theme keeps full-colour pictures in these folders of each size; "legacy" holds the
// full-colour versions of the action icons.
constexpr std::array<const char*, 9> kContexts = {"legacy", "actions", "mimetypes",
                                                  "places", "apps",    "devices",
                                                  "status", "emblems", "categories"};

// The first data folder holding the theme wins, so /usr/local/share comes before /usr/share. A
// non-empty XDG_DATA_DIRS replaces both defaults instead of adding to them.
std::string SystemThemeDir() {
  std::string dirs = "/usr/local/share:/usr/share";
  if (const char* xdg = std::getenv("XDG_DATA_DIRS"); xdg != nullptr && *xdg != '\0') dirs = xdg;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon, find gives npos and min turns it into the text's length. For
    // "/a:/b" the pieces end at 2 and 5; start then becomes 6, past the length of 5, and the loop
    // stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path dir =
        std::filesystem::path(dirs.substr(start, end - start)) / "icons" / kThemeName;
    std::error_code ec;
    // An empty piece, as between two colons, is skipped because it would otherwise name a folder
    // relative to the working directory.
    if (end > start && std::filesystem::is_directory(dir, ec)) return dir.string();
    start = end + 1;
  }
  return {};
}

std::string IconAtSize(const std::filesystem::path& theme, std::string_view name, int size) {
  const std::string file = std::string(name) + ".png";
  const std::string folder = std::to_string(size) + "x" + std::to_string(size);
  // When several folders hold the same name, the earlier context wins.
  for (const char* context : kContexts) {
    const std::filesystem::path path = theme / folder / context / file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path.string();
  }
  return {};
}

// Gives -1 for a set without entries, which makes the loading loop run zero times.
int LastIndex(StockImageSet set) {
  int last = -1;
  for (const StockImage& image : kStockImages)
    if (image.set == set) last = std::max(last, image.index);
  return last;
}

}  // namespace

std::string_view StockIconName(StockImageSet set, int index) {
  for (const StockImage& image : kStockImages)
    if (image.set == set && image.index == index) return image.icon;
  return {};
}

std::string FindThemeIcon(std::string_view name, int size, const std::string& theme_dir) {
  const std::string dir = theme_dir.empty() ? SystemThemeDir() : theme_dir;
  if (dir.empty() || name.empty()) return {};
  const std::filesystem::path theme(dir);
  // For size 20 this pass tries 22, 24, 32 and so on up to 512, and the pass below then tries 16.
  for (int candidate : kThemeSizes) {
    if (candidate < size) continue;
    if (std::string path = IconAtSize(theme, name, candidate); !path.empty()) return path;
  }
  for (auto it = kThemeSizes.rbegin(); it != kThemeSizes.rend(); ++it) {
    if (*it >= size) continue;
    if (std::string path = IconAtSize(theme, name, *it); !path.empty()) return path;
  }
  return {};
}

void LoadStockImages(tk::TImageList& list, StockImageSet set, const std::string& theme_dir) {
  list.Clear();
  // The larger side decides, so a list of 16 by 24 looks for 24 first.
  const int size = std::max(list.Width(), list.Height());
  // The system's theme folder is looked up once for the whole set, not again for each icon.
  const std::string dir = theme_dir.empty() ? SystemThemeDir() : theme_dir;
  const int last = LastIndex(set);
  // Gaps are filled as well: Tree uses only 2 and 3 but gets four entries, the first two empty.
  // Skipping them would shift the folder pictures to 0 and 1.
  for (int index = 0; index <= last; ++index) {
    const std::string path =
        dir.empty() ? std::string() : FindThemeIcon(StockIconName(set, index), size, dir);
    if (path.empty()) {
      list.Add(tk::TBitmap{});
    } else {
      list.AddFromFile(path);
    }
  }
}

}  // namespace kx::plugin
