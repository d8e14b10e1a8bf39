#include "app/first_window.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

const QString kWatcherName = QStringLiteral("KXFirstWindowWatcher");

// Waits for the first expose of a top-level window, for each action the first one it does not pass over. A
// widget window paints its contents while it handles its expose event, so the actions are queued behind that
// event: they run once the window shows its picture. One watcher per application keeps the actions in the
// order they were given (Qt would run the filters of several watchers last-installed first).
class FirstWindowWatcher : public QObject {
public:
    explicit FirstWindowWatcher(QObject* parent) : QObject(parent) { setObjectName(kWatcherName); }

    void add(std::function<void()> action, KXPassedOverWindow passedOver) {
        waiting_.push_back({std::move(action), std::move(passedOver)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QWindow* window = waiting_.empty() ? nullptr : exposedTopLevelWindow(watched, event);
        if (!window)
            return false;
        std::vector<std::function<void()>> due;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->passedOver && it->passedOver(window)) {
                ++it;
                continue;
            }
            due.push_back(std::move(it->action));
            it = waiting_.erase(it);
        }
        if (due.empty())
            return false;
        if (waiting_.empty())
            setObjectName(QString());  // actions given from now on wait for the next window
        ++queued_;
        QMetaObject::invokeMethod(this, [this, due = std::move(due)] { runActions(due); }, Qt::QueuedConnection);
        return false;
    }

private:
    struct Waiting {
        std::function<void()> action;
        KXPassedOverWindow passedOver;
    };

    void runActions(const std::vector<std::function<void()>>& actions) {
        if (--queued_ == 0 && waiting_.empty())
            deleteLater();
        for (const auto& action : actions)
            action();
    }

    std::vector<Waiting> waiting_;
    int queued_ = 0;
};

}  // namespace

const QWindow* exposedTopLevelWindow(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Expose)
        return nullptr;
    const auto* window = qobject_cast<QWindow*>(watched);
    return window && window->isTopLevel() && window->isExposed() ? window : nullptr;
}

void callWhenFirstWindowShown(QApplication& application, std::function<void()> action) {
    callWhenFirstWindowShown(application, std::move(action), {});
}

QWidget* topLevelWidgetOfWindow(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

void callWhenFirstWindowShown(QApplication& application, std::function<void()> action, KXPassedOverWindow passedOver) {
    // Only our watcher carries the name, and only until every action it holds is due.
    auto* watcher = static_cast<FirstWindowWatcher*>(
        application.findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly));
    if (!watcher) {
        watcher = new FirstWindowWatcher(&application);
        application.installEventFilter(watcher);
    }
    watcher->add(std::move(action), std::move(passedOver));
}
