// The package's "Data" pass of a save: which pictures of the pages go into the new package's "Data" folder,
// under which names, and how the pages' picture paths are re-pointed there (and back, when the save fails).
//
// One rule holds after every save (a save, a save as, a save to, an autosave, a user template): the archive
// names, for every picture it keeps, a file of the written package's own "Data", a reference (a picture of
// the application's resources, of an installed content pack or of the person's own clip-art and masks,
// found again where it is or by its name), or a picture the save lists as not stored (notStored()).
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
class PackageWrite;
}

// One picture path of the model that a save re-points into the package, with how to set it.
struct KXImagePathChange {
    std::function<void(const QString&)> set;
    QString oldPath;
    QString newPath;
};

// A picture (a photo's, a fill's own image, a mask, a frame) whose file a save found gone or not readable as
// a picture, and what the package holds of it instead.
struct KXPhotoNotStored {
    QString path;             // the picture's path before the save
    QString name;             // the name the package's "Data" keeps for it
    kx::Size keptSize;        // the pixels of the picture written in its place; empty when the save held none
    kx::Size fullSize;        // the picture's own size as last known; empty when unknown
    bool fileMissing = true;  // false: a file is there, but it holds no picture
};

// A copy a write made into its package's "Data": its name there, and that file as the write left it (device,
// inode, size, modification and change times, taken once the package is written), so that a later write of the package links it only while it is still that
// file and never takes a file someone else put there under the name.
struct KXWrittenCopy {
    QString name;
    QString file;
};
// The copies of a finished write (KXDataPass::copies) with the files the package's "Data" holds for them.
std::map<QString, KXWrittenCopy> writtenCopies(const std::map<QString, QString>& copies, const QString& package);

// The places a pass knows besides the package it writes.
struct KXDataPassPlaces {
    // The document's own package (empty for none): a picture that waits on its name takes the file put back
    // under that name into this package's "Data". No other package's file is ever taken for a waiting one.
    QString ownPackage;
    // Whether the own package's images are hard-linked into the package written (an autosaved copy of it,
    // which holds every photo it shows however that package moves) rather than copied.
    bool linksOwnPackage = false;
    // A folder whose files only this program writes, and never in place (empty for none): its pictures are
    // hard-linked rather than copied.
    QString ownedFolder;
};

// Builds the "Data" folder of a package being written from every picture path of the pages: each photo's
// (not a user template's), each mask's, each single-image frame's and the own image of each fill, shown or
// not (package_images.h); references stay as they are. Each picture is decided alike, whatever object names
// it:
//  - a file that holds a picture is stored: linked when it is a file of the package written (its name kept)
//    or of a place whose files nobody changes in place, else copied in under a free name; a frame's mask and
//    margins files travel beside it under its name;
//  - a picture without a readable file (gone, emptied, overwritten, no file at all) is written from the
//    largest picture of it the image cache holds; holding none, a file of a package travels along unchanged
//    under its name, and any other picture waits on its name in "Data" (data_names.h), taking the file put
//    back there into the own package. Each such picture is listed in notStored().
// The names of the package's own files and those pictures wait on are taken before any other, so a picture
// brought in from elsewhere never takes the name of one that waits. Paths are re-pointed at the final package
// location.
class KXDataPass {
public:
    KXDataPass(const QString& finalPackage, kx::PackageWrite& write, const KXDataPassPlaces& places,
               const std::map<QString, KXWrittenCopy>& earlierCopies);
    ~KXDataPass();

    // A template keeps no photo's picture (its photo frames open empty): only the pictures of its fills,
    // masks and frames go into its "Data".
    void leaveOutPhotos() { m_photos = false; }

    // The images this pass copied in from outside, by copiedImageKey, with their names in "Data".
    const std::map<QString, QString>& copies() const { return m_copies; }
    // The pictures the pass found without a readable file, once each, in page order.
    std::vector<KXPhotoNotStored> notStored() const;

    // Stores the pictures of the pages into the work folder's "Data" and lists the paths to re-point; false
    // (with *error) when a picture cannot be stored.
    bool run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
             QString* error);

private:
    struct Image;
    // Where the picture's bytes come from and what becomes of it, decided before any name is given.
    void plan(Image& image);
    // Notes every file the pass takes from: each picture's own, and the mask and margins files of each
    // frame. None of them is another picture's file put back under its name.
    void reserveNamedFiles(const std::vector<Image>& images);
    // A picture without a readable file: its held picture, the file as it is, or its name.
    void decideLost(Image& image);
    // Names and stores the picture, in the order of run(): the package's own files first, then the pictures
    // that wait on their names, then pictures written from memory, then files from elsewhere.
    bool storeOwn(Image& image, QString* error);
    bool waitOnName(Image& image, QString* error);
    bool storeHeldPicture(Image& image, QString* error);
    bool storeFromElsewhere(Image& image, QString* error);
    bool storeFromCache(Image& image, QString* error);
    // The name in "Data" for a picture, free with the names of a frame's companions when it is a frame's.
    QString takeFreeName(const Image& image, const QString& wanted);
    // Takes the names of the mask and margins files a frame of the name finds beside it; links (`linkable`,
    // or files of the package written or of a linked own package) or copies those beside `source` (the frame's
    // file, or where it would be) into "Data" under them. A frame draws with them even without its image.
    bool storeFrameCompanions(const QString& source, const QString& name, bool link, QString* error);

    // A file told apart from any other and from its own earlier contents: its path, device, inode, size,
    // modification time and change time (which no one can set back). Empty when it cannot be read.
    static QString copiedImageKey(const QString& canonicalPath);
    // The copy that an earlier write of the same package made of the file, still in its "Data" as it was
    // written there and still a picture; empty when there is none to link.
    QString earlierCopy(const QString& copyKey) const;
    // Asked once per path in a pass: a project names the same files again and again, and each answer costs
    // a walk of the path on the disk.
    QString canonicalOf(const QString& path) const;
    // Whether the canonical path is a regular file directly in the (canonical) folder.
    static bool isFileOf(const QString& folder, const QString& canonicalPath);
    // Lists a picture the save did not store from its file.
    void tellNotStored(const Image& image, const QString& name, const kx::Size& keptSize);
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
    QString m_oldData;    // canonical and link-free; empty for none
    QString m_ownData;    // the own package's "Data", canonical and link-free; empty for none
    bool m_linksOwnData = false;
    QString m_ownedFolder;  // canonical; empty for none
    const std::map<QString, KXWrittenCopy>& m_earlierCopies;
    KXDataNames m_dataNames;
    bool m_photos = true;
    bool m_dataFolderMade = false;
    std::map<QString, QString> m_copies;
    std::map<QString, QString> m_names;  // canonical source (or "cache:" and the path) -> name in Data
    std::set<QString> m_namedFiles;      // the files the pages' pictures and frames' companions are (canonical)
    std::vector<std::pair<std::size_t, KXPhotoNotStored>> m_notStored;  // with the picture's place in page order
    mutable QHash<QString, QString> m_canonicalOf;
};

// Points a picture of the model at a path of the change (its new or its old one). The image cache's entry of
// the path before is registered under the path too, and held while the path changes, so the decoded image
// carries over instead of being read again (and a pasted image keeps showing before its file is in place).
void repointImage(const KXImagePathChange& change, const QString& path);
