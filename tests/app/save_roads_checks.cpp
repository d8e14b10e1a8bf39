// The standard checks of the save roads (save_roads.h): what a written archive names for its pictures, what an
// opening draws, and which files an opening opens.
#include "save_roads.h"

#include "document/document.h"
#include "document/document_autosave.h"
#include "document/package_images.h"
#include "document/project_image_paths.h"
#include "images/file_utilities.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/photo.h"
#include "model/stored_paths.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace kxroads {

namespace checks {

// Where pictures of a kind are kept as references, found again where they are or by their names: the
// application's folder of the kind, the installed content packs and the person's own clip-art and masks.
QStringList referencePlaces(const QString& category) {
    QStringList places{kx::Bundle::main().resourcePath() + QLatin1Char('/') + category, boxesFolder()};
    if (category == QLatin1String("Mask"))
        places << customMaskFolder();
    if (category == QLatin1String("Clipart"))
        places << customClipartFolder();
    return places;
}

bool liesIn(const QString& path, const QStringList& folders) {
    const QString clean = QDir::cleanPath(path);
    return std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
        return !folder.isEmpty() && clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
    });
}

bool isRegular(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a path of the pages stands for a picture the save listed: its own path before the save, or the
// name it keeps in the package's "Data".
bool isListed(const QString& path, const std::vector<KXPhotoNotStored>& listed) {
    return std::any_of(listed.begin(), listed.end(), [&](const KXPhotoNotStored& picture) {
        return picture.path == path || (!picture.name.isEmpty() && QFileInfo(path).fileName() == picture.name &&
                                        QFileInfo(path).path().endsWith(QLatin1String("/Data")));
    });
}

// The picture paths an archive stores, read as a package's reader meets them, before anything is resolved.
struct StoredPicture {
    enum Kind { Photo, Mask, Frame, Fill } kind;
    QString path;
};

std::vector<StoredPicture> storedPictures(const QString& archive, QString* error) {
    registerModelClasses();
    registerDocumentClasses();
    std::vector<StoredPicture> found;
    const std::optional<QByteArray> bytes = kx::readRegularFile(archive, kx::kMaxArchiveFileBytes, error);
    if (!bytes)
        return found;
    std::vector<std::shared_ptr<KXCanvas>> pages;
    {
        const KXStoredPathsHeld held;
        const auto root = kx::KeyedUnarchiver::unarchiveObjectWithData(*bytes, error);
        if (!root || root->type() != kx::Value::Type::Dictionary)
            return found;
        const auto canvases = root->toDictionary().find(QStringLiteral("canvas"));
        if (canvases == root->toDictionary().end() || canvases->second.type() != kx::Value::Type::Array)
            return found;
        for (const kx::Value& value : canvases->second.toArray())
            if (auto page = value.objectAs<KXCanvas>())
                pages.push_back(std::move(page));
    }
    for (const auto& page : pages) {
        for (KXBackground* fill : fillsOfPage(*page))
            if (const KXHeldFillPaths paths = fill->takeHeldPaths(); paths.customImagePath)
                found.push_back({StoredPicture::Fill, *paths.customImagePath});
        for (KXPhoto* photo : photosOfPage(*page)) {
            const KXHeldPhotoPaths paths = photo->takeHeldPaths();
            if (paths.imagePath)
                found.push_back({StoredPicture::Photo, *paths.imagePath});
            if (paths.maskName)
                found.push_back({StoredPicture::Mask, *paths.maskName});
            if (paths.frameName)
                found.push_back({StoredPicture::Frame, *paths.frameName});
        }
    }
    return found;
}

// The rule: every picture the archive keeps is a file of the package's own "Data", a reference, or a picture
// the save listed; and the save listed no picture whose file it could have stored.
QString checkArchive(Road&, const SaveRecord& record, const OpenRecord&) {
    QString error;
    const std::vector<StoredPicture> stored = storedPictures(record.package + QStringLiteral("/info.xml"), &error);
    if (!error.isEmpty())
        return QStringLiteral("the archive cannot be read: ") + error;
    const bool isTemplate = record.kind == SaveKind::Template;
    const QString data = QDir::cleanPath(record.package) + QStringLiteral("/Data");
    const QStringList maskFolders = referencePlaces(QStringLiteral("Mask"));
    const QStringList frameFolders = referencePlaces(QStringLiteral("Frame"));
    for (const StoredPicture& picture : stored) {
        const QString& path = picture.path;
        if (path.isEmpty())
            continue;
        switch (picture.kind) {
        case StoredPicture::Photo:
            if (isTemplate || KXPhoto::isClipartPath(path))
                continue;  // a template keeps no photo; clip-art is a reference
            break;
        case StoredPicture::Mask:
            if (liesIn(path, maskFolders))
                continue;
            break;
        case StoredPicture::Frame:
            if (liesIn(path, frameFolders))
                continue;
            break;
        case StoredPicture::Fill:
            if (QFileInfo(path).completeBaseName() == QLatin1String("bk_custom"))
                continue;  // the application's placeholder
            break;
        }
        const bool inData = QFileInfo(path).path() == data && isRegular(path);
        if (inData && isImageFileByContent(path))
            continue;
        if (!isListed(path, record.notStored))
            return QStringLiteral("the archive names %1, neither a picture of its \"Data\" nor a reference, and the "
                                  "save did not list it")
                .arg(path);
    }
    for (const KXPhotoNotStored& listed : record.notStored) {
        // A file of the package's own "Data" that held no picture may hold the picture the save wrote in its
        // place now.
        const bool rewritten = QFileInfo(listed.path).path() == data && QFileInfo(listed.path).fileName() == listed.name;
        if (!rewritten && isImageFileByContent(listed.path))
            return QStringLiteral("the save listed %1, whose file holds a picture it could store").arg(listed.path);
    }
    return {};
}

// The opening draws every page as the save left it. A picture the save listed without keeping any picture of
// it draws as nothing on both sides, and is compared too; only a page that names a picture the save wrote
// from the one it held (encoded anew, at the size it held) is left out.
QString comparePages(const std::vector<QImage>& saved, const std::vector<QStringList>& pictures,
                     const std::vector<KXPhotoNotStored>& listed, const std::vector<QImage>& opened,
                     const QString& folder) {
    if (saved.size() != opened.size())
        return QStringLiteral("%1 pages were saved, %2 opened").arg(saved.size()).arg(opened.size());
    std::vector<KXPhotoNotStored> rewritten;
    for (const KXPhotoNotStored& picture : listed)
        if (picture.keptSize.width > 0)
            rewritten.push_back(picture);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const QStringList& names = i < pictures.size() ? pictures[i] : QStringList();
        if (std::any_of(names.begin(), names.end(), [&](const QString& path) { return isListed(path, rewritten); }))
            continue;
        const QImage& a = saved[i];
        const QImage& b = opened[i];
        if (a.size() != b.size())
            return QStringLiteral("page %1 was drawn at another size").arg(i + 1);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                           std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                if (most > 3) {
                    a.save(folder + QStringLiteral("/differs-saved.png"));
                    b.save(folder + QStringLiteral("/differs-opened.png"));
                    return QStringLiteral("page %1 draws otherwise at (%2, %3): %4 became %5 (both kept as %6/differs-*)")
                        .arg(i + 1)
                        .arg(x)
                        .arg(y)
                        .arg(QColor(p).name(), QColor(q).name(), folder);
                }
            }
    }
    return {};
}

// What each page names, saved and opened, to tell a failure apart.
QString namedOnBothSides(const std::vector<QStringList>& saved, const OpenRecord& opened) {
    const std::vector<QStringList> read = opened.project ? picturesOfPages(*opened.project) : std::vector<QStringList>();
    QStringList lines;
    for (std::size_t i = 0; i < std::max(saved.size(), read.size()); ++i)
        lines << QStringLiteral("page %1 saved [%2], opened [%3]")
                     .arg(i + 1)
                     .arg(i < saved.size() ? saved[i].join(QStringLiteral(", ")) : QString(),
                          i < read.size() ? read[i].join(QStringLiteral(", ")) : QString());
    return lines.join(u'\n');
}

QString checkDrawing(Road& road, const SaveRecord& record, const OpenRecord& opened) {
    // A template's photo frames open empty: it draws otherwise by design.
    if (record.kind == SaveKind::Template)
        return {};
    const QString failure = comparePages(record.pages, record.pagePictures, record.notStored, opened.pages, road.world().root);
    return failure.isEmpty() ? failure : failure + u'\n' + namedOnBothSides(record.pagePictures, opened);
}

// Whether an opening of the package may open the file: one of the package's own, or of the places pictures
// are kept as references; the lock a window takes beside the package (project_lock.h); for an autosaved copy,
// its slot's record and the document's package it names.
bool mayOpen(const QString& file, const QString& package) {
    const QString clean = QDir::cleanPath(file);
    QStringList references{kx::Bundle::main().resourcePath()};
    for (const char* category : {"Clipart", "Mask"})
        references << referencePlaces(QString::fromLatin1(category));
    if (clean.startsWith(QDir::cleanPath(package) + QLatin1Char('/')) || liesIn(clean, references))
        return true;
    const QString slot = QFileInfo(package).path();
    if (clean == slot + QStringLiteral("/Autosave.plist"))
        return true;
    if (QFileInfo(clean).path() == slot && QFileInfo(clean).fileName().startsWith(QLatin1Char('.')) &&
        QFileInfo(clean).fileName().contains(QLatin1String(".lock")))
        return true;
    const QString referenced =
        kx::autosaveReferencedPackage(package, [] { return kx::DocumentController::shared().autosaveFolder(); });
    return !referenced.isEmpty() && clean.startsWith(referenced + QLatin1Char('/'));
}

QString checkOpenedFiles(const OpenRecord& opened) {
    // Every opening reads its own archive: a record without it means the kernel's notices were not seen, and
    // the check below would pass on nothing.
    const QString inside = QDir::cleanPath(opened.package) + QLatin1Char('/');
    if (std::none_of(opened.opened.begin(), opened.opened.end(), [&](const QString& file) { return file.startsWith(inside); }))
        return QStringLiteral("no file of %1 was seen opened: the opened files are not recorded").arg(opened.package);
    for (const QString& file : opened.opened)
        if (!mayOpen(file, opened.package))
            return QStringLiteral("the opening of %1 opened %2").arg(opened.package, file);
    return {};
}

}  // namespace checks

std::vector<Checks> standardChecks() {
    using namespace checks;
    Checks rule;
    rule.name = QStringLiteral("what the archive keeps");
    rule.afterSave = checkArchive;
    Checks drawing;
    drawing.name = QStringLiteral("what the opening draws");
    drawing.afterSave = checkDrawing;
    drawing.afterDocumentOpen = [](Road& road, const OpenRecord& opened) {
        const SaveRecord* saved = road.lastSaveOf(opened.package);
        // Only while every file is as it was at that save.
        if (!saved || saved->filesGeneration != road.filesGeneration())
            return QString();
        return comparePages(saved->pages, saved->pagePictures, saved->notStored, opened.pages, road.world().root);
    };
    Checks files;
    files.name = QStringLiteral("what the opening reads");
    files.afterSave = [](Road&, const SaveRecord&, const OpenRecord& opened) { return checkOpenedFiles(opened); };
    files.afterDocumentOpen = [](Road&, const OpenRecord& opened) { return checkOpenedFiles(opened); };
    return {rule, drawing, files};
}

}  // namespace kxroads
