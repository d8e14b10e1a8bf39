// Reading a project: packages, template folders, bare archives and the files of the XML project format,
// and the checks of every image path a package stores (checkPhoto, checkFill) before anything is read
// through it.
#include "document/project.h"

#include "document/data_names.h"
#include "document/document.h"
#include "document/package_images.h"
#include "document/package_paths.h"
#include "document/project_files.h"
#include "document/project_image_paths.h"
#include "document/xml_conversion.h"
#include "images/file_utilities.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"
#include "model/photo.h"
#include "model/stored_paths.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/error_out.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/undo_manager.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

using kx::setError;

namespace {

// Converts a file of the XML project format into pages and sorts the names of what it could not find into
// the missing lists: photos, masks, and the application's other resources (clip-art, backgrounds, frames).
bool readXMLProjectFile(const QString& path, bool templateFile, const KXProject::ResourceLookup& lookup,
                        KXProject::XMLProjectContent* content, QString* error) {
    KXXMLConversion conversion;
    const bool read = templateFile ? loadXMLTemplateWithPath(path, &conversion, error, lookup)
                                   : loadOldProjectWithPath(path, &conversion, error, lookup);
    if (!read)
        return false;
    content->pages = std::move(conversion.pages);
    for (const QString& entry : conversion.missingResources) {
        const qsizetype slash = entry.indexOf(u'/');
        const QString category = entry.left(std::max<qsizetype>(slash, 0));
        const QString name = entry.mid(slash + 1);
        if (category == QLatin1String("Photo"))
            content->missingPhotos.append(name);
        else if (category == QLatin1String("Mask"))
            content->missingMasks.append(name);
        else
            content->missingCliparts.append(name);
    }
    return true;
}

// A relative path names no file: it would be read against whatever folder the program runs in.
bool isFileAt(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
}

}  // namespace


struct KXProject::Loaded {
    std::vector<std::shared_ptr<KXCanvas>> pages;
    std::shared_ptr<KXDocumentAttribute> docAttribute;
    QString packagePath;
    // The package or template folder that the stored image paths may lead into; empty for a bare archive.
    QString folder;
    // The package an autosaved copy refers to, whose own files its stored image paths may lead to as well;
    // empty for any other package.
    QString referencedPackage;
    QStringList missingPhotos, missingCliparts, missingMasks;
};

namespace {

// Whether a page size from a file covers at least one pixel each way: a page without area can be neither
// shown nor drawn into its package's pictures.
bool hasArea(const kx::Size& pixels) {
    return std::isfinite(pixels.width) && std::isfinite(pixels.height) && pixels.width >= 1 && pixels.height >= 1;
}

void addOnce(QStringList& list, const QString& name) {
    if (!name.isEmpty() && !list.contains(name, Qt::CaseInsensitive))
        list.append(name);
}

// Where a picture that was found nowhere the package may read waits until its file is back: the package's own
// "Data" under the stored file name (where a copied or moved package finds its pictures), when nothing at all
// is there now. Empty without a link-free "Data" or a usable name: the object then keeps no path. The object
// read names nothing else, so nothing it names is read outside the package, and no other object is bound by
// what this one was refused.
QString placeInData(const QString& stored, const QString& dataFolder) {
    const QString place = dataPlaceOf(stored, dataFolder);
    return !place.isEmpty() && nothingExistsAt(place) ? place : QString();
}

// Where clip-art that was found nowhere and whose stored path names some other file is kept: the place its
// category and name take among the application's clip-art, when nothing is there. Found again by its name
// once it is installed.
QString clipartPlace(const QString& stored) {
    const QString category = safeFileName(QFileInfo(stored).path());
    const QString name = safeFileName(stored);
    const QString clipart = resourceCategoryFolder(QStringLiteral("Clipart"));
    if (category.isEmpty() || name.isEmpty() || clipart.isEmpty())
        return {};
    const QString place = clipart + QLatin1Char('/') + category + QLatin1Char('/') + name;
    return nothingExistsAt(place) ? place : QString();
}

// Where a resource image of the category that was found nowhere, and whose stored path names some other
// file, is kept: its place below the application's folder of that category (the part of the stored path
// below the category's name), when nothing is there. Found again by its name once it is installed.
QString resourcePlace(const QString& stored, const QString& category) {
    const QStringList parts = QDir::cleanPath(stored).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype below = parts.size() - 2;
    while (below >= 0 && parts[below].compare(category, Qt::CaseInsensitive) != 0)
        --below;
    const QStringList tail = below < 0 ? QStringList{safeFileName(stored)} : parts.mid(below + 1);
    const QString folder = resourceCategoryFolder(category);
    if (folder.isEmpty() || tail.contains(QStringLiteral("..")) || tail.contains(QStringLiteral(".")) ||
        tail.contains(QString()))
        return {};
    const QString place = folder + QLatin1Char('/') + tail.join(QLatin1Char('/'));
    return nothingExistsAt(place) ? place : QString();
}

QString withExtension(const QString& name, const QString& extension) {
    const QFileInfo info(name);
    return info.completeBaseName() + QLatin1Char('.') + extension;
}

}  // namespace

QString KXProject::imageInFolder(const QString& folder, const QStringList& wanted, const QString& category) {
    auto it = m_listingCache.find(folder);
    if (it == m_listingCache.end()) {
        QStringList files = imageFilesInFolder(folder);
        std::sort(files.begin(), files.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        it = m_listingCache.emplace(folder, std::move(files)).first;
    }
    // Found by its name only where a path to it would be read as a reference.
    for (const QString& w : wanted)
        for (const QString& file : it->second)
            if (QFileInfo(file).fileName().toLower() == w)
                if (QString found = referenceIn(file, m_referenceFolders.of(category)).file; !found.isEmpty())
                    return found;
    return {};
}

QString KXProject::imagePathWithName(const QString& name, const QString& category) {
    const QString n = safeFileName(name).toLower();
    if (n.isEmpty() || category.isEmpty() || category.contains(QLatin1Char('/')) || category.startsWith(QLatin1Char('.')))
        return {};
    QStringList wanted{n};
    if (QFileInfo(n).suffix() == QLatin1String("png"))
        wanted << withExtension(n, QStringLiteral("jpng"));
    // The application's resources first, then the installed content packs in listing order.
    if (const QString folder = resourceCategoryFolder(category); !folder.isEmpty())
        if (QString found = imageInFolder(folder, wanted, category); !found.isEmpty())
            return found;
    if (m_packs.isEmpty()) {
        const QString boxes = boxesFolder();
        m_packs = boxes.isEmpty() ? QStringList() : subfoldersInFolder(boxes, false);
        std::sort(m_packs.begin(), m_packs.end());
        // An empty name stands for "no packs": the folder is listed once a load, not once a photo.
        if (m_packs.isEmpty())
            m_packs.append(QString());
    }
    for (const QString& w : wanted)
        for (const QString& pack : m_packs)
            if (!pack.isEmpty())
                if (QString found = imageInFolder(pack + QLatin1Char('/') + category, {w}, category); !found.isEmpty())
                    return found;
    return {};
}

bool KXProject::loadProjectWithPath(const QString& path, QString* error) {
    registerDocumentClasses();
    // The photos read here decode their pictures when their page is first drawn, not while it is read.
    const KXPhoto::DeferredDecoding decodeWhenDrawn;
    if (path.isEmpty()) {
        setError(error, QStringLiteral("No file to open"));
        return false;
    }
    const QFileInfo info(path);
    QString archive, dataFolder, packagePath, packageFolder;
    bool isTemplate = false;
    if (info.isDir()) {
        isTemplate = info.suffix().toLower() == QLatin1String("tpl");
        if (!isTemplate)
            packagePath = info.absoluteFilePath();
        archive = info.absoluteFilePath() + QLatin1Char('/') + KXPackageInfoName;
        packageFolder = info.absoluteFilePath();
        dataFolder = info.absoluteFilePath() + QLatin1Char('/') + KXPackageDataName;
        // An older package keeps a file of the XML project format below its "Contents" folder instead.
        if (!QFileInfo(archive).isSymLink() && !QFileInfo::exists(archive))
            return loadXMLProject(info.absoluteFilePath(), false, packagePath, error);
        // Files of a package are its own: a link inside it (to another package's archive, or to any file
        // on the machine) is not followed.
        if (!isLinkFreeInside(info.absoluteFilePath(), archive)) {
            setError(error, QStringLiteral("\"%1\" cannot be read: its \"%2\" is a symbolic link").arg(path, KXPackageInfoName));
            return false;
        }
        if (!isLinkFreeInside(info.absoluteFilePath(), dataFolder))
            dataFolder.clear();
    } else {
        // A template file of the XML format.
        if (info.suffix().toLower() == QLatin1String("tpl"))
            return loadXMLProject(info.absoluteFilePath(), true, QString(), error);
        archive = info.absoluteFilePath();
        const QFileInfo folder(info.absolutePath());
        isTemplate = folder.suffix().toLower() == QLatin1String("tpl");
        if (!isTemplate)
            packagePath = folder.absoluteFilePath();
        // The archive of a package or template (a template package is opened by its "info.xml") reads its
        // images as the package does; a bare archive elsewhere has no folder of its own to read them from.
        if (isInsideAnyPackage(archive)) {
            packageFolder = folder.absoluteFilePath();
            // As for a package opened by its folder: its archive is its own file, not a link to one elsewhere.
            if (!isLinkFreeInside(packageFolder, archive)) {
                setError(error, QStringLiteral("\"%1\" cannot be read: it is a symbolic link").arg(path));
                return false;
            }
            dataFolder = packageFolder + QLatin1Char('/') + KXPackageDataName;
            if (!isLinkFreeInside(packageFolder, dataFolder))
                dataFolder.clear();
        }
    }

    QString why;
    // The pages read no file their archive names until the repair below has decided which may be read.
    std::optional<KXStoredPathsHeld> holdStoredPaths(std::in_place);
    const std::optional<QByteArray> archiveBytes = kx::readRegularFile(archive, kx::kMaxArchiveFileBytes, &why);
    const auto root = archiveBytes ? kx::KeyedUnarchiver::unarchiveObjectWithData(*archiveBytes, &why) : std::nullopt;
    if (!root || root->type() != kx::Value::Type::Dictionary) {
        setError(error, QStringLiteral("\"%1\" cannot be read: %2").arg(path, root ? QStringLiteral("not a project archive") : why));
        return false;
    }
    const kx::ValueDictionary& dictionary = root->toDictionary();
    Loaded loaded;
    loaded.packagePath = packagePath;
    loaded.folder = packageFolder;
    if (info.isDir() && !isTemplate) {
        const auto autosaveFolder = [] { return kx::DocumentController::shared().autosaveFolder(); };
        loaded.referencedPackage = kx::autosaveReferencedPackage(packageFolder, autosaveFolder);
    }
    if (const auto doc = dictionary.find(QStringLiteral("docData")); doc != dictionary.end() && !doc->second.isNil()) {
        loaded.docAttribute = doc->second.objectAs<KXDocumentAttribute>();
        if (!loaded.docAttribute) {
            setError(error, QStringLiteral("\"%1\" cannot be read: damaged document attributes").arg(path));
            return false;
        }
    }
    const auto canvases = dictionary.find(QStringLiteral("canvas"));
    if (canvases == dictionary.end() || canvases->second.type() != kx::Value::Type::Array ||
        canvases->second.toArray().empty()) {
        setError(error, QStringLiteral("\"%1\" cannot be read: it holds no pages").arg(path));
        return false;
    }
    std::set<const KXCanvas*> seen;
    for (const kx::Value& value : canvases->second.toArray()) {
        auto page = value.objectAs<KXCanvas>();
        if (!page || !seen.insert(page.get()).second || !hasArea(page->pixelSize())) {
            setError(error, QStringLiteral("\"%1\" cannot be read: damaged page").arg(path));
            return false;
        }
        loaded.pages.push_back(std::move(page));
    }

    holdStoredPaths.reset();
    for (const auto& page : loaded.pages)
        snapPageSize(*page);
    m_listingCache.clear();
    m_referenceFolders = {};
    m_packs.clear();
    for (const auto& page : loaded.pages)
        repairPage(*page, dataFolder, isTemplate, loaded);
    const std::vector<std::shared_ptr<KXCanvas>> pages = loaded.pages;
    adoptLoaded(std::move(loaded));
    // The pictures of the package's Quick Look files, for the next save to take where their pages are as they
    // were drawn. A template's photo frames open empty, so its pages are never as they were drawn.
    const QString quickLook = packageFolder + QLatin1Char('/') + KXPackageQuickLookName;
    if (!isTemplate && !packageFolder.isEmpty() &&
        isLinkFreeInside(packageFolder, quickLook + QLatin1Char('/') + KXPreviewFingerprintsName))
        m_pagePictures.adoptStoredPictures(quickLook, *archiveBytes, pages, rendererGeneration());
    return true;
}

bool KXProject::loadXMLProject(const QString& path, bool templateFile, const QString& packagePath, QString* error) {
    XMLProjectReader reader;
    KXDocumentHost::askInstalled([&reader](KXDocumentHost& host) {
        reader = host.xmlProjectReader();
        return bool(reader);
    });
    if (!reader)
        reader = readXMLProjectFile;
    m_listingCache.clear();
    m_referenceFolders = {};
    m_packs.clear();
    XMLProjectContent content;
    const auto lookup = [this](const QString& name, const QString& category) { return imagePathWithName(name, category); };
    QString why;
    if (!reader(path, templateFile, lookup, &content, &why) || content.pages.empty() ||
        std::any_of(content.pages.begin(), content.pages.end(), [](const auto& page) { return !page; })) {
        setError(error, why.isEmpty() ? QStringLiteral("\"%1\" cannot be read: it holds no pages").arg(path) : why);
        return false;
    }
    Loaded loaded;
    loaded.pages = std::move(content.pages);
    loaded.packagePath = packagePath;
    for (const QString& name : content.missingPhotos)
        addOnce(loaded.missingPhotos, name);
    for (const QString& name : content.missingCliparts)
        addOnce(loaded.missingCliparts, name);
    for (const QString& name : content.missingMasks)
        addOnce(loaded.missingMasks, name);
    for (const auto& page : loaded.pages)
        page->undoManager().removeAllActions();
    adoptLoaded(std::move(loaded));
    return true;
}

void KXProject::snapPageSize(KXCanvas& page) {
    KXSize* size = page.pageSize();
    if (!size)
        return;
    const KXPageSizeManager& catalogue = KXPageSizeManager::pageSizeManager();
    const std::int64_t index = catalogue.indexOfsize(size, true);
    const std::shared_ptr<KXSize> entry = index == KXSizeNotFound ? nullptr : catalogue.sizeAtIndex(index);
    if (!entry)
        return;
    const kx::Size before = size->sizeWithUnit(KXSizeUnitPixel);
    size->setSize(entry.get());  // in place: the page's objects keep their relative rectangles
    const kx::Size after = size->sizeWithUnit(KXSizeUnitPixel);
    if (after == before)
        return;
    // The margins keep their origin and their distances to the right and bottom edges.
    const kx::Rect m = page.marginRect();
    page.setMarginRect({m.origin,
                        {after.width - (before.width - (m.origin.x + m.size.width)) - m.origin.x,
                         after.height - (before.height - (m.origin.y + m.size.height)) - m.origin.y}});
}

void KXProject::repairPage(KXCanvas& page, const QString& dataFolder, bool isTemplate, Loaded& loaded) {
    repairImages(page, dataFolder, isTemplate, loaded);
    page.undoManager().removeAllActions();
}

void KXProject::repairImages(KXCanvas& page, const QString& dataFolder, bool isTemplate, Loaded& loaded) {
    kx::UndoDisabler noUndo(page.undoManager());
    // Every fill and photo read from the package, shown or not, holds its stored paths until they are
    // decided here: the same objects whose images a save keeps.
    for (KXBackground* fill : fillsOfPage(page))
        checkFill(*fill, dataFolder, loaded);
    for (KXPhoto* photo : photosOfPage(page))
        checkPhoto(*photo, dataFolder, isTemplate, loaded);
}

void KXProject::checkFill(KXBackground& fill, const QString& dataFolder, Loaded& loaded) {
    const KXHeldFillPaths held = fill.takeHeldPaths();
    const bool showsCustom = fill.fillType() != KXFillTypeColor && fill.fillType() != KXFillTypeImage;
    if (held.customImagePath && !held.customImagePath->isEmpty()) {
        const QString& stored = *held.customImagePath;
        if (const QString found = resolveStoredImagePath(stored, loaded.folder, dataFolder, loaded.referencedPackage);
            !found.isEmpty()) {
            fill.setCustomImagePath(found);
        } else {
            // Listed when it shows; kept either way, so that the next save keeps it and it comes back once its
            // file is put back.
            if (showsCustom)
                addOnce(loaded.missingPhotos, safeFileName(stored));
            if (const QString kept = placeInData(stored, dataFolder); !kept.isEmpty())
                fill.setCustomImagePath(kept);
        }
    }
    if (held.imagePath && !held.imagePath->isEmpty()) {
        // A resource image (a page background, an object's or a text's pattern): where it is among the
        // resources of its kind, else found by its name there.
        const QString& stored = *held.imagePath;
        const QStringList categories = fillImageCategories(stored);
        const QString found = resolveFillResourceImage(
            stored, [this](const QString& category) -> const QStringList& { return m_referenceFolders.of(category); },
            [this](const QString& name, const QString& category) { return imagePathWithName(name, category); });
        if (!found.isEmpty()) {
            fill.setImagePath(found);
        } else {
            if (fill.fillType() == KXFillTypeImage)
                addOnce(loaded.missingCliparts, safeFileName(stored));  // listed with the resources
            // Kept for the next save, read by nothing, and found again by its name once it is installed.
            if (const QString kept = nothingExistsAt(stored) ? stored : resourcePlace(stored, categories.front());
                !kept.isEmpty())
                fill.setImagePath(kept);
        }
    }
}

bool KXProject::isMovedClipart(const QString& stored) {
    // Clip-art of an installation of the application that moved or is gone: <resources>/Clipart/<category>/<file>.
    // Told by its path first: the disk is asked only about a path of that shape, never about a photo's.
    if (stored.isEmpty())
        return false;
    const QFileInfo category(QFileInfo(stored).path());
    return QFileInfo(category.path()).fileName().compare(QLatin1String("Clipart"), Qt::CaseInsensitive) == 0 &&
           !safeFileName(category.filePath()).isEmpty() && !isFileAt(stored);
}

QString KXProject::clipartPath(const QString& stored) {
    // The category is the name of the folder that held the image.
    const QString category = safeFileName(QFileInfo(stored).path());
    const QString name = safeFileName(stored);
    if (name.isEmpty())
        return {};
    QStringList names{name};
    if (QFileInfo(name).suffix().toLower() == QLatin1String("png"))
        names << withExtension(name, QStringLiteral("jpng"));
    // A file by that name in one folder, read where a path to it would be read as a reference; the case of
    // its name does not matter.
    const QStringList& folders = m_referenceFolders.of(QStringLiteral("Clipart"));
    const auto inFolder = [&folders](const QString& folder, const QString& file) -> QString {
        if (folder.isEmpty())
            return {};
        if (QString exact = referenceIn(folder + QLatin1Char('/') + file, folders).file; !exact.isEmpty())
            return exact;
        return referenceIn(findFileInFolder(file, folder, false), folders).file;
    };
    if (const QString clipart = resourceCategoryFolder(QStringLiteral("Clipart")); !clipart.isEmpty() && !category.isEmpty())
        for (const QString& n : names)
            if (QString found = inFolder(clipart + QLatin1Char('/') + category, n); !found.isEmpty())
                return found;
    if (QString found = inFolder(customClipartFolder(), name); !found.isEmpty())
        return found;
    // The content pack of the category's name.
    if (const QString boxes = boxesFolder(); !boxes.isEmpty() && !category.isEmpty())
        for (const QString& n : names) {
            const QString found = referenceIn(
                findFileInFolder(n, boxes + QLatin1Char('/') + category + QStringLiteral("/Clipart/") + category, true),
                folders).file;
            if (!found.isEmpty())
                return found;
        }
    return {};
}

void KXProject::checkPhoto(KXPhoto& photo, const QString& dataFolder, bool isTemplate, Loaded& loaded) {
    const KXHeldPhotoPaths held = photo.takeHeldPaths();
    const QString stored = held.imagePath.value_or(QString());
    if (stored.isEmpty()) {
        // An empty photo frame: its own frame and mask still apply.
    } else if (KXPhoto::isClipartPath(stored) || isMovedClipart(stored)) {
        // Clip-art is read where the application's clip-art is, else found again by its name. One found
        // nowhere keeps its object, and its stored path when that names nothing, and is listed.
        QString found = referenceIn(stored, m_referenceFolders.of(QStringLiteral("Clipart"))).file;
        if (found.isEmpty())
            found = clipartPath(stored);
        if (!found.isEmpty()) {
            photo.setImagePath(found);
        } else {
            addOnce(loaded.missingCliparts, safeFileName(stored));
            const QString kept = nothingExistsAt(stored) ? stored : clipartPlace(stored);
            if (!kept.isEmpty())
                photo.setImagePath(kept);  // found again by its name once it is back
        }
    } else if (isTemplate) {
        // A template's photo frames open empty.
    } else if (const QString found = resolveStoredImagePath(stored, loaded.folder, dataFolder, loaded.referencedPackage);
               found.isEmpty()) {
        // Never read where it was (outside, or in the package a copy was made from): the photo waits for its
        // file in the package's own "Data", and comes back once its file is put back there.
        addOnce(loaded.missingPhotos, safeFileName(stored));
        if (const QString kept = placeInData(stored, dataFolder); !kept.isEmpty())
            photo.setImagePath(kept);
    } else {
        photo.setImagePath(found);
    }

    if (held.frameName) {
        // The application's frames by their names; a single-image frame of another kind where the frames
        // are, inside the package, or found again by its name.
        const auto singleImage = [&](const QString& name) -> QString {
            if (QString found = referenceIn(name, m_referenceFolders.of(QStringLiteral("Frame"))).file; !found.isEmpty())
                return found;
            if (QString found = resolveStoredImagePath(name, loaded.folder, dataFolder); !found.isEmpty())
                return found;
            const QString png = withExtension(safeFileName(name), QStringLiteral("png"));
            if (QString found = imagePathWithName(png, QStringLiteral("Frame")); !found.isEmpty())
                return found;
            if (!safeFileName(name).isEmpty())
                addOnce(loaded.missingCliparts, png);  // listed with the resources
            // Waits for its file in the package's own "Data", as a photo does.
            return placeInData(name, dataFolder);
        };
        photo.setFrame(KXPhoto::resolveArchivedFrame(*held.frameName, held.frameScale, singleImage));
    }

    if (held.maskName && !held.maskName->isEmpty()) {
        const QString& mask = *held.maskName;
        const QString m = withExtension(safeFileName(mask), QStringLiteral("jpg"));
        QString found = referenceIn(mask, m_referenceFolders.of(QStringLiteral("Mask"))).file;
        if (found.isEmpty())
            found = resolveStoredImagePath(mask, loaded.folder, dataFolder);
        if (found.isEmpty())
            found = imagePathWithName(m, QStringLiteral("Mask"));
        if (found.isEmpty())
            if (const QString custom = m_referenceFolders.of(QStringLiteral("Mask")).back(); !custom.isEmpty())
                found = referenceIn(custom + QLatin1Char('/') + m, {custom}).file;
        if (!found.isEmpty()) {
            photo.setMaskName(found);
        } else {
            addOnce(loaded.missingMasks, m);
            // Waits for its file in the package's own "Data", as a photo does.
            if (const QString kept = placeInData(mask, dataFolder); !kept.isEmpty())
                photo.setMaskName(kept);
        }
    }
}

void KXProject::adoptLoaded(Loaded&& loaded) {
    removeAllCanvasLayers();
    for (auto& page : loaded.pages)
        createNewLayerWithCanvas(std::move(page));
    if (loaded.docAttribute)
        m_docAttribute = std::move(loaded.docAttribute);
    if (!loaded.packagePath.isEmpty())
        m_path = loaded.packagePath;
    m_missingPhotos = std::move(loaded.missingPhotos);
    m_missingCliparts = std::move(loaded.missingCliparts);
    m_missingMasks = std::move(loaded.missingMasks);
}

void KXProject::showMissingFilesInWindow(QObject* window) {
    if (m_missingPhotos.isEmpty() && m_missingCliparts.isEmpty() && m_missingMasks.isEmpty())
        return;
    if (!m_missingWC) {
        KXDocumentHost::askInstalled([this](KXDocumentHost& host) {
            m_missingWC = host.makeMissingResourcesSheet();
            return bool(m_missingWC);
        });
        if (!m_missingWC)
            return;
    }
    m_missingWC->showInWindow(window, m_missingPhotos, m_missingCliparts, m_missingMasks);
}
