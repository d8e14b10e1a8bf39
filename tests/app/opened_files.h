// The files a process opens below a folder, as the kernel tells them (inotify's open notices): whatever code
// opens them, the program's own readers, Qt's image plugins or a library, on any thread. Only folders below
// the root are watched; a file opened elsewhere is not seen.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kxroads {

class OpenedFiles {
public:
    explicit OpenedFiles(const QString& root);
    ~OpenedFiles();
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    // Whether the kernel watches: false when inotify is not there (then nothing is ever recorded).
    bool isWatching() const { return m_fd >= 0; }
    // Starts a new record: every folder now below the root is watched, and what was opened before is
    // forgotten.
    void start();
    // The files opened below the root since start(), each once, in the order first opened (folders, which
    // listings open, left out).
    QStringList take();

private:
    void watchTree(const QString& folder);
    void drain(QStringList* opened);

    QString m_root;
    int m_fd = -1;
    QHash<int, QString> m_folders;  // watch -> folder
};

}  // namespace kxroads
