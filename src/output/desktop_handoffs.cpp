/*
 * Looks up the desktop module's hand-off table on first call and returns that same pointer
 * thereafter.
 */
#include "output/desktop_handoffs.h"

#include "graphics/program_modules.h"

const KXDesktopHandOffs* desktopHandOffs() {
    static const KXDesktopHandOffs* const handOffs = programModuleTable<KXDesktopHandOffs>(
        "desktop", kDesktopHandOffsSymbol, "no message or wallpaper can be handed to the desktop");
    return handOffs;
}
