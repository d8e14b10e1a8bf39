/*
 * Builds the folders that hold built-in, pack and user templates from the main bundle and the
 * standard locations each time it is asked, and maps between a template folder and the files that
 * show its pages. Names taken from the bundle or Info.plist are checked to be single plain path
 * components before they are joined. An unusable name or a missing base location therefore gives
 * an empty path rather than a path somewhere else.
 */
#include "library/template_folders.h"

#include "images/app_info.h"
#include "images/file_utilities.h"
#include "platform/foundation/bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kx::templates {

namespace {

const QString kMyTemplates = QStringLiteral("My Templates");

// Empty, "." and ".." are refused because joining them would name the base folder itself or its
// parent.
bool isPlainComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/');
}

}  // namespace

QString builtInTemplatesFolder() {
    return Bundle::main().resourcePath() + QStringLiteral("/Templates");
}

QString boxesFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString identifier = Bundle::main().bundleIdentifier();
    // A relative or empty base, meaning no standard location, gives an empty path, which callers
    // treat as having no packs folder.
    if (!QDir::isAbsolutePath(base) || !isPlainComponent(identifier))
        return {};
    return base + u'/' + identifier + QStringLiteral("/Boxes");
}

QString userTemplateFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString name = bundleName();
    if (!QDir::isAbsolutePath(base) || !isPlainComponent(name))
        return {};
    return base + u'/' + name + u'/' + kMyTemplates;
}

QString userTemplateFolder() {
    const QString path = userTemplateFolderPath();
    // mkpath also succeeds when the folder already exists; the isDir check catches a file standing
    // at that path.
    if (path.isEmpty() || !QDir().mkpath(path) || !QFileInfo(path).isDir())
        return {};
    return path;
}

QStringList templateFileList(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // A template package's pages are its previews, of all its pages or of its one page; the pictures of its
    // "Data" folder are what its pages show, not pages of their own.
    for (const QLatin1String preview : {QLatin1String("QuickLook/Preview.pdf"), QLatin1String("QuickLook/Thumbnail.jpg")})
        if (const QString file = folder + u'/' + preview; QFileInfo(file).isFile())
            return {file};
    QStringList files = filesInFolder(folder, QStringLiteral("pdf"), true);
    if (files.isEmpty())
        files = filesInFolder(folder, QStringLiteral("jpg"), true);
    // Folders named like files are not pages.
    files.erase(std::remove_if(files.begin(), files.end(), [](const QString& f) { return !QFileInfo(f).isFile(); }),
                files.end());
    return files;
}

QString templateFolderOfFile(const QString& file) {
    if (file.isEmpty())
        return {};
    const QString parent = QFileInfo(file).path();
    // The extension test ignores case. For example, ".../Card/QuickLook/Preview.pdf" goes up two
    // levels to ".../Card", while ".../Card/page1.jpg" gives ".../Card".
    if (pathExtension(file).toLower() == QLatin1String("pdf") ||
        lastPathComponent(file) == QLatin1String("Thumbnail.jpg"))
        return QFileInfo(parent).path();
    return parent;
}

bool isCustomTemplatePath(const QString& path) {
    // A plain substring test: any path containing "My Templates" anywhere counts, not only paths
    // under userTemplateFolderPath.
    return path.contains(kMyTemplates);
}

QStringList templateCategories() {
    QStringList categories;
    const Value list = Bundle::main().infoValue(QStringLiteral("Template Categories"));
    // Names that are not plain components are dropped, since each is later joined onto the
    // templates folder as one folder name.
    for (const Value& value : list.toArray())
        if (const QString name = value.toString(); isPlainComponent(name))
            categories << name;
    return categories;
}

}  // namespace kx::templates
