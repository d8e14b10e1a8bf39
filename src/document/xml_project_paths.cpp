/*
 * Finds the XML file of an older project package and keeps every picture path taken from a project
 * or template file inside the folders it belongs to. xmlFilePathFromPath walks the package
 * depth-first in name order. xmlImageFolder and xmlImagePath build the photo folder and a photo
 * path from a stored name. xmlPicturePlaces collects the roots a page's pictures may lie under,
 * and xmlPictureFile and xmlPictureByName check every candidate against them. The search neither
 * takes nor follows symbolic links, and xmlPictureFile refuses a path with a link below its root.
 */
#include "document/xml_project_paths.h"

#include "document/package_paths.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Deeper folders than this are not searched: a package is a few levels deep.
constexpr int kMaxSearchDepth = 16;

// The suffix is compared lower-cased, so "Trip.VRTP" matches as well as "trip.vrtp".
bool isXMLProjectFile(const QFileInfo& entry) {
    static const QStringList extensions = {QStringLiteral("pwp"), QStringLiteral("vrtp"), QStringLiteral("vrtplite"),
                                           QStringLiteral("vrtp3"), QStringLiteral("vrtplite3")};
    // A link is not the package's own file, even when it leads to one.
    return entry.isFile() && !entry.isSymLink() && extensions.contains(entry.suffix().toLower());
}

// Returns the path relative to the starting folder, joined with '/', or a null string when nothing
// is found. Hidden and system entries are listed, so a hidden project file is still found.
// Example: a package holding "Contents/Data.vrtp" yields "Contents", then "Contents/Data.vrtp".
QString findXMLFile(const QDir& folder, const QString& relative, int depth) {
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Entries come in name order, so a matching file that sorts before a folder wins over any file
    // deeper inside that folder.
    for (const QFileInfo& entry : entries) {
        const QString path = relative.isEmpty() ? entry.fileName() : relative + u'/' + entry.fileName();
        if (isXMLProjectFile(entry))
            return path;
        // At depth 16 a folder's own files are still checked, but its sub-folders are not entered.
        if (entry.isDir() && !entry.isSymLink() && depth < kMaxSearchDepth) {
            const QString found = findXMLFile(QDir(entry.filePath()), path, depth + 1);
            // A found path is never empty, so null alone means "not found here; go on with the
            // next entry".
            if (!found.isNull())
                return found;
        }
    }
    return {};
}

// False for a file, for a missing path and for an empty folder.
bool hasEntries(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && !QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// QFileInfo::isDir follows links, so the separate isSymLink test is what refuses a package folder
// that is itself a link.
QString xmlFilePathFromPath(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return {};
    return findXMLFile(QDir(folder), QString(), 0);
}

// Example up to version 4: "/a/My.Trip.vrtp" gives "/a/My.Trip-KX", because completeBaseName drops
// only the last suffix. Cleaning first drops a trailing '/', which would otherwise leave the base
// name empty.
QString xmlImageFolder(const QString& dataPath, int version) {
    if (dataPath.isEmpty())
        return {};
    const QFileInfo package(QDir::cleanPath(dataPath));
    if (version <= 4)
        return package.path() + u'/' + package.completeBaseName() + QStringLiteral("-KX");
    // From version 5 on, a plain file or an empty folder has no image folder.
    if (!hasEntries(dataPath))
        return {};
    return QDir::cleanPath(dataPath) + QStringLiteral("/Contents/Resources");
}

// Example: "\\Images\\a.jpg" becomes "Images/a.jpg" below the folder. "..\\x.jpg", or
// "a/../../x.jpg" (which cleans to "../x.jpg"), gives null.
QString xmlImagePath(const QString& imageFolder, const QString& imageName) {
    if (imageFolder.isEmpty() || imageName.isEmpty())
        return {};
    QString relative = imageName;
    relative.replace(u'\\', u'/');
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    const QString relativeClean = QDir::cleanPath(relative);
    // An empty relative name here means the stored name held only separators.
    if (relative.isEmpty() || relativeClean == QStringLiteral("..") || relativeClean.startsWith(QStringLiteral("../")) ||
        relativeClean == QStringLiteral("."))
        return {};
    return QDir::cleanPath(imageFolder) + u'/' + relativeClean;
}

// For a template only its own folder is a root. For a project, an image folder lying outside the
// package comes first.
KXXMLPicturePlaces xmlPicturePlaces(const QString& dataPath, bool isTemplate, int version) {
    KXXMLPicturePlaces places;
    if (dataPath.isEmpty())
        return places;
    const QString own = QDir::cleanPath(dataPath);
    if (!isTemplate) {
        places.imageFolder = xmlImageFolder(dataPath, version);
        // Beside the package (up to version 4), the image folder is a root of its own.
        if (!places.imageFolder.isEmpty() && !places.imageFolder.startsWith(own + u'/'))
            places.roots.append(QDir::cleanPath(places.imageFolder));
    }
    places.roots.append(own);
    return places;
}

// Relative paths are refused outright. The first root the cleaned path lies under decides the
// answer; later roots are not tried.
QString xmlPictureFile(const KXXMLPicturePlaces& places, const QString& path) {
    if (path.isEmpty() || QDir::isRelativePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : places.roots)
        if (clean.startsWith(root + u'/'))
            return isLinkFreeInside(root, clean) && kx::isPlainFile(clean) ? clean : QString();
    return {};
}

// Takes a bare file name only: anything with '/' or a dot name gives null. The image folder is
// tried first, then each root, and every candidate passes through xmlPictureFile, so the same
// confinement holds.
QString xmlPictureByName(const KXXMLPicturePlaces& places, const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/'))
        return {};
    QStringList folders = places.roots;
    if (!places.imageFolder.isEmpty())
        folders.prepend(QDir::cleanPath(places.imageFolder));
    for (const QString& folder : folders)
        if (QString found = xmlPictureFile(places, folder + u'/' + name); !found.isEmpty())
            return found;
    return {};
}
