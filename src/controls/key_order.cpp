#include "controls/key_order.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <deque>
#include <mutex>

namespace kx::controls {

namespace {

// How long a press may wait for its turn: the bridge hands a key on within its bus call's time limit (a
// tenth of a second) whatever the answer; a press the screen reader kept for itself never comes.
constexpr qint64 kHeldPressLimitMs = 1000;

// Follows each press from the window system to its widget. A press announces itself by the shortcut check
// the application sends to its window (spontaneous, on the window) before anything else; then a shortcut
// takes it at once, or it goes to its window, where the bridge may hold it and later hand it on (no longer
// spontaneous, again to the window), or it goes straight on to a widget.
class ShortcutOrderKeeper final : public QObject {
public:
    ShortcutOrderKeeper() { m_clock.start(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (event->spontaneous() && watched->isWindowType())
                return pressFromWindowSystem(static_cast<QKeyEvent*>(event));
            break;
        case QEvent::Shortcut:
            // A shortcut took the press just announced: it goes no further.
            if (m_mayBeShortcut && !m_waiting.empty())
                m_waiting.pop_back();
            m_mayBeShortcut = false;
            break;
        case QEvent::KeyPress:
            return pressArrived(watched, static_cast<QKeyEvent*>(event));
        default:
            break;
        }
        return false;
    }

private:
    bool pressFromWindowSystem(QKeyEvent* check) {
        const qint64 now = m_clock.elapsed();
        while (!m_waiting.empty() && now - m_waiting.front() > kHeldPressLimitMs)
            m_waiting.pop_front();
        m_counted = nullptr;
        const bool behindHeldPresses = !m_waiting.empty();
        m_waiting.push_back(now);
        m_mayBeShortcut = !behindHeldPresses;
        m_deferredKey = behindHeldPresses ? check->key() : 0;
        if (!behindHeldPresses)
            return false;
        // Taken as a plain key for now: the press goes to its window, and its shortcut is matched when it is
        // handed on, after the presses before it.
        check->accept();
        return true;
    }

    bool pressArrived(QObject* watched, QKeyEvent* press) {
        if (watched->isWindowType()) {
            // No shortcut took the press announced last; a press handed on late is at its turn now.
            m_mayBeShortcut = false;
            if (!press->spontaneous() && !m_waiting.empty())
                m_waiting.pop_front();
            return false;
        }
        // A press from the window system that reached its widget at once: nothing held it. The same event
        // goes on to the widget's parents when the widget leaves it.
        if (!press->spontaneous() || !watched->isWidgetType() || press == m_counted)
            return false;
        m_counted = press;
        m_mayBeShortcut = false;
        if (!m_waiting.empty())
            m_waiting.pop_front();
        if (m_deferredKey == 0 || press->key() != m_deferredKey)
            return false;
        // Its shortcut was put off for a turn that nothing held it for: it goes round once more, as a held
        // press is handed on, and the shortcut is matched then.
        m_deferredKey = 0;
        auto* again = new QKeyEvent(press->type(), press->key(), press->modifiers(), press->nativeScanCode(),
                                    press->nativeVirtualKey(), press->nativeModifiers(), press->text(),
                                    press->isAutoRepeat(), ushort(press->count()));
        QCoreApplication::postEvent(watched, again);
        return true;
    }

    QElapsedTimer m_clock;
    // When each press still on its way to a widget came from the window system, oldest first.
    std::deque<qint64> m_waiting;
    // The last press announced may yet be taken by a shortcut.
    bool m_mayBeShortcut = false;
    // The key of the last press whose shortcut was put off, 0 for none.
    int m_deferredKey = 0;
    // The press last counted as reaching its widget (it passes the widget's parents too).
    const QEvent* m_counted = nullptr;
};

}  // namespace

void keepShortcutsInKeyOrder() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            auto* keeper = new ShortcutOrderKeeper;
            keeper->setParent(application);
            application->installEventFilter(keeper);
        }
    });
}

}  // namespace kx::controls
