/*
 * Path-string helpers and folder walks over the local file system. The file-level tests go
 * straight to QFileInfo or to POSIX directory calls. Every listing and lookup is a callback passed
 * to the one private walkFolder, which keeps a stack of fully read folder listings and lets the
 * callback stop early. Name helpers work on the plain strings, dropping trailing slashes first, so
 * "a/b/" and "a/b" give the same component and extension.
 */
#include "images/file_utilities.h"

#include "images/image_file_types.h"
#include "platform/foundation/file_entries.h"
#include "platform/foundation/uniform_type.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

// Strips every trailing slash but never the last character, so "/" stays "/" and "a//" becomes
// "a".
QString withoutTrailingSlashes(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// Joins with exactly one slash: "/tmp/" with "x" gives "/tmp/x", and the root "/" with "x" gives
// "/x" rather than "//x".
QString joinPath(const QString& folder, const QString& component) {
    const QString base = withoutTrailingSlashes(folder);
    return base == QLatin1String("/") ? base + component : base + u'/' + component;
}

enum class Hidden { Skip, Include };

// Visits the folder's entries in enumeration order (or the order asked for), depth first with each folder listed before its
// contents. Only real folders are entered (never a link to one), hidden ones only when hidden entries are
// included. Each folder is read whole before the walk goes deeper, so no directory stays open on the way
// down however deep the tree. `visit` returns false to stop the walk.
void walkFolder(const QString& folder, bool recursive, Hidden hidden,
                const std::function<bool(const QFileInfo&)>& visit, QDir::SortFlags order = QDir::Unsorted) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // System brings in entries that are neither files nor folders, such as sockets, FIFOs and
    // links whose target is gone, so callbacks see those too.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (hidden == Hidden::Include)
        filters |= QDir::Hidden;
    auto entriesOf = [filters, order](const QString& path) { return QDir(path).entryInfoList(filters, order); };
    // One folder's entries, read in full, and the index of the next one to hand to visit; the
    // stack holds one Level per folder still being walked.
    struct Level {
        QFileInfoList entries;
        qsizetype next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({entriesOf(withoutTrailingSlashes(folder))});
    while (!stack.empty()) {
        // A finished folder is dropped, and the walk resumes in its parent at the entry after it.
        if (stack.back().next == stack.back().entries.size()) {
            stack.pop_back();
            continue;
        }
        const QFileInfo info = stack.back().entries.at(stack.back().next++);
        if (!visit(info))
            return;
        // isDir follows links, so the isSymLink test is what keeps a link to a folder from being
        // entered; the pushed listing is walked before the rest of the current folder, which gives
        // the depth-first order.
        if (recursive && info.isDir() && !info.isSymLink())
            stack.push_back({entriesOf(info.filePath())});
    }
}

}  // namespace

bool isSafePathComponent(const QString& component) {
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..") &&
           !component.contains(u'/') && !component.contains(QChar(0));
}

bool isPlainFileName(const QString& name) {
    return isSafePathComponent(name) && !name.startsWith(u'.') && !name.contains(u'\\');
}

// Without any slash the whole string is the component; "/a/b/" gives "b", and the root alone gives
// "/".
QString lastPathComponent(const QString& path) {
    const QString p = withoutTrailingSlashes(path);
    if (p == QLatin1String("/"))
        return p;
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString pathExtension(const QString& path) {
    const QString name = lastPathComponent(path);
    // A dot at index 0 (".hidden") and no dot at all (-1) both mean no extension; "a.tar.gz" gives
    // "gz", and "a." gives an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QStringLiteral("");
    return name.mid(dot + 1);
}

QString deletingPathExtension(const QString& path) {
    const QString p = withoutTrailingSlashes(path);
    const QString name = lastPathComponent(p);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts the extension and its dot from the end of the trimmed path: "/x/a.png" has its dot at 1
    // in "a.png", so 4 characters go, giving "/x/a"; a trailing slash of the input is not put
    // back.
    return dot <= 0 ? p : p.left(p.size() - (name.size() - dot));
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool isDirectory(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool isEmptyFolder(const QString& path) {
    if (!isDirectory(path))
        return true;
    // Raw opendir/readdir lets the first entry that is not "." or ".." end the scan without
    // listing the rest of the folder.
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips exactly "." and ".."; any other name, hidden ones included, makes the folder
        // non-empty.
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

QString typeIdentifierOfFile(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {};
    // Linux keeps no type code beside a file's name, so a file without an extension has no type.
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return {};
    return kx::uniformTypeForExtension(extension, QStringLiteral("public.data"));
}

QStringList filesInFolder(const QString& folder, const QString& extension, bool recursive) {
    QStringList result;
    // The "*" test runs on the raw argument; other extensions are compared lower-cased, and an
    // empty one matches entries with no extension. Folders are matched by their extension too.
    const bool everything = extension == QLatin1String("*");
    const QString wanted = extension.toLower();
    walkFolder(folder, recursive, Hidden::Skip, [&](const QFileInfo& info) {
        if (everything || pathExtension(info.fileName()).toLower() == wanted)
            result.append(info.filePath());
        return true;
    });
    return result;
}

void walkFolderByName(const QString& folder, const std::function<bool(const QFileInfo&)>& visit) {
    walkFolder(folder, true, Hidden::Skip, visit, QDir::Name | QDir::IgnoreCase);
}

QStringList subfoldersInFolder(const QString& folder, bool recursive) {
    QStringList result;
    // info.isDir follows links, so links to folders are listed here, although the walk does not
    // enter them.
    walkFolder(folder, recursive, Hidden::Skip, [&](const QFileInfo& info) {
        if (info.isDir())
            result.append(info.filePath());
        return true;
    });
    return result;
}

QStringList imageFilesInFolder(const QString& folder) {
    QStringList result;
    // Unlike the other listings, this one includes hidden entries; folders themselves are never
    // listed.
    walkFolder(folder, true, Hidden::Include, [&](const QFileInfo& info) {
        if (!info.isDir() && isSupportedImageFile(info.filePath()))
            result.append(info.filePath());
        return true;
    });
    return result;
}

QString firstExistingPathWithExtensions(const QString& basePath, const QStringList& extensions) {
    if (basePath.isEmpty())
        return {};
    // Extensions are tried in the given order, each appended after a dot, so they are passed
    // without one.
    for (const QString& extension : extensions) {
        const QString candidate = basePath + u'.' + extension;
        if (fileExists(candidate))
            return candidate;
    }
    return {};
}

QString findFileInFolder(const QString& fileName, const QString& folder, bool recursive) {
    if (fileName.isEmpty())
        return {};
    const QString wanted = fileName.toLower();
    QString found;
    // Returning false stops the walk at the first match, so any later match, deeper or later in
    // enumeration order, is never seen.
    walkFolder(folder, recursive, Hidden::Skip, [&](const QFileInfo& info) {
        if (info.fileName().toLower() != wanted)
            return true;
        found = info.filePath();
        return false;
    });
    return found;
}

QString uniqueFilePath(const QString& folder, const QString& name, const QString& extension) {
    if (folder.isEmpty())
        return {};
    // An empty extension adds no dot, so the candidates are folder/name, then folder/name_001 and
    // so on.
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    QString candidate = joinPath(folder, name + suffix);
    // The counter is printed with at least three digits: when "Image.png" is taken the next try is
    // "Image_001.png", and after "_999" comes "_1000".
    for (qint64 counter = 1; kx::entryExists(candidate); ++counter)
        candidate = joinPath(folder, name + QString::asprintf("_%03lld", static_cast<long long>(counter)) + suffix);
    return candidate;
}
