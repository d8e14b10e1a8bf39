// The keys that close a window of the program's own (the welcome and preferences windows): Escape and the
// desktop's Close key (Ctrl+W), wherever the focus is inside the window.
#pragma once

#include <functional>

class QWidget;

namespace kx::controls {

// Runs `close` when Escape or Close is pressed in `window`.
void closeWindowOnKeys(QWidget* window, std::function<void()> close);

// Runs `close` when Escape is pressed in `popover`, whichever of its controls has the focus (a list that
// keeps its keys to itself included).
void closePopoverOnEscape(QWidget* popover, std::function<void()> close);

}  // namespace kx::controls
