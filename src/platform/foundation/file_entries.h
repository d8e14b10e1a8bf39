// What is at a path, read without following a symbolic link, and the removal of a folder tree.
#pragma once

#include <QString>

namespace kx {

// Whether a directory entry of that name exists, whether or not a link's target does.
bool entryExists(const QString& path);
// A regular file that is no symbolic link.
bool isPlainFile(const QString& path);
// A folder that is no symbolic link.
bool isPlainFolder(const QString& path);
// A symbolic link, whatever it points to.
bool isSymbolicLink(const QString& path);

// Whether a process with that id runs (one of another user's included); false for an id no process can have.
bool processIsAlive(qint64 pid);

// Removes a folder tree without following symbolic links, also where its owner made folders read-only; a
// symbolic link or a file at the path is removed itself.
void removeTree(const QString& path);

}  // namespace kx
