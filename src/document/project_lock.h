// Who has a project open, across processes, and whether a project changed since a window last read or
// wrote it.
//
// A window that opens a project package takes its lock: a hidden file beside the package (a save replaces the
// package folder whole, so a file inside it would be swapped away),
//   ".NAME.lock"   (NAME cut short, with a digest of the whole name, where the filesystem would not take it)
// which names the host, the user and the process that holds it, one "key=value" line each. The holder keeps
// the file open under an exclusive flock(2) for as long as it holds the lock and removes it when it lets go.
// A lock left by a process that ended without letting go (a crash, a kill) is stale: on the same host, a lock
// file nobody holds under flock, or (where the filesystem has no locks) whose process is gone, is taken over.
// A lock from another host is taken for live: nothing here can tell whether its process still runs.
// Anything but a regular file at the lock's name (a pipe, a link, a folder) is a lock nobody can take, and
// so is a lock on a read-only file system: the project is then to be opened read-only. The lock file is
// opened without blocking and never through a link, so nothing at its name holds up an opening.
//
// A package stamp is the device, inode and modification time of the package and of its "info.xml": another
// process that saves the package, or writes into it, changes at least one of them.
#pragma once

#include <QString>

#include <sys/types.h>

#include <ctime>
#include <memory>

namespace kx {

// The process that holds (or held) a project's lock.
struct ProjectLockOwner {
    QString host;
    QString user;
    qint64 pid = 0;
};

class ProjectLock {
public:
    // Takes the lock of the package for this process: a free or stale lock is taken (a stale one replaced).
    // Null when another live process holds it (*holder then names that process) or when no lock file can be
    // made beside the package (a folder one may not write in; *holder is left empty, pid 0). When the lock
    // cannot be taken by anyone (something else at its name, a read-only file system), *blocked says why.
    static std::unique_ptr<ProjectLock> take(const QString& package, ProjectLockOwner* holder = nullptr,
                                             QString* blocked = nullptr);
    // Lets the lock go: its file is removed, unless another process took it over meanwhile.
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // The path of the lock file of the package.
    static QString lockPath(const QString& package);
    // This process as a lock names it.
    static ProjectLockOwner currentOwner();

private:
    ProjectLock(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd = -1;
};

// The identity and modification time of one file; `exists` is false when it cannot be reached.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
};

// The stamps of a package and of its "info.xml".
struct PackageStamp {
    FileStamp package;
    FileStamp info;
    bool operator==(const PackageStamp& other) const { return package == other.package && info == other.info; }
};

PackageStamp packageStamp(const QString& package);

}  // namespace kx
