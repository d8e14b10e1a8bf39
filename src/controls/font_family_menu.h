// The menu of installed font families that the font pop-ups show.
#pragma once

#include <memory>

class QMenu;

// A new menu with one item per installed font family, in the font database's order, each titled with the
// family name shown in that family at 12 points, with no action and no shortcut. The list of families is
// built on the first call and kept; each call returns its own menu, so every pop-up can own one.
// Null without a widget application.
std::unique_ptr<QMenu> fontFamilyMenu();
