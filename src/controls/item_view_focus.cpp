#include "controls/item_view_focus.h"

#include "controls/control_accessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTimer>

namespace kx::controls {

void announceCurrentItemFocus(QAbstractItemView* view) {
    if (!QAccessible::isActive() || !view || !view->hasFocus() || !view->isVisible())
        return;
    const QModelIndex current = view->currentIndex();
    QAccessibleInterface* list = current.isValid() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* item = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (item)
        announcePartFocus(view, list->indexOfChild(item));
}

void announceCurrentItemFocusLater(QAbstractItemView* view) {
    if (!QAccessible::isActive() || !view)
        return;
    QTimer::singleShot(0, view, [view] { announceCurrentItemFocus(view); });
}

}  // namespace kx::controls
