#include "platform/foundation/same_file.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

namespace {

QString comparablePath(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A file that does not exist yet: its folder may still exist and be reached through links.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}

}  // namespace

bool isSameFile(const QString& a, const QString& b) {
    const QString ca = comparablePath(a);
    return !ca.isEmpty() && ca == comparablePath(b);
}

bool isInsideFile(const QString& path, const QString& folder) {
    const QString outer = comparablePath(folder);
    return !outer.isEmpty() && comparablePath(path).startsWith(outer + QLatin1Char('/'));
}

}  // namespace kx
