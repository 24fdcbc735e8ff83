/*
 * Turns a toolkit pop-up menu into a QMenu by walking its items recursively, and records which
 * QAction stands for which item. The caller shows the menu and uses that record to find the item
 * behind a chosen action.
 */
#include "desktop/platform/popup_menu.h"

#include "desktop/platform/convert.h"
#include "toolkit/menus.h"

namespace kx::desktop {

namespace {

void AddEntries(QMenu& target, const tk::TMenuItem& parent, const tk::TImageList* images,
                MenuBuild& build) {
  for (int i = 0; i < parent.Count(); ++i) {
    tk::TMenuItem* item = parent.Items(i);
    if (!item->Visible()) continue;
    // Separators get no record and none of the state set below.
    if (item->IsLine()) {
      target.addSeparator();
      continue;
    }
    // Captions keep their "&" markers: Qt reads them the same way.
    const QString caption = ToQ(item->Caption());
    QAction* action = nullptr;
    if (item->Count() > 0) {
      QMenu* sub = target.addMenu(caption);
      AddEntries(*sub, *item, images, build);
      action = sub->menuAction();
    } else {
      action = target.addAction(caption);
      // Only entries without children are recorded, so ItemOf returns null for the action that
      // opens a submenu.
      build.items[action] = item;
    }
    action->setEnabled(item->Enabled());
    if (item->Checked()) {
      // Qt ignores setChecked on an action that is not checkable.
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (item->ShortCut() != 0)
      action->setShortcut(QKeySequence(ToQ(tk::ShortCutToText(item->ShortCut()))));
    action->setShortcutVisibleInContextMenu(true);
    const QPixmap image = ListImage(images, item->ImageIndex());
    if (!image.isNull()) action->setIcon(QIcon(image));
    if (item->Default()) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
      target.setDefaultAction(action);
    }
  }
}

}  // namespace

MenuBuild BuildQMenu(const tk::TPopupMenu& menu, QWidget* parent) {
  MenuBuild build;
  build.menu = std::make_unique<QMenu>(parent);
  build.menu->setFont(ToQFont(tk::TFont{}));
  // A menu without an item tree gives an empty QMenu, not a null one.
  if (menu.Items()) AddEntries(*build.menu, *menu.Items(), menu.Images(), build);
  return build;
}

}  // namespace kx::desktop
