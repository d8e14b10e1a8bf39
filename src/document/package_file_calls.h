// The file-system steps through which a package is written, moved and flushed. Renames and flushes go
// through replaceable calls, so tests can refuse or fail any one step; every failure reported here carries
// the system's own reason ("No space left on device").
#pragma once

#include "platform/foundation/atomic_file.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <set>

namespace kx {

// Each call answers 0, or -1 with errno set, as the system call does.
struct PackageFileCalls {
    // renameat2(2) from one path to another with its flags (0, or RENAME_EXCHANGE to swap the two).
    std::function<int(const QString& from, const QString& to, unsigned flags)> rename;
    // fsync(2) of the file or folder at the path (a symbolic link is never followed).
    std::function<int(const QString& path)> sync;
};

// The calls by which a package takes a file without copying its bytes; each answers as the system call does.
struct PackageShareCalls {
    // link(2): a second name for the file at `from`.
    std::function<int(const QString& from, const QString& to)> link;
    // ioctl(2) FICLONE: makes the open, empty file `to` share the blocks of the open file `from`.
    std::function<int(int to, int from)> clone;
};

// The calls in use.
const PackageFileCalls& packageFileCalls();
// Replaces the calls; a member left empty is the system's own, so setPackageFileCalls({}) restores them.
void setPackageFileCalls(PackageFileCalls calls);
// The same for the calls that share a file's blocks.
const PackageShareCalls& packageShareCalls();
void setPackageShareCalls(PackageShareCalls calls);

// Flushes a file or a folder to disk. A folder whose filesystem cannot flush folders counts as flushed.
bool syncPath(const QString& path, bool folder, QString* error);
// Flushes every file and folder below the folder, then the folder itself (symbolic links are left alone).
// The files whose paths `durable` holds are left out: their bytes are on the disk already (a second name of a
// file flushed before), and the flush of the folder that holds the new name makes that name durable.
bool syncTree(const QString& folder, QString* error, const std::set<QString>& durable = {});
// Makes a folder (not its parents).
bool makeFolder(const QString& path, QString* error);

}  // namespace kx
