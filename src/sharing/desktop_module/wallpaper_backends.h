// The wallpaper backends of the module "kollage_desktop" (see output/wallpaper_desktop.h).
#pragma once

#include "sharing/wallpaper_desktop.h"

std::unique_ptr<KXWallpaperDesktop> makePortalWallpaperDesktop();
std::unique_ptr<KXWallpaperDesktop> makeGnomeWallpaperDesktop();
std::unique_ptr<KXWallpaperDesktop> makePlasmaWallpaperDesktop();
std::unique_ptr<KXWallpaperDesktop> makeXfceWallpaperDesktop();

// Every backend, in order of preference.
std::vector<std::unique_ptr<KXWallpaperDesktop>> wallpaperBackends();
