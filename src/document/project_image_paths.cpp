#include "document/project_image_paths.h"

#include "document/data_names.h"
#include "document/package_paths.h"
#include "images/bitmap_headers.h"
#include "images/file_utilities.h"
#include "images/image_file_types.h"
#include "model/background.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extensions of project packages and templates, whose files belong to them alone.
bool hasPackageExtension(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    for (const char* package : {"vrtp3", "vrtplite3", "vrtp", "vrtplite", "vrtpkg", "tpl"})
        if (extension == QLatin1String(package))
            return true;
    return false;
}

// Whether the first bytes are those of a drawing the application rasterises itself.
bool isDrawing(const QString& path, const QByteArray& head) {
    if (head.left(1024).contains("%PDF-"))
        return true;  // PDF, and AI files, which are PDF inside
    if (head.startsWith("\xC5\xD0\xD3\xC6"))
        return true;  // EPS with a DOS binary header
    if (head.startsWith("%!PS-Adobe-") && head.left(head.indexOf('\n')).contains("EPSF"))
        return true;  // EPS, not any PostScript document
    return isSVGFile(path) && head.contains("<svg");
}

}  // namespace

bool isImageFileByContent(const QString& path) {
    if (path.isEmpty())
        return false;
    // Non-blocking, so that a FIFO never holds the open; anything but a regular file is no image file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool image = isImageFileByContent(fd, path);
    ::close(fd);
    return image;
}

bool isImageFileByContent(int fd, const QString& path) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    if (isDrawing(path, file.peek(64 * 1024)))
        return true;
    return kx::readBitmapHeader(file).isValid();
}

QString enclosingPackage(const QString& path) {
    if (path.isEmpty())
        return {};
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (isInPackageData(current))
        return QFileInfo(QFileInfo(current).path()).path();
    for (current = QFileInfo(current).path(); !QFileInfo(current).isRoot(); current = QFileInfo(current).path())
        if (hasPackageExtension(QFileInfo(current).fileName()))
            return current;
    return {};
}

bool isInsideAnyPackage(const QString& path) {
    return !enclosingPackage(path).isEmpty();
}

bool isOpenedWithoutLink(const QString& path, int fd) {
    const QString package = enclosingPackage(path);
    if (package.isEmpty())
        return true;
    if (!isLinkFreeInside(package, path))
        return false;
    // The open file must be the very entry at the path, not one a link there led to when it was opened.
    struct stat there, opened;
    return fd >= 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0 && ::fstat(fd, &opened) == 0 &&
           there.st_dev == opened.st_dev && there.st_ino == opened.st_ino;
}

QString resolveStoredImagePath(const QString& stored, const QString& package, const QString& dataFolder,
                               const QString& referenced) {
    if (stored.isEmpty())
        return {};
    const QString own = dataPlaceOf(stored, dataFolder);
    const QString ownCopy = !own.isEmpty() && kx::isPlainFile(own) ? own : QString();
    const QString root = package.isEmpty() ? QString() : QDir::cleanPath(package);
    const bool relative = QDir::isRelativePath(stored);
    if (relative && root.isEmpty())
        return ownCopy;
    const QString path = QDir::cleanPath(relative ? root + QLatin1Char('/') + stored : stored);
    if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')) && isLinkFreeInside(root, path) &&
        kx::isPlainFile(path))
        return path;
    if (const QString other = referenced.isEmpty() ? QString() : QDir::cleanPath(referenced);
        !other.isEmpty() && !relative && path.startsWith(other + QLatin1Char('/')) && isLinkFreeInside(other, path) &&
        kx::isPlainFile(path))
        return path;
    // Anything else (a file outside, in another package, reached through a link, or gone) is never read:
    // the package's own copy of a file of that name stands for it when it has one.
    return ownCopy;
}

KXReference referenceIn(const QString& path, const QStringList& folders) {
    if (path.isEmpty() || QDir::isRelativePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString root = QDir::cleanPath(folder);
        if (!clean.startsWith(root + QLatin1Char('/')))
            continue;
        // The folders below the root, not the entry itself: a folder that is a link is no place of the root's.
        if (const QString holder = QFileInfo(clean).path(); holder != root && !isLinkFreeInside(root, holder))
            return {};
        struct stat st;
        const bool regular = ::stat(QFile::encodeName(clean).constData(), &st) == 0 && S_ISREG(st.st_mode);
        return {true, regular ? clean : QString()};
    }
    return {};
}

bool nothingExistsAt(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !kx::entryExists(path);
}

QString resourceCategoryFolder(const QString& category) {
    const QString root = kx::Bundle::main().resourcePath();
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + category;
}

QStringList referenceFolders(const QString& category) {
    QStringList folders{resourceCategoryFolder(category), boxesFolder()};
    if (category == QLatin1String("Clipart"))
        folders << customClipartFolder();
    else if (category == QLatin1String("Mask"))
        folders << customMaskFolder();
    return folders;
}

const QStringList& KXReferenceFolders::of(const QString& category) {
    auto it = m_folders.find(category);
    if (it == m_folders.end())
        it = m_folders.emplace(category, referenceFolders(category)).first;
    return it->second;
}

QStringList fillImageCategories(const QString& stored) {
    const QString background = QStringLiteral("Background"), pattern = QStringLiteral("Pattern");
    const QStringList parts = QDir::cleanPath(stored).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (parts[i].compare(pattern, Qt::CaseInsensitive) == 0)
            return {pattern, background};
        if (parts[i].compare(background, Qt::CaseInsensitive) == 0)
            return {background, pattern};
    }
    return {background, pattern};
}

QString resolveFillResourceImage(const QString& stored, const std::function<const QStringList&(const QString&)>& folders,
                                 const std::function<QString(const QString&, const QString&)>& byName) {
    if (stored.isEmpty())
        return {};
    const QStringList categories = fillImageCategories(stored);
    for (const QString& category : categories) {
        const QStringList& where = folders(category);
        QString found = referenceIn(KXBackground::resolveStoredImagePath(stored), where).file;
        if (found.isEmpty())
            found = referenceIn(stored, where).file;
        if (!found.isEmpty())
            return found;
    }
    for (const QString& category : categories)
        if (QString found = byName ? byName(stored, category) : QString(); !found.isEmpty())
            return found;
    return {};
}
