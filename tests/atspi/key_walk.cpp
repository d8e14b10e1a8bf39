#include "key_walk.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kxtest {

namespace {

bool focusTold(const std::vector<HeardEvent>& events, const QStringList& paths) {
    for (const HeardEvent& event : events)
        if ((event.type.startsWith(QLatin1String("focus:")) ||
             (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1)) &&
            paths.contains(event.sourcePath))
            return true;
    return false;
}

bool changeTold(const std::vector<HeardEvent>& events, const QStringList& paths) {
    for (const HeardEvent& event : events)
        if ((event.type.startsWith(QLatin1String("object:property-change:accessible-value")) ||
             event.type.startsWith(QLatin1String("object:value-changed")) ||
             event.type.startsWith(QLatin1String("object:text-changed"))) &&
            paths.contains(event.sourcePath))
            return true;
    return false;
}

QString describeFocus(QAccessibleInterface* iface, QWidget* widget) {
    QString what = iface ? QStringLiteral("role %1 \"%2\"").arg(int(iface->role())).arg(iface->text(QAccessible::Name))
                         : QStringLiteral("(no interface)");
    if (widget)
        what += QStringLiteral(" [%1 %2]").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    return what;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, key, modifiers);
    QApplication::processEvents();
}

// What the object shows as its value: its value, else a line edit's text.
QString shownValue(QAccessibleInterface* iface, QWidget* widget) {
    if (iface && iface->valueInterface())
        return iface->valueInterface()->currentValue().toString();
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return field->text();
    return {};
}

// Up, else Down: when the value changes, whether an event from the object told it; the value is put back.
void checkValueKeys(ScreenReader& reader, QAccessibleInterface* iface, QWidget* widget, const QStringList& paths,
                    Census& census) {
    const QString before = shownValue(iface, widget);
    for (const auto& [there, back] : {std::pair{Qt::Key_Up, Qt::Key_Down}, std::pair{Qt::Key_Down, Qt::Key_Up}}) {
        press(there);
        const std::vector<HeardEvent> heard = reader.events();
        if (QApplication::focusWidget() != widget)
            return;  // the key went on to another control
        if (shownValue(iface, widget) == before)
            continue;
        if (!changeTold(heard, paths))
            census.silentValue << describeFocus(iface, widget);
        press(back);
        reader.events();
        return;
    }
}

}  // namespace

void censusOfTabWalk(ScreenReader& reader, QWidget* start, Census& census, int limit) {
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    reader.events();
    bool left = false;
    for (int i = 0; i < limit; ++i) {
        press(Qt::Key_Tab);
        const std::vector<HeardEvent> heard = reader.events();
        QWidget* now = QApplication::focusWidget();
        if (!now)
            break;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
        QAccessibleInterface* focused = iface;
        QStringList paths{ScreenReader::pathOf(iface)};
        if (QAccessibleInterface* child = iface ? iface->focusChild() : nullptr; child && child != iface) {
            focused = child;
            // On the page, the object picked is what a person must hear of.
            if (iface->role() == QAccessible::Canvas)
                paths.clear();
            paths << ScreenReader::pathOf(child);
        }
        if (!focusTold(heard, paths))
            census.silentFocus << describeFocus(focused, now);
        const bool holdsValue = (focused && focused->valueInterface()) || qobject_cast<QLineEdit*>(now);
        if (holdsValue && focused && !focused->state().readOnly)
            checkValueKeys(reader, focused, now, paths, census);
        if (now != start)
            left = true;
        else if (left)
            break;
    }
}

void censusOfClosingKey(QWidget* window, const QKeySequence& keys, const QString& what, Census& census) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    const QKeyCombination combination = keys[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    QApplication::processEvents();
    if (window->isVisible())
        census.unclosable << what + QStringLiteral(" (") + keys.toString() + u')';
    window->hide();
    // Shown again only once the window manager has taken it off the screen.
    (void)QTest::qWaitFor([window] { return !window->windowHandle() || !window->windowHandle()->isExposed(); }, 2000);
}

QString listed(const std::vector<HeardEvent>& events) {
    QStringList lines;
    for (const HeardEvent& event : events)
        lines << QStringLiteral("%1 %2 from %3 \"%4\" %5").arg(event.type).arg(event.detail1).arg(event.sourceRole,
                                                                                                    event.sourceName,
                                                                                                    event.sourcePath);
    return lines.join(u'\n');
}

}  // namespace kxtest
