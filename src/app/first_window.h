// A hook on the moment the application's first top-level window is on the screen: exposed and painted.
// Work that the first window does not need (warming caches for later pop-ups, start-up timing) waits for it,
// so that it does not delay the window.
#pragma once

#include <functional>

class QApplication;
class QEvent;
class QObject;
class QWidget;
class QWindow;

// Calls `action` once, from the event loop, right after the first top-level window of the application has
// been exposed and has painted itself. Several actions may wait; they run in the order they were given.
// Windows already on the screen when this is called do not count: it waits for the next expose.
void callWhenFirstWindowShown(QApplication& application, std::function<void()> action);

// Whether a window is passed over by an action waiting for the first window: the action waits for another.
using KXPassedOverWindow = std::function<bool(const QWindow* window)>;

// As above, but the windows `passedOver` answers true for do not count: the action waits for the first
// other window. Actions given with and without one keep their order among those run on the same window.
void callWhenFirstWindowShown(QApplication& application, std::function<void()> action, KXPassedOverWindow passedOver);

// The top-level widget whose window is `window`; null when none is.
QWidget* topLevelWidgetOfWindow(const QWindow* window);

// The window an event filter sees being exposed on the screen as a top-level window, or null for any other
// event or object.
const QWindow* exposedTopLevelWindow(QObject* watched, QEvent* event);
