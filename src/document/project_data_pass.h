// The package's "Data" pass of a project save: which images of the pages go into the new package's "Data"
// folder, under which names, and how the pages' image paths are re-pointed there (and back, when the save
// fails).
#pragma once

#include "document/data_names.h"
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
class FileToRead;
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

// Builds the "Data" folder of a package being written, from every image path of the pages: each photo's, each
// mask's and the custom image of each fill, shown or not (package_images.h).
//
// Images already in the old package's "Data" (compared by canonical path; a "Data" that is a symbolic link is
// no old "Data") are hard-linked under their own names; the images of photos and of fills that show their
// custom image are copied in once each from outside under a free name, when they are images that may be
// copied (isOpenedWithoutLink). Masks and the custom images that fills keep without showing them bring only
// what the package holds already. Paths are re-pointed at the final package location.
//
// Every file that goes into the new "Data", whatever its source (the old "Data", the linked package, an
// earlier copy, a file from outside), must hold a picture (isImageFileByContent). An image whose file is gone
// or holds no picture is never left out nor silently made smaller: the largest picture of it that the image
// cache holds is written into "Data" in its place. Without one, a file of the package that holds no picture
// travels along unchanged under its name (a save deletes nothing), and any other image keeps its path and
// waits on its name in "Data" (data_names.h), so that the photo comes back when its file is put back there.
// Each such image of a photo or a shown fill is listed in notStored().
//
// Every path the save keeps without a file waits on its name, found from the pages at this save, not from what
// an opening refused: those names, and the names of the old "Data" files, are taken before any other file is
// named, so a file brought in from elsewhere never takes the name of an image that waits. A path the load
// refused (`refused`: it is read by nothing), a relative path and a file reached through a link inside a
// package keep their paths and bring nothing in.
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
    ~KXDataPass();

    // A template keeps no photo's picture (its photo frames open empty): only the images of its fills and
    // masks go into its "Data".
    void leaveOutPhotos() { m_photos = false; }

    // The images this pass copied in from outside, by copiedImageKey, with their names in "Data".
    const std::map<QString, QString>& copies() const { return m_copies; }
    // The images whose files the pass found gone or unreadable, once each, in page order.
    std::vector<KXPhotoNotStored> notStored() const;

    // Stores the images of the pages into the work folder's "Data" and lists the paths to re-point; false
    // (with *error) when an image cannot be stored.
    bool run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
             QString* error);

private:
    struct Image;
    // What the save does with one image path, decided before any file is named.
    void plan(Image& image);
    // What becomes of an image whose file is gone or holds no picture: its held picture, or its name.
    void decideLost(Image& image);
    // Takes the names that files of the old "Data" keep and that images without a file wait on.
    bool takeKeptNames(std::vector<Image>& images, QString* error);
    // Keeps the image's name in "Data" for it (or a free one, which its path then names), and carries along
    // a file put back there under that name.
    bool waitOnName(Image& image, QString* error);
    // Names and stores the images that bring a file in from elsewhere or from memory.
    bool store(Image& image, QString* error);

    // A file told apart from any other and from its own earlier contents: its path, device, inode, size and
    // time of change. Empty when it cannot be read.
    static QString copiedImageKey(const QString& canonicalPath);
    // The copy that an earlier write of the same package made of the file, still in its "Data" as it was
    // written there and still a picture; empty when there is none to link.
    QString earlierCopy(const QString& copyKey) const;
    // Both asked once per path in a pass: a project names the same files again and again, and each answer
    // costs a walk of the path on the disk.
    bool isInOldData(const QString& path) const;
    QString canonicalOf(const QString& path) const;
    // Whether the file (a canonical path) is an image of the linked package's "Data".
    bool isInLinkedData(const QString& canonicalPath) const;
    // An image with no file, known only to the image cache (a pasted image, or a remote one), is written
    // from the cache's original in the format its name's extension asks for. Without an image in the cache,
    // or without an encoder for that format, the stored path is kept; a file that cannot be written fails
    // the save.
    bool storeFromCache(Image& image, QString* error);
    // An image whose file is gone or holds no picture, of which the cache holds a picture: that picture is
    // written under a free name and the image listed.
    bool storeHeldPicture(Image& image, QString* error);
    // Lists an image whose file is gone or holds no picture.
    void tellNotStored(Image& image, const QString& name, const kx::Size& keptSize);
    // Makes the work folder's "Data" once.
    bool ensureDataFolder(QString* error);
    bool link(const QString& from, const QString& name, const QString& forPath, QString* error);
    // Writes a picture made in memory into "Data" under the name.
    bool writePicture(const QString& name, const QByteArray& encoded, const QString& forPath, QString* error);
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
    KXDataNames m_dataNames;
    bool m_photos = true;
    bool m_dataFolderMade = false;
    std::map<QString, QString> m_copies;
    std::map<QString, QString> m_names;  // canonical source (or "cache:" and the path) -> name in Data
    std::vector<std::pair<std::size_t, KXPhotoNotStored>> m_notStored;  // with the image's place in page order
    mutable QHash<QString, QString> m_canonicalOf;
    mutable QHash<QString, bool> m_inOldData;
};

// Points an image of the model at a path of the change (its new or its old one). The image cache's entry of
// the path before is registered under the path too, and held while the path changes, so the decoded image
// carries over instead of being read again (and a pasted image keeps showing before its file is in place).
void repointImage(const KXImagePathChange& change, const QString& path);
