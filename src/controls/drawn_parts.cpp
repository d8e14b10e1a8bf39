/*
 * Helpers for the drawn parts' interfaces: a synthetic left click sent straight to a widget, the
 * name a widget is read by, and a hit test over an interface's children by their screen
 * rectangles.
 */
#include "controls/drawn_parts.h"

#include "controls/control_accessibility.h"

#include <QApplication>
#include <QMouseEvent>

namespace kx::controls::drawn {

void clickWidgetAt(QWidget* widget, const QPointF& point) {
    // A missing or disabled widget takes no click; the press and the release carry the same local
    // and global point, so the widget sees a click that never moved.
    if (!widget || !widget->isEnabled())
        return;
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QString widgetName(const QWidget* widget) {
    if (!widget)
        return {};
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    const QString label = buddyLabelText(widget);
    // With no accessible name and no buddy label text the tool tip is returned, which may itself
    // be empty.
    return label.isEmpty() ? widget->toolTip() : label;
}

QAccessibleInterface* partAt(const QAccessibleInterface& parent, int count, int x, int y) {
    // Children are tried in index order, so where rectangles overlap the lowest index wins; a null
    // child is skipped.
    for (int i = 0; i < count; ++i)
        if (QAccessibleInterface* part = parent.child(i); part && part->rect().contains(x, y))
            return part;
    return nullptr;
}

}  // namespace kx::controls::drawn
