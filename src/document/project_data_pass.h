// The package's "Data" pass of a project save: which images of the pages go into the new package's "Data"
// folder, under which names, and how the pages' image paths are re-pointed there (and back, when the save
// fails).
#pragma once

#include "platform/foundation/geometry.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class KXCanvasLayer;

namespace kx {
class PackageWrite;
}

// One image path of the model that a save re-points into the package, with how to set it back.
struct KXImagePathChange {
    std::function<void(const QString&)> set;
    QString oldPath;
    QString newPath;
};

// A photo (or a shown custom background) whose file a save found gone or not readable as a picture, and what
// the package holds of it instead.
struct KXPhotoNotStored {
    QString path;             // the image path before the save
    QString name;             // the name the package's "Data" keeps for it
    kx::Size keptSize;        // the pixels of the picture written in its place; empty when the save held none
    kx::Size fullSize;        // the picture's own size as last known; empty when unknown
    bool fileMissing = true;  // false: a file is there, but it holds no picture
};

// Builds the "Data" folder of a package being written. Images already in the old package's "Data"
// (compared by canonical path; a "Data" that is a symbolic link is no old "Data") are hard-linked under
// their own names; other images are copied once each under a free name, when they are images that may be
// copied (isOpenedWithoutLink and an image by content). Paths are re-pointed at the final package location. A
// path that the load refused (unless its file is in the old "Data" by now), a relative path and a file reached
// through a link inside a package keep their paths and bring nothing in.
//
// An image whose file is gone or holds no picture is never left out nor silently made smaller: the largest
// picture of it that the image cache holds is written into "Data" in its place; without one, the path stays
// and its file name in "Data" is kept free for it (or the path is re-pointed at a free name there), so that
// the photo comes back when its file is put back into "Data" under that name. Each such image is listed in
// notStored().
class KXDataPass {
public:
    // `linkedPackage` (empty for none) is the document's own package of an autosaved copy: the images of its
    // "Data" (files a save wrote and no save changes in place) are hard-linked into the copy, or copied where
    // links are refused, so that the copy holds them however that package moves. Images from outside come
    // in as clones where the filesystem can make them, else as copies; those inside `ownedFolder` (empty for
    // none: a folder whose files only this program writes, and never in place) are hard-linked instead.
    KXDataPass(const QString& finalPackage, kx::PackageWrite& write, const std::set<QString>& refused,
               const std::map<QString, QString>& earlierCopies, const QString& linkedPackage = {},
               const QString& ownedFolder = {});

    // The images this pass copied in from outside, by copiedImageKey, with their names in "Data".
    const std::map<QString, QString>& copies() const { return m_copies; }
    // The images whose files the pass found gone or unreadable, once each, in page order.
    const std::vector<KXPhotoNotStored>& notStored() const { return m_notStored; }

    // Stores the images of the pages into the work folder's "Data" and lists the paths to re-point; false
    // (with *error) when an image cannot be stored.
    bool run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
             QString* error);

private:
    // A file told apart from any other and from its own earlier contents: its path, device, inode, size and
    // time of change. Empty when it cannot be read.
    static QString copiedImageKey(const QString& canonicalPath);
    // The copy that an earlier write of the same package made of the file, still in its "Data" as it was
    // written there; empty when there is none to link.
    QString earlierCopy(const QString& copyKey) const;
    // Both asked once per path in a pass: a project names the same files again and again, and each answer
    // costs a walk of the path on the disk.
    bool isInOldData(const QString& path) const;
    QString canonicalOf(const QString& path) const;
    // Whether the file (a canonical path) is an image of the linked package's "Data".
    bool isInLinkedData(const QString& canonicalPath) const;
    bool store(KXImagePathChange& item, QString* error);
    // An image with no file, known only to the image cache (a pasted image, or a remote one), is written
    // from the cache's original in the format its name's extension asks for. Without an image in the cache,
    // or without an encoder for that format, the stored path is kept; a file that cannot be written fails
    // the save.
    bool storeFromCache(KXImagePathChange& item, QString* error);
    // An image whose file is gone (fileMissing) or holds no picture: see the class comment.
    bool storeHeldPicture(KXImagePathChange& item, bool fileMissing, QString* error);
    // A name for a new file in the work folder's "Data": the name, else it with "_1", "_2", ...
    QString freeName(const QString& name) const;
    // The image's file bytes in the format the path's extension asks for; empty without an encoder.
    static QByteArray encodeBitmap(const QImage& image, const QString& path);


    kx::PackageWrite& m_write;
    QString m_finalData;
    QString m_workData;
    QString m_oldDataCanonical;
    QString m_linkedData;  // canonical and link-free; empty for none
    QString m_ownedFolder;     // canonical; empty for none
    const std::set<QString>& m_refused;
    const std::map<QString, QString>& m_earlierCopies;
    std::map<QString, QString> m_copies;
    std::map<QString, QString> m_names;  // canonical source -> name in Data
    std::set<QString> m_reserved;        // names in Data kept free for images without a picture
    std::map<QString, QString> m_heldPaths;  // image path without a readable file -> its path in the package
    std::vector<KXPhotoNotStored> m_notStored;
    mutable QHash<QString, QString> m_canonicalOf;
    mutable QHash<QString, bool> m_inOldData;
};

// Points an image of the model at a path of the change (its new or its old one). The image cache's entry of
// the path before is registered under the path too, and held while the path changes, so the decoded image
// carries over instead of being read again (and a pasted image keeps showing before its file is in place).
void repointImage(const KXImagePathChange& change, const QString& path);
