// What sharing hands to the desktop, as a table of functions: a new message to the mail program (xdg-email)
// and a picture to the desktop background (wallpaper_desktop.h). Both live in the module "kollage_desktop",
// loaded the first time a message or a wallpaper is handed over. The module and the code that loads it are
// built together and share this header.
#pragma once

#include "sharing/wallpaper_desktop.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;

struct KXDesktopHandOffs {
    static constexpr int kVersion = 1;
    int version;
    // Starts xdg-email with the arguments; `finished` gets its exit code on the calling thread's event loop
    // unless `context` is gone: -1 when it could not be started, 0 once it has run long enough to have handed
    // the message to a mail program that stays open.
    void (*sendMail)(const QStringList& arguments, QObject* context, std::function<void(int exitCode)> finished);
    // The wallpaper backends in order of preference.
    std::vector<std::unique_ptr<KXWallpaperDesktop>> (*wallpaperDesktops)();
};

// The symbol the module exports: its table.
inline constexpr char kDesktopHandOffsSymbol[] = "kxDesktopHandOffs";

// The table of the module, loaded on the first call; null when the module cannot be loaded.
const KXDesktopHandOffs* desktopHandOffs();
