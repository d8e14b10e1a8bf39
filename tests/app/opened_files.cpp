/*
 * Records the files opened below a root folder through one non-blocking inotify descriptor.
 * start() puts an open watch on the root and on each real folder below it, and maps each watch
 * number to its folder in m_folders so that a notice's name can become a full path. take() turns
 * the notices queued since then into paths. Folders made after start() have no watch until start()
 * runs again.
 */
#include "opened_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kxroads {

OpenedFiles::OpenedFiles(const QString& root) : m_root(QDir::cleanPath(root)), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

OpenedFiles::~OpenedFiles() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void OpenedFiles::watchTree(const QString& folder) {
    const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch >= 0)
        m_folders.insert(watch, folder);
}

void OpenedFiles::start() {
    if (m_fd < 0)
        return;
    // Watches of folders that went are dropped by the kernel; adding one again for a folder gives its watch.
    m_folders.clear();
    watchTree(m_root);
    QDirIterator folders(m_root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (folders.hasNext())
        watchTree(folders.next());
    // Reading with no list throws away the notices already queued, so opens from before this start
    // are forgotten.
    drain(nullptr);
}

QStringList OpenedFiles::take() {
    QStringList opened;
    drain(&opened);
    return opened;
}

void OpenedFiles::drain(QStringList* opened) {
    if (m_fd < 0)
        return;
    // Room for sixteen of the largest notices: each is the fixed header followed by len bytes of
    // name, at most NAME_MAX plus its terminator.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Steps past header and name before any skip, so a continue below never reads the same
            // notice again.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Opens of folders and notices without a name, which concern the watched folder
            // itself, are dropped.
            if (!opened || !(event->mask & IN_OPEN) || (event->mask & IN_ISDIR) || event->len == 0)
                continue;
            const QString folder = m_folders.value(event->wd);
            if (folder.isEmpty())
                continue;
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(event->name);
            if (!opened->contains(path))
                opened->append(path);
        }
    }
}

}  // namespace kxroads
