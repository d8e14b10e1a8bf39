// Watches the writes of one file from outside the code that writes it: every file of the program is flushed
// through kx::setFileWriteCalls once its bytes are written, so each flush of the file itself (not of its
// folder) is one write. It records the thread each write ran on, and puts back the system's calls when it ends.
#pragma once

#include "platform/foundation/atomic_file.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kxtest {

class FileWrites {
public:
    explicit FileWrites(const QString& path) : FileWrites([path](const QString& written) { return written == path; }) {}
    // Watches every file whose path the predicate accepts.
    explicit FileWrites(std::function<bool(const QString&)> watched) : m_seen(std::make_shared<Seen>()) {
        // The writer may still be inside a write it began before this watcher ended, so the call keeps what it
        // records alive by itself rather than through `this`.
        kx::setFileWriteCalls({{}, [seen = m_seen, watched = std::move(watched)](const QString& written, int fd) {
                                   struct stat st {};
                                   if (watched(written) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                                       const std::lock_guard lock(seen->mutex);
                                       seen->threads.push_back(std::this_thread::get_id());
                                   }
                                   return ::fsync(fd);
                               }});
    }
    ~FileWrites() { kx::setFileWriteCalls({}); }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    int count() const {
        const std::lock_guard lock(m_seen->mutex);
        return int(m_seen->threads.size());
    }
    // Whether every write so far ran on another thread than the calling one.
    bool allOffThisThread() const {
        const std::lock_guard lock(m_seen->mutex);
        for (const std::thread::id& thread : m_seen->threads)
            if (thread == std::this_thread::get_id())
                return false;
        return true;
    }

private:
    struct Seen {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<Seen> m_seen;
};

}  // namespace kxtest
