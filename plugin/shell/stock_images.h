#pragma once
// The pictures the screens name by number (action images of the lists and the navigation
// window's tool bar, the category tree's images), taken from the Adwaita icon theme that the
// install script puts on the machine. One table says which icon each number stands for; the
// file is chosen from the theme's sizes for the size of the image list that shows it.
//
// A machine without the theme, or a theme without an icon, leaves that entry an empty image:
// buttons then show their captions alone. Nothing is reported.
#include <string>
#include <string_view>

namespace tk {
class TImageList;
}

namespace kx::plugin {

enum class StockImageSet {
  Actions,  // the lists' actions and the navigation window's tool bar
  Tree,     // the navigation window's category tree
};

// The theme icon name that number `index` of a set stands for; empty for a number the set
// does not use.
std::string_view StockIconName(StockImageSet set, int index);

// The file of a theme icon for a picture of `size` pixels: the smallest size of the theme
// that is not smaller, else the largest there is; empty when the theme lacks the icon.
// `theme_dir` is the theme's folder; empty searches the system's data folders.
std::string FindThemeIcon(std::string_view name, int size, const std::string& theme_dir = {});

// Fills `list` with every number of the set (empty images for unused numbers), each loaded
// from its theme file and drawn at the list's size by the renderer.
void LoadStockImages(tk::TImageList& list, StockImageSet set, const std::string& theme_dir = {});

}  // namespace kx::plugin
