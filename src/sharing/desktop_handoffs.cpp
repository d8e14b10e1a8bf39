/*
 * Loads the desktop module's table on the first call and returns that same pointer on every later
 * call.
 */
#include "sharing/desktop_handoffs.h"

#include "images/program_modules.h"

const KXDesktopHandOffs* desktopHandOffs() {
    static const KXDesktopHandOffs* const handOffs = programModuleTable<KXDesktopHandOffs>(
        "desktop", kDesktopHandOffsSymbol, "no message or wallpaper can be handed to the desktop");
    return handOffs;
}
