// Keys and the shortcuts they trigger, handled in the order a person pressed them.
//
// While a screen reader listens, the desktop's accessibility bridge holds each key press that reaches a
// window until the screen reader's key listeners have let it pass (a round trip on the accessibility bus),
// then hands it on. A shortcut, though, is matched as the key comes from the window system, before the
// bridge sees the key. When the round trip is slow (the bus busy with the events of a window that just
// closed, or of a focus that just moved), a shortcut pressed right after another key acts before that key:
// Alt+F opens the File menu, and then the Alt press, handed on late, reaches the open menu and closes it; a
// Tab pressed just before Ctrl+S lands in the save panel.
//
// The order keeper makes a key's shortcut wait its turn: a key pressed while earlier presses are still held
// has its shortcut matched when the bridge hands the key itself on, after the keys before it. Where nothing
// holds the keys, every press reaches its widget at once and nothing changes.
#pragma once

namespace kx::controls {

// Installs the order keeper on the application, once for the process; later calls do nothing. The
// keeper is an event filter of the application's, made and owned here, because the keys of every window
// of the process pass through the one bridge.
void keepShortcutsInKeyOrder();

}  // namespace kx::controls
