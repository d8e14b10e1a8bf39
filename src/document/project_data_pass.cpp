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
#include "model/frame.h"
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
#include <set>

#include <sys/stat.h>

using kx::setError;

namespace {

// Whether something regular (not a symlink) exists at the path.
bool isRegularFile(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 regularFileSize(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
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

// The files a single-image frame finds beside its image: its grey mask, else its margins.
const QStringList kFrameCompanions{QStringLiteral("jpg"), QStringLiteral("frm")};

}  // namespace

// One picture path of the pages, however many objects name it, and what the save does with it.
struct KXDataPass::Image {
    enum class Kind {
        Own,        // a file of the package written, named by the path: linked under its own name
        Elsewhere,  // a file from elsewhere (a person's folder, another package): stored under a free name
        Cache,      // a picture known only to the image cache (a remote one)
        Held,       // no picture in its file: written from the picture the image cache holds of it
        Waits,      // no picture at hand: waits on its name in "Data"
    };
    QString path;
    Kind kind = Kind::Waits;
    bool frame = false;       // named as a single-image frame: its mask and margins files go with it
    QString source;           // Own, Elsewhere: the canonical path of its file
    bool readable = true;     // Own, Elsewhere: whether the file holds a picture (else it travels as it is)
    bool fileMissing = true;  // no file at all, rather than one that holds no picture
    kx::Image held;           // Held: the largest picture the image cache holds of it
    QString newPath;          // empty: the path stays
    std::size_t order = 0;    // its place among the pictures of the pages
};

KXDataPass::KXDataPass(const QString& finalPackage, kx::PackageWrite& write, const KXDataPassPlaces& places,
                       const std::map<QString, KXWrittenCopy>& earlierCopies)
    : m_write(write), m_finalData(finalPackage + QLatin1Char('/') + KXPackageDataName),
      m_workData(write.workPath() + QLatin1Char('/') + KXPackageDataName),
      m_oldData(isLinkFreeInside(finalPackage, m_finalData) ? canonical(m_finalData) : QString()),
      m_linksOwnData(places.linksOwnPackage), m_ownedFolder(canonical(places.ownedFolder)),
      m_earlierCopies(earlierCopies),
      m_dataNames([this](const QString& name) { return m_write.isFree(m_workData + QLatin1Char('/') + name); }) {
    if (!places.ownPackage.isEmpty()) {
        const QString data = places.ownPackage + QLatin1Char('/') + KXPackageDataName;
        if (isLinkFreeInside(places.ownPackage, data))
            m_ownData = canonical(data);
    }
}

KXDataPass::~KXDataPass() = default;

std::vector<KXPhotoNotStored> KXDataPass::notStored() const {
    std::vector<KXPhotoNotStored> told;
    for (const auto& [order, picture] : m_notStored)
        told.push_back(picture);
    return told;
}

bool KXDataPass::isFileOf(const QString& folder, const QString& canonicalPath) {
    return !folder.isEmpty() && !canonicalPath.isEmpty() && QFileInfo(canonicalPath).absolutePath() == folder &&
           isRegularFile(canonicalPath);
}

bool KXDataPass::run(const std::vector<std::shared_ptr<KXCanvasLayer>>& layers, std::vector<KXImagePathChange>& changes,
                     QString* error) {
    // A package always has its "Data"; a template only when it carries pictures.
    if (m_photos && !ensureDataFolder(error))
        return false;
    // Every picture path of the pages, with the object that names it; one entry a path, in page order.
    std::vector<std::pair<KXImagePathChange, std::size_t>> references;
    std::vector<Image> images;
    QHash<QString, std::size_t> imageOfPath;
    const auto add = [&](const QString& path, bool frame, std::function<void(const QString&)> set) {
        auto found = imageOfPath.constFind(path);
        if (found == imageOfPath.constEnd()) {
            found = imageOfPath.insert(path, images.size());
            images.push_back({});
            images.back().path = path;
            images.back().order = *found;
        }
        images[*found].frame = images[*found].frame || frame;
        references.push_back({{std::move(set), path, {}}, *found});
    };
    // Masks and frames of the application, of the content packs and the person's own stay references.
    KXReferenceFolders folders;
    const auto isReference = [&folders](const QString& path, const QString& category) {
        return referenceIn(path, folders.of(category)).isReference;
    };
    for (const auto& layer : layers) {
        KXCanvas& page = *layer->canvas();
        for (KXBackground* fill : fillsOfPage(page)) {
            const QString path = fill->customImagePath();
            if (!path.isEmpty() && !isPlaceholderImage(path))
                add(path, false, [fill](const QString& p) { fill->setCustomImagePath(p); });
        }
        for (KXPhoto* photo : photosOfPage(page)) {
            if (m_photos && !photo->isClipart() && !photo->imagePath().isEmpty())
                add(photo->imagePath(), false, [photo](const QString& p) { photo->repointImagePath(p); });
            if (const QString& mask = photo->maskName(); !mask.isEmpty() && !isReference(mask, QStringLiteral("Mask")))
                add(mask, false, [photo](const QString& p) { photo->repointMask(p); });
            if (const std::shared_ptr<KXFrame>& frame = photo->frame();
                frame && frame->style() == KXFrameStyleSingleImage && !frame->name().isEmpty() &&
                !isReference(frame->name(), QStringLiteral("Frame")))
                add(frame->name(), true, [frame](const QString& p) { frame->repoint(p); });
        }
    }
    using Kind = Image::Kind;
    for (Image& image : images)
        plan(image);
    reserveNamedFiles(images);
    // The package's own files keep their names, and the pictures that wait keep theirs, before pictures
    // written from memory and files from elsewhere are named.
    for (Image& image : images)
        if (image.kind == Kind::Own && !storeOwn(image, error))
            return false;
    for (Image& image : images)
        if (image.kind == Kind::Waits && !waitOnName(image, error))
            return false;
    for (Image& image : images)
        if (image.kind == Kind::Held && !storeHeldPicture(image, error))
            return false;
    for (Image& image : images) {
        const bool stored = image.kind == Kind::Elsewhere ? storeFromElsewhere(image, error)
                            : image.kind == Kind::Cache   ? storeFromCache(image, error)
                                                          : true;
        if (!stored)
            return false;
    }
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

void KXDataPass::reserveNamedFiles(const std::vector<Image>& images) {
    for (const Image& image : images) {
        if (!image.source.isEmpty())
            m_namedFiles.insert(image.source);
        if (!image.frame)
            continue;
        // A frame's mask and margins files beside it, where it is now or where its path says it was: the
        // files its companions are taken from.
        for (const QString& frame : {image.source, image.path}) {
            if (frame.isEmpty() || QDir::isRelativePath(frame))
                continue;
            for (const QString& extension : kFrameCompanions)
                if (const QString companion = companionName(frame, extension); companion != frame)
                    if (const QString file = canonicalOf(companion); !file.isEmpty())
                        m_namedFiles.insert(file);
        }
    }
}

void KXDataPass::plan(Image& image) {
    using Kind = Image::Kind;
    const QString& path = image.path;
    if (path.contains(QLatin1String("://"))) {
        image.kind = Kind::Cache;
        return;
    }
    // A relative path is never read against the folder the program runs in: it has no file.
    const QString file = QDir::isRelativePath(path) ? QString() : canonicalOf(path);
    if (file.isEmpty() || !isRegularFile(file)) {
        image.fileMissing = file.isEmpty();
        decideLost(image);
        return;
    }
    image.source = file;
    if (isFileOf(m_oldData, file)) {
        image.kind = Kind::Own;
        image.readable = isImageFileByContent(file);
    } else {
        // A file from elsewhere is copied in once it is known to be one that may be: never through a link
        // inside a package. It is checked again when it is copied, from the descriptor it is copied from.
        const kx::FileToRead probe(file);
        if (!isOpenedWithoutLink(path, probe.fd())) {
            image.source.clear();
            image.fileMissing = false;
            decideLost(image);
            return;
        }
        image.kind = Kind::Elsewhere;
        image.readable = isImageFileByContent(probe.fd(), path);
    }
    if (!image.readable)
        decideLost(image);
}

void KXDataPass::decideLost(Image& image) {
    using Kind = Image::Kind;
    if (!image.source.isEmpty())
        image.fileMissing = false;
    const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
    image.held = cache ? cache->largestHeldImage() : kx::Image();
    if (!image.held.isNull()) {
        image.kind = Kind::Held;
        return;
    }
    // A file of a package travels along whatever it holds (a save deletes nothing); any other picture waits.
    if (image.source.isEmpty() || (image.kind != Kind::Own && !isInsideAnyPackage(image.source))) {
        image.source.clear();
        image.kind = Kind::Waits;
    }
}

bool KXDataPass::storeOwn(Image& image, QString* error) {
    auto it = m_names.find(image.source);
    if (it == m_names.end()) {
        const QString name = QFileInfo(image.source).fileName();
        m_dataNames.take(name);
        if (!link(image.source, name, image.path, error))
            return false;
        it = m_names.emplace(image.source, name).first;
    }
    if (image.frame && !storeFrameCompanions(image.source, it->second, true, error))
        return false;
    if (!image.readable)
        tellNotStored(image, it->second, {});
    image.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::waitOnName(Image& image, QString* error) {
    const QString wanted = dataNameOf(image.path);
    if (wanted.isEmpty()) {
        tellNotStored(image, QString(), {});
        return true;
    }
    const QStringList companions = image.frame ? kFrameCompanions : QStringList();
    bool free = !m_dataNames.isTaken(wanted);
    for (const QString& extension : companions)
        free = free && !m_dataNames.isTaken(companionName(wanted, extension));
    // A name another file of the package has taken is no place to come back to: the picture waits on a free
    // one instead, and its path names it.
    if (!free) {
        const QString name = m_dataNames.takeFree(wanted, companions);
        image.newPath = m_finalData + QLatin1Char('/') + name;
        tellNotStored(image, name, {});
        // A frame draws with its mask or margins without its image: those travel under its name.
        return !image.frame || storeFrameCompanions(image.path, name, false, error);
    }
    m_dataNames.take(wanted);
    for (const QString& extension : companions)
        m_dataNames.take(companionName(wanted, extension));
    // A file put back under that name into the document's own package is this picture's, unless another
    // picture of the pages names it. Another package's file (the one a save as replaces, an old autosave)
    // never is.
    const QString back = m_ownData.isEmpty() ? QString() : m_ownData + QLatin1Char('/') + wanted;
    if (!back.isEmpty() && isRegularFile(back) && !m_namedFiles.count(back)) {
        const bool linkable = isFileOf(m_oldData, back) || m_linksOwnData;
        if (isImageFileByContent(back)) {
            if (!ensureDataFolder(error))
                return false;
            QString why;
            if (!(linkable ? m_write.linkFile(back, m_workData + QLatin1Char('/') + wanted, &why)
                           : m_write.copyFile(back, m_workData + QLatin1Char('/') + wanted, &why))) {
                setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(image.path, why));
                return false;
            }
            m_names.emplace(back, wanted);
            if (image.frame && !storeFrameCompanions(back, wanted, linkable, error))
                return false;
            image.newPath = m_finalData + QLatin1Char('/') + wanted;
            return true;
        }
        // A file of the package written that holds no picture travels along as it is.
        if (isFileOf(m_oldData, back)) {
            if (!link(back, wanted, image.path, error))
                return false;
            image.fileMissing = false;
        }
    }
    tellNotStored(image, wanted, {});
    return !image.frame || storeFrameCompanions(image.path, wanted, false, error);
}

bool KXDataPass::storeFrameCompanions(const QString& source, const QString& name, bool linkable, QString* error) {
    for (const QString& extension : kFrameCompanions) {
        const QString target = companionName(name, extension);
        const QString from = companionName(source, extension);
        if (target == name || from == source)
            continue;  // a frame image that is a JPEG file is its own mask
        m_dataNames.take(target);
        if (QDir::isRelativePath(from))
            continue;
        // Only what the frame would read: a plain file, a picture for its mask, a small margins file.
        const qint64 size = regularFileSize(from);
        if (size < 0 || (extension == QLatin1String("jpg") ? !isImageFileByContent(from) : size > KXFrameMargin::maximumFileSize))
            continue;
        if (!m_write.isFree(m_workData + QLatin1Char('/') + target))
            continue;  // stored already, as the frame's or as a picture of its own
        QString why;
        if (!ensureDataFolder(error))
            return false;
        // Files of the package written, or of the own package an autosaved copy links, are linked as well.
        const QString file = canonical(from);
        const bool link = linkable || isFileOf(m_oldData, file) || (m_linksOwnData && isFileOf(m_ownData, file));
        if (!(link ? m_write.linkFile(from, m_workData + QLatin1Char('/') + target, &why)
                   : m_write.copyFile(from, m_workData + QLatin1Char('/') + target, &why))) {
            setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(from, why));
            return false;
        }
        // A picture of the pages that is this very file is stored under this name too.
        m_names.emplace(file, target);
    }
    return true;
}

QString KXDataPass::takeFreeName(const Image& image, const QString& wanted) {
    return m_dataNames.takeFree(wanted, image.frame ? kFrameCompanions : QStringList());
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

namespace {

// The file at the path told apart from any other and from its own earlier contents; empty when there is none.
// Its change time is what tells a rewritten file apart: anyone may put a file's modification time back (as
// "cp -p" or "rsync -t" do after rewriting it in place), while the change time follows every write and no
// one but the kernel sets it. A link made to the file or removed from it changes it too, so the state of a
// copy is taken once its package is written.
QString copyState(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2:%3:%4.%5:%6.%7")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

}  // namespace

std::map<QString, KXWrittenCopy> writtenCopies(const std::map<QString, QString>& copies, const QString& package) {
    std::map<QString, KXWrittenCopy> written;
    const QString data = package + QLatin1Char('/') + KXPackageDataName + QLatin1Char('/');
    for (const auto& [key, name] : copies)
        if (QString file = copyState(data + name); !file.isEmpty())
            written.emplace(key, KXWrittenCopy{name, std::move(file)});
    return written;
}

QString KXDataPass::copiedImageKey(const QString& canonicalPath) {
    const QString state = copyState(canonicalPath);
    return state.isEmpty() ? state : canonicalPath + QLatin1Char('\n') + state;
}

QString KXDataPass::earlierCopy(const QString& copyKey) const {
    const auto it = copyKey.isEmpty() || m_oldData.isEmpty() ? m_earlierCopies.end() : m_earlierCopies.find(copyKey);
    if (it == m_earlierCopies.end())
        return {};
    const QString path = m_oldData + QLatin1Char('/') + it->second.name;
    // The copy may have been changed in the package since (overwritten, emptied, the package written anew by
    // another project): such a copy is not reused, the file is copied again.
    return copyState(path) == it->second.file && isRegularFile(path) && isImageFileByContent(path) ? path : QString();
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

bool KXDataPass::storeFromElsewhere(Image& image, QString* error) {
    using Kind = Image::Kind;
    auto it = m_names.find(image.source);
    if (it == m_names.end()) {
        // Opened once for its copy and checked again there: the file checked is the file copied, whatever
        // took its path since it was first looked at.
        const auto source = std::make_shared<const kx::FileToRead>(image.source);
        if (!isOpenedWithoutLink(image.path, source->fd())) {
            image.source.clear();
            image.fileMissing = false;
            decideLost(image);
        } else if (image.readable && !isImageFileByContent(source->fd(), image.path)) {
            image.readable = false;  // changed since it was first looked at
            decideLost(image);
        }
        if (image.kind == Kind::Held)
            return storeHeldPicture(image, error);
        if (image.kind == Kind::Waits)
            return waitOnName(image, error);
        const QString name = takeFreeName(image, dataNameOf(image.source));
        const QString target = m_workData + QLatin1Char('/') + name;
        const bool ownFile = isFileOf(m_ownData, image.source);
        const QString copyKey = ownFile ? QString() : copiedImageKey(image.source);
        const QString earlier = earlierCopy(copyKey);
        // A person's own photo is never linked: a change they make to it in place would reach the package.
        // A file of the own package is one a save checked and wrote, and a file of the owned folder one only
        // this program writes: an autosaved copy links them.
        const bool linkable = (ownFile && m_linksOwnData) ||
                              (!m_ownedFolder.isEmpty() && image.source.startsWith(m_ownedFolder + QLatin1Char('/')));
        if (!ensureDataFolder(error))
            return false;
        QString why;
        const bool stored = !earlier.isEmpty() || linkable ? m_write.linkFile(!earlier.isEmpty() ? earlier : image.source, target, &why)
                                                           : m_write.cloneFile(source, target, &why);
        if (!stored) {
            setError(error, QStringLiteral("Cannot copy \"%1\" into the package: %2").arg(image.path, why));
            return false;
        }
        if (!copyKey.isEmpty())
            m_copies[copyKey] = name;
        it = m_names.emplace(image.source, name).first;
        if (image.frame && !storeFrameCompanions(image.source, name, linkable, error))
            return false;
    } else if (image.frame && !storeFrameCompanions(image.source, it->second, false, error)) {
        return false;
    }
    if (!image.readable)
        tellNotStored(image, it->second, {});
    image.newPath = m_finalData + QLatin1Char('/') + it->second;
    return true;
}

bool KXDataPass::storeFromCache(Image& image, QString* error) {
    const QString key = QStringLiteral("cache:") + image.path;
    auto it = m_names.find(key);
    if (it == m_names.end()) {
        const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
        const QString name = dataNameOf(QUrl(image.path).path());
        const kx::Image original = cache && !name.isEmpty() ? cache->originalImage() : kx::Image();
        // Named only once there is something to write: a name given out stays taken.
        const QByteArray encoded = original.isNull() ? QByteArray() : encodeBitmap(original.qimage(), name);
        if (encoded.isEmpty()) {
            // Nothing of it in memory (or no encoder for that format): it waits on its name.
            image.kind = Image::Kind::Waits;
            return waitOnName(image, error);
        }
        const QString written = takeFreeName(image, name);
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
        const QString written = takeFreeName(image, wanted);
        if (!writePicture(written, encoded, image.path, error))
            return false;
        image.newPath = m_finalData + QLatin1Char('/') + written;
        tellNotStored(image, written, image.held.pixelSize());
        return true;
    }
    // No encoder for the picture: it waits as one without a picture.
    image.kind = Image::Kind::Waits;
    return waitOnName(image, error);
}

void KXDataPass::tellNotStored(const Image& image, const QString& name, const kx::Size& keptSize) {
    KXPhotoNotStored report;
    report.path = image.path;
    report.name = name;
    report.keptSize = keptSize;
    report.fileMissing = image.fileMissing;
    const KXCachePtr cache = KXCacheManager::cacheManager().caches().value(image.path);
    if (cache && !cache->isVectorImage())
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
