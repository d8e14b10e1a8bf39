// A disk that fills up, played through the calls every file of the program is written with
// (kx::setFileWriteCalls): it has room for a given number of bytes, counted over every file written while it is
// installed, and then fails the way a real disk does, in one of three ways. It also records the files written
// and the bytes meant for each, so that a test can first learn where each file begins and ends and then step
// the room across those places.
#pragma once

#include "platform/foundation/atomic_file.h"

#include <QString>

#include <cerrno>
#include <limits>
#include <mutex>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kxtest {

class FullDisk {
public:
    enum class Failure {
        AtTheWrite,   // the write that finds no room fails with ENOSPC (after writing what fitted)
        AtTheFlush,   // writes seem to succeed, the bytes past the room are lost, and fsync fails with ENOSPC
        Silently      // writes seem to succeed and the bytes past the room are lost without a word
    };
    static const char* name(Failure failure) {
        switch (failure) {
        case Failure::AtTheWrite: return "fails at the write";
        case Failure::AtTheFlush: return "fails at the flush";
        case Failure::Silently: return "loses bytes silently";
        }
        return "";
    }

    // A disk with room for `room` bytes; with no room given it never fills and only records.
    explicit FullDisk(qint64 room = std::numeric_limits<qint64>::max(), Failure failure = Failure::AtTheWrite)
        : m_room(room), m_failure(failure) {
        kx::setFileWriteCalls({[this](const QString& path, int fd, const char* data, std::size_t size) { return write(path, fd, data, size); },
                               [this](const QString& path, int fd) { return sync(path, fd); }});
    }
    ~FullDisk() { kx::setFileWriteCalls({}); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Each file written, in the order its first bytes came, with all the bytes meant for it.
    std::vector<std::pair<QString, qint64>> files() const {
        const std::lock_guard lock(m_mutex);
        return m_files;
    }

private:
    ssize_t write(const QString& path, int fd, const char* data, std::size_t size) {
        const std::lock_guard lock(m_mutex);
        if (m_files.empty() || m_files.back().first != path)
            m_files.emplace_back(path, 0);
        const qint64 fits = std::max<qint64>(0, std::min<qint64>(qint64(size), m_room - m_used));
        if (fits == 0 && m_failure == Failure::AtTheWrite) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = fits > 0 ? ::write(fd, data, std::size_t(fits)) : 0;
        if (written < 0)
            return written;
        m_used += written;
        m_files.back().second += m_failure == Failure::AtTheWrite ? written : qint64(size);
        if (m_failure == Failure::AtTheWrite)
            return written;
        if (written < qint64(size))
            m_lost.insert({fd, path});
        return ssize_t(size);  // as if every byte had been taken
    }
    int sync(const QString& path, int fd) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_lost.erase({fd, path}) && m_failure == Failure::AtTheFlush) {
                errno = ENOSPC;
                return -1;
            }
        }
        return ::fsync(fd);
    }

    const qint64 m_room;
    const Failure m_failure;
    mutable std::mutex m_mutex;
    qint64 m_used = 0;
    std::vector<std::pair<QString, qint64>> m_files;
    std::set<std::pair<int, QString>> m_lost;  // files whose bytes did not all reach the disk
};

// All the bytes of the files.
inline qint64 totalBytes(const std::vector<std::pair<QString, qint64>>& files) {
    qint64 sum = 0;
    for (const auto& file : files)
        sum += file.second;
    return sum;
}

// The rooms at which a disk fills up inside each of the files, in the order they were written: at the file's
// first byte, its second and its last, and with room for everything but the last byte of all. `count`
// limits how many of those places are taken per file (1: only the first byte).
inline std::vector<qint64> roomsAcrossFiles(const std::vector<std::pair<QString, qint64>>& files, int count = 3) {
    std::vector<qint64> rooms;
    qint64 start = 0;
    for (const auto& [path, size] : files) {
        const qint64 places[] = {start, start + 1, start + size - 1};
        for (int i = 0; i < count && i < 3; ++i)
            if (places[i] >= start && places[i] < start + std::max<qint64>(size, 1) &&
                (rooms.empty() || rooms.back() < places[i]))
                rooms.push_back(places[i]);
        start += size;
    }
    return rooms;
}

}  // namespace kxtest
