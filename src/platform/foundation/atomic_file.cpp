#include "platform/foundation/atomic_file.h"

#include "platform/foundation/file_attributes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

ssize_t systemWrite(const QString&, int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

int systemSync(const QString&, int fd) {
    return ::fsync(fd);
}

std::mutex& callsMutex() {
    static std::mutex mutex;
    return mutex;
}

FileWriteCalls& callsSlot() {
    static FileWriteCalls calls{systemWrite, systemSync};
    return calls;
}

FileWriteCalls currentCalls() {
    const std::lock_guard lock(callsMutex());
    return callsSlot();
}

constexpr long kUsualLongestName = 255;

long longestName(long reported) {
    return reported > 0 ? reported : kUsualLongestName;
}

// The stem for a filesystem that accepts names of up to `limit` bytes.
QString sideStem(long limit, const QString& name, int tailBytes) {
    const QByteArray encoded = QFile::encodeName(name);
    if (1 + encoded.size() + tailBytes <= limit)
        return name;
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha1).toHex().left(16));
    const long room = limit - 1 - tailBytes - 1 - digest.size();
    QString stem;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A surrogate pair is one character: it is kept or cut as a whole.
        const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype more = QFile::encodeName(name.mid(i, length)).size();
        if (bytes + more > room)
            break;
        stem += name.mid(i, length);
        bytes += more;
        i += length - 1;
    }
    return stem + QLatin1Char('~') + digest;
}

// Errors by which a filesystem says it cannot flush (a pipe, some FUSE filesystems): nothing to wait for.
bool cannotFlush(int errorNumber) {
    return errorNumber == EINVAL || errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS;
}

// The file a symbolic link at the path stands for; the path itself when it is no link or leads nowhere.
QString writtenThrough(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

}  // namespace

void setFileWriteCalls(FileWriteCalls calls) {
    const std::lock_guard lock(callsMutex());
    callsSlot() = {calls.write ? std::move(calls.write) : systemWrite, calls.sync ? std::move(calls.sync) : systemSync};
}

long longestNameInFolder(const QString& folder) {
    return longestName(::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX));
}

QString hiddenSideStem(const QString& folder, const QString& name, int tailBytes) {
    return sideStem(longestNameInFolder(folder), name, tailBytes);
}

QString fileErrorText(const QString& action, const QString& path, int errorNumber) {
    return QStringLiteral("%1 \"%2\": %3").arg(action, path, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

// ---- FileWriter ----

FileWriter::FileWriter(const QString& path, Kind kind, std::optional<mode_t> mode)
    : m_path(kind == Kind::Replace ? writtenThrough(path) : path), m_ownsFolder(true), m_kind(kind), m_mode(mode) {
    m_leaf = QFile::encodeName(QFileInfo(m_path).fileName());
}

FileWriter::FileWriter(int folder, const QString& name, const QString& path, Kind kind, std::optional<mode_t> mode)
    : m_path(path), m_leaf(QFile::encodeName(name)), m_folder(folder), m_kind(kind), m_mode(mode) {}

FileWriter::~FileWriter() {
    if (!m_committed)
        cancel();
    if (m_ownsFolder && m_folder >= 0)
        ::close(m_folder);
}

bool FileWriter::fail(const QString& action, int errorNumber) {
    if (m_error.isEmpty())
        m_error = fileErrorText(action, m_path, errorNumber);
    return false;
}

bool FileWriter::abandon(const QString& action, int errorNumber, QString* error) {
    fail(action, errorNumber);
    return failed(error);
}

bool FileWriter::failed(QString* error) {
    if (error)
        *error = m_error;
    cancel();
    return false;
}

bool FileWriter::open(QString* error) {
    m_calls = currentCalls();
    if (m_leaf.isEmpty() || m_leaf == "." || m_leaf == "..")
        return abandon(QStringLiteral("Cannot write"), EISDIR, error);
    if (m_ownsFolder && m_folder < 0) {
        m_folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0)
            return abandon(QStringLiteral("Cannot write"), errno, error);
    }
    if (m_kind == Kind::New) {
        m_fd = ::openat(m_folder, m_leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_mode.value_or(0666));
        if (m_fd < 0)
            return abandon(QStringLiteral("Cannot write"), errno, error);
        m_created = true;
    } else {
        struct stat old;
        const bool exists = ::fstatat(m_folder, m_leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(old.st_mode))
            return abandon(QStringLiteral("Cannot write"), EISDIR, error);
        m_replacesFile = exists && S_ISREG(old.st_mode);
        // Beside a file, the new one is closed to others until it takes the old one's attributes.
        const mode_t startMode = m_mode.value_or(m_replacesFile ? 0600 : 0666);
        const QString stem = sideStem(longestName(::fpathconf(m_folder, _PC_NAME_MAX)), QFile::decodeName(m_leaf), 14);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_partLeaf = QFile::encodeName(
                QStringLiteral(".%1.part-%2").arg(stem).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            m_fd = ::openat(m_folder, m_partLeaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, startMode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            const int reason = errno;
            m_partLeaf.clear();
            return abandon(QStringLiteral("Cannot write"), reason, error);
        }
        m_created = true;
    }
    // Exactly the bits asked for, whatever the process's umask.
    if (m_mode && ::fchmod(m_fd, *m_mode) != 0)
        return abandon(QStringLiteral("Cannot set the permissions of"), errno, error);
    return true;
}

bool FileWriter::write(const char* data, qint64 size) {
    if (!m_error.isEmpty())
        return false;
    if (m_fd < 0)
        return fail(QStringLiteral("Cannot write"), EBADF);
    while (size > 0) {
        const ssize_t written = m_calls.write(m_path, m_fd, data, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(QStringLiteral("Cannot write"), written == 0 ? EIO : errno);
        data += written;
        size -= written;
        m_written += written;
    }
    return true;
}

bool FileWriter::commit(QString* error) {
    if (m_committed)
        return true;
    if (m_fd < 0)
        fail(QStringLiteral("Cannot write"), EBADF);
    if (!m_error.isEmpty())
        return failed(error);
    // The flush is where a filesystem that took the bytes into memory reports that they found no room.
    if (m_calls.sync(m_path, m_fd) != 0 && !cannotFlush(errno))
        return abandon(QStringLiteral("Cannot write"), errno, error);
    // The size of the file itself, not the count the calls that queued its bytes answered.
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return abandon(QStringLiteral("Cannot write"), errno, error);
    if (st.st_size != m_written) {
        m_error = QStringLiteral("Cannot write \"%1\": %2 of its %3 bytes reached the disk").arg(m_path).arg(st.st_size).arg(m_written);
        return failed(error);
    }
    if (m_replacesFile && !m_mode && m_ownsFolder) {
        const QString folder = QFileInfo(m_path).absolutePath();
        const std::optional<FileAttributes> attributes = readFileAttributes(folder + QLatin1Char('/') + QFile::decodeName(m_leaf), &m_error);
        // Given through the descriptor of the hidden file itself, never through its name.
        if (!attributes || !applyFileAttributes(m_fd, folder + QLatin1Char('/') + QFile::decodeName(m_partLeaf), *attributes, &m_error))
            return failed(error);
    }
    const int fd = m_fd;
    m_fd = -1;
    // Some filesystems (network ones) report a failed write-back only when the file is closed.
    if (::close(fd) != 0)
        return abandon(QStringLiteral("Cannot write"), errno, error);
    if (m_kind == Kind::Replace) {
        if (::renameat(m_folder, m_partLeaf.constData(), m_folder, m_leaf.constData()) != 0)
            return abandon(QStringLiteral("Cannot write"), errno, error);
        m_partLeaf.clear();
        m_committed = true;
        // The rename put the whole new file in place: that is the commit. Flushing the folder makes the new
        // name durable sooner, but a folder that cannot be flushed takes nothing back from a file that is there.
        m_calls.sync(m_path, m_folder);
        return true;
    }
    m_committed = true;
    return true;
}

void FileWriter::cancel() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_created && !m_committed)
        ::unlinkat(m_folder, (m_kind == Kind::Replace ? m_partLeaf : m_leaf).constData(), 0);
    m_created = false;
    m_partLeaf.clear();
}

// ---- one-call writers ----

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    FileWriter writer(path);
    if (!writer.open(error))
        return false;
    writer.write(data);
    return writer.commit(error);
}

bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error) {
    FileWriter writer(path, FileWriter::Kind::New);
    if (!writer.open(error))
        return false;
    writer.write(bytes);
    return writer.commit(error);
}

FileToRead::FileToRead(const QString& path) : m_path(path) {
    // Non-blocking, so that a FIFO never holds the opening; reads of a regular file are not affected by it.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = fileErrorText(QStringLiteral("Cannot read"), path, errno);
        return;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = fileErrorText(QStringLiteral("Cannot read"), path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(m_fd);
        m_fd = -1;
    }
}

FileToRead::~FileToRead() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool copyToNewFile(const QString& from, const QString& to, QString* error) {
    const FileToRead source(from);
    if (!source.isOpen()) {
        if (error)
            *error = source.errorString();
        return false;
    }
    return copyToNewFile(source, to, nullptr, error);
}

bool copyToNewFile(const FileToRead& from, const QString& to, qint64* sourceSize, QString* error) {
    struct stat st;
    if (!from.isOpen() || ::fstat(from.fd(), &st) != 0) {
        if (error)
            *error = from.isOpen() ? fileErrorText(QStringLiteral("Cannot read"), from.path(), errno) : from.errorString();
        return false;
    }
    if (sourceSize)
        *sourceSize = st.st_size;
    FileWriter writer(to, FileWriter::Kind::New);
    if (!writer.open(error))
        return false;
    std::vector<char> buffer(std::size_t(1) << 16);
    // Read from the start by offset, whatever a check before the copy read of the same descriptor.
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from.fd(), buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = fileErrorText(QStringLiteral("Cannot read"), from.path(), errno);
            writer.cancel();
            return false;
        }
        if (got == 0)
            break;
        if (!writer.write(buffer.data(), got))
            return writer.commit(error);  // reports the write's reason
        offset += got;
    }
    // A source that changed its size while it was read would go in short or cut off.
    if (offset != st.st_size) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": it changed while it was copied (%2 of its %3 bytes read)")
                         .arg(from.path())
                         .arg(qint64(offset))
                         .arg(qint64(st.st_size));
        writer.cancel();
        return false;
    }
    return writer.commit(error);
}

}  // namespace kx
