// A person's keys, checked against what the screen reader hears: Tab round a window, the arrow keys on each
// value a Tab reaches, and the key that closes a window or popover.
#pragma once

#include "screen_reader.h"

#include <QAccessibleInterface>
#include <QKeySequence>
#include <QString>

class QWidget;

namespace kxtest {

// Presses `key` on `target` as a person does and returns once the widget has had it. With a screen reader on
// the bus, the accessibility bridge holds every key until the desktop's key listeners have let it pass (a
// round trip on the bus), so a key reaches the widget only some time after it was pressed.
void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The same on the focused widget.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Returns once the bridge has handed on every key it held. Qt's bridge keeps its own copy of each key it
// holds and frees it only when the key's widget still exists on the way back: a key held while its widget
// is deleted stays allocated for good. So keys from the desktop (xdotool), whose releases nobody waits for,
// are handed on before the windows they went to are closed.
void handOnHeldKeys();

// What has the focus within `widget`: the item the keys are on in a list, the part a control reports focused
// (an object on the page, a segment), else the widget itself.
QAccessibleInterface* focusedPart(QWidget* widget);

// Why a person cannot see the object at the bus path `path` now: its widget hidden, or an item out of its
// list's sight; empty when it is on the screen (or gone, when nothing can be said of it).
QString whyUnseen(const QString& path);

// Counts, into `census`, the focus events of `heard` from objects nobody sees, and a last focus event
// that is not the object the keys are on (`focused`; on the page, the object picked).
void censusOfFocusLanding(const std::vector<HeardEvent>& heard, QAccessibleInterface* focused, Census& census);

// Presses Tab on the focused widget, starting from `start`, until the focus comes back to `start` or stays
// where it is (a window with one Tab stop), at most `limit` presses. Counts each press after which no focus event named the object now focused (on the page,
// the object picked), each press whose focus events come from an object nobody sees or end elsewhere than
// where the keys are, and each value a Tab reached that Up (or Down) changed with no event.
void censusOfTabWalk(ScreenReader& reader, QWidget* start, Census& census, int limit = 200);

// Presses `keys` on the focused widget of `window` (or on the window) and counts it as unclosable when the
// window is still shown after it. With a reader, and another window of the application left on the screen,
// the focus has to land on a named object there and a focus event has to tell it (else: focus left nowhere).
void censusOfClosingKey(QWidget* window, const QKeySequence& keys, const QString& what, Census& census,
                        ScreenReader* reader = nullptr);
// Waits for the focus to settle in an active window and counts it as left nowhere (`what` says after what)
// when it is on no widget, on an object without a name, or when no event in `heard` and those heard now
// told it.
void censusOfFocusLanding(ScreenReader& reader, const std::vector<HeardEvent>& heard, const QString& what,
                          Census& census);

// Every event the reader heard, one a line (for failure messages).
QString listed(const std::vector<HeardEvent>& events);

// The object of the last focus event heard, as "role name" (what a listener hears last); empty for none.
QString lastFocusHeard(const std::vector<HeardEvent>& events);

}  // namespace kxtest
