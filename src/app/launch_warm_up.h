// Loading, before the document window, what that window loads on first use.
//
// The document window is made a tenth of a second after launch (the document schedules it so), and the
// event loop has nothing to do then but show the opening progress window. Building the window and painting
// it the first time loads the image format plugins (the menu bar's icons and the workspace textures go through them), sets up the
// font system for the default font, decodes the workspace and page textures, and maps the memory of a dozen
// canvas-sized layer bitmaps (fresh memory costs a page fault per page and may wait for the system to find
// large pages). Done in the pause, or while the template chooser waits for the person's choice, that work
// is off the path between launch and the window on the screen; done later, it would be done then.
#pragma once

#include <functional>

class QApplication;

// Loads the image format plugins, the default font and the two workspace textures now, and has a worker of
// the global thread pool warm the memory of the first page paint.
void warmUpFirstWindowResources();

// Maps the memory of the layer bitmaps of a new document window's first paint, on a screen of the device
// pixel ratio given, and gives it back to the large-bitmap memory, which keeps it for them. Thread-safe.
void warmUpFirstPaintMemory(double scale = 1.0);

// Calls `work` from the event loop right after the first window has been shown: the opening progress window
// of a project or template, whose document window comes in the pause, or the template chooser, which a
// document window without a path starts from and which is on the screen before any page is painted; the
// welcome window, shown at launch before them, is passed over. Nothing of the work holds the document's first
// window back, and the memory it maps is not taken before that window is on the screen.
void scheduleLaunchWarmUp(QApplication& application, std::function<void()> work = warmUpFirstWindowResources);
