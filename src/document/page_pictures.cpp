#include "document/page_pictures.h"

#include "document/version_info.h"
#include "images/white_flattening.h"
#include "model/canvas.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/bundle_info.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fingerprint file is small: a few hundred bytes a page.
constexpr qint64 kFingerprintFileLimit = 16 * 1024 * 1024;
// No picture of a page comes near this.
constexpr qint64 kPictureLimit = 64 * 1024 * 1024;
constexpr int kPictureSideLimit = 100000;
constexpr std::int64_t kFingerprintFormat = 1;

void addNumberToDigest(QCryptographicHash& hash, double value) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
}

// The absolute paths among the strings of an archive.
std::vector<QString> absolutePaths(const std::vector<QString>& strings) {
    std::set<QString> paths;
    for (const QString& s : strings)
        if (s.startsWith(QLatin1Char('/')) && !s.contains(QChar(0)))
            paths.insert(QDir::cleanPath(s));
    return {paths.begin(), paths.end()};
}

std::atomic<std::int64_t> pagesArchivedAlone{0};

// The state of a file that tells it apart from its earlier contents and from another file put in its place:
// its size, modification time and inode; "-" when there is none.
QByteArray fileState(const struct stat& st) {
    return QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(quint64(st.st_mode & S_IFMT));
}

QByteArray fileState(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("-");
    return fileState(st);
}

// What a drawing of a page reads, in two digests: its archive (the detached copy the page output draws is
// made from it) and the files the archive names by absolute path, each with its state. The archive's is
// empty when the page cannot be archived (its picture is then drawn at every save).
struct PageDigests {
    QByteArray archive;
    QByteArray files;
};

// The digest of the page's archive: the one the project's archive gave when the save made one, otherwise the
// page archived alone (the same digest, see KeyedArchiver::objectDigest).
PageDigests pageDigests(const std::shared_ptr<KXCanvas>& page, const KXPagePictures::FileLocator& locate,
                        KXPagePictures::PathsOfArchives& pathsOfArchives,
                        const QHash<const KXCanvas*, QByteArray>& archivedPages) {
    QByteArray archiveDigest;
    auto known = pathsOfArchives.end();
    if (const auto archived = archivedPages.constFind(page.get()); archived != archivedPages.cend()) {
        archiveDigest = *archived;
        known = pathsOfArchives.find(archiveDigest);
    } else {
        registerDocumentClasses();
        kx::KeyedArchiver archiver;
        archiver.encodeObject(kx::Value(page), QStringLiteral("root"));
        ++pagesArchivedAlone;
        std::vector<QString> strings;
        archiveDigest = archiver.objectDigest(*page, &strings);
        if (!archiveDigest.isEmpty()) {
            // The files an archive names are those it named before.
            known = pathsOfArchives.find(archiveDigest);
            if (known == pathsOfArchives.end())
                known = pathsOfArchives.insert(archiveDigest, {absolutePaths(strings), false});
        }
    }
    if (archiveDigest.isEmpty() || known == pathsOfArchives.end())
        return {};
    known->used = true;
    QCryptographicHash files(QCryptographicHash::Sha256);
    for (const QString& path : known->paths) {
        files.addData(path.toUtf8());
        files.addData(QByteArrayView("\n"));
        files.addData(fileState(locate ? locate(path) : path));
        files.addData(QByteArrayView("\n"));
    }
    return {std::move(archiveDigest), files.result()};
}

// The fingerprint of the page's picture in the box.
QByteArray pictureKey(const PageDigests& digests, const kx::Size& box) {
    if (digests.archive.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(digests.archive);
    hash.addData(digests.files);
    for (const double number : {box.width, box.height})
        addNumberToDigest(hash, number);
    return hash.result();
}

QByteArray sha256(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Which program drew the pictures of a fingerprint file: another version may draw a page otherwise.
QString drawingProgram() {
    return bundleVersion();
}

// The pixel size a JPEG stream's frame header gives; an empty size when the bytes are not a JPEG stream
// with a frame header before its first scan.
QSize jpegFrameSize(const QByteArray& bytes) {
    const auto byte = [&bytes](qsizetype i) { return std::uint8_t(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    qsizetype pos = 2;
    while (pos + 1 < bytes.size()) {
        if (byte(pos) != 0xFF)
            return {};
        const std::uint8_t marker = byte(pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA || pos + 2 > bytes.size())
            return {};
        const qsizetype length = (qsizetype(byte(pos)) << 8) | byte(pos + 1);
        if (length < 2 || pos + length > bytes.size())
            return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7)
                return {};
            return QSize((int(byte(pos + 5)) << 8) | byte(pos + 6), (int(byte(pos + 3)) << 8) | byte(pos + 4));
        }
        pos += length;
    }
    return {};
}

bool isPictureFileName(const QString& name) {
    return name == QLatin1String("Thumbnail.jpg") || name == QLatin1String("Preview.pdf");
}

}  // namespace

QByteArray pictureJpegData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(70);
    // A JPEG keeps no transparency: the page is laid on white, as every output shows it.
    return writer.write(kx::flattenOnWhite(image)) ? bytes : QByteArray();
}

KXPagePictures::Picture KXPagePictures::pictureOfPage(const std::shared_ptr<KXCanvas>& page, const kx::Size& box,
                                                      const Renderer& render, std::uint64_t rendererGeneration,
                                                      const FileLocator& locate) {
    const PageDigests digests = pageDigests(page, locate, m_pathsOfArchives, m_archivedPages);
    const QByteArray key = pictureKey(digests, box);
    m_requests.push_back({page.get(), box, digests.files, key});
    if (!key.isEmpty()) {
        if (auto it = m_pictures.find(key); it != m_pictures.end() && it->generation == rendererGeneration) {
            if (readStored(*it)) {
                it->used = true;
                return it->picture;
            }
            m_pictures.erase(it);
        }
    }
    ++m_drawn;
    const QImage image = render(*page, box).qimage();
    Picture picture{image.isNull() ? QByteArray() : pictureJpegData(image), image.size()};
    // A page that gave no picture is drawn again next time: it may give one then.
    if (!key.isEmpty() && !picture.jpeg.isEmpty())
        m_pictures.insert(key, Entry{picture, sha256(picture.jpeg), rendererGeneration, {}, true});
    return picture;
}

bool KXPagePictures::readStored(Entry& entry) {
    if (entry.stored.file.isEmpty())
        return true;
    const Stored stored = std::exchange(entry.stored, Stored{});
    // The file itself, never one a link in its place points at, read where the fingerprint says.
    const int fd = ::open(QFile::encodeName(stored.file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray bytes;
    bool unchanged = false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && stored.offset <= qint64(st.st_size) - stored.length) {
        // A file in the state its save left it in holds the bytes that save wrote, whose digest is known.
        unchanged = !stored.fileState.isEmpty() && sha256(fileState(st)) == stored.fileState;
        bytes.resize(qsizetype(stored.length));
        qint64 done = 0;
        while (done < stored.length) {
            const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(stored.length - done), off_t(stored.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(qsizetype(done));
    }
    ::close(fd);
    if (bytes.size() != stored.length || (!unchanged && sha256(bytes) != stored.digest))
        return false;
    // The bytes go into the preview as a JPEG image of the size the fingerprint gives: they must be one.
    if (jpegFrameSize(bytes) != entry.picture.size)
        return false;
    entry.picture.jpeg = std::move(bytes);
    entry.digest = stored.digest;
    return true;
}

QByteArray KXPagePictures::fingerprintFile(const std::vector<std::shared_ptr<KXCanvas>>& pages,
                                           const QByteArray& packageArchive, const QString& folder,
                                           const std::map<QString, QByteArray>& written) const {
    kx::ValueArray pictures;
    // The pictures lie in each file in the order they were asked for: each search starts past the last find.
    std::map<QString, qsizetype> searchFrom;
    for (const Request& request : m_requests) {
        const auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.get() == request.page; });
        const auto it = m_pictures.constFind(request.key);
        if (page == pages.end() || request.key.isEmpty() || it == m_pictures.cend() || !it->stored.file.isEmpty())
            continue;
        const QByteArray& jpeg = it->picture.jpeg;
        for (const auto& [name, bytes] : written) {
            // The writer of the file takes the JPEG bytes as they are; a picture not found in them is left out.
            qsizetype& from = searchFrom[name];
            qsizetype offset = bytes.indexOf(jpeg, from);
            if (offset < 0)
                offset = bytes.indexOf(jpeg);
            if (offset < 0)
                continue;
            from = offset + jpeg.size();
            pictures.push_back(kx::ValueDictionary{
                {QStringLiteral("page"), kx::Value(qint64(page - pages.begin()))},
                {QStringLiteral("boxWidth"), kx::Value(request.box.width)},
                {QStringLiteral("boxHeight"), kx::Value(request.box.height)},
                {QStringLiteral("files"), kx::Value(request.files)},
                {QStringLiteral("file"), kx::Value(name)},
                {QStringLiteral("offset"), kx::Value(qint64(offset))},
                {QStringLiteral("length"), kx::Value(qint64(jpeg.size()))},
                {QStringLiteral("digest"), kx::Value(it->digest)},
                {QStringLiteral("width"), kx::Value(it->picture.size.width())},
                {QStringLiteral("height"), kx::Value(it->picture.size.height())},
            });
            break;
        }
    }
    if (pictures.empty() || packageArchive.isEmpty())
        return {};
    // The state of each file as written, by its digest (of one length whatever the numbers, so the file's
    // size does not vary from one save to the next): the first save after an opening reads a file still in
    // that state without working out the digests of its pictures again.
    kx::ValueDictionary states;
    for (const auto& [name, bytes] : written) {
        struct stat st;
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            qint64(st.st_size) == qint64(bytes.size()))
            states.emplace(name, kx::Value(sha256(fileState(st))));
    }
    const kx::ValueDictionary root{
        {QStringLiteral("format"), kx::Value(kFingerprintFormat)},
        {QStringLiteral("drawnBy"), kx::Value(drawingProgram())},
        {QStringLiteral("archive"), kx::Value(sha256(packageArchive))},
        {QStringLiteral("pictures"), kx::Value(std::move(pictures))},
        {QStringLiteral("fileStates"), kx::Value(std::move(states))},
    };
    return kx::writePropertyList(kx::Value(root), kx::PropertyListFormat::Binary);
}

void KXPagePictures::adoptStoredPictures(const QString& quickLookFolder, const QByteArray& packageArchive,
                                         const std::vector<std::shared_ptr<KXCanvas>>& pages,
                                         std::uint64_t rendererGeneration) {
    const std::optional<QByteArray> bytes =
        kx::readRegularFile(quickLookFolder + QLatin1Char('/') + KXPreviewFingerprintsName, kFingerprintFileLimit);
    if (!bytes)
        return;
    const std::optional<kx::Value> root = kx::readPropertyList(*bytes);
    if (!root || root->type() != kx::Value::Type::Dictionary)
        return;
    const kx::ValueDictionary& top = root->toDictionary();
    const auto field = [](const kx::ValueDictionary& dictionary, const char* name, kx::Value::Type type) -> const kx::Value* {
        const auto it = dictionary.find(QString::fromLatin1(name));
        return it != dictionary.end() && it->second.type() == type ? &it->second : nullptr;
    };
    const kx::Value* format = field(top, "format", kx::Value::Type::Integer);
    const kx::Value* drawnBy = field(top, "drawnBy", kx::Value::Type::String);
    const kx::Value* archive = field(top, "archive", kx::Value::Type::Data);
    const kx::Value* list = field(top, "pictures", kx::Value::Type::Array);
    // Optional: without a file's state, its pictures' digests are checked.
    const kx::Value* states = field(top, "fileStates", kx::Value::Type::Dictionary);
    // Pictures of other pages than those just read (the archive was written since) are of no use.
    if (!format || format->toInteger() != kFingerprintFormat || !drawnBy || drawnBy->toString() != drawingProgram() ||
        !archive || archive->toData() != sha256(packageArchive) || !list)
        return;
    // All or nothing: a file damaged anywhere is not trusted anywhere.
    std::map<std::int64_t, PageDigests> digests;
    QHash<QByteArray, Entry> adopted;
    for (const kx::Value& item : list->toArray()) {
        if (item.type() != kx::Value::Type::Dictionary)
            return;
        const kx::ValueDictionary& picture = item.toDictionary();
        const kx::Value* page = field(picture, "page", kx::Value::Type::Integer);
        const kx::Value* boxWidth = field(picture, "boxWidth", kx::Value::Type::Real);
        const kx::Value* boxHeight = field(picture, "boxHeight", kx::Value::Type::Real);
        const kx::Value* files = field(picture, "files", kx::Value::Type::Data);
        const kx::Value* file = field(picture, "file", kx::Value::Type::String);
        const kx::Value* offset = field(picture, "offset", kx::Value::Type::Integer);
        const kx::Value* length = field(picture, "length", kx::Value::Type::Integer);
        const kx::Value* digest = field(picture, "digest", kx::Value::Type::Data);
        const kx::Value* width = field(picture, "width", kx::Value::Type::Integer);
        const kx::Value* height = field(picture, "height", kx::Value::Type::Integer);
        if (!page || page->toInteger() < 0 || page->toInteger() >= std::int64_t(pages.size()) || !boxWidth || !boxHeight || !files ||
            !file || !isPictureFileName(file->toString()) || !offset || offset->toInteger() < 0 || !length ||
            length->toInteger() <= 0 || length->toInteger() > kPictureLimit || !digest || digest->toData().size() != 32 ||
            !width || !height || width->toInteger() < 1 || width->toInteger() > kPictureSideLimit || height->toInteger() < 1 ||
            height->toInteger() > kPictureSideLimit || !(width->toInteger() <= std::ceil(boxWidth->toDouble())) ||
            !(height->toInteger() <= std::ceil(boxHeight->toDouble())))
            return;
        auto pageDigest = digests.find(page->toInteger());
        if (pageDigest == digests.end())
            pageDigest = digests.emplace(page->toInteger(), pageDigests(pages[std::size_t(page->toInteger())], {}, m_pathsOfArchives, m_archivedPages)).first;
        // A file the page shows that changed since the picture was drawn: the page is drawn again.
        if (pageDigest->second.files != files->toData())
            continue;
        const QByteArray key = pictureKey(pageDigest->second, {boxWidth->toDouble(), boxHeight->toDouble()});
        if (key.isEmpty())
            continue;
        Entry entry;
        entry.picture.size = QSize(int(width->toInteger()), int(height->toInteger()));
        entry.generation = rendererGeneration;
        QByteArray fileStateThen;
        if (states)
            if (const auto state = states->toDictionary().find(file->toString());
                state != states->toDictionary().end() && state->second.type() == kx::Value::Type::Data)
                fileStateThen = state->second.toData();
        entry.stored = {quickLookFolder + QLatin1Char('/') + file->toString(), offset->toInteger(), length->toInteger(),
                        digest->toData(), std::move(fileStateThen)};
        adopted.insert(key, std::move(entry));
    }
    for (auto it = adopted.begin(); it != adopted.end(); ++it)
        if (!m_pictures.contains(it.key()))
            m_pictures.insert(it.key(), std::move(*it));
}

void KXPagePictures::takeArchive(const kx::KeyedArchiver& archiver, const std::vector<std::shared_ptr<KXCanvas>>& pages) {
    m_archivedPages.clear();
    for (const auto& page : pages) {
        QByteArray digest = archiver.objectDigest(*page);
        if (digest.isEmpty())
            continue;  // archived alone when its picture is asked for
        // The files an archive names are those it named before: only an archive not seen yet is read for them.
        if (!m_pathsOfArchives.contains(digest)) {
            std::vector<QString> strings;
            archiver.objectDigest(*page, &strings);
            m_pathsOfArchives.insert(digest, {absolutePaths(strings), false});
        }
        m_archivedPages.insert(page.get(), std::move(digest));
    }
}

void KXPagePictures::dropArchive() {
    m_archivedPages.clear();
}

std::int64_t KXPagePictures::pagesArchivedAloneCount() {
    return pagesArchivedAlone;
}

void KXPagePictures::forgetUnused() {
    m_requests.clear();
    for (auto it = m_pathsOfArchives.begin(); it != m_pathsOfArchives.end();) {
        if (!it->used) {
            it = m_pathsOfArchives.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (!it->used) {
            it = m_pictures.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
}
