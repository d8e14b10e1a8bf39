/*
 * Decides, from lstat results of a package and its info.xml, whether a package may be replaced or
 * rebuilt, and copies attributes from an old package onto a new one. Every entry is looked at
 * through packageEntryAt, so symbolic links are seen as links and never followed.
 * entriesDeepestFirst gives mayRebuildPackage and keepPackageAttributes the same relative paths
 * with each folder after its contents. keepPackageAttributes pairs each new path with the old path
 * of the same relative name, reading the old root's and info.xml's attributes first as fallbacks.
 */
#include "document/package_attributes.h"

#include "document/package_entry.h"
#include "document/package_file_calls.h"
#include "platform/foundation/file_attributes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kx {

namespace {

// The write bits for owner, group and others; a mode with none of them set counts as read-only
// even when access(2) would allow writing.
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool isWritable(const QString& path, const struct stat& st) {
    // Both tests must pass. For example, mode 0644 owned by another user has a write bit but fails
    // access(2) for this process.
    return (st.st_mode & kAnyWrite) != 0 && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace

bool isReadOnlyPackage(const QString& package) {
    const std::optional<struct stat> entry = packageEntryAt(package);
    // A missing entry or a link is not read-only, so the caller may go on and replace it.
    if (!entry || S_ISLNK(entry->st_mode))
        return false;
    if (!isWritable(package, *entry))
        return true;
    const QString info = package + QLatin1Char('/') + kPackageInfoName;
    // Only a folder package has an inner info.xml to check; a plain file is judged by its own
    // entry alone.
    const std::optional<struct stat> archive = S_ISDIR(entry->st_mode) ? packageEntryAt(info) : std::nullopt;
    // A missing, non-regular or writable info.xml leaves the package replaceable.
    return archive && S_ISREG(archive->st_mode) && !isWritable(info, *archive);
}

namespace {

// The entries below a folder, by path relative to it, deepest first (a folder after everything inside it);
// nullopt with *error when the folder cannot be read.
std::optional<std::vector<QString>> entriesDeepestFirst(const QString& folder, QString* error) {
    std::vector<QString> entries;
    std::error_code ec;
    const fs::path root(QFile::encodeName(folder).toStdString());
    // The error_code overloads keep the walk from throwing, and it stops at the first error. With
    // the default options, links to folders are not entered.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        entries.push_back(QFile::decodeName(QByteArray::fromStdString(fs::relative(it->path(), root).native())));
    if (ec) {
        if (error)
            *error = fileErrorText(QStringLiteral("Cannot read"), folder, ec.value());
        return std::nullopt;
    }
    // Stable sort on slash count: "a/b/c" (2) comes before "a/b" (1) and "a" (0), and entries of
    // equal depth keep their walk order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    return entries;
}

QString entryPath(const QString& folder, const QString& relative) {
    // An empty relative path names the folder itself, which is how keepPackageAttributes reaches
    // the root.
    return relative.isEmpty() ? folder : folder + QLatin1Char('/') + relative;
}

}  // namespace

bool mayRebuildPackage(const QString& package) {
    const std::optional<struct stat> root = packageEntryAt(package);
    // With no package folder (missing, a link or a plain file), no ownership needs keeping.
    if (!root || !S_ISDIR(root->st_mode))
        return true;
    if (!mayGiveOwnership(root->st_uid, root->st_gid))
        return false;
    // An unreadable tree counts as not rebuildable, because its owners could not all be checked.
    const std::optional<std::vector<QString>> entries = entriesDeepestFirst(package, nullptr);
    if (!entries)
        return false;
    for (const QString& relative : *entries) {
        const std::optional<struct stat> entry = packageEntryAt(entryPath(package, relative));
        if (entry && !S_ISLNK(entry->st_mode) && !mayGiveOwnership(entry->st_uid, entry->st_gid))
            return false;
    }
    return true;
}

bool keepPackageAttributes(const QString& oldPackage, const QString& newPackage, bool withRoot, QString* error) {
    const std::optional<struct stat> oldRoot = packageEntryAt(oldPackage);
    // With no old package folder there is nothing to copy, which counts as success.
    if (!oldRoot || !S_ISDIR(oldRoot->st_mode))
        return true;
    const std::optional<FileAttributes> rootAttributes = readFileAttributes(oldPackage, error);
    if (!rootAttributes)
        return false;
    const QString oldInfo = oldPackage + QLatin1Char('/') + kPackageInfoName;
    const std::optional<struct stat> oldInfoEntry = packageEntryAt(oldInfo);
    std::optional<FileAttributes> newFileAttributes;
    // When the old info.xml is missing or not regular, newFileAttributes stays empty, and new
    // files with no old counterpart are left as they are.
    if (oldInfoEntry && S_ISREG(oldInfoEntry->st_mode) && !(newFileAttributes = readFileAttributes(oldInfo, error)))
        return false;

    // Folders after the files inside them, so a folder turned read-only blocks nothing.
    std::optional<std::vector<QString>> entries = entriesDeepestFirst(newPackage, error);
    if (!entries)
        return false;
    if (withRoot)
        entries->push_back(QString());
    for (const QString& relative : *entries) {
        const QString path = entryPath(newPackage, relative);
        const std::optional<struct stat> now = packageEntryAt(path);
        // Links, special files and entries gone since the listing are skipped.
        if (!now || !(S_ISDIR(now->st_mode) || S_ISREG(now->st_mode)))
            continue;
        const QString oldPath = entryPath(oldPackage, relative);
        const std::optional<struct stat> old = packageEntryAt(oldPath);
        if (old && old->st_dev == now->st_dev && old->st_ino == now->st_ino)
            continue;  // the old package's own file, linked: it has its attributes
        std::optional<FileAttributes> wanted;
        // Only an old entry of the same kind lends its attributes. For example, a new folder where
        // an old file stood takes the root's attributes instead.
        if (old && (old->st_mode & S_IFMT) == (now->st_mode & S_IFMT)) {
            if (!(wanted = readFileAttributes(oldPath, error)))
                return false;
        } else {
            wanted = S_ISDIR(now->st_mode) ? rootAttributes : newFileAttributes;
        }
        if (wanted && !applyFileAttributes(path, *wanted, error))
            return false;
    }
    return true;
}

}  // namespace kx
