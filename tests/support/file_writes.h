// Watches the writes of one file from outside the code that writes it: every file of the program is flushed
// through kx::setFileWriteCalls once its bytes are written, so each flush of the file itself (not of its
// folder) is one write. It records the thread each write ran on, and puts back the system's calls when it ends.
#pragma once

#include "platform/foundation/atomic_file.h"

#include <QString>

#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kxtest {

class FileWrites {
public:
    explicit FileWrites(const QString& path) : m_path(path) {
        kx::setFileWriteCalls({{}, [this](const QString& written, int fd) {
                                   struct stat st {};
                                   if (written == m_path && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                                       const std::lock_guard lock(m_mutex);
                                       m_threads.push_back(std::this_thread::get_id());
                                   }
                                   return ::fsync(fd);
                               }});
    }
    ~FileWrites() { kx::setFileWriteCalls({}); }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    int count() const {
        const std::lock_guard lock(m_mutex);
        return int(m_threads.size());
    }
    // Whether every write so far ran on another thread than the calling one.
    bool allOffThisThread() const {
        const std::lock_guard lock(m_mutex);
        for (const std::thread::id& thread : m_threads)
            if (thread == std::this_thread::get_id())
                return false;
        return true;
    }

private:
    const QString m_path;
    mutable std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

}  // namespace kxtest
