// Whether two paths name the same file, and whether a path lies inside a folder, as Linux file systems see
// it: by canonical path (links followed), letter case counting.
#pragma once

#include <QString>

namespace kx {

// Whether two paths name the same file: their canonical forms (or, for paths that do not exist yet, their
// cleaned absolute forms) are equal, letter case included. An empty path names nothing.
bool isSameFile(const QString& a, const QString& b);
// Whether the path lies inside the folder (compared in the same way); never for the folder itself.
bool isInsideFile(const QString& path, const QString& folder);

}  // namespace kx
