/*
 * Fetches the backend list through the hand-off module, which is empty when the module is absent,
 * and picks the first backend that reports itself available.
 */
#include "sharing/wallpaper_desktop.h"

#include "sharing/desktop_handoffs.h"

std::vector<std::unique_ptr<KXWallpaperDesktop>> wallpaperDesktops() {
    const KXDesktopHandOffs* handOffs = desktopHandOffs();
    return handOffs ? handOffs->wallpaperDesktops() : std::vector<std::unique_ptr<KXWallpaperDesktop>>{};
}

KXWallpaperDesktop* availableWallpaperDesktop(const std::vector<std::unique_ptr<KXWallpaperDesktop>>& desktops) {
    for (const auto& desktop : desktops)
        if (desktop->isAvailable())
            return desktop.get();
    return nullptr;
}
