/*
 * Announces the current item as the focus through the accessibility table interface, tells whether
 * a view holds the keys, and moves the current index into and out of a caller's slot without
 * sending signals. putCurrentAside and bringCurrentBack share that QPersistentModelIndex, which
 * follows its row when rows move and turns invalid if the row is removed.
 */
#include "controls/item_view_focus.h"

#include "controls/control_accessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTimer>

namespace kx::controls {

void announceCurrentItemFocus(QAbstractItemView* view) {
    if (!QAccessible::isActive() || !view || !view->hasFocus() || !view->isVisible())
        return;
    const QModelIndex current = view->currentIndex();
    QAccessibleInterface* list = current.isValid() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    // Nothing is announced unless the view's accessible interface offers a table cell for the
    // current row and column.
    QAccessibleInterface* item = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (item)
        announcePartFocus(view, list->indexOfChild(item));
}

void announceCurrentItemFocusLater(QAbstractItemView* view) {
    if (!QAccessible::isActive() || !view)
        return;
    // The zero timer runs after the events under way; since it is bound to the view, it is dropped
    // if the view is destroyed first.
    QTimer::singleShot(0, view, [view] { announceCurrentItemFocus(view); });
}

bool holdsKeys(const QAbstractItemView* view) {
    // hasFocus() follows a focus proxy: a completion list holds the keys of the field it completes.
    const QWidget* focus = QApplication::focusWidget();
    return view->hasFocus() || (focus && view->isAncestorOf(focus));
}

void putCurrentAside(QAbstractItemView* view, QPersistentModelIndex& away) {
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection || !selection->currentIndex().isValid())
        return;
    away = selection->currentIndex();
    // Quietly: the item stays where the keys left it, only no longer current.
    {
        const QSignalBlocker quiet(selection);
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    view->viewport()->update();
}

void bringCurrentBack(QAbstractItemView* view, QPersistentModelIndex& away) {
    QItemSelectionModel* selection = view->selectionModel();
    if (selection && !selection->currentIndex().isValid() && away.isValid()) {
        {
            const QSignalBlocker quiet(selection);
            selection->setCurrentIndex(away, QItemSelectionModel::NoUpdate);
        }
        view->viewport()->update();
    }
    // `away` is cleared in every case, even when a current index already exists, so an old item
    // can never come back later.
    away = QPersistentModelIndex();
}

}  // namespace kx::controls
