// The real desktop the tests of this suite run on: an Xvfb display of the suite's own with openbox as its
// window manager, the application's windows on Qt's xcb platform, and a person's keys and pointer played
// through the X server's test extension (xdotool), so that focus moves between windows and drags run as they
// do on a person's desktop.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace kxtest {

// The programs the suite needs; a missing one fails every test of the suite in CI.
#define KX_REQUIRE_DESKTOP_TOOLS() KX_REQUIRE_TOOLS("Xvfb", "openbox", "xdotool", "xprop")

// Starts Xvfb and openbox and points the process at them (DISPLAY, QT_QPA_PLATFORM=xcb); answers false, with
// the reason in `error`, when any of them cannot be started. Call before the application object exists. The
// server and the window manager end with the process (endDesktop).
bool startDesktop(std::string* error);
void endDesktop();
bool desktopRunning();

// Plays xdotool's command chain `arguments` (e.g. {"key", "ctrl+s"}) and handles the application's events
// until it has ended. Answers false when xdotool failed or did not end within `limitMs`.
bool playInput(const QStringList& arguments, int limitMs = 20000);

// Starts xdotool's command chain and returns at once: for keys that a dialog's own event loop must receive.
void startInput(const QStringList& arguments);

// Handles the application's events until `condition` holds or `limitMs` has passed; answers the condition.
bool waitFor(const std::function<bool()>& condition, int limitMs = 5000);

// A point of a widget in the screen's own pixels, as xdotool places the pointer.
QStringList screenPoint(const QWidget& widget, const QPoint& point);

// The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 when none.
unsigned long activeWindowOfWindowManager();

}  // namespace kxtest
