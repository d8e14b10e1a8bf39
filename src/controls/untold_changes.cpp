#include "controls/untold_changes.h"

#include "controls/control_accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kx::controls {

namespace {

// What a reader holds of an object: what it was last told as.
struct Reading {
    QString name;
    QString description;
    bool hasValue = false;
    double value = 0;
    bool selected = false;
    bool checked = false;
    bool expanded = false;
    bool visible = false;
    bool showing = false;
    bool focused = false;
};

Reading readingOf(QAccessibleInterface* object) {
    Reading reading;
    reading.name = object->text(QAccessible::Name);
    reading.description = object->text(QAccessible::Description);
    if (QAccessibleValueInterface* value = object->valueInterface())
        reading.value = value->currentValue().toDouble(&reading.hasValue);
    const QAccessible::State state = object->state();
    reading.selected = state.selected;
    reading.checked = state.checked;
    reading.expanded = state.expanded;
    reading.visible = !state.invisible;
    reading.showing = !state.invisible && !state.offscreen;
    reading.focused = state.focused;
    return reading;
}

// Whether the widget reads as the label whose buddy it is: it has no name of its own.
bool namedByItsLabel(const QWidget* widget) {
    return widget->accessibleName().isEmpty() && !widget->isWindow() && !buddyLabelText(widget).isEmpty();
}

// The desktop bridge carries the showing state of a widget shown or hidden, the checked, enabled and focused
// states and the selected one of a selection event, no other: the visible and expanded states a reader keeps,
// and the showing state of what is no widget, go out on the bridge's own connection, in the signal the bridge sends for the others, from the object's
// path on the bus.
void tellState(QAccessibleInterface* object, const char* state, bool on) {
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(object));
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    signal << QString::fromLatin1(state) << int(on) << 0 << QVariant::fromValue(QDBusVariant(QVariant(0)))
           << QVariantMap();
    bus.send(signal);
}

class ToldChanges final : public QObject {
public:
    explicit ToldChanges(QObject* application) : QObject(application) {
        s_watcher = this;
        m_flush.setSingleShot(true);
        m_flush.setInterval(0);
        connect(&m_flush, &QTimer::timeout, this, &ToldChanges::tellChanges);
        m_awaitLimit.setSingleShot(true);
        connect(&m_awaitLimit, &QTimer::timeout, this, &ToldChanges::tellSoon);
        application->installEventFilter(this);
        m_previous = QAccessible::installUpdateHandler(&ToldChanges::pass);
    }
    ~ToldChanges() override {
        QAccessible::installUpdateHandler(m_previous);
        s_watcher = nullptr;
    }

    static ToldChanges* watcher() { return s_watcher; }

    void keep(QAccessibleInterface* object) {
        if (!object || !object->isValid())
            return;
        if (QObject* owner = object->object())
            m_waiting.emplace_back(QPointer<QObject>(owner), readingOf(object));
        else
            m_told.emplace(QAccessible::uniqueId(object), readingOf(object));
    }
    void tellSoon() {
        if (QAccessible::isActive())
            m_flush.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowTitleChange:
        case QEvent::ModifiedChange:
            tellSoon();
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            // The keys land anew in a window made active: its focus is told again. (Every widget of the
            // window has the event; the window's own is the one that counts.)
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                m_lastFocus = 0;
                forgetAwaited(watched);
                tellSoon();
            }
            break;
        default:
            break;
        }
        if (event->type() == QEvent::Show && watched->isWidgetType() && takesTheKeysWhenShown(static_cast<QWidget*>(watched))) {
            m_awaited.emplace_back(static_cast<QWidget*>(watched));
            m_awaitLimit.start(kAwaitLimitMs);
        } else if (event->type() == QEvent::Hide) {
            forgetAwaited(watched);
        }
        // A label shown after the control it names: the control's name is there only now.
        if (event->type() == QEvent::Show && QAccessible::isActive())
            if (auto* label = qobject_cast<QLabel*>(watched))
                if (QWidget* buddy = label->buddy(); buddy && namedByItsLabel(buddy))
                    m_named.emplace_back(buddy);
        if ((event->type() == QEvent::Show && watched->isWidgetType() && namedByItsLabel(static_cast<QWidget*>(watched))) ||
            ((event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange) &&
             watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
            m_named.emplace_back(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void pass(QAccessibleEvent* event) {
        if (s_watcher)
            s_watcher->told(event);
    }

    // Hands an event on to the bridge.
    void forward(QAccessibleEvent* event) {
        if (m_previous) {
            m_previous(event);
            return;
        }
        // A table's change was taken in before the watcher had it; the bridge passes none of them on.
        if (event->type() == QAccessible::TableModelChanged)
            return;
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&ToldChanges::pass);
    }

    // An event on its way to the bridge: passed on unless it tells what was told already.
    void told(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if (type == QAccessible::ObjectDestroyed) {
            if (QAccessibleInterface* gone = event->accessibleInterface())
                m_told.erase(QAccessible::uniqueId(gone));
            forward(event);
            return;
        }
        // The selection of items of a list nobody sees (the file dialog's detail view, hidden behind its list,
        // shares the list's selection) is no news to a reader; and the toolkit reads an item of a tree by
        // making a new object each time it is asked, left behind once the tree is gone, which a reader asked
        // about a moment later.
        const bool selection =
            type == QAccessible::Selection || type == QAccessible::SelectionAdd || type == QAccessible::SelectionRemove;
        if (selection && event->child() >= 0)
            if (const auto* view = qobject_cast<const QWidget*>(event->object()); view && !view->isVisible())
                return;
        const bool kept = type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged ||
                          type == QAccessible::ValueChanged || type == QAccessible::StateChanged || selection ||
                          type == QAccessible::ObjectShow || type == QAccessible::ObjectHide ||
                          type == QAccessible::Focus;
        QAccessibleInterface* object = kept ? event->accessibleInterface() : nullptr;
        if (!object || !object->isValid()) {
            forward(event);
            return;
        }
        const QAccessible::Id id = QAccessible::uniqueId(object);
        if (type == QAccessible::Focus) {
            // Told once the events under way are handled, where the keys are then.
            m_pendingFocus = id;
            tellSoon();
            return;
        }
        const Reading now = readingOf(object);
        const auto found = m_told.find(id);
        if (found == m_told.end()) {
            // Not known yet: what the reader holds is unknown, the event goes, and from now on the object is
            // known as it reads now.
            m_told.emplace(id, now);
            forward(event);
            if (type == QAccessible::ObjectShow || type == QAccessible::ObjectHide)
                tellState(object, "visible", now.visible);
            return;
        }
        Reading& was = found->second;
        bool news = true;
        switch (type) {
        case QAccessible::NameChanged:
            news = was.name != now.name;
            was.name = now.name;
            break;
        case QAccessible::DescriptionChanged:
            news = was.description != now.description;
            was.description = now.description;
            break;
        case QAccessible::ValueChanged:
            // A pop-up's choice, which no value interface holds, goes as the bridge tells it.
            news = !now.hasValue || was.hasValue != now.hasValue || was.value != now.value;
            was.hasValue = now.hasValue;
            was.value = now.value;
            break;
        case QAccessible::StateChanged: {
            const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
            QAccessible::State checkedOnly;
            checkedOnly.checked = true;
            news = !(changed == checkedOnly) || was.checked != now.checked;
            if (changed.checked)
                was.checked = now.checked;
            break;
        }
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
            forward(event);
            if (was.visible != now.visible)
                tellState(object, "visible", now.visible);
            was.visible = now.visible;
            was.showing = now.showing;
            return;
        default:  // a selection: the bridge tells the selected state the object has
            news = was.selected != now.selected;
            was.selected = now.selected;
            break;
        }
        if (news)
            forward(event);
    }

    // Whether a window shown without being made active yet is one the window manager gives the keys to as it
    // maps it: a window of its own or a dialog, not a menu, a tooltip or one shown without activation.
    static bool takesTheKeysWhenShown(const QWidget* widget) {
        if (!widget->isWindow() || widget->isActiveWindow() || widget->testAttribute(Qt::WA_ShowWithoutActivating) ||
            widget->testAttribute(Qt::WA_DontShowOnScreen) || widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            return false;
        const Qt::WindowType type = widget->windowType();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
    }
    void forgetAwaited(const QObject* window) {
        std::erase_if(m_awaited, [window](const QPointer<QWidget>& awaited) { return !awaited || awaited == window; });
    }
    // Whether the keys are on their way to a window shown a moment ago other than `window`: the window
    // manager makes it active on its own time, and may hand the keys to another window first (the one
    // under a window that closed just before it came).
    bool keysOnTheirWayElsewhere(const QWindow* window) {
        if (!m_awaitLimit.isActive())
            m_awaited.clear();
        std::erase_if(m_awaited, [](const QPointer<QWidget>& awaited) { return !awaited || !awaited->isVisible(); });
        return std::any_of(m_awaited.begin(), m_awaited.end(), [window](const QPointer<QWidget>& awaited) {
            return awaited->windowHandle() != window;
        });
    }

    // Tells the focus asked for by the events since the last look: the last of them, once, on the part
    // within it that has the keys (the object picked on the page, a list's item), and none on an object no one
    // sees (a control hidden, a window going away or no longer active) or where the focus was told last. While
    // the keys are on their way to a window just shown, the focus waits for them to get there.
    void tellFocus() {
        QAccessibleInterface* focus = m_pendingFocus ? QAccessible::accessibleInterface(m_pendingFocus) : nullptr;
        for (int depth = 0; focus && focus->isValid() && depth < 4; ++depth) {
            QAccessibleInterface* inner = focus->focusChild();
            if (!inner || inner == focus || !inner->isValid())
                break;
            focus = inner;
        }
        const QWindow* window = focus && focus->isValid() ? focus->window() : nullptr;
        if (focus && focus->isValid() && keysOnTheirWayElsewhere(window))
            return;
        m_pendingFocus = 0;
        if (!focus || !focus->isValid() || focus->state().invisible)
            return;
        if (window && (!window->isVisible() || !window->isActive()))
            return;
        const QAccessible::Id id = QAccessible::uniqueId(focus);
        if (id == m_lastFocus)
            return;
        // The bridge tells the object it told the focus on before as no longer focused, and this one as focused.
        if (const auto before = m_told.find(m_lastFocus); before != m_told.end())
            before->second.focused = false;
        if (const auto now = m_told.find(id); now != m_told.end())
            now->second.focused = true;
        m_lastFocus = id;
        QAccessibleEvent event(focus, QAccessible::Focus);
        forward(&event);
    }

    // Reads every object known and tells what changed of it untold.
    void tellChanges() {
        if (!QAccessible::isActive())
            return;
        tellFocus();
        for (auto& [owner, reading] : std::exchange(m_waiting, {}))
            if (owner)
                if (QAccessibleInterface* object = QAccessible::queryAccessibleInterface(owner))
                    m_told.emplace(QAccessible::uniqueId(object), reading);
        for (const QPointer<QWidget>& widget : std::exchange(m_named, {})) {
            if (!widget)
                continue;
            // Unknown until now, its name goes as it is; a known one's goes in the look below when it changed.
            QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget.data());
            if (object && !m_told.count(QAccessible::uniqueId(object))) {
                QAccessibleEvent event(object, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        std::vector<QAccessible::Id> ids;
        for (const auto& [id, reading] : m_told)
            ids.push_back(id);
        for (const QAccessible::Id id : ids) {
            QAccessibleInterface* object = QAccessible::accessibleInterface(id);
            if (!object || !object->isValid()) {
                m_told.erase(id);
                continue;
            }
            const Reading now = readingOf(object);
            const Reading was = m_told[id];
            const auto send = [object](QAccessible::Event type) {
                QAccessibleEvent event(object, type);
                QAccessible::updateAccessibility(&event);
            };
            if (now.name != was.name)
                send(QAccessible::NameChanged);
            if (now.description != was.description)
                send(QAccessible::DescriptionChanged);
            if (now.hasValue && (!was.hasValue || now.value != was.value)) {
                QAccessibleValueChangeEvent event(object, now.value);
                QAccessible::updateAccessibility(&event);
            }
            if (now.checked != was.checked) {
                QAccessible::State changed;
                changed.checked = true;
                QAccessibleStateChangeEvent event(object, changed);
                QAccessible::updateAccessibility(&event);
            }
            if (now.selected != was.selected)
                send(now.selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            Reading& held = m_told[id];
            if (now.expanded != was.expanded)
                tellState(object, "expanded", now.expanded);
            // A part drawn inside a widget, or an object of the page, comes and goes with no event of Qt's.
            if (now.visible != was.visible)
                tellState(object, "visible", now.visible);
            if (now.showing != was.showing)
                tellState(object, "showing", now.showing);
            // An object a reader holds as focused that no longer reads so (a list whose item took the keys, a
            // control left by them untold): told as no longer focused. A focus gained is told by a focus event.
            if (was.focused && !now.focused)
                tellState(object, "focused", false);
            held = now;
        }
    }

    static inline ToldChanges* s_watcher = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    std::map<QAccessible::Id, Reading> m_told;
    // Interfaces of widgets made a moment ago, with what a reader read of them, until the bridge has them.
    std::vector<std::pair<QPointer<QObject>, Reading>> m_waiting;
    // Controls and windows whose names may have changed untold.
    std::vector<QPointer<QWidget>> m_named;
    // The object the focus was last told on, and the one an event asked for since.
    QAccessible::Id m_lastFocus = 0;
    QAccessible::Id m_pendingFocus = 0;
    // Windows shown that the window manager has not made active yet, and how long the focus waits for them.
    static constexpr int kAwaitLimitMs = 1500;
    std::vector<QPointer<QWidget>> m_awaited;
    QTimer m_awaitLimit;
    QTimer m_flush;
};

}  // namespace

void tellUntoldNameChanges() {
    static std::once_flag once;
    if (!qApp)
        return;
    std::call_once(once, [] { new ToldChanges(qApp); });
}

void keepReading(QAccessibleInterface* object) {
    if (ToldChanges* watcher = ToldChanges::watcher())
        watcher->keep(object);
}

void tellChangesSoon() {
    if (ToldChanges* watcher = ToldChanges::watcher())
        watcher->tellSoon();
}

}  // namespace kx::controls
