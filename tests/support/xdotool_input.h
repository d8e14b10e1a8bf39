// A person's keys and pointer played through the X server's test extension (xdotool), on the display the
// process is pointed at (DISPLAY), for the tests that run the application on a real desktop.
#pragma once

#include <QStringList>

#include <sys/types.h>

namespace kxtest {

// Starts xdotool with the command chain `arguments` (e.g. {"key", "ctrl+s"}) and returns at once; answers
// its process id, or -1 when it could not be started. The caller collects it.
pid_t startXdotool(const QStringList& arguments);

// Plays the command chain and handles the application's events until xdotool has ended. Answers false when
// xdotool failed, or did not end within `limitMs` (it is then ended).
bool playXdotool(const QStringList& arguments, int limitMs = 20000);

}  // namespace kxtest
