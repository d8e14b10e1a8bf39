// The hidden folders a package save makes, and the clean-up of those a killed save left.
//
// One save of the package NAME uses, in the same folder as the package:
//   ".NAME.saving-PID-UUID"    the new package while it is written (after an atomic exchange, the old package
//                              on its way out)
//   ".NAME.replaced-PID-UUID"  the old package set aside while the new one moves in, on filesystems that
//                              cannot exchange two folders atomically
// and, when it writes into the existing package file by file, inside the package:
//   ".saving-PID-UUID"         the new files while they are written
// PID is the saving process's id. NAME is cut short (and given a digest of the whole name) where the
// filesystem would not take the whole name with the rest. The save holds an exclusive flock(2) on each folder
// for as long as it uses it, and that lock alone tells a live save's folders from leftovers.
#pragma once

#include <QString>

#include <memory>

namespace kx {

enum class PackageSideFolder { Work, Aside, Inside };

// The token that names the side folders of one save: "PID-UUID" of this process and a new UUID.
QString newPackageSaveToken();
// The path of one side folder of a save of the package at `package`.
QString packageSideFolderPath(const QString& package, PackageSideFolder kind, const QString& token);
// Whether an entry of a package is the folder of a save that writes into it file by file.
bool isInsideSaveFolderName(const QString& name);

// An exclusive flock(2) on a folder, held until the lock is destroyed.
class FolderLock {
public:
    enum class State {
        Held,        // this lock holds the folder
        Busy,        // another lock holds it: a live save uses the folder
        NoLocks,     // the folder's filesystem has no locks
        Unavailable  // the folder cannot be opened
    };
    // Without `wait`, a folder another lock holds is Busy at once; with it, the lock waits for it.
    explicit FolderLock(const QString& folder, bool wait = false);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    State state() const { return m_state; }
    // Whether the locked folder is still the one at the path (not moved away or replaced meanwhile).
    bool isAt(const QString& folder) const;

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

// Makes a new side folder of the package with the mode (packageSideFolderPath() with the *token it sets) and
// locks it before anything else can take it for a leftover: should a clean-up remove it first, or lock it,
// another one is made under a new token. A folder of mode 0700 is closed to everyone else, also where the
// folder around it hands down an ACL. Null with *error (and errno set) when no folder can be made.
std::unique_ptr<FolderLock> makeLockedSideFolder(const QString& package, PackageSideFolder kind, unsigned mode,
                                                 QString* token, QString* error);

// Removes the side folders that saves of the package left behind when they were killed or failed to clean
// up. Only folders named exactly as above for this package are touched, never a symbolic link, and never a
// folder a live save holds locked. When nothing is at the package's path, a set-aside old package is moved
// back there first, so a save killed half-way through its moves never costs the person their package.
// Folders named by earlier versions (".NAME.saving-UUID", without a process id or lock) go only once they
// have not changed for an hour; on a filesystem without locks, a folder goes once its process has ended.
void tidyPackageLeftovers(const QString& package);

}  // namespace kx
