/*
 * Chooses where album pages go and what each one is called. photoAlbumFolder makes
 * <Pictures>/<bundle name> and returns it, or returns an empty string when that cannot be done.
 * photoAlbumFiles gives one .jpg path per page, taken from uniqueFilePath. It asks again with an
 * extra suffix whenever it gets a path already given to an earlier page.
 */
#include "sharing/photo_album_export.h"

#include "images/app_info.h"
#include "images/file_utilities.h"
#include "export/export_dialogs.h"
#include "sharing/share_names.h"
#include "platform/foundation/bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString photoAlbumFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString name = bundleName();
    // A bundle name that sanitising would change is refused rather than altered, so the folder is
    // named exactly after the bundle.
    if (pictures.isEmpty() || !QDir::isAbsolutePath(pictures) || name.isEmpty() || sanitizedFileName(name, {}) != name)
        return {};
    const QString folder = pictures + u'/' + name;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return {};
    return folder;
}

QStringList photoAlbumFiles(const QString& folder, const QString& name, int pageCount) {
    const QString base = sanitizedFileName(name, kx::localized("Untitled"));
    QStringList files;
    for (int i = 0; i < pageCount; ++i) {
        // One page keeps the bare name. Three pages named "Trip" give the stems "Trip_1", "Trip_2"
        // and "Trip_3".
        const QString stem = pageCount == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(i + 1);
        QString file = uniqueFilePath(folder, stem, QStringLiteral("jpg"));
        // Two pages of this send may not take one name either (a taken "Trip_1" must not meet page 1's
        // replacement "Trip_1_001" twice).
        int extra = 1;
        while (files.contains(file))
            file = uniqueFilePath(folder, stem + QStringLiteral("_%1").arg(extra++), QStringLiteral("jpg"));
        files.append(file);
    }
    return files;
}
