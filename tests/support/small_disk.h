// A small tmpfs mounted for a test (root in CI), unmounted when it goes: a disk that can be filled up or made
// read-only for real.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kxtest {

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, const char* options = "size=2m,mode=0755")
        : m_folder(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    const QString& error() const { return m_error; }

    // Fills the disk with one file, all but `room` bytes.
    bool fill(const QString& filler, qint64 room) const {
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(64 * 1024, 'x');
        qint64 size = 0;
        ssize_t written = 0;
        while ((written = ::write(fd, block.constData(), std::size_t(block.size()))) > 0)
            size += written;
        const bool full = errno == ENOSPC && ::ftruncate(fd, std::max<qint64>(0, size - room)) == 0;
        ::close(fd);
        return full;
    }

    // Makes the mounted disk read-only, or writable again (it refuses while a file on it is open for writing);
    // false with error() when it cannot.
    bool setReadOnly(bool readOnly) {
        if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0),
                    nullptr) == 0)
            return true;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

}  // namespace kxtest
