/*
 * Resolves the wallpaper folder and picks which of the two alternating JPEG names the next export
 * writes, and which one it replaces.
 */
#include "sharing/wallpaper_export.h"

#include "export/export_dialogs.h"
#include "sharing/share_names.h"
#include "platform/foundation/bundle.h"

#include <QFileInfo>

QString wallpaperFolder() {
    return applicationDataSubfolder(sanitizedFileName(kx::localized("Desktop Images"), QStringLiteral("Desktop Images")));
}

KXWallpaperFiles nextWallpaperFiles(const QString& folder) {
    const QString a = folder + QStringLiteral("/wallpaper_A.jpg");
    const QString b = folder + QStringLiteral("/wallpaper_B.jpg");
    // When A exists, write B and treat A as the previous file.
    if (QFileInfo::exists(a))
        return {b, a};
    // Otherwise write A, and a leftover B becomes the previous file.
    return {a, QFileInfo::exists(b) ? b : QString()};
}
