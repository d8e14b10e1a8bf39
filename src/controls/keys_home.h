// Where the keys of a window go when the control that has them disappears. Qt hands them to the next
// control of the Tab chain when the focused control (or the panel holding it) is hidden, and a screen reader
// hears that control as the focus: an inspector's field hidden as the panel follows the page's selection
// would be heard giving the keys to a toolbar button or a side panel's tab on their way to the page. A window
// with a home for its keys (the document window's page) takes them there instead, before Qt moves them, so
// that the one focus told is where they land.
#pragma once

class QWidget;

namespace kx::controls {

// Makes `home` (a widget inside `window`) where the keys of `window` go when the widget holding them is
// hidden; a null home takes the window's back to Qt's next control.
void setKeysHome(QWidget* window, QWidget* home);

}  // namespace kx::controls
