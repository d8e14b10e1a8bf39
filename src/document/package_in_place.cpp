#include "document/package_in_place.h"

#include "document/package_entry.h"
#include "document/package_file_calls.h"
#include "document/package_leftovers.h"
#include "platform/foundation/file_attributes.h"
#include "platform/foundation/file_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

struct Entry {
    QString relative;
    bool folder = false;
};

// The folders and files below `root`, by relative path, each folder before what it holds; symbolic links and
// other kinds of entry are left out.
std::vector<Entry> entriesBelow(const QString& root, const QString& relative = {}) {
    std::vector<Entry> entries;
    const QDir folder(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString inner = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(root + QLatin1Char('/') + inner).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            entries.push_back({inner, true});
            const std::vector<Entry> deeper = entriesBelow(root, inner);
            entries.insert(entries.end(), deeper.begin(), deeper.end());
        } else if (S_ISREG(st.st_mode)) {
            entries.push_back({inner, false});
        }
    }
    return entries;
}

bool entryExists(const QString& path, struct stat* st) {
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// Takes out again what step 1 moved into the package, newest first.
void takeOut(const QString& package, const std::vector<Entry>& added) {
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        const QByteArray path = QFile::encodeName(package + QLatin1Char('/') + it->relative);
        if (it->folder)
            ::rmdir(path.constData());
        else
            ::unlink(path.constData());
    }
}

// Removes the entries of the package's folder `relative` that the new package does not hold.
void removeDropped(const QString& package, const QString& relative, const std::set<QString>& kept) {
    const QDir folder(package + QLatin1Char('/') + relative);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (kept.count(relative + QLatin1Char('/') + name))
            continue;
        const QString path = folder.filePath(name);
        struct stat st;
        if (entryExists(path, &st) && S_ISDIR(st.st_mode))
            removeTree(path);
        else
            ::unlink(QFile::encodeName(path).constData());
    }
}

}  // namespace

bool moveFilesIntoPackage(const QString& work, const QString& package, const std::set<QString>& unchanged,
                          QString* error) {
    const PackageFileCalls& calls = packageFileCalls();
    // One save in place at a time: another one's step 3 would remove this one's new files.
    const FolderLock packageLock(package, true);
    const std::vector<Entry> entries = entriesBelow(work);
    std::vector<Entry> added;
    std::vector<QString> replaced;
    std::vector<QString> touchedFolders{package};

    // Step 1: what takes names the old package does not use.
    for (const Entry& entry : entries) {
        const QString from = work + QLatin1Char('/') + entry.relative;
        const QString to = package + QLatin1Char('/') + entry.relative;
        struct stat there;
        const bool exists = entryExists(to, &there);
        if (entry.folder) {
            if (exists && S_ISDIR(there.st_mode))
                continue;
            if (exists || ::mkdir(QFile::encodeName(to).constData(), 0700) != 0) {
                takeOut(package, added);
                return failWithFileError(error, QStringLiteral("Cannot write"), to, exists ? ENOTDIR : errno);
            }
            added.push_back(entry);
            touchedFolders.push_back(to);
            continue;
        }
        if (entry.relative == kPackageInfoName || unchanged.count(entry.relative))
            continue;
        if (exists) {
            replaced.push_back(entry.relative);
            continue;
        }
        if (calls.rename(from, to, 0) != 0) {
            const int reason = errno;
            takeOut(package, added);
            return failWithFileError(error, QStringLiteral("Cannot write"), to, reason);
        }
        added.push_back(entry);
        touchedFolders.push_back(QFileInfo(to).absolutePath());
    }
    // New folders take the attributes the work folder's copies were given, deepest first.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        if (!it->folder)
            continue;
        const std::optional<FileAttributes> attributes = readFileAttributes(work + QLatin1Char('/') + it->relative, error);
        if (!attributes || !applyFileAttributes(package + QLatin1Char('/') + it->relative, *attributes, error)) {
            takeOut(package, added);
            return false;
        }
    }
    std::sort(touchedFolders.begin(), touchedFolders.end());
    touchedFolders.erase(std::unique(touchedFolders.begin(), touchedFolders.end()), touchedFolders.end());
    for (const QString& folder : touchedFolders)
        if (!syncPath(folder, true, error)) {
            takeOut(package, added);
            return false;
        }

    // Step 2: the new "info.xml" makes the package the new one.
    const QString info = package + QLatin1Char('/') + kPackageInfoName;
    if (calls.rename(work + QLatin1Char('/') + kPackageInfoName, info, 0) != 0) {
        const int reason = errno;
        takeOut(package, added);
        return failWithFileError(error, QStringLiteral("Cannot write"), info, reason);
    }
    // Should the flush fail, the rename may or may not have reached the disk: the package reads whole
    // either way.
    syncPath(package, true, nullptr);

    // Step 3: the files that replace old ones, then what the new package no longer holds. The project is
    // saved whatever happens here; what is missed is set right by the next save.
    for (const QString& relative : replaced)
        calls.rename(work + QLatin1Char('/') + relative, package + QLatin1Char('/') + relative, 0);
    std::set<QString> kept;
    for (const Entry& entry : entries)
        kept.insert(entry.relative);
    for (const Entry& entry : entries)
        if (entry.folder)
            removeDropped(package, entry.relative, kept);
    for (const Entry& entry : entries)
        if (entry.folder)
            syncPath(package + QLatin1Char('/') + entry.relative, true, nullptr);
    return true;
}

}  // namespace kx
