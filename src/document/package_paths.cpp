/*
 * Path checks for package contents: whether a path lies strictly below a folder with no symbolic
 * link in between, and whether a file sits in a "Data" folder next to an "info.xml".
 */
#include "document/package_paths.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

}  // namespace

bool isLinkFreeInside(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling such as "/a/bc" from passing as inside "/a/b", and the
    // folder itself fails too.
    if (!current.startsWith(root + QLatin1Char('/')))
        return false;
    // Each component from the path up to (not including) the folder.
    while (current.size() > root.size()) {
        if (kx::isSymbolicLink(current))
            return false;
        current = QFileInfo(current).path();
    }
    return current == root;
}

bool isInPackageData(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QFileInfo folder(file.path());
    return folder.fileName() == QLatin1String("Data") && QFileInfo(folder.path() + QStringLiteral("/info.xml")).isFile();
}
