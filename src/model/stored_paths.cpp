/*
 * Per-thread state for the two scopes: a count of live KXStoredPathsHeld objects, and the map of
 * the innermost live KXArchivedPathsRewritten, each of which puts back the one before it when it
 * ends, so the scopes nest.
 */
#include "model/stored_paths.h"

namespace {

thread_local int t_storedPathsHeld = 0;
thread_local const std::map<QString, QString>* t_archivedPaths = nullptr;

}  // namespace

KXStoredPathsHeld::KXStoredPathsHeld() { ++t_storedPathsHeld; }

KXStoredPathsHeld::~KXStoredPathsHeld() { --t_storedPathsHeld; }

bool KXStoredPathsHeld::isActive() { return t_storedPathsHeld > 0; }

KXArchivedPathsRewritten::KXArchivedPathsRewritten(const std::map<QString, QString>& paths) : m_previous(t_archivedPaths) {
    t_archivedPaths = &paths;
}

KXArchivedPathsRewritten::~KXArchivedPathsRewritten() { t_archivedPaths = m_previous; }

QString KXArchivedPathsRewritten::archivedPath(const QString& path) {
    if (!t_archivedPaths || path.isEmpty())
        return path;
    const auto it = t_archivedPaths->find(path);
    return it == t_archivedPaths->end() ? path : it->second;
}
