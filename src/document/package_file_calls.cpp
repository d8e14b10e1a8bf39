/*
 * Keeps the replaceable rename, sync, link and clone calls in function-local statics, defaulting
 * to wrappers over renameat2, fsync, link and the FICLONE ioctl. syncPath and syncTree flush
 * through packageFileCalls().sync, so swapped calls also control every flush here. syncTree walks
 * a tree without following links and flushes regular files as it meets them. It then flushes
 * folders deepest first and the top folder last.
 */
#include "document/package_file_calls.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <set>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kx {

namespace {

int systemRename(const QString& from, const QString& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(), flags);
}

int systemSync(const QString& path) {
    // O_NOFOLLOW makes open fail on a symbolic link, so a link's target is never flushed through
    // it. Read-only access is enough for fsync, on folders too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    // close may change errno, so saving and restoring it lets callers read the reason fsync
    // failed.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

int systemLink(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

int systemClone(int to, int from) {
    return ::ioctl(to, FICLONE, from);
}

PackageFileCalls& callsSlot() {
    // The function-local static is built on first use, so it exists whatever the initialisation
    // order across files.
    static PackageFileCalls calls{systemRename, systemSync};
    return calls;
}

PackageShareCalls& shareCallsSlot() {
    static PackageShareCalls calls{systemLink, systemClone};
    return calls;
}

fs::path nativePath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qtPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

const PackageFileCalls& packageFileCalls() {
    return callsSlot();
}

void setPackageFileCalls(PackageFileCalls calls) {
    // An empty member falls back to the system call, so no slot is ever left empty. For example,
    // replacing only rename keeps the real fsync.
    callsSlot() = {calls.rename ? std::move(calls.rename) : systemRename, calls.sync ? std::move(calls.sync) : systemSync};
}

const PackageShareCalls& packageShareCalls() {
    return shareCallsSlot();
}

void setPackageShareCalls(PackageShareCalls calls) {
    shareCallsSlot() = {calls.link ? std::move(calls.link) : systemLink, calls.clone ? std::move(calls.clone) : systemClone};
}

bool syncPath(const QString& path, bool folder, QString* error) {
    if (packageFileCalls().sync(path) == 0)
        return true;
    // errno is read at once, before any other call can overwrite it.
    const int reason = errno;
    // Some filesystems (FAT through FUSE, network shares) cannot flush a folder; its entries reach the
    // disk with the files' own flushes there.
    if (folder && (reason == EINVAL || reason == ENOTSUP || reason == EOPNOTSUPP || reason == ENOSYS))
        return true;
    if (error)
        *error = fileErrorText(QStringLiteral("Cannot flush"), path, reason);
    return false;
}

bool syncTree(const QString& folder, QString* error, const std::set<QString>& durable) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(nativePath(folder), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // symlink_status reports a link as a link, so links are neither flushed nor counted as
        // folders.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        if (type == fs::file_type::directory)
            folders.push_back(it->path());
        else if (type == fs::file_type::regular) {
            const QString file = qtPath(it->path());
            // A durable file skips only its own flush; the folder holding it is still flushed
            // below.
            if (!durable.count(file) && !syncPath(file, false, error))
                return false;
        }
    }
    if (ec) {
        if (error)
            *error = fileErrorText(QStringLiteral("Cannot read"), folder, ec.value());
        return false;
    }
    // Deeper folders first, so each folder is flushed after everything inside it.
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        // Depth is counted in path components: root/a/b has one more than root/a, so it is flushed
        // first.
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& inner : folders)
        if (!syncPath(qtPath(inner), true, error))
            return false;
    return syncPath(folder, true, error);
}

bool makeFolder(const QString& path, QString* error) {
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    if (error)
        *error = fileErrorText(QStringLiteral("Cannot create the folder"), path, errno);
    return false;
}

}  // namespace kx
