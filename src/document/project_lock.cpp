#include "document/project_lock.h"

#include "platform/foundation/atomic_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// The longest file name most Linux filesystems take, in bytes.
constexpr int kLockNameMax = 255;
// What the lock file's name adds to the package's name: the leading dot, ".lock" and, while the file is
// written, "-XXXXXX".
constexpr int kLockNameExtra = 1 + 5 + 7;
constexpr int kLockAttempts = 8;

QString lockStem(const QString& name) {
    if (QFile::encodeName(name).size() + kLockNameExtra <= kLockNameMax)
        return name;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    QString cut = name;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() + 1 + digest.size() + kLockNameExtra > kLockNameMax)
        cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut + QLatin1Char('-') + digest;
}

QByteArray ownerText(const ProjectLockOwner& owner) {
    return "host=" + owner.host.toUtf8() + "\nuser=" + owner.user.toUtf8() + "\npid=" + QByteArray::number(owner.pid) +
           "\n";
}

ProjectLockOwner parseOwner(const QByteArray& text) {
    ProjectLockOwner owner;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "host")
            owner.host = QString::fromUtf8(value);
        else if (key == "user")
            owner.user = QString::fromUtf8(value);
        else if (key == "pid")
            owner.pid = value.toLongLong();
    }
    return owner;
}

// Reads at most a few kilobytes: a lock file is a few short lines, and a hostile one must not cost more.
QByteArray readSmall(int fd) {
    QByteArray text(4096, '\0');
    qsizetype filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::pread(fd, text.data() + filled, size_t(text.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    text.truncate(filled);
    return text;
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

bool lockProcessIsAlive(qint64 pid) {
    return pid > 0 && pid <= qint64(INT_MAX) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

bool sameInode(int fd, const QByteArray& path) {
    struct stat held, there;
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

int flockNow(int fd) {
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

enum class Existing { Live, Stale, Gone, NotAFile };

// Looks at the lock file at the path: held by a live process (*owner names it), stale (its file is the one
// the open descriptor *stale holds, now locked by this process), no longer there, or something that is no
// lock file at all (a pipe, a socket, a device, a folder, a link).
Existing examine(const QByteArray& path, ProjectLockOwner* owner, int* stale) {
    // Without blocking: a pipe at the name would hold the open until someone wrote into it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Existing::Gone;
        if (errno == ELOOP || errno == ENXIO)
            return Existing::NotAFile;  // a link, or a socket
        return Existing::Live;  // an unreadable file: hands off
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Existing::NotAFile;
    }
    *owner = parseOwner(readSmall(fd));
    const ProjectLockOwner self = ProjectLock::currentOwner();
    bool live;
    if (owner->host != self.host && !owner->host.isEmpty()) {
        live = true;  // its process cannot be seen from here
    } else {
        const int locked = flockNow(fd);
        if (locked == 0)
            live = false;  // nobody holds it: its process let go by ending
        else if (locked == EWOULDBLOCK)
            live = true;
        else
            live = lockProcessIsAlive(owner->pid);  // a filesystem without locks
    }
    // The file looked at must still be the lock: one that went or was replaced meanwhile is looked at again.
    if (!sameInode(fd, path)) {
        ::close(fd);
        return Existing::Gone;
    }
    if (live) {
        ::close(fd);
        return Existing::Live;
    }
    *stale = fd;
    return Existing::Stale;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    if (exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
                       modified.tv_nsec == other.modified.tv_nsec);
}

PackageStamp packageStamp(const QString& package) {
    const auto stampOf = [](const QString& path) {
        FileStamp stamp;
        struct stat st;
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
            stamp.exists = true;
            stamp.device = st.st_dev;
            stamp.inode = st.st_ino;
            stamp.modified = st.st_mtim;
        }
        return stamp;
    };
    PackageStamp stamp;
    stamp.package = stampOf(package);
    stamp.info = stampOf(package.isEmpty() ? QString() : package + QStringLiteral("/info.xml"));
    return stamp;
}

QString ProjectLock::lockPath(const QString& package) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(package).absoluteFilePath()));
    return info.absolutePath() + QStringLiteral("/.") + lockStem(info.fileName()) + QStringLiteral(".lock");
}

ProjectLockOwner ProjectLock::currentOwner() {
    ProjectLockOwner owner;
    owner.host = QSysInfo::machineHostName();
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        owner.user = QString::fromLocal8Bit(entry->pw_name);
    else
        owner.user = qEnvironmentVariable("USER");
    owner.pid = ::getpid();
    return owner;
}

std::unique_ptr<ProjectLock> ProjectLock::take(const QString& package, ProjectLockOwner* holder, QString* blocked) {
    if (holder)
        *holder = {};
    if (blocked)
        blocked->clear();
    if (package.isEmpty())
        return nullptr;
    const QString path = lockPath(package);
    const QByteArray native = QFile::encodeName(path);
    const QByteArray text = ownerText(currentOwner());
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // The new lock is written whole under a temporary name and then linked into place, so nobody reads a
        // half-written one; it is flocked before it appears.
        QByteArray temporary = native + "-XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            if (errno == EROFS && blocked)
                *blocked = fileErrorText(QStringLiteral("Cannot write in"), QFileInfo(path).absolutePath(), EROFS);
            return nullptr;
        }
        const bool ready = ::fchmod(fd, 0644) == 0 && writeAll(fd, text) && flockNow(fd) == 0;
        const int linked = ready ? ::link(temporary.constData(), native.constData()) : -1;
        const int linkError = errno;
        ::unlink(temporary.constData());
        if (linked == 0)
            return std::unique_ptr<ProjectLock>(new ProjectLock(path, fd));
        ::close(fd);
        if (!ready || linkError != EEXIST)
            return nullptr;
        ProjectLockOwner owner;
        int stale = -1;
        switch (examine(native, &owner, &stale)) {
        case Existing::Live:
            if (holder)
                *holder = owner;
            return nullptr;
        case Existing::Stale:
            // Held under flock while it goes, so that a second process taking it over waits its turn.
            ::unlink(native.constData());
            ::close(stale);
            break;
        case Existing::Gone:
            break;
        case Existing::NotAFile:
            if (blocked)
                *blocked = QStringLiteral("The project's lock \"%1\" cannot be taken: it is not a regular file").arg(path);
            return nullptr;
        }
    }
    return nullptr;
}

ProjectLock::~ProjectLock() {
    const QByteArray native = QFile::encodeName(m_path);
    if (sameInode(m_fd, native))
        ::unlink(native.constData());
    ::close(m_fd);
}

}  // namespace kx
