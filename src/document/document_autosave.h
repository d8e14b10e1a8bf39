// Where documents autosave, and what a process that ended without closing its documents left there.
//
// An autosave never writes the person's own file: the file changes only when they save. Each open document
// that autosaves has a folder of its own (its slot) inside the autosave folder:
//   <autosave folder>/<UUID>/<name>.<extension>   the autosaved package, replaced by each autosave
//   <autosave folder>/<UUID>/Autosave.plist       the document's own file (none for an untitled document)
//                                                 with its stamp as the document last read or wrote it,
//                                                 the package's name and the process that wrote it
// The autosaved package holds every photo it shows: those of the document's own package are linked from
// there where the file system lets it (else copied), so that the copy still shows them once that package
// is moved, renamed or gone. Copies written by earlier versions refer to that package's photos instead
// (autosaveReferencedPackage).
// The document holds an exclusive flock(2) on its slot while it is open, so that another process of the
// application never takes a live slot for one left behind. A slot goes when its document is saved, when
// the person discards its changes, or when the document closes with nothing unsaved; a slot whose process
// ended first (a crash, a kill) stays, and the next start offers what it holds.
#pragma once

#include "document/project_lock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class FolderLock;

// The autosave a process left behind: the package holds the document's content at its last autosave.
struct RecoveredAutosave {
    QString slot;     // the slot folder
    QString package;  // the autosaved package inside it
    QString fileURL;  // the document's own file; empty for an untitled document
    // The stamp of that file when the document last read or wrote it (none in records of earlier versions):
    // what a save of the recovered document compares the file with.
    std::optional<PackageStamp> fileStamp;
};

class AutosaveSlot {
public:
    // A new, empty slot inside the folder (made, private to the user, when missing), held by this process.
    // It is locked as soon as it is made; should another process's start-up scan take it first, another is
    // made. Null with *error (the system's reason) when it cannot be made.
    static std::unique_ptr<AutosaveSlot> create(const QString& autosaveFolder, QString* error = nullptr);
    // Takes over a slot left behind, which this process then holds; null when another process holds it.
    static std::unique_ptr<AutosaveSlot> adopt(const RecoveredAutosave& recovered);
    // Lets the slot go; its files stay (a document that closes with unsaved changes leaves them).
    ~AutosaveSlot();
    AutosaveSlot(const AutosaveSlot&) = delete;
    AutosaveSlot& operator=(const AutosaveSlot&) = delete;

    const QString& folder() const { return m_folder; }
    // Where the package of a document with this name goes ("/" in the name becomes "-").
    QString packagePath(const QString& name, const QString& extension) const;
    // Records, before an autosave, which package of the slot holds it and the document's own file with its
    // stamp. A record that would say what this slot last wrote is not written again (its flushes cost the
    // window's thread at every autosave); its time of change is brought forward, as a new record's would be.
    bool record(const QString& package, const QString& fileURL, const std::optional<PackageStamp>& fileStamp = {},
                QString* error = nullptr);
    // Removes the slot with everything in it.
    void remove();

private:
    AutosaveSlot(QString folder, std::unique_ptr<FolderLock> lock);

    QString m_folder;
    std::unique_ptr<FolderLock> m_lock;
    QByteArray m_recorded;  // what this slot last wrote into its record
};

// The slots of the folder that no running process holds and that hold a whole package, in the order of
// their records' files. The package is the one the record names; a copy an autosave killed between its moves
// left under its set-aside name is moved back there first; without one, any other whole package of the slot.
// Slots that hold no whole package (a process that ended before its first autosave was whole) are removed on
// the way.
std::vector<RecoveredAutosave> recoveredAutosaves(const QString& autosaveFolder);
// Removes a slot left behind, unless a process took it meanwhile.
void discardRecoveredAutosave(const RecoveredAutosave& recovered);

// The document's own package of an autosaved copy: the file that the record of the copy's slot names, when
// the slot lies in the autosave folder, its record names this copy, and the file is an absolute path with no
// "." or ".." step and no symbolic link on the way, to a whole project package (a folder with a package
// extension holding "info.xml"). Empty otherwise. An autosave links that package's images into the copy; a
// reader of a copy written by an earlier version, which referred to them instead of holding them, may read
// that package's own files, and nothing else outside the copy. The autosave folder is asked for only when a
// record lies beside the copy.
QString autosaveReferencedPackage(const QString& autosavedPackage, const std::function<QString()>& autosaveFolder);

// The application's autosave folder: "Autosave" in its folder of the XDG state folder ($XDG_STATE_HOME,
// else ~/.local/state).
QString defaultAutosaveFolder();

}  // namespace kx
