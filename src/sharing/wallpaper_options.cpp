// The values each desktop's wallpaper settings take, shared by the backends (in the module "kollage_desktop")
// and their tests.
#include "sharing/wallpaper_desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

QString wallpaperFileUri(const QString& file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

QString gnomePictureOption(int scaleType) {
    switch (scaleType) {
    case KXWallpaperFillScreen: return QStringLiteral("zoom");
    case KXWallpaperStretch: return QStringLiteral("stretched");
    case KXWallpaperFitToScreen: return QStringLiteral("scaled");
    default: return QStringLiteral("centered");
    }
}

int plasmaFillMode(int scaleType) {
    // Qt Quick's Image fill modes, which Plasma's picture wallpaper takes.
    switch (scaleType) {
    case KXWallpaperFillScreen: return 2;  // PreserveAspectCrop
    case KXWallpaperStretch: return 0;     // Stretch
    case KXWallpaperFitToScreen: return 1;  // PreserveAspectFit
    default: return 6;                      // Pad: centred at its size
    }
}

int xfceImageStyle(int scaleType) {
    switch (scaleType) {
    case KXWallpaperFillScreen: return 5;  // zoomed
    case KXWallpaperStretch: return 3;     // stretched
    case KXWallpaperFitToScreen: return 4;  // scaled
    default: return 1;                      // centred
    }
}

QString plasmaWallpaperScript(const KXWallpaperRequest& request) {
    // The values go in as JSON literals, so no file name can end the string they stand in.
    const QString values = QString::fromUtf8(
        QJsonDocument(QJsonArray{wallpaperFileUri(request.file), request.fillColor.name(QColor::HexRgb)}).toJson(QJsonDocument::Compact));
    return QStringLiteral(
               "var values = %1;\n"
               "var all = desktops();\n"
               "for (var i = 0; i < all.length; i++) {\n"
               "    var d = all[i];\n"
               "    if (%2 >= 0 && d.screen != %2) continue;\n"
               "    d.wallpaperPlugin = 'org.kde.image';\n"
               "    d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
               "    d.writeConfig('Image', values[0]);\n"
               "    d.writeConfig('FillMode', %3);\n"
               "    d.writeConfig('Color', values[1]);\n"
               "}\n")
        .arg(values)
        .arg(request.screenIndex)
        .arg(plasmaFillMode(request.scaleType));
}
