// Paths that an archive stores (a photo's image, mask and frame, a fill's images) come from a file that may
// come from anywhere. While a KXStoredPathsHeld is alive on a thread, the objects read from an archive on
// that thread read no file their archive names: a photo and a fill keep the stored paths aside and set
// nothing, and a frame loads no image. The reader of a package holds them while it decodes, decides which
// stored path may be read (a file inside the package, a resource of the application found by its name) and
// sets only those; a path it leaves is read by nothing.
#pragma once

#include <QString>

#include <map>
#include <optional>

class KXStoredPathsHeld {
public:
    KXStoredPathsHeld();
    ~KXStoredPathsHeld();
    KXStoredPathsHeld(const KXStoredPathsHeld&) = delete;
    KXStoredPathsHeld& operator=(const KXStoredPathsHeld&) = delete;

    // Whether one is alive on the calling thread.
    static bool isActive();
};

// While a KXArchivedPathsRewritten is alive on a thread, the photos (their pictures, masks and frames) and
// fills archived on that thread store, for an image path the map holds, the path it maps to instead of their
// own. A save that writes a copy
// elsewhere stores where the copy holds each image this way, and the open pages keep their own paths (and
// their decoded pictures) untouched.
class KXArchivedPathsRewritten {
public:
    explicit KXArchivedPathsRewritten(const std::map<QString, QString>& paths);
    ~KXArchivedPathsRewritten();
    KXArchivedPathsRewritten(const KXArchivedPathsRewritten&) = delete;
    KXArchivedPathsRewritten& operator=(const KXArchivedPathsRewritten&) = delete;

    // The path to store for an image path: its rewritten one while a map on the calling thread holds it,
    // else the path itself.
    static QString archivedPath(const QString& path);

private:
    const std::map<QString, QString>* m_previous;
};

// The stored paths of a photo read while they were held; an absent key is no value.
struct KXHeldPhotoPaths {
    std::optional<QString> imagePath;
    std::optional<QString> maskName;
    std::optional<QString> frameName;
    double frameScale = 1;
};

// The stored image paths of a fill read while they were held.
struct KXHeldFillPaths {
    std::optional<QString> imagePath;
    std::optional<QString> customImagePath;
};
