// Putting a newly written package in place of the old one, so that at every moment (and after a kill at
// any point) the person has one whole package: the new one is built in a hidden folder and only takes the old
// one's place once every file of it is complete, checked and flushed.
#pragma once

#include "document/package_leftovers.h"
#include "platform/foundation/atomic_file.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <vector>
#include <memory>

namespace kx {

// Moves the finished folder `work` to `target`. Whatever is at `target` (the old package, a file) is exchanged
// with it in one atomic rename and then removed. Where the filesystem cannot exchange (FAT and other
// filesystems through FUSE refuse RENAME_EXCHANGE with EINVAL), the old package is set aside under the save's
// token, the new one moved in and the old one removed; a failed move puts the old one back. The folder that
// holds the package is flushed last; when that fails the old package is put back as well. False with *error
// (carrying the system's reason) when the new package is not in place. Should putting the old package back
// fail too, it waits beside under its set-aside name, and the next save or opening moves it back.
bool swapPackageIn(const QString& work, const QString& target, const QString& token, QString* error);

// One save of a package. The new package is written into a hidden work folder through the calls below, which
// remember what each file must hold; commit() checks every file against that before the old package is
// touched.
//
// Normally the work folder lies beside the package and the finished folder is swapped in whole
// (swapPackageIn). Where a new folder cannot carry the package's owners and groups (a package of another
// user, or of a group, saved by one of its members) or the folder around the package may not be written, the
// save goes into the existing package file by file instead (savesInPlace()): the work folder lies inside the
// package, and commit() moves the new files in with moveFilesIntoPackage() (package_in_place.h).
class PackageWrite {
public:
    PackageWrite() = default;
    // Removes the work folder unless the new package went in.
    ~PackageWrite();
    PackageWrite(const PackageWrite&) = delete;
    PackageWrite& operator=(const PackageWrite&) = delete;

    // Clears what earlier saves left, refuses to replace a read-only package and makes the work folder
    // (locked for this save; closed to others while it is written over an existing package). False with *error.
    bool begin(const QString& target, QString* error);
    const QString& workPath() const { return m_work; }
    // The package being written.
    const QString& targetPath() const { return m_target; }
    bool savesInPlace() const { return m_inPlace; }

    // The calls that fill the work folder; `path` lies inside it. Each fails with the system's reason.
    bool makeFolder(const QString& path, QString* error);
    bool writeFile(const QString& path, const QByteArray& bytes, QString* error);
    bool copyFile(const QString& from, const QString& path, QString* error);
    // The copy of a file already open for reading, from its descriptor.
    bool copyFile(const FileToRead& from, const QString& path, QString* error);
    // A copy of a file already open for reading that shares the source's blocks where the filesystem can
    // clone them (a copy-on-write clone: a later change of either file leaves the other as it was), else a
    // plain copy.
    bool cloneFile(const std::shared_ptr<const FileToRead>& from, const QString& path, QString* error);
    // A hard link to the file where one can be made, else a clone or a copy. Only for files nobody changes
    // in place: a link shares later changes too.
    bool linkFile(const QString& from, const QString& path, QString* error);
    // The old package's entry `name` travels along into the new one, unchanged. Saving in place, it simply
    // stays where it is.
    bool carryOver(const QString& name, QString* error);
    // Whether a new file may take the path: nothing is there and, saving in place, nothing is at the same
    // place of the package either (a file of the old package is never overwritten before the new one is in).
    bool isFree(const QString& path) const;

    // From now on the calls that write files and carry entries over only note what to do and answer true,
    // and their paths are no longer free; folders are still made at once. writeDeferred() then does the
    // noted work in order, on whichever thread holds the write by then.
    void deferWrites() { m_deferring = true; }
    bool writeDeferred(QString* error);

    // Gives the new package the old one's attributes, flushes everything it holds, checks that every file
    // holds what was meant for it, and puts it in place. On any failure the old package stays as it was.
    bool commit(QString* error);

private:
    // What one file of the new package must be: its size, whether it is the old package's own file at the
    // same place (which a save in place leaves where it is), and whether its bytes were on the disk before
    // this save (a second name of a file a save flushed: the commit flushes only the folder holding the name).
    struct Expected {
        qint64 size = 0;
        bool unchanged = false;
        bool durable = false;
    };
    QString relativePath(const QString& path) const;
    // Names what failed where the person knows it, in the package rather than in the hidden folder it is
    // written in; false.
    bool failedIn(QString* error) const;
    bool record(const QString& path, qint64 size, bool unchanged, bool durable = false);
    bool checkFiles(QString* error) const;
    bool carryEntry(const QString& from, const QString& to, QString* error);

    QString m_target;
    QString m_work;
    QString m_token;
    bool m_inPlace = false;
    std::unique_ptr<FolderLock> m_lock;
    std::map<QString, Expected> m_expected;  // relative path -> what the file must be
    bool m_committed = false;
    bool m_deferring = false;
    std::vector<std::function<bool(QString*)>> m_deferred;
    std::set<QString> m_reserved;  // paths the deferred work will fill
};

}  // namespace kx
