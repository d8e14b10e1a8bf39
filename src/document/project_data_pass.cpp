#include "document/project_data_pass.h"

#include "document/package_images.h"
#include "document/package_paths.h"
#include "document/package_swap.h"
#include "document/project_files.h"
#include "document/project_image_paths.h"
#include "images/image_cache.h"
#include "images/image_file_types.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/error_out.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

using kx::setError;

namespace {

// Whether something regular (not a symlink) exists at the path.
bool isRegularFile(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The canonical form of a path, or empty when it does not exist.
QString canonical(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isPlaceholderImage(const QString& path) {
    return QFileInfo(path).fileName() == QLatin1String("bk_custom.png") &&
           path.startsWith(kx::Bundle::main().resourcePath());
}

// The name a picture written from memory is stored under: its own name when its extension names a format the
// pass writes, else the same name as a PNG file (a drawing, a JPNG file, a name without extension).
QString nameForWrittenPicture(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    for (const char* written : {"jpg", "jpeg", "png", "tif", "tiff", "bmp", "gif"})
        if (extension == QLatin1String(written))
            return name;
    const QString base = QFileInfo(name).completeBaseName();
    return (base.isEmpty() ? name : base) + QStringLiteral(".png");
}

// What an image path of the pages stands for in the package.
enum class ImageRole {
    Mask,        // a photo's mask: found where it is, or in the package's "Data"; copied in from nowhere
    HiddenFill,  // a custom image a fill keeps without showing it: kept where the package holds it
    Picture,     // a photo's picture, or the custom image a fill shows: copied in, and listed when it is lost
};

}  // namespace

// One image path of the pages, however many objects name it, and what the save does with it.
struct KXDataPass::Image {
    enum class Kind {
        Kept,      // brings nothing in: the path stays, and waits on its name in "Data"
        Resource,  // a mask where the application's masks are: the path stays, waiting on no name
        Own,       // a file of the old "Data", linked under its own name
        Linked,    // a file of the linked package's "Data"
        Outside,   // a picture from elsewhere, copied in
        Cache,     // an image known only to the image cache
        Held,      // gone or no picture, written from the picture the image cache holds of it
        Lost,      // gone, or no picture and no file of a package; no picture held: waits on its name
    };
    QString path;
    ImageRole role = ImageRole::Mask;
    Kind kind = Kind::Kept;
    QString key;  // the canonical path of its file
    bool readable = true;     // Own, Linked, Outside: whether the file holds a picture (else it travels as it is)
    bool fileMissing = true;  // Held and Lost
    kx::Image held;           // Held: the largest picture the image cache holds of it
    QString newPath;          // empty: the path stays
    std::size_t order = 0;    // its place among the images of the pages
};

KXDataPass::KXDataPass(const QString& finalPackage, kx::PackageWrite& write, const std::set<QString>& refused,
                       const std::map<QString, QString>& earlierCopies, const QString& linkedPackage,
                       const QString& ownedFolder)
    : m_write(write), m_finalData(finalPackage + QLatin1Char('/') + KXPackageDataName),
      m_workData(write.workPath() + QLatin1Char('/') + KXPackageDataName),
      m_oldDataCanonical(isLinkFreeInside(finalPackage, m_finalData) ? canonical(m_finalData) : QString()),
      m_ownedFolder(canonical(ownedFolder)), m_refused(refused), m_earlierCopies(earlierCopies),
      m_dataNames([this](const QString& name) { return m_write.isFree(m_workData + QLatin1Char('/') + name); }) {
    if (!linkedPackage.isEmpty()) {
        const QString data = linkedPackage + QLatin1Char('/') + KXPackageDataName;
        if (isLinkFreeInside(linkedPackage, data) && canonical(data) == data)
            m_linkedData = data;
    }
}

KXDataPass::~KXDataPass() = default;

std::vector<KXPhotoNotStored> KXDataPass::notStored() const {
    std::vector<KXPhotoNotStored> told;
    for (const auto& [order, photo] : m_notStored)
        told.push_back(photo);
    return told;
}

bool KXDataPass::isInLinkedData(const QString& canonicalPath) const {
    return !m_linkedData.isEmpty() && QFileInfo(canonicalPath).absolutePath() == m_linkedData && isRegularFile(canonicalPath);
}

bool KXDataPass::run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
                     QString* error) {
    // A package always has its "Data"; a template only when it carries images.
    if (m_photos && !ensureDataFolder(error))
        return false;
    // Every image path of the pages, with the object that names it; one entry a path, in page order.
    std::vector<std::pair<KXImagePathChange, std::size_t>> references;
    std::vector<Image> images;
    QHash<QString, std::size_t> imageOfPath;
    const auto add = [&](const QString& path, ImageRole role, std::function<void(const QString&)> set) {
        auto found = imageOfPath.constFind(path);
        if (found == imageOfPath.constEnd()) {
            found = imageOfPath.insert(path, images.size());
            images.push_back({});
            images.back().path = path;
            images.back().order = *found;
        }
        Image& image = images[*found];
        image.role = std::max(image.role, role);
        references.push_back({{std::move(set), path, {}}, *found});
    };
    for (const auto& layer : layers) {
        KXCanvas& page = *layer->canvas();
        for (KXBackground* fill : fillsOfPage(page)) {
            const QString path = fill->customImagePath();
            if (path.isEmpty() || isPlaceholderImage(path))
                continue;
            const bool shows = fill->fillType() != KXFillTypeImage && fill->fillType() != KXFillTypeColor;
            add(path, shows ? ImageRole::Picture : ImageRole::HiddenFill, [fill](const QString& p) { fill->setCustomImagePath(p); });
        }
        for (KXPhoto* photo : photosOfPage(page)) {
            if (m_photos && !photo->isEmpty() && !photo->isClipart() && !photo->imagePath().isEmpty())
                add(photo->imagePath(), ImageRole::Picture, [photo](const QString& p) { photo->repointImagePath(p); });
            if (!photo->maskName().isEmpty())
                add(photo->maskName(), ImageRole::Mask, [photo](const QString& p) { photo->setMaskName(p); });
        }
    }
    for (Image& image : images)
        plan(image);
    if (!takeKeptNames(images, error))
        return false;
    // Pictures written from memory in place of lost files keep their own names before files from elsewhere.
    for (Image& image : images)
        if (image.kind == Image::Kind::Held && !storeHeldPicture(image, error))
            return false;
    for (Image& image : images)
        if (!store(image, error))
            return false;
    // Named in the order of the pages, whichever step of the pass found them.
    std::stable_sort(m_notStored.begin(), m_notStored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [change, index] : references) {
        change.newPath = images[index].newPath;
        if (!change.newPath.isEmpty() && change.newPath != change.oldPath)
            changes.push_back(std::move(change));
    }
    return true;
}

void KXDataPass::plan(Image& image) {
    using Kind = Image::Kind;
    const QString& path = image.path;
    const bool remote = path.contains(QLatin1String("://"));
    image.kind = Kind::Kept;
    if (QDir::isRelativePath(path) && !remote)
        return;  // never resolved: it keeps its path
    // A path the load refused keeps its path and brings nothing in, unless its file has been put back into
    // the package's own "Data" since: the package's own file is linked as any other.
    if (m_refused.count(path) && !isInOldData(path))
        return;
    image.key = canonicalOf(path);
    if (image.key.isEmpty() || !QFileInfo(image.key).isFile()) {
        if (remote) {
            image.kind = image.role == ImageRole::Picture ? Kind::Cache : Kind::Kept;
            return;
        }
        image.kind = Kind::Lost;  // gone, or something that is no file
        image.fileMissing = image.key.isEmpty();
    } else if (isInOldData(image.key) || isInLinkedData(image.key)) {
        image.kind = isInOldData(image.key) ? Kind::Own : Kind::Linked;
        image.readable = isImageFileByContent(image.key);
    } else if (image.role != ImageRole::Picture && !isInsideAnyPackage(image.key)) {
        // A mask or a hidden fill's image from elsewhere is not copied in: a mask is found where the masks
        // are; a hidden fill's image waits on its name.
        image.kind = image.role == ImageRole::Mask ? Kind::Resource : Kind::Kept;
        return;
    } else {
        // A picture from elsewhere, or a file of another package (which the package saved as another one
        // needs): copied in once it is known to be a file that may be copied. The file is checked again when
        // it is copied, from the descriptor it is copied from.
        const kx::FileToRead probe(image.key);
        if (!isOpenedWithoutLink(path, probe.fd()))
            return;  // reached through a link inside a package: it keeps its path
        image.kind = Kind::Outside;
        image.readable = isImageFileByContent(probe.fd(), path);
    }
    if (image.kind == Kind::Lost || !image.readable)
        decideLost(image);
}

void KXDataPass::decideLost(Image& image) {
    using Kind = Image::Kind;
    if (!image.readable) {
        image.fileMissing = false;
        // A file of a package travels along whatever it holds (a save deletes nothing); a file from elsewhere
        // that holds no picture (emptied, overwritten, a placeholder of a sync client) is not copied in.
        if (image.kind == Kind::Outside && !isInsideAnyPackage(image.key))
            image.kind = Kind::Lost;
    }
    // The image cache holds pictures of photos and shown fills only.
    if (image.role != ImageRole::Picture)
        return;
    const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
    image.held = cache ? cache->largestHeldImage() : kx::Image();
    if (!image.held.isNull())
        image.kind = Kind::Held;
}

bool KXDataPass::takeKeptNames(std::vector<Image>& images, QString* error) {
    using Kind = Image::Kind;
    // The files of the old "Data" keep their names.
    for (Image& image : images) {
        if (image.kind != Kind::Own)
            continue;
        if (!m_names.count(image.key)) {
            const QString name = QFileInfo(image.key).fileName();
            m_dataNames.take(name);
            if (!link(image.key, name, image.path, error))
                return false;
            m_names.emplace(image.key, name);
            if (!image.readable)
                tellNotStored(image, name, {});
        }
        image.newPath = m_finalData + QLatin1Char('/') + m_names[image.key];
    }
    // Then every image without a file waits on its own name there.
    for (Image& image : images)
        if ((image.kind == Kind::Kept || image.kind == Kind::Lost) && !waitOnName(image, error))
            return false;
    return true;
}

bool KXDataPass::waitOnName(Image& image, QString* error) {
    const QString wanted = dataNameOf(image.path);
    if (wanted.isEmpty())
        return true;
    const bool lost = image.kind == Image::Kind::Lost;
    // A name that another file of the package has taken is no place to come back to: the image waits on a
    // free one instead, and its path names it.
    if (m_dataNames.isTaken(wanted)) {
        const QString name = m_dataNames.takeFree(wanted);
        image.newPath = m_finalData + QLatin1Char('/') + name;
        if (lost)
            tellNotStored(image, name, {});
        return true;
    }
    m_dataNames.take(wanted);
    // A file put back under that name since the opening is this image's: it travels along.
    if (const QString back = m_oldDataCanonical + QLatin1Char('/') + wanted;
        !m_oldDataCanonical.isEmpty() && isRegularFile(back) && !link(back, wanted, image.path, error))
        return false;
    if (lost)
        tellNotStored(image, wanted, {});
    return true;
}

bool KXDataPass::ensureDataFolder(QString* error) {
    m_dataFolderMade = m_dataFolderMade || m_write.makeFolder(m_workData, error);
    return m_dataFolderMade;
}

bool KXDataPass::link(const QString& from, const QString& name, const QString& forPath, QString* error) {
    if (!ensureDataFolder(error))
        return false;
    if (QString why; !m_write.linkFile(from, m_workData + QLatin1Char('/') + name, &why)) {
        setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(forPath, why));
        return false;
    }
    return true;
}

QString KXDataPass::copiedImageKey(const QString& canonicalPath) {
    struct stat st;
    if (::stat(QFile::encodeName(canonicalPath).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1\n%2:%3:%4:%5.%6")
        .arg(canonicalPath)
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

QString KXDataPass::earlierCopy(const QString& copyKey) const {
    const auto it = copyKey.isEmpty() || m_oldDataCanonical.isEmpty() ? m_earlierCopies.end() : m_earlierCopies.find(copyKey);
    if (it == m_earlierCopies.end())
        return {};
    const QString path = m_oldDataCanonical + QLatin1Char('/') + it->second;
    // The copy may have been changed in the package since (overwritten, emptied): such a copy is not
    // reused, the file is copied again.
    return isRegularFile(path) && isImageFileByContent(path) ? path : QString();
}

QString KXDataPass::canonicalOf(const QString& path) const {
    const auto it = m_canonicalOf.constFind(path);
    if (it != m_canonicalOf.constEnd())
        return *it;
    const QString c = canonical(path);
    // A canonical path is its own: the pass asks for it next, and resolving it again reads every folder on
    // the way once more.
    if (!c.isEmpty())
        m_canonicalOf.insert(c, c);
    return *m_canonicalOf.insert(path, c);
}

bool KXDataPass::isInOldData(const QString& path) const {
    if (const auto it = m_inOldData.constFind(path); it != m_inOldData.constEnd())
        return *it;
    const QString c = canonicalOf(path);
    return *m_inOldData.insert(path, !m_oldDataCanonical.isEmpty() && !c.isEmpty() && QFileInfo(c).absolutePath() == m_oldDataCanonical &&
           isRegularFile(m_oldDataCanonical + QLatin1Char('/') + QFileInfo(c).fileName()));
}

bool KXDataPass::store(Image& image, QString* error) {
    using Kind = Image::Kind;
    if (image.kind == Kind::Cache)
        return storeFromCache(image, error);
    if (image.kind != Kind::Linked && image.kind != Kind::Outside)
        return true;
    auto it = m_names.find(image.key);
    if (it == m_names.end()) {
        // A file from elsewhere is opened once for its copy and checked again there: the file checked is the
        // file copied, whatever took its path since it was first looked at.
        std::shared_ptr<const kx::FileToRead> source;
        if (image.kind == Kind::Outside) {
            source = std::make_shared<const kx::FileToRead>(image.key);
            if (!isOpenedWithoutLink(image.path, source->fd())) {
                image.kind = Kind::Kept;
                return waitOnName(image, error);
            }
            if (image.readable && !isImageFileByContent(source->fd(), image.path)) {
                // Changed since it was first looked at.
                image.readable = false;
                decideLost(image);
                if (image.kind == Kind::Held)
                    return storeHeldPicture(image, error);
                if (image.kind == Kind::Lost)
                    return waitOnName(image, error);
            }
        }
        const QString name = m_dataNames.takeFree(dataNameOf(image.key));
        const QString target = m_workData + QLatin1Char('/') + name;
        const QString copyKey = image.kind == Kind::Outside ? copiedImageKey(image.key) : QString();
        const QString earlier = earlierCopy(copyKey);
        // A person's own photo is never linked: a change they make to it in place would reach the package.
        // An image of the linked package is a file a save checked and wrote, and a file of the owned folder
        // one only this program writes: both are linked.
        const bool owned = image.kind == Kind::Linked ||
                           (!m_ownedFolder.isEmpty() && image.key.startsWith(m_ownedFolder + QLatin1Char('/')));
        if (!ensureDataFolder(error))
            return false;
        QString why;
        const bool stored = !earlier.isEmpty() || owned ? m_write.linkFile(!earlier.isEmpty() ? earlier : image.key, target, &why)
                                                        : m_write.cloneFile(source, target, &why);
        if (!stored) {
            setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(image.path, why));
            return false;
        }
        if (!copyKey.isEmpty())
            m_copies[copyKey] = name;
        if (!image.readable)
            tellNotStored(image, name, {});
        it = m_names.emplace(image.key, name).first;
    }
    image.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::storeFromCache(Image& image, QString* error) {
    const QString key = QStringLiteral("cache:") + image.path;
    auto it = m_names.find(key);
    if (it == m_names.end()) {
        const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
        const QString name = dataNameOf(QUrl(image.path).isLocalFile() || !image.path.contains(QLatin1String("://"))
                                              ? image.path
                                              : QUrl(image.path).path());
        if (!cache || name.isEmpty())
            return true;  // a missing image keeps its stored path
        const kx::Image original = cache->originalImage();
        if (original.isNull())
            return true;
        // Named only once there is something to write: a name given out stays taken.
        const QByteArray encoded = encodeBitmap(original.qimage(), name);
        if (encoded.isEmpty())
            return true;  // no encoder for that format: the stored path stays
        const QString written = m_dataNames.takeFree(name);
        if (!writePicture(written, encoded, image.path, error))
            return false;
        it = m_names.emplace(key, written).first;
    }
    image.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::storeHeldPicture(Image& image, QString* error) {
    QString name = dataNameOf(image.path);
    if (name.isEmpty())
        name = QStringLiteral("image.png");
    const QString wanted = nameForWrittenPicture(name);
    if (const QByteArray encoded = encodeBitmap(image.held.qimage(), wanted); !encoded.isEmpty()) {
        const QString written = m_dataNames.takeFree(wanted);
        if (!writePicture(written, encoded, image.path, error))
            return false;
        image.newPath = m_finalData + QLatin1Char('/') + written;
        tellNotStored(image, written, image.held.pixelSize());
        return true;
    }
    // No encoder for the picture: the image is kept as one without a picture.
    image.kind = Image::Kind::Lost;
    return waitOnName(image, error);
}

void KXDataPass::tellNotStored(Image& image, const QString& name, const kx::Size& keptSize) {
    if (image.role != ImageRole::Picture)
        return;  // a mask or a hidden fill's image is listed when the project is next opened
    KXPhotoNotStored report;
    report.path = image.path;
    report.name = name;
    report.keptSize = keptSize;
    report.fileMissing = image.fileMissing;
    const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
    if (cache && !cache->isVectorImage() && !cache->isUnreadable())
        report.fullSize = cache->imageSize();
    m_notStored.emplace_back(image.order, report);
}

bool KXDataPass::writePicture(const QString& name, const QByteArray& encoded, const QString& forPath, QString* error) {
    if (!ensureDataFolder(error))
        return false;
    if (QString why; !m_write.writeFile(m_workData + QLatin1Char('/') + name, encoded, &why)) {
        setError(error, QStringLiteral("Cannot write the image of \"%1\" into the package: %2").arg(forPath, why));
        return false;
    }
    return true;
}

QByteArray KXDataPass::encodeBitmap(const QImage& image, const QString& path) {
    const char* format = "jpeg";
    switch (bitmapFileTypeForPath(path)) {
    case BitmapFileType::TIFF: format = "tiff"; break;
    case BitmapFileType::BMP: format = "bmp"; break;
    case BitmapFileType::GIF: format = "gif"; break;
    case BitmapFileType::PNG: format = "png"; break;
    case BitmapFileType::JPEG: format = "jpeg"; break;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.canWrite())
        return {};
    const bool jpeg = qstrcmp(format, "jpeg") == 0;
    if (jpeg)
        writer.setQuality(100);
    return writer.write(jpeg ? image.convertToFormat(QImage::Format_RGB888) : image) ? bytes : QByteArray();
}

void repointImage(const KXImagePathChange& change, const QString& path) {
    const QString from = path == change.newPath ? change.oldPath : change.newPath;
    KXCacheManager& manager = KXCacheManager::cacheManager();
    const QHash<QString, KXCachePtr> caches = manager.caches();
    const KXCachePtr cache = caches.value(from);
    const bool held = cache && cache->retainCache();
    if (held && !caches.contains(path))
        manager.addCache(cache, path);
    // The same picture under another path: nothing is decoded for it now; what the cache holds at hand
    // shows at once, the rest when it is next drawn.
    const KXPhoto::DeferredDecoding decodeWhenDrawn;
    change.set(path);
    if (held)
        cache->releaseCache();
}
