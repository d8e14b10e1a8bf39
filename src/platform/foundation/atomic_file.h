// Writing files so that a written file is known to hold every byte meant for it.
//
// Every file the program writes goes through here. A file counts as written only once the file on disk has
// exactly the size of the bytes given, they are flushed to the disk (fsync) and the file is closed without
// error: a disk that fills up, a short write or a write-back that fails later all fail the write with the
// system's reason, and nothing half-written is left in place of a good file.
//
// Replacing a file writes a hidden file beside it and renames it into place, so a reader sees the old
// contents or the new, never a mix. The new file keeps the owner, group, permissions, ACLs and extended
// attributes of the file it replaces, as far as this process may give them; a path that is a symbolic link
// is written through, as the link's target.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace kx {

// The calls through which file contents reach the disk; tests replace them to play a disk that fills up.
// `path` is the file as it is named once written (not the hidden name it is written under).
struct FileWriteCalls {
    // write(2): the number of bytes written, or -1 with errno set.
    std::function<ssize_t(const QString& path, int fd, const char* data, std::size_t size)> write;
    // fsync(2) of the file, and after a replacing rename of its folder: 0, or -1 with errno set.
    std::function<int(const QString& path, int fd)> sync;
};

// Replaces the calls of every writer opened from now on, in every thread; a member left empty is the
// system's own, so setFileWriteCalls({}) restores them.
void setFileWriteCalls(FileWriteCalls calls);

// The longest name a folder's filesystem accepts for an entry, in bytes.
long longestNameInFolder(const QString& folder);

// The stem of a hidden entry that belongs to the entry `name` in `folder` and is named "." + stem + a tail of
// at most `tailBytes` bytes: the name itself when that fits the folder's filesystem, otherwise the name cut
// short and followed by "~" and a digest of the whole name, so that different names stay apart. The same
// folder, name and tail length always give the same stem, so the entries a killed write left can be told
// by it.
QString hiddenSideStem(const QString& folder, const QString& name, int tailBytes);

// One file being written.
class FileWriter {
public:
    enum class Kind {
        Replace,  // written beside under a hidden name, renamed into place over whatever file is there
        New       // written at the path itself, which must not exist yet (inside a folder being built)
    };
    // `mode` set: the new file gets exactly these permission bits, whatever the old one had; otherwise a
    // replaced file keeps the old one's attributes and a new file gets the default permissions.
    explicit FileWriter(const QString& path, Kind kind = Kind::Replace, std::optional<mode_t> mode = std::nullopt);
    // The file `name` inside the open folder `folder` (its descriptor, kept open by the caller); nothing on
    // the way is a symbolic link that is followed. `path` names the file in messages.
    FileWriter(int folder, const QString& name, const QString& path, Kind kind, std::optional<mode_t> mode = std::nullopt);
    // Removes what was written unless it was committed.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool open(QString* error = nullptr);
    // Appends bytes; after a failure every further write fails too and commit() reports the first reason.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Checks that the file holds every byte written, flushes and closes it, and (for Replace) renames it into
    // place and flushes its folder. False with *error; then nothing new is left at the path. The rename is
    // the commit: once it is done the file counts as written, even should the folder's flush fail after it.
    bool commit(QString* error = nullptr);
    // Drops what was written.
    void cancel();

    qint64 bytesWritten() const { return m_written; }
    // The reason of the first failure; empty while there is none.
    const QString& errorString() const { return m_error; }

private:
    bool fail(const QString& action, int errorNumber);
    // Reports the first reason and drops what was written.
    bool failed(QString* error);
    bool abandon(const QString& action, int errorNumber, QString* error);

    QString m_path;            // the file as named once written, for messages
    QByteArray m_leaf;         // its name inside the folder
    QByteArray m_partLeaf;     // the name it is written under
    int m_folder = -1;         // descriptor of its folder
    bool m_ownsFolder = false;
    Kind m_kind;
    bool m_replacesFile = false;  // a regular file was at the path when the writer opened
    bool m_created = false;       // this writer made a file that goes unless committed
    std::optional<mode_t> m_mode;
    int m_fd = -1;
    qint64 m_written = 0;
    QString m_error;
    bool m_committed = false;
    FileWriteCalls m_calls;
};

// Writes the bytes in place of the file at the path (Replace). On failure the old file is left as it was.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
// Writes the bytes to a new file at the path, which must not exist yet (New).
bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// A regular file opened for reading once, so that what is checked is what is read: the path is not followed
// when it is a symbolic link, a FIFO or a device is never waited on, and anything but a regular file is
// refused. Whatever takes the path after the opening is never read.
class FileToRead {
public:
    explicit FileToRead(const QString& path);
    ~FileToRead();
    FileToRead(const FileToRead&) = delete;
    FileToRead& operator=(const FileToRead&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The descriptor, -1 when the file could not be opened.
    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    // Why it could not be opened; empty when it is open.
    const QString& errorString() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};

// Copies a regular file to a new file (New) with the default permissions. The source is opened as FileToRead
// does. The copy holds exactly the bytes the source had when it was opened: a source that grew or shrank
// while it was read (still being written, truncated on a share) fails the copy. *sourceSize, when given, is
// set to the size read from the source's descriptor.
bool copyToNewFile(const QString& from, const QString& to, QString* error = nullptr);
bool copyToNewFile(const FileToRead& from, const QString& to, qint64* sourceSize, QString* error = nullptr);

// "<action> "<path>": <the system's text for the error number>".
QString fileErrorText(const QString& action, const QString& path, int errorNumber);

}  // namespace kx
