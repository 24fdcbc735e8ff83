#pragma once
// A QMenu made from a toolkit pop-up menu as it stands when it opens: captions, separators,
// sub-entries, hidden and disabled entries, ticks, the default entry in bold, images and
// shortcut texts.
#include <QMenu>
#include <map>
#include <memory>

namespace tk {
class TPopupMenu;
class TMenuItem;
}  // namespace tk

namespace kx::desktop {

struct MenuBuild {
  std::unique_ptr<QMenu> menu;
  std::map<const QAction*, tk::TMenuItem*> items;
  tk::TMenuItem* ItemOf(const QAction* action) const {
    auto it = items.find(action);
    return it == items.end() ? nullptr : it->second;
  }
};

MenuBuild BuildQMenu(const tk::TPopupMenu& menu, QWidget* parent);

}  // namespace kx::desktop
