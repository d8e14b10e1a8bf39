// The pictures of pages that a project's Quick Look files are made of, kept from one save to the next and
// from one opening of the package to the next.
//
// A picture is the page drawn into a box and encoded as JPEG at quality 0.7. It is kept under a fingerprint
// of everything its drawing reads: the page's archive (the detached copy the page output draws is made from
// it, so the archive is all of the page a drawing can see), the size, modification time and inode of every
// file the archive names, and the box. A save asks for the picture of every page; a page that is as it was
// when its picture was drawn, by the same renderer, gets the kept one, so a save draws only the pages that
// changed, and every picture holds the bytes that drawing the page anew would give.
//
// A project save also writes the fingerprints of its pictures beside them ("PreviewFingerprints" in the
// package's "QuickLook" folder): each names the file that holds the picture's JPEG bytes, where they lie in
// it and their digest, and the file keeps the state of each such file as the save left it. Opening the
// package takes them, so that the first save after an opening draws only the pages that changed as well,
// and takes the bytes of a file still in that state without working out their digests again. The file is
// read as what it is, data from anywhere: anything it says that does not check out (a damaged file, bytes
// that are not where it says or not the bytes it says) only makes the pages draw again.
#pragma once

#include "platform/foundation/geometry.h"
#include "platform/gfx/image.h"

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KXCanvas;
namespace kx {
class KeyedArchiver;
}

inline const QString KXPreviewFingerprintsName = QStringLiteral("PreviewFingerprints");

class KXPagePictures {
public:
    using Renderer = std::function<kx::Image(KXCanvas&, const kx::Size&)>;
    // Where a file that a page names is to be looked at while its picture is drawn: a save draws the pages
    // after pointing their images into the package being written, whose files lie in the save's work folder
    // until it is in place. Answers the path itself for every other file.
    using FileLocator = std::function<QString(const QString& path)>;
    // The files that page archives name by absolute path, under the digest of the archive.
    struct ArchivePaths {
        std::vector<QString> paths;
        bool used = false;
    };
    using PathsOfArchives = QHash<QByteArray, ArchivePaths>;

    struct Picture {
        QByteArray jpeg;  // empty when the page gave no picture
        QSize size;       // in pixels
    };

    // The picture of the page fitted into the box: the kept one when the page is as it was drawn, otherwise
    // drawn now through the renderer (whose generation tells one renderer from the next) and kept.
    Picture pictureOfPage(const std::shared_ptr<KXCanvas>& page, const kx::Size& box, const Renderer& render,
                          std::uint64_t rendererGeneration, const FileLocator& locate = {});
    // The fingerprint file of the pictures asked for since the last forgetUnused(), given the pages in order,
    // the archive the package stores them in and the files just written from the pictures (by name in the
    // folder given, with their bytes); empty when there is nothing to say.
    QByteArray fingerprintFile(const std::vector<std::shared_ptr<KXCanvas>>& pages, const QByteArray& packageArchive,
                               const QString& folder, const std::map<QString, QByteArray>& written) const;
    // Takes the pictures the fingerprint file of a package's "QuickLook" folder describes for the pages just
    // read from its archive, as drawn by the renderer of the generation given (the one in use when the
    // package is opened). A picture is taken when the archive is the one its save wrote and the files its
    // page names are as they were then; its bytes are read from the folder's files when a save first asks
    // for them. A file that is not there, not whole or not this version's adds nothing.
    void adoptStoredPictures(const QString& quickLookFolder, const QByteArray& packageArchive,
                             const std::vector<std::shared_ptr<KXCanvas>>& pages, std::uint64_t rendererGeneration);
    // Takes the digests of the pages' archives from the archive a save just made of the project, so that the
    // pictures that save asks for do not archive each page again; they hold until dropArchive(). The pages
    // must not change in between. A page the archive does not hold is archived alone when asked for.
    void takeArchive(const kx::KeyedArchiver& archiver, const std::vector<std::shared_ptr<KXCanvas>>& pages);
    void dropArchive();
    // Lets go of the pictures not asked for since the last call.
    void forgetUnused();
    // How many pictures were drawn rather than taken from those kept, since this object was made.
    std::int64_t drawnCount() const { return m_drawn; }
    // How many times a page was archived on its own for the digest of its picture, in this process.
    static std::int64_t pagesArchivedAloneCount();

private:
    // Where the JPEG bytes of a picture taken from a package lie until they are read.
    struct Stored {
        QString file;
        qint64 offset = 0;
        qint64 length = 0;
        QByteArray digest;
        QByteArray fileState;  // of the file as its save left it; empty when unknown
    };
    struct Entry {
        Picture picture;
        QByteArray digest;  // of the JPEG bytes
        std::uint64_t generation = 0;
        Stored stored;  // its file is empty once the bytes are in `picture`
        bool used = false;
    };
    // A picture a save asked for: of which page, into which box, with what the page's files were then.
    struct Request {
        const KXCanvas* page = nullptr;
        kx::Size box;
        QByteArray files;
        QByteArray key;
    };
    static bool readStored(Entry& entry);

    QHash<QByteArray, Entry> m_pictures;
    PathsOfArchives m_pathsOfArchives;
    // The digests of the pages' archives that takeArchive() took.
    QHash<const KXCanvas*, QByteArray> m_archivedPages;
    std::vector<Request> m_requests;
    std::int64_t m_drawn = 0;
};

// JPEG bytes of an image at quality 0.7; empty when it cannot be encoded.
QByteArray pictureJpegData(const QImage& image);
