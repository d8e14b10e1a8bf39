// The keys that close a window of the program's own (the welcome and preferences windows): Escape and the
// desktop's Close key (Ctrl+W), wherever the focus is inside the window; and the keys that choose in a
// popover's list, as in a menu.
#pragma once

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace kx::controls {

// Runs `close` when Escape or Close is pressed in `window`.
void closeWindowOnKeys(QWidget* window, std::function<void()> close);

// Runs `close` when Escape is pressed in `popover`, whichever of its controls has the focus (a list that
// keeps its keys to itself included).
void closePopoverOnEscape(QWidget* popover, std::function<void()> close);

// Runs `choose` with the item the keys are on (the list's current item) when Return, Enter or Space is
// pressed in `list`, as a menu takes its highlighted item; with no current item the keys do nothing. The
// list is a popover's (the export kinds, the effects, the pages): `choose` picks the item and closes it.
void chooseOnKeys(QAbstractItemView* list, std::function<void(const QModelIndex& item)> choose);

}  // namespace kx::controls
