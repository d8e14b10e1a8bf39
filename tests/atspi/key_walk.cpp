/*
 * Reads what a screen reader hears as keys move through the application and puts each fault into a
 * Census. pressKey sends a key and waits until its release reaches the target, so whatever the
 * press did has happened before the reader's events are taken. censusOfTabWalk builds on it: it
 * tabs from a start widget, checks that each focus change was told and where it landed, and,
 * through checkValueKeys, that an arrow key's change of value is told. The second
 * censusOfFocusLanding and censusOfClosingKey check where the focus goes once a window closes.
 * Callers drain the reader's events before a step, so the events taken afterwards belong to that
 * step alone.
 */
#include "key_walk.h"

#include <QAbstractItemView>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kxtest {

namespace {

// A focus is told by a focus: event or by the focused state turning on (detail1 of 1), from any of
// the given paths; the focused state turning off does not count.
bool focusTold(const std::vector<HeardEvent>& events, const QStringList& paths) {
    for (const HeardEvent& event : events)
        if ((event.type.startsWith(QLatin1String("focus:")) ||
             (event.type == QLatin1String("object:state-changed:focused") && event.detail1 == 1)) &&
            paths.contains(event.sourcePath))
            return true;
    return false;
}

// Any of the three kinds counts once it comes from one of the paths; the new value itself is not
// compared.
bool changeTold(const std::vector<HeardEvent>& events, const QStringList& paths) {
    for (const HeardEvent& event : events)
        if ((event.type.startsWith(QLatin1String("object:property-change:accessible-value")) ||
             event.type.startsWith(QLatin1String("object:value-changed")) ||
             event.type.startsWith(QLatin1String("object:text-changed"))) &&
            paths.contains(event.sourcePath))
            return true;
    return false;
}

// The role is given as its enum number, then the accessible name, then the widget's class and
// object name when there is a widget.
QString describeFocus(QAccessibleInterface* iface, QWidget* widget) {
    QString what = iface ? QStringLiteral("role %1 \"%2\"").arg(int(iface->role())).arg(iface->text(QAccessible::Name))
                         : QStringLiteral("(no interface)");
    if (widget)
        what += QStringLiteral(" [%1 %2]").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    return what;
}

// Sees the release of the key pressed once the bridge hands it on to the widget.
class KeyArrival final : public QObject {
public:
    // Set by the first release seen and never reset, so each press needs a KeyArrival of its own.
    bool released = false;

protected:
    // The filter only watches: the base filter returns false, so the release still goes on to the
    // widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            released = true;
        return QObject::eventFilter(watched, event);
    }
};

// What the object shows as its value: its value, else a line edit's text.
QString shownValue(QAccessibleInterface* iface, QWidget* widget) {
    // The value interface wins over a line edit's text. An object with neither shows an empty
    // string that never changes, so no key is judged on it.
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
    // Up is tried first; if the value stays as it was, for example at the top of a range, Down is
    // tried. The first key that changes the value is undone by its opposite and the loop ends, so
    // at most one change is checked for each object.
    for (const auto& [there, back] : {std::pair{Qt::Key_Up, Qt::Key_Down}, std::pair{Qt::Key_Down, Qt::Key_Up}}) {
        pressKey(there);
        const std::vector<HeardEvent> heard = reader.events();
        if (QApplication::focusWidget() != widget)
            return;  // the key went on to another control
        if (shownValue(iface, widget) == before)
            continue;
        // Only the events drained right after the changing key are searched.
        if (!changeTold(heard, paths))
            census.silentValue << describeFocus(iface, widget);
        pressKey(back);
        // Drains the restoring key's events so they are not counted against the next Tab stop.
        reader.events();
        return;
    }
}

}  // namespace

// Null for a null widget or one with no interface. For an item view with a valid current index and
// a table interface, the cell at that row and column is returned; otherwise the widget's focus
// child, or the widget itself.
QAccessibleInterface* focusedPart(QWidget* widget) {
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!iface)
        return nullptr;
    if (auto* list = qobject_cast<QAbstractItemView*>(widget); list && list->currentIndex().isValid())
        if (QAccessibleTableInterface* table = iface->tableInterface())
            if (QAccessibleInterface* item = table->cellAt(list->currentIndex().row(), list->currentIndex().column()))
                return item;
    QAccessibleInterface* child = iface->focusChild();
    return child ? child : iface;
}

QString whyUnseen(const QString& path) {
    bool ok = false;
    // The last section of the path is read as an accessible id: a path ending "/42" gives id 42.
    // If it does not parse, or no interface has that id, the reason is empty.
    const QAccessible::Id id = path.section(u'/', -1).toUInt(&ok);
    QAccessibleInterface* object = ok ? QAccessible::accessibleInterface(id) : nullptr;
    QAccessibleInterface* holder = object;
    // Climbs to the nearest interface backed by a widget, since an item of a list has no widget of
    // its own.
    while (holder && !(holder->object() && holder->object()->isWidgetType()))
        holder = holder->parent();
    if (!holder)
        return {};
    auto* widget = static_cast<QWidget*>(holder->object());
    if (!widget->isVisible())
        return QStringLiteral("hidden %1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    auto* list = qobject_cast<QAbstractItemView*>(widget);
    // Only an item inside a list is checked against the viewport. The viewport's rectangle is
    // mapped to global coordinates to match the item's rect.
    if (list && object != holder) {
        const QRect sight(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
        if (!sight.intersects(object->rect()))
            return QStringLiteral("out of sight in \"%1\"").arg(widget->objectName());
    }
    return {};
}

// Every focus: event is checked for being unseen, but only the last one is compared with the
// focused object; with no focus event, or a null focused object, that comparison is skipped.
void censusOfFocusLanding(const std::vector<HeardEvent>& heard, QAccessibleInterface* focused, Census& census) {
    const HeardEvent* last = nullptr;
    for (const HeardEvent& event : heard) {
        if (!event.type.startsWith(QLatin1String("focus:")))
            continue;
        last = &event;
        if (const QString why = whyUnseen(event.sourcePath); !why.isEmpty())
            census.unseenFocus << QStringLiteral("%1 \"%2\": %3").arg(event.sourceRole, event.sourceName, why);
    }
    if (last && focused && last->sourcePath != ScreenReader::pathOf(focused))
        census.focusNotLast << QStringLiteral("%1 \"%2\" heard last, the keys on \"%3\"")
                                   .arg(last->sourceRole, last->sourceName, focused->text(QAccessible::Name));
}

void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!target)
        return;
    // The key can close or destroy the target: the guard ends the wait then, and keeps the filter
    // from being removed from a dead widget.
    const QPointer<QWidget> receiver = target;
    KeyArrival arrival;
    target->installEventFilter(&arrival);
    QTest::keyClick(target, key, modifiers);
    // The press comes before its release: once the release is in, so is whatever the press did.
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrival.released || !receiver; }, 10'000))
        << "the key " << QKeySequence(key | modifiers).toString().toStdString() << " never reached the widget";
    if (receiver)
        receiver->removeEventFilter(&arrival);
    QApplication::processEvents();
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    pressKey(QApplication::focusWidget(), key, modifiers);
}

void handOnHeldKeys() {
    // Keys the application has from the X server but has not yet dispatched join the bridge's queue first.
    QApplication::processEvents();
    // The bridge hands its keys on in the order it took them: once a key given after them has come through,
    // so has every key before it. The key goes to a widget of its own, off the screen, which no shortcut
    // knows.
    QWidget last;
    KeyArrival arrival;
    last.installEventFilter(&arrival);
    QTest::keyClick(&last, Qt::Key_F35);
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrival.released; }, 10'000)) << "the bridge never handed on its keys";
}

void censusOfTabWalk(ScreenReader& reader, QWidget* start, Census& census, int limit) {
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Drains the events of setting the start focus, so the first Tab is judged only on its own
    // events.
    reader.events();
    bool left = false;
    QAccessibleInterface* before = focusedPart(QApplication::focusWidget());
    for (int i = 0; i < limit; ++i) {
        pressKey(Qt::Key_Tab);
        const std::vector<HeardEvent> heard = reader.events();
        QWidget* now = QApplication::focusWidget();
        if (!now)
            break;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
        QAccessibleInterface* focused = focusedPart(now);
        // A window with one Tab stop keeps the focus where it is: nothing moved, nothing to tell.
        if (focused == before)
            break;
        before = focused;
        // Both the widget and its focused part count as telling the focus, except on the canvas,
        // where only the picked object does.
        QStringList paths{ScreenReader::pathOf(iface)};
        if (focused != iface) {
            // On the page, the object picked is what a person must hear of.
            if (iface->role() == QAccessible::Canvas)
                paths.clear();
            paths << ScreenReader::pathOf(focused);
        }
        if (!focusTold(heard, paths))
            census.silentFocus << describeFocus(focused, now);
        censusOfFocusLanding(heard, focused, census);
        // A line edit counts as holding a value even without a value interface; read-only objects
        // are skipped.
        const bool holdsValue = (focused && focused->valueInterface()) || qobject_cast<QLineEdit*>(now);
        if (holdsValue && focused && !focused->state().readOnly)
            checkValueKeys(reader, focused, now, paths, census);
        // Landing on start ends the walk only after the focus has left it once.
        if (now != start)
            left = true;
        else if (left)
            break;
    }
}

// The wait's result is ignored: if it times out, the check below reports that no widget has the
// focus. The events passed in are joined with those the reader has now.
void censusOfFocusLanding(ScreenReader& reader, const std::vector<HeardEvent>& heard, const QString& what,
                          Census& census) {
    // The window manager hands the activation back a moment after a window closed.
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() && QApplication::activeWindow(); }, 3000);
    std::vector<HeardEvent> all = heard;
    for (const HeardEvent& event : reader.events())
        all.push_back(event);
    QWidget* now = QApplication::focusWidget();
    QAccessibleInterface* focused = focusedPart(now);
    if (!now || !focused) {
        census.focusNowhere << what + QStringLiteral(": no widget has the focus");
        return;
    }
    QStringList paths{ScreenReader::pathOf(focused)};
    // The widget's own path also counts as telling the focus when its part differs.
    if (QAccessibleInterface* widget = QAccessible::queryAccessibleInterface(now); widget != focused)
        paths << ScreenReader::pathOf(widget);
    if (focused->text(QAccessible::Name).trimmed().isEmpty())
        census.focusNowhere << what + QStringLiteral(": on a nameless ") + describeFocus(focused, now);
    else if (!focusTold(all, paths))
        census.focusNowhere << what + QStringLiteral(": untold on ") + describeFocus(focused, now);
}

// If the window is still visible after the key, it counts as unclosable. The landing is checked
// only when another top-level window, not a menu, is visible and the window did close; the window
// is hidden either way, so the next step starts with it gone.
void censusOfClosingKey(QWidget* window, const QKeySequence& keys, const QString& what, Census& census,
                        ScreenReader* reader) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    if (reader)
        reader->events();
    // Only the first combination of a sequence is pressed: for a sequence of two combinations, the
    // second is never sent.
    const QKeyCombination combination = keys[0];
    pressKey(target, combination.key(), combination.keyboardModifiers());
    if (window->isVisible())
        census.unclosable << what + QStringLiteral(" (") + keys.toString() + u')';
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool othersShown = std::any_of(windows.cbegin(), windows.cend(), [window](const QWidget* other) {
        return other != window && other->isVisible() && !other->inherits("QMenu");
    });
    if (reader && othersShown && !window->isVisible())
        censusOfFocusLanding(*reader, {}, what + QStringLiteral(" closed by ") + keys.toString(), census);
    window->hide();
    // Shown again only once the window manager has taken it off the screen.
    (void)QTest::qWaitFor([window] { return !window->windowHandle() || !window->windowHandle()->isExposed(); }, 2000);
}

// Gives the last focus: event as role and name, or an empty string when there was none.
QString lastFocusHeard(const std::vector<HeardEvent>& events) {
    QString said;
    for (const HeardEvent& event : events)
        if (event.type.startsWith(QLatin1String("focus:")))
            said = event.sourceRole + u' ' + event.sourceName;
    return said;
}

// One line for each event (type, detail1, role, name and path) for failure messages.
QString listed(const std::vector<HeardEvent>& events) {
    QStringList lines;
    for (const HeardEvent& event : events)
        lines << QStringLiteral("%1 %2 from %3 \"%4\" %5").arg(event.type).arg(event.detail1).arg(event.sourceRole,
                                                                                                    event.sourceName,
                                                                                                    event.sourcePath);
    return lines.join(u'\n');
}

}  // namespace kxtest
