/*
 * Decides which paths are project packages and has a file icon provider show them as documents.
 * openablePackageForPath accepts a directory whose lower-cased suffix is one of the package
 * extensions, or the info.xml directly inside such a directory. The provider's icon and type
 * overrides ask it first and fall back to QFileIconProvider for everything else.
 */
#include "controls/package_icon_provider.h"

#include "platform/foundation/bundle.h"

#include <QFileInfo>
#include <QIcon>

const QStringList& openableProjectExtensions() {
    // A function-local static: built once, on first call, and shared by reference.
    static const QStringList extensions{QStringLiteral("vrtp3"), QStringLiteral("vrtplite3"), QStringLiteral("vrtpkg"),
                                        QStringLiteral("vrtplite"), QStringLiteral("vrtp")};
    return extensions;
}

QString openablePackageForPath(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    auto isPackage = [](const QFileInfo& folder) {
        // The suffix is lower-cased, so "A.VRTP3" matches; a plain file with a package extension
        // is not a package.
        return folder.isDir() && openableProjectExtensions().contains(folder.suffix().toLower());
    };
    if (isPackage(info))
        return info.absoluteFilePath();
    // Example: "/p/a.vrtp3/info.xml" gives "/p/a.vrtp3".
    if (info.fileName() == QLatin1String("info.xml") && isPackage(QFileInfo(info.absolutePath())))
        return info.absolutePath();
    return {};
}

QIcon KXPackageIconProvider::icon(const QFileInfo& info) const {
    if (openablePackageForPath(info.absoluteFilePath()).isEmpty())
        return QFileIconProvider::icon(info);
    // The icon theme's icon of the project file type (installed with the program's MIME types), else the
    // program's own icon, else a plain document.
    return QIcon::fromTheme(QStringLiteral("application-x-kollage-project"),
                            QIcon::fromTheme(QStringLiteral("org.kollage.Kollage"),
                                             QFileIconProvider::icon(QAbstractFileIconProvider::File)));
}

QString KXPackageIconProvider::type(const QFileInfo& info) const {
    if (!openablePackageForPath(info.absoluteFilePath()).isEmpty())
        return kx::localized(QStringLiteral("ProjectFileType"));
    return QFileIconProvider::type(info);
}

KXPackageIconProvider* packageIconProvider() {
    static auto* const provider = new KXPackageIconProvider;
    return provider;
}
