// The changes of what a control or window reads as that Qt does not tell assistive technologies itself. A
// screen reader keeps what it was told of an object (the AT-SPI library's cache) and hears of a change only
// through an event, so a name that changes untold is heard as it was:
// - a control named by the label beside it (its buddy, or the title of the group box it sits in) reads that
//   name only once the label is there; what the control told before (a pop-up tells its name with each
//   change of its choice, also while it is being built) is what a reader keeps. Each such control tells its
//   name when it is shown, and when the label that names it is shown after it.
// - a window reads its title, with the mark of unsaved changes where the title holds "[*]"; Qt tells
//   neither a new title nor the mark. Each window tells its name when either changes.
#pragma once

namespace kx::controls {

// Watches the application's events for the changes above and tells each; later calls do nothing. Made with
// the interfaces of the controls (installControlAccessibility), before the first window is shown.
void tellUntoldNameChanges();

}  // namespace kx::controls
