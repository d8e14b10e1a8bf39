/*
 * Reports what is at a path through lstat, so a symbolic link is reported as itself and never as
 * its target. It also checks whether a process id is live using signal 0, and removes a folder
 * tree after first giving the owner full access to every folder in it. All the type checks share
 * entryMode, so an empty path or any lstat failure reads as false for each of them.
 */
#include "platform/foundation/file_entries.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <sys/stat.h>

namespace kx {

namespace {

std::optional<mode_t> entryMode(const QString& path) {
    struct stat st;
    // An empty path is refused before lstat is tried; a missing entry or an unreadable parent also
    // gives nullopt.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode;
}

// Gives the owner full access to every folder of the tree, so that its entries can be removed.
void openUpFolders(const std::filesystem::path& folder) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // chmod is called only when a user bit is missing, and its failure is ignored.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is never descended into;
    // iteration errors only end the walk.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.symlink_status(ec).type() == std::filesystem::file_type::directory)
            openUpFolders(entry.path());
}

}  // namespace

bool entryExists(const QString& path) {
    return entryMode(path).has_value();
}

bool isPlainFile(const QString& path) {
    const std::optional<mode_t> mode = entryMode(path);
    return mode && S_ISREG(*mode);
}

bool isPlainFolder(const QString& path) {
    const std::optional<mode_t> mode = entryMode(path);
    return mode && S_ISDIR(*mode);
}

bool isSymbolicLink(const QString& path) {
    const std::optional<mode_t> mode = entryMode(path);
    return mode && S_ISLNK(*mode);
}

// EPERM from kill means the process exists but belongs to another user.
bool processIsAlive(qint64 pid) {
    // 0 and negative ids name process groups, which kill(2) would ask about instead.
    return pid > 0 && pid <= qint64(INT_MAX) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void removeTree(const QString& path) {
    const std::filesystem::path root(QFile::encodeName(path).toStdString());
    openUpFolders(root);
    std::error_code ec;
    // Errors from remove_all are swallowed through ec, so a partly removed tree is not reported.
    std::filesystem::remove_all(root, ec);
}

}  // namespace kx
