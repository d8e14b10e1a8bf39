#include "document/project_data_pass.h"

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
#include "platform/foundation/bundle.h"
#include "platform/foundation/error_out.h"
#include "platform/foundation/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QUrl>

#include <optional>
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

void collectFills(KXGraph* graph, std::vector<KXBackground*>& fills) {
    if (graph->isFillEnabled() && graph->background())
        fills.push_back(graph->background());
    for (const auto& child : graph->graphs())
        collectFills(child.get(), fills);
}

// The fills that may show a custom image: the page background and the fill of every graph whose fill is
// on, those inside groups included (their images travel in "Data" like any other).
std::vector<KXBackground*> fillsOfPage(KXCanvas& page) {
    std::vector<KXBackground*> fills;
    if (page.background())
        fills.push_back(page.background());
    for (const auto& graph : page.graphs())
        collectFills(graph.get(), fills);
    return fills;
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

}  // namespace

KXDataPass::KXDataPass(const QString& finalPackage, kx::PackageWrite& write, const std::set<QString>& refused,
                       const std::map<QString, QString>& earlierCopies, const QString& linkedPackage,
                       const QString& ownedFolder)
    : m_write(write), m_finalData(finalPackage + QLatin1Char('/') + KXPackageDataName),
      m_workData(write.workPath() + QLatin1Char('/') + KXPackageDataName),
      m_oldDataCanonical(isLinkFreeInside(finalPackage, m_finalData) ? canonical(m_finalData) : QString()),
      m_ownedFolder(canonical(ownedFolder)), m_refused(refused), m_earlierCopies(earlierCopies) {
    if (!linkedPackage.isEmpty()) {
        const QString data = linkedPackage + QLatin1Char('/') + KXPackageDataName;
        if (isLinkFreeInside(linkedPackage, data) && canonical(data) == data)
            m_linkedData = data;
    }
}

bool KXDataPass::isInLinkedData(const QString& canonicalPath) const {
    return !m_linkedData.isEmpty() && QFileInfo(canonicalPath).absolutePath() == m_linkedData && isRegularFile(canonicalPath);
}

bool KXDataPass::run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
                     QString* error) {
    if (!m_write.makeFolder(m_workData, error))
        return false;
    std::vector<KXImagePathChange> items;
    for (const auto& layer : layers) {
        KXCanvas& page = *layer->canvas();
        for (KXBackground* fill : fillsOfPage(page)) {
            const QString path = fill->customImagePath();
            if (fill->fillType() != KXFillTypeImage && fill->fillType() != KXFillTypeColor && !path.isEmpty() &&
                !isPlaceholderImage(path))
                items.push_back({[fill](const QString& p) { fill->setCustomImagePath(p); }, path, {}});
            else if (!path.isEmpty() && !isPlaceholderImage(path))
                items.push_back({{}, path, {}});  // an inactive fill keeps its custom image in the package
        }
        for (const auto& graph : page.graphs())
            for (KXPhoto* photo : photosOfGraph(graph.get()))
                if (!photo->isEmpty() && !photo->isClipart() && !photo->imagePath().isEmpty())
                    items.push_back({[photo](const QString& p) { photo->setImagePath(p); }, photo->imagePath(), {}});
    }
    // Images already in the package keep their names, so they go first.
    for (const bool inPackage : {true, false})
        for (KXImagePathChange& item : items)
            if (isInOldData(item.oldPath) == inPackage && !store(item, error))
                return false;
    for (KXImagePathChange& item : items)
        if (item.set && !item.newPath.isEmpty() && item.newPath != item.oldPath)
            changes.push_back(item);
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
    return isRegularFile(path) ? path : QString();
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

QString KXDataPass::freeName(const QString& name) const {
    const auto isFree = [this](const QString& n) {
        return !m_reserved.count(n) && m_write.isFree(m_workData + QLatin1Char('/') + n);
    };
    if (isFree(name))
        return name;
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int i = 1;; ++i) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(base).arg(i).arg(ext);
        if (isFree(candidate))
            return candidate;
    }
}

bool KXDataPass::store(KXImagePathChange& item, QString* error) {
    if (QDir::isRelativePath(item.oldPath) && !item.oldPath.contains(QLatin1String("://")))
        return true;  // never resolved: it keeps its path
    // A path the load refused keeps its path and brings nothing in, unless its file has been put back into
    // the package's own "Data" since: the package's own file is linked as any other.
    if (m_refused.count(item.oldPath) && !isInOldData(item.oldPath))
        return true;
    const QString key = canonicalOf(item.oldPath);
    if (key.isEmpty() || !QFileInfo(key).isFile()) {
        if (item.oldPath.contains(QLatin1String("://")))
            return storeFromCache(item, error);
        return storeHeldPicture(item, key.isEmpty(), error);  // gone, or something that is no file
    }
    // An inactive fill keeps a custom image the package already holds, and copies none in.
    if (!item.set && !isInOldData(key))
        return true;
    auto it = m_names.find(key);
    const bool fresh = it == m_names.end() && !isInOldData(key);
    // An image of the linked package is a file a save checked and wrote: it is linked as the old package's are.
    const bool linked = fresh && isInLinkedData(key);
    // A file copied in from outside is opened once: the file checked is the file copied, whatever takes
    // its path meanwhile.
    const bool copiesIn = fresh && !linked;
    const std::shared_ptr<const kx::FileToRead> source = copiesIn ? std::make_shared<const kx::FileToRead>(key) : nullptr;
    if (copiesIn && !isOpenedWithoutLink(item.oldPath, source->fd()))
        return true;  // reached through a link inside a package: it keeps its path
    if (copiesIn && !isImageFileByContent(source->fd(), item.oldPath))
        return storeHeldPicture(item, false, error);  // emptied, overwritten, or a placeholder of a sync client
    if (it == m_names.end()) {
        const bool inPackage = isInOldData(key);
        const QString name = inPackage ? QFileInfo(key).fileName() : freeName(safeFileName(key));
        const QString target = m_workData + QLatin1Char('/') + name;
        const QString copyKey = inPackage ? QString() : copiedImageKey(key);
        const QString earlier = earlierCopy(copyKey);
        QString why;
        // A person's own photo is never linked: a change they make to it in place would reach the package.
        const bool owned =
            !inPackage && (linked || (!m_ownedFolder.isEmpty() && key.startsWith(m_ownedFolder + QLatin1Char('/'))));
        const bool stored = inPackage || !earlier.isEmpty() || owned
                                ? m_write.linkFile(inPackage ? key : !earlier.isEmpty() ? earlier : key, target, &why)
                                : m_write.cloneFile(source, target, &why);
        if (!stored) {
            setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(item.oldPath, why));
            return false;
        }
        if (!copyKey.isEmpty())
            m_copies[copyKey] = name;
        it = m_names.emplace(key, name).first;
    }
    item.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::storeFromCache(KXImagePathChange& item, QString* error) {
    if (!item.set)
        return true;
    const QString key = QStringLiteral("cache:") + item.oldPath;
    auto it = m_names.find(key);
    if (it == m_names.end()) {
        const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(item.oldPath);
        QString name = safeFileName(QUrl(item.oldPath).isLocalFile() || !item.oldPath.contains(QLatin1String("://"))
                                        ? item.oldPath
                                        : QUrl(item.oldPath).path());
        if (!cache || name.isEmpty())
            return true;  // a missing image keeps its stored path
        const kx::Image original = cache->originalImage();
        if (original.isNull())
            return true;
        name = freeName(name);
        const QString target = m_workData + QLatin1Char('/') + name;
        const QByteArray encoded = encodeBitmap(original.qimage(), target);
        if (encoded.isEmpty())
            return true;  // no encoder for that format: the stored path stays
        if (QString why; !m_write.writeFile(target, encoded, &why)) {
            setError(error, QStringLiteral("Cannot write the image of \"%1\" into the package: %2").arg(item.oldPath, why));
            return false;
        }
        it = m_names.emplace(key, name).first;
    }
    item.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::storeHeldPicture(KXImagePathChange& item, bool fileMissing, QString* error) {
    if (!item.set)
        return true;  // an inactive fill keeps its path
    if (const auto done = m_heldPaths.find(item.oldPath); done != m_heldPaths.end()) {
        item.newPath = done->second;
        return true;
    }
    const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(item.oldPath);
    const kx::Image held = cache ? cache->largestHeldImage() : kx::Image();
    KXPhotoNotStored report;
    report.path = item.oldPath;
    report.fileMissing = fileMissing;
    if (cache && !cache->isVectorImage() && !cache->isUnreadable())
        report.fullSize = cache->imageSize();
    QString name = safeFileName(item.oldPath);
    if (name.isEmpty())
        name = QStringLiteral("image.png");
    QString newPath = item.oldPath;
    if (!held.isNull()) {
        const QString written = freeName(nameForWrittenPicture(name));
        const QString target = m_workData + QLatin1Char('/') + written;
        if (const QByteArray encoded = encodeBitmap(held.qimage(), target); !encoded.isEmpty()) {
            if (QString why; !m_write.writeFile(target, encoded, &why)) {
                setError(error, QStringLiteral("Cannot write the image of \"%1\" into the package: %2").arg(item.oldPath, why));
                return false;
            }
            name = written;
            newPath = m_finalData + QLatin1Char('/') + written;
            report.keptSize = held.pixelSize();
        }
    }
    if (report.keptSize.width <= 0) {
        // Nothing to write: the path stays, and its name in "Data" is kept for the file to come back under. A
        // name some other image of the package has taken is no place to come back to: a free one is.
        if (const QString free = freeName(name); free != name) {
            name = free;
            newPath = m_finalData + QLatin1Char('/') + free;
        }
        m_reserved.insert(name);
    }
    report.name = name;
    m_notStored.push_back(report);
    m_heldPaths.emplace(item.oldPath, newPath);
    item.newPath = newPath;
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
