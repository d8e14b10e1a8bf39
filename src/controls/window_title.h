// The title of a window opened by a menu item or button whose own title ends in an ellipsis ("Preferences…",
// "Manage Sizes…"): the ellipsis says that a window follows, and the window itself goes without it. And the
// width a small window needs for its title to read whole in the frame the window manager draws round it.
#pragma once

#include <QString>

class QWidget;

namespace kx::controls {

// The title without a trailing ellipsis ("…" or "..."), and without the blanks before it.
QString windowTitleOf(const QString& itemTitle);

// A window's title as it reads without the "[*]" that stands where the mark of unsaved changes shows.
QString titleWithoutModifiedMark(const QString& windowTitle);

// Makes `window` at least as wide as its title needs in its frame: the title in the window's bold font, and
// room for the frame's icon and buttons beside it. A window narrower than its title (a name sheet) would
// have it cut short in the middle ("Save ... mplate"). Call once its title is set.
void fitWidthToTitle(QWidget* window);

}  // namespace kx::controls
