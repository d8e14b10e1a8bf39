// The title of a window opened by a menu item or button whose own title ends in an ellipsis ("Preferences…",
// "Manage Sizes…"): the ellipsis says that a window follows, and the window itself goes without it.
#pragma once

#include <QString>

namespace kx::controls {

// The title without a trailing ellipsis ("…" or "..."), and without the blanks before it.
QString windowTitleOf(const QString& itemTitle);

// A window's title as it reads without the "[*]" that stands where the mark of unsaved changes shows.
QString titleWithoutModifiedMark(const QString& windowTitle);

}  // namespace kx::controls
