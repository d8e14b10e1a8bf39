// Menu items of commands that cannot be carried out here: a service with no address configured, or a
// desktop that offers no such service. Such an item stays in its menu, disabled, and its tool tip and status
// tip say why; the window's menu validation leaves it alone.
#pragma once

#include <QString>

class QAction;

// Marks the item unavailable with the localised reason under the key (its menus show tool tips from then on).
void markUnavailable(QAction* action, const QString& reasonKey);
// Whether the item was marked so.
bool isMarkedUnavailable(const QAction* action);
