#pragma once

#include <QMenu>
#include <vector>

#include "viewer/features/SessionMenu.h"

namespace rurovaz::viewer {

// A pop-up of the session menu as Qt shows it: each action carries its command number as its data, checkable
// items are checked or not, greyed ones disabled; the text after a tab is the short-cut column.
QMenu* makeSessionMenu(const std::vector<MenuItem>& items, QWidget* parent);

}  // namespace rurovaz::viewer
