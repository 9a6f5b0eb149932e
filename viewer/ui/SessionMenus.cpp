/*
 * Turns the session menu's item list into Qt menus, with a sub-menu's own items filled in by
 * recursion.
 */
#include "viewer/ui/SessionMenus.h"

namespace rurovaz::viewer {
namespace {

void fill(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                menu.addSeparator();
                break;
            case MenuItem::Kind::SubMenu:
                fill(*menu.addMenu(QString::fromStdString(item.text)), item.items);
                break;
            case MenuItem::Kind::Command: {
                QAction* action = menu.addAction(QString::fromStdString(item.text));
                action->setData(item.command);
                // An item without a tick is not made checkable, so it shows as a plain command.
                action->setCheckable(item.checked);
                action->setChecked(item.checked);
                action->setEnabled(item.enabled);
                break;
            }
        }
    }
}

}  // namespace

// The parent owns the menu, yet a caller may delete it sooner, as a QObject leaves its parent on
// destruction.
QMenu* makeSessionMenu(const std::vector<MenuItem>& items, QWidget* parent) {
    auto* menu = new QMenu(parent);
    fill(*menu, items);
    return menu;
}

}  // namespace rurovaz::viewer
