// What assistive technologies are told as what they can read changes. A screen reader keeps what it was told
// of an object (the AT-SPI library's cache) and hears of a change only through an event, so whatever changes
// untold is heard as it was; and whatever is told twice is heard twice. So every event on its way to the
// desktop's bridge passes one watcher, which keeps what each object was last told as (its name, description,
// value and the states a reader keeps: selected, checked, expanded, visible, showing) and tells each change of it
// once:
// - an event that tells what the object was already told as is dropped (a value told by both halves of a
//   paired control, a name told again as a widget is rebuilt);
// - after the events under way (a key, a click, a command, a window shown) it reads every object it knows
//   and tells what changed untold: a name built from content (the page's objects), a control named by the
//   label beside it once the label is there, a window's title with its mark of unsaved changes, a tab
//   selected, a section expanded, a value that moved beyond a slider's range;
// - the visible state goes with the showing one Qt tells as a widget is shown or hidden, which Qt leaves
//   untold, and the expanded one, which Qt's bridge does not carry: both are told on the bridge's own
//   connection to the accessibility bus in the signal it sends for other states;
// - one focus event for each place the keys land: the focus told again on the object it was last told on
//   (the same window still active) is dropped.
#pragma once

class QAccessibleInterface;

namespace kx::controls {

// Installs the watcher above; later calls do nothing. Made with the interfaces of the controls
// (installControlAccessibility), before the first window is shown.
void tellUntoldNameChanges();

// Makes the watcher keep `object` (an interface of the program's own: a drawn part, an object of the page)
// from now on, as a reader reads it now, and tell its changes.
void keepReading(QAccessibleInterface* object);

// Asks the watcher to look for untold changes once the events under way are handled (after a change of the
// model that no event of the window brings, such as a text edited in an inspector).
void tellChangesSoon();

}  // namespace kx::controls
