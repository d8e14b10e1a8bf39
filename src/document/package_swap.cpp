#include "document/package_swap.h"

#include "document/package_entry.h"
#include "document/package_file_calls.h"
#include "document/package_attributes.h"
#include "document/package_in_place.h"
#include "platform/foundation/file_entries.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <optional>
#include <set>
#include <unistd.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace kx {

namespace {

// Errors by which a filesystem says it cannot exchange two entries atomically.
bool exchangeUnsupported(int reason) {
    return reason == EINVAL || reason == ENOSYS || reason == ENOTSUP;
}

}  // namespace

bool swapPackageIn(const QString& work, const QString& target, const QString& token, QString* error) {
    const PackageFileCalls& calls = packageFileCalls();
    const QString parent = QFileInfo(target).absolutePath();
    struct stat st;
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0) {
        if (calls.rename(work, target, 0) != 0)
            return failWithFileError(error, QStringLiteral("Cannot write"), target, errno);
        if (!syncPath(parent, true, error)) {
            calls.rename(target, work, 0);
            return false;
        }
        return true;
    }

    // The old package is this save's own until it is gone: no other process takes it for a leftover.
    const FolderLock oldLock(target);
    const QString aside = packageSideFolderPath(target, PackageSideFolder::Aside, token);
    const bool exchanged = calls.rename(work, target, RENAME_EXCHANGE) == 0;
    if (!exchanged) {
        const int reason = errno;
        if (!exchangeUnsupported(reason))
            return failWithFileError(error, QStringLiteral("Cannot replace"), target, reason);
        if (calls.rename(target, aside, 0) != 0)
            return failWithFileError(error, QStringLiteral("Cannot replace"), target, errno);
        if (calls.rename(work, target, 0) != 0) {
            failWithFileError(error, QStringLiteral("Cannot replace"), target, errno);
            if (calls.rename(aside, target, 0) != 0 && error)
                *error += QStringLiteral(" (the previous package is kept in \"%1\" until the project is opened again)").arg(aside);
            return false;
        }
    }
    const QString old = exchanged ? work : aside;
    if (!syncPath(parent, true, error)) {
        if (exchanged)
            calls.rename(work, target, RENAME_EXCHANGE);
        else if (calls.rename(target, work, 0) == 0)
            calls.rename(aside, target, 0);
        return false;
    }
    removeTree(old);
    return true;
}

PackageWrite::~PackageWrite() {
    if (!m_committed && !m_work.isEmpty())
        removeTree(m_work);
}

bool PackageWrite::begin(const QString& target, QString* error) {
    m_target = QFileInfo(target).absoluteFilePath();
    tidyPackageLeftovers(m_target);
    if (isReadOnlyPackage(m_target))
        return failWithFileError(error, QStringLiteral("Cannot write"), m_target, EACCES);
    struct stat st;
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    m_inPlace = replaces && !mayRebuildPackage(m_target);
    if (!m_inPlace) {
        // Over an existing package the work folder stays closed to others until it takes the old one's
        // attributes, so private photos are never open to others on their way in.
        QString besideError;
        m_lock = makeLockedSideFolder(m_target, PackageSideFolder::Work, replaces ? 0700 : 0777, &m_token, &besideError);
        const int reason = errno;
        if (!m_lock) {
            // A package in a folder this process may not write in is saved into itself.
            if (!replaces || (reason != EACCES && reason != EPERM)) {
                if (error)
                    *error = besideError;
                return false;
            }
            m_inPlace = true;
        }
    }
    if (m_inPlace && !(m_lock = makeLockedSideFolder(m_target, PackageSideFolder::Inside, 0700, &m_token, error)))
        return false;
    m_work = packageSideFolderPath(m_target, m_inPlace ? PackageSideFolder::Inside : PackageSideFolder::Work, m_token);
    return true;
}

QString PackageWrite::relativePath(const QString& path) const {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return absolute.startsWith(m_work + QLatin1Char('/')) ? absolute.mid(m_work.size() + 1) : QString();
}

bool PackageWrite::record(const QString& path, qint64 size, bool unchanged, bool durable) {
    const QString relative = relativePath(path);
    if (relative.isEmpty())
        return false;
    m_expected[relative] = {size, unchanged, durable};
    return true;
}

bool PackageWrite::failedIn(QString* error) const {
    if (error && !m_work.isEmpty())
        error->replace(m_work, m_target);
    return false;
}

bool PackageWrite::makeFolder(const QString& path, QString* error) {
    return kx::makeFolder(path, error) || failedIn(error);
}

bool PackageWrite::writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (m_deferring) {
        m_reserved.insert(QFileInfo(path).absoluteFilePath());
        m_deferred.push_back([this, path, bytes](QString* e) { return writeFile(path, bytes, e); });
        return true;
    }
    if (!writeNewFile(path, bytes, error))
        return failedIn(error);
    return record(path, bytes.size(), false);
}

namespace {

bool sameEntry(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

}  // namespace

bool PackageWrite::copyFile(const QString& from, const QString& path, QString* error) {
    const FileToRead source(from);
    return copyFile(source, path, error);
}

bool PackageWrite::copyFile(const FileToRead& from, const QString& path, QString* error) {
    struct stat st;
    const std::optional<struct stat> source = from.isOpen() && ::fstat(from.fd(), &st) == 0 ? std::optional(st) : std::nullopt;
    // The copy must hold as many bytes as the source's own descriptor said it had: a photo cut short or
    // still being written fails the save rather than going in short.
    qint64 sourceSize = -1;
    if (!copyToNewFile(from, path, &sourceSize, error))
        return failedIn(error);
    return record(path, sourceSize, sameEntry(source, packageEntryAt(m_target + QLatin1Char('/') + relativePath(path))));
}

bool PackageWrite::cloneFile(const std::shared_ptr<const FileToRead>& source, const QString& path, QString* error) {
    if (m_deferring) {
        m_reserved.insert(QFileInfo(path).absoluteFilePath());
        m_deferred.push_back([this, source, path](QString* e) { return cloneFile(source, path, e); });
        return true;
    }
    const FileToRead& from = *source;
    struct stat st;
    if (!from.isOpen() || ::fstat(from.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return copyFile(from, path, error);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return copyFile(from, path, error);  // reports the reason the new file cannot be made
    struct stat made;
    const bool cloned = packageShareCalls().clone(fd, from.fd()) == 0 && ::fstat(fd, &made) == 0 && made.st_size == st.st_size;
    ::close(fd);
    if (!cloned) {
        // The filesystem shares no blocks (or the source changed meanwhile): the bytes are copied instead.
        ::unlink(QFile::encodeName(path).constData());
        return copyFile(from, path, error);
    }
    // The commit flushes the clone with the rest of the package.
    return record(path, st.st_size, sameEntry(std::optional(st), packageEntryAt(m_target + QLatin1Char('/') + relativePath(path))));
}

bool PackageWrite::linkFile(const QString& from, const QString& path, QString* error) {
    if (m_deferring) {
        m_reserved.insert(QFileInfo(path).absoluteFilePath());
        m_deferred.push_back([this, from, path](QString* e) { return linkFile(from, path, e); });
        return true;
    }
    const std::optional<struct stat> source = packageEntryAt(from);
    if (!source || !S_ISREG(source->st_mode) || packageShareCalls().link(from, path) != 0)
        return cloneFile(std::make_shared<const FileToRead>(from), path, error);
    // The link shares a file a save wrote and flushed before (the old package's, an earlier copy's, the
    // program's own folder's): its bytes need no flush of their own.
    return record(path, source->st_size, sameEntry(source, packageEntryAt(m_target + QLatin1Char('/') + relativePath(path))), true);
}

bool PackageWrite::carryEntry(const QString& from, const QString& to, QString* error) {
    const std::optional<struct stat> entry = packageEntryAt(from);
    if (!entry)
        return failWithFileError(error, QStringLiteral("Cannot carry over"), from, errno);
    if (S_ISREG(entry->st_mode))
        return linkFile(from, to, error);
    if (S_ISLNK(entry->st_mode)) {
        // A link is carried as a link, never followed.
        const QByteArray link = QFile::encodeName(from);
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(link.constData(), target.data(), std::size_t(target.size()));
        if (length < 0)
            return failWithFileError(error, QStringLiteral("Cannot carry over"), from, errno);
        target.truncate(length);
        return ::symlink(target.constData(), QFile::encodeName(to).constData()) == 0 ||
               failWithFileError(error, QStringLiteral("Cannot carry over"), from, errno);
    }
    if (!S_ISDIR(entry->st_mode))
        return true;  // pipes, sockets and devices have no place in a package
    if (!makeFolder(to, error))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!carryEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error))
            return false;
    return true;
}

bool PackageWrite::carryOver(const QString& name, QString* error) {
    // Saving in place, the entry stays where it is; another save's folder inside the package is its own.
    if (m_inPlace || isInsideSaveFolderName(name))
        return true;
    if (m_deferring) {
        m_reserved.insert(m_work + QLatin1Char('/') + name);
        m_deferred.push_back([this, name](QString* e) { return carryOver(name, e); });
        return true;
    }
    return carryEntry(m_target + QLatin1Char('/') + name, m_work + QLatin1Char('/') + name, error);
}

bool PackageWrite::writeDeferred(QString* error) {
    m_deferring = false;
    std::vector<std::function<bool(QString*)>> work = std::move(m_deferred);
    m_deferred.clear();
    m_reserved.clear();
    for (const auto& step : work)
        if (!step(error))
            return false;
    return true;
}

bool PackageWrite::isFree(const QString& path) const {
    if (m_reserved.count(QFileInfo(path).absoluteFilePath()) || packageEntryAt(path))
        return false;
    const QString relative = relativePath(path);
    return !m_inPlace || relative.isEmpty() || !packageEntryAt(m_target + QLatin1Char('/') + relative);
}

bool PackageWrite::checkFiles(QString* error) const {
    for (const auto& [relative, expected] : m_expected) {
        const QString path = m_work + QLatin1Char('/') + relative;
        const std::optional<struct stat> entry = packageEntryAt(path);
        if (!entry || !S_ISREG(entry->st_mode))
            return failWithFileError(error, QStringLiteral("Cannot write"), m_target + QLatin1Char('/') + relative, entry ? EINVAL : ENOENT);
        if (entry->st_size != expected.size) {
            if (error)
                *error = QStringLiteral("Cannot write \"%1\": %2 of its %3 bytes reached the disk")
                             .arg(m_target + QLatin1Char('/') + relative)
                             .arg(entry->st_size)
                             .arg(expected.size);
            return false;
        }
    }
    return true;
}

bool PackageWrite::commit(QString* error) {
    if (m_work.isEmpty() || m_committed)
        return false;
    // Every file this save wrote is flushed, and every folder after what it holds; a file linked in keeps
    // the bytes it had on the disk.
    std::set<QString> durable;
    for (const auto& [relative, expected] : m_expected)
        if (expected.durable)
            durable.insert(m_work + QLatin1Char('/') + relative);
    if (!keepPackageAttributes(m_target, m_work, !m_inPlace, error) || !syncTree(m_work, error, durable))
        return failedIn(error);
    if (!checkFiles(error))
        return false;
    if (!m_inPlace) {
        if (!swapPackageIn(m_work, m_target, m_token, error))
            return false;
        m_committed = true;
        return true;
    }
    std::set<QString> unchanged;
    for (const auto& [relative, expected] : m_expected)
        if (expected.unchanged)
            unchanged.insert(relative);
    if (!moveFilesIntoPackage(m_work, m_target, unchanged, error))
        return false;
    m_committed = true;
    removeTree(m_work);
    return true;
}

}  // namespace kx
