/*
 * Turns typed names into template paths and moves or removes template folders while staying inside
 * the user template folder. Names are only stripped of slashes and then accepted or refused, and a
 * file's template folder is found by walking up to the direct child of a "My Templates" folder.
 * moveTemplateFolder first renames an existing destination to a hidden aside name, then moves the
 * source in. It deletes the aside only after that move succeeds and renames it back when the move
 * fails. Removal acts only on direct entries of the user template folder.
 */
#include "library/user_templates.h"

#include "document/package_file_calls.h"
#include "images/file_utilities.h"
#include "library/template_folders.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace kx::templates {

namespace {

int renameTemplatePath(const QString& from, const QString& to) {
    // Called with no flags; callers treat any nonzero result as failure and read errno immediately
    // afterwards.
    return packageFileCalls().rename(from, to, 0);
}

// A free hidden name beside the folder, for the template being replaced while the new one moves in.
QString asidePath(const QString& folder) {
    const QString parent = QFileInfo(folder).path();
    QString path;
    // A fresh random name is drawn until nothing exists at it beside the folder.
    do {
        path = parent + QStringLiteral("/.replaced-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    } while (QFileInfo::exists(path));
    return path;
}

}  // namespace

QString sanitizedTemplateName(const QString& typed) {
    QString name = typed;
    // Only slashes are dropped, so "a/b" becomes "ab"; every other rule is left to
    // isAcceptableTemplateName.
    name.remove(u'/');
    return name;
}

bool isAcceptableTemplateName(const QString& sanitized) {
    // A leading dot refuses hidden names and also "." and ".."; an embedded NUL is refused as
    // well.
    return !sanitized.isEmpty() && !sanitized.startsWith(u'.') && !sanitized.contains(QChar(0));
}

QString userTemplatePathForName(const QString& sanitized) {
    if (!isAcceptableTemplateName(sanitized))
        return {};
    const QString folder = userTemplateFolder();
    // "Letter" becomes "<folder>/Letter.tpl"; there is no path when no user template folder
    // exists.
    return folder.isEmpty() ? QString() : folder + u'/' + sanitized + QStringLiteral(".tpl");
}

QString userTemplateFolderOfFile(const QString& file) {
    QString path = QFileInfo(file).absoluteFilePath();
    // Returns the ancestor whose parent is named "My Templates": ".../My
    // Templates/Letter.tpl/pages/1.xml" gives ".../My Templates/Letter.tpl". The walk stops at the
    // root, or when path() no longer shortens the string.
    while (!path.isEmpty() && path != QLatin1String("/")) {
        const QString parent = QFileInfo(path).path();
        if (lastPathComponent(parent) == QLatin1String("My Templates"))
            return path;
        if (parent == path)
            break;
        path = parent;
    }
    return {};
}

bool isInsideUserTemplateFolder(const QString& folder) {
    // Both sides are canonicalised, so links among the ancestors resolve, while the entry's own
    // name is compared unresolved.
    const QString base = QFileInfo(userTemplateFolderPath()).canonicalFilePath();
    const QFileInfo info(folder);
    if (base.isEmpty() || !info.exists())
        return false;
    // The entry itself may be a link: its own place counts, never where it points.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // Only a direct child matches, because any deeper entry has a different parent.
    return parent == base && info.fileName() != QLatin1String(".") && info.fileName() != QLatin1String("..");
}

bool moveTemplateFolder(const QString& from, const QString& to, QString* error) {
    auto fail = [error](const QString& action, const QString& path, int number) {
        if (error)
            *error = fileErrorText(action, path, number);
        return false;
    };
    if (from == to)
        return true;
    if (!QFileInfo::exists(from))
        return fail(QStringLiteral("Cannot rename"), from, ENOENT);
    QString aside;
    // isSymLink also catches a dangling link at the destination, which exists() reports as
    // missing.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        aside = asidePath(to);
        if (renameTemplatePath(to, aside) != 0)
            return fail(QStringLiteral("Cannot move aside"), to, errno);
    }
    if (renameTemplatePath(from, to) != 0) {
        // errno is saved before the restoring rename, which could overwrite it.
        const int number = errno;
        // The replaced template goes back to its place when the new one cannot move in.
        if (!aside.isEmpty())
            renameTemplatePath(aside, to);
        return fail(QStringLiteral("Cannot rename"), from, number);
    }
    // The old copy is deleted only once the new one sits at the destination.
    if (!aside.isEmpty())
        removeTree(aside);
    return true;
}

bool removeUserTemplateFolder(const QString& folder) {
    if (!isInsideUserTemplateFolder(folder))
        return false;
    const QFileInfo info(folder);
    // A link is removed as an entry; the tree it points to is left alone.
    if (info.isSymLink())
        return QFile::remove(folder);
    removeTree(folder);
    // Success is judged by whether the folder is gone afterwards.
    return !QFileInfo::exists(folder);
}

}  // namespace kx::templates
