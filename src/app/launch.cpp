/*
 * Turns a command-line path into a launch request: either a template to start an untitled document
 * from, or a project to open.
 */
#include "app/launch.h"

#include "images/file_utilities.h"

#include <QDir>
#include <QFileInfo>

KXLaunchRequest launchRequestForPath(const QString& path) {
    KXLaunchRequest request;
    // An empty path answers the request as default-constructed.
    if (path.isEmpty())
        return request;
    QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    // An "info.xml" named directly stands for the folder that holds it, so the folder is what gets
    // classified.
    if (info.fileName().compare(QStringLiteral("info.xml"), Qt::CaseInsensitive) == 0)
        target = info.absolutePath();
    const QString extension = QFileInfo(target).suffix().toLower();
    // A folder counts as a template when filesInFolder finds any "tpl" file in it; any other path,
    // existing or not, becomes the project path.
    const bool isTemplate = extension == QLatin1String("vrtpkg") || extension == QLatin1String("tpl") ||
                            (QFileInfo(target).isDir() && !filesInFolder(target, QStringLiteral("tpl"), false).isEmpty());
    if (isTemplate)
        request.templatePath = target;
    else
        request.projPath = target;
    return request;
}
