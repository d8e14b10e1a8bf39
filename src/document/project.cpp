#include "document/project.h"

#include "document/background_write.h"
#include "document/document.h"
#include "document/package_leftovers.h"
#include "document/package_swap.h"
#include "document/project_data_pass.h"
#include "document/project_files.h"
#include "model/canvas.h"
#include "model/stored_paths.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/error_out.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/notification_center.h"

#include <QDir>
#include <QFileInfo>

#include <map>

using kx::setError;

KXProject::KXProject() : m_docAttribute(KXDocumentAttribute::documentAttribute()) {
    auto canvas = std::make_shared<KXCanvas>();
    canvas->setLayoutType(0);
    const kx::Size size = canvas->pixelSize();
    canvas->setMarginRect({0, 0, size.width, size.height});
    createNewLayerWithCanvas(std::move(canvas));
    m_currentIndex = 0;
}

KXProject::~KXProject() {
    m_missingWC.reset();
    removeAllCanvasLayers();
}

std::unique_ptr<KXProject> KXProject::initWithPath(const QString& path, QString* error) {
    // A save that was killed may have left its folders beside the package, or its old package set aside.
    if (const QFileInfo opened(path); !path.isEmpty())
        kx::tidyPackageLeftovers(opened.fileName() == KXPackageInfoName && opened.isFile() ? opened.absolutePath()
                                                                                  : opened.absoluteFilePath());
    auto project = std::make_unique<KXProject>();
    if (!project->loadProjectWithPath(path, error))
        return nullptr;
    project->setCurrentIndex(0);
    return project;
}

// ---- saving ----

QByteArray KXProject::archiveData(QString* error, const std::function<void(const kx::KeyedArchiver&)>& inspect) const {
    registerDocumentClasses();
    kx::ValueArray pages;
    for (const auto& layer : m_layers)
        pages.push_back(kx::Value(layer->sharedCanvas()));
    kx::ValueDictionary root;
    root[QStringLiteral("versionInfo")] = kx::Value(KXVersionInfo::versionInfo());
    root[QStringLiteral("docData")] = m_docAttribute ? kx::Value(m_docAttribute) : kx::Value();
    root[QStringLiteral("canvas")] = kx::Value(std::move(pages));
    kx::KeyedArchiver archiver;
    archiver.encodeObject(kx::Value(std::move(root)), QStringLiteral("root"), kx::CollectionClass::Mutable);
    if (archiver.failed()) {
        setError(error, QStringLiteral("Cannot make the archive of the project: %1").arg(archiver.error()));
        return {};
    }
    // The pages' digests are read from the entries while their bytes are written.
    const QByteArray data =
        archiver.takeEncodedData(kx::PropertyListFormat::Binary, inspect ? std::function<void()>([&] { inspect(archiver); }) : nullptr);
    if (data.isEmpty())
        setError(error, QStringLiteral("Cannot make the archive of the project: archive could not be written"));
    return data;
}

bool KXProject::saveDataToPath(const QString& archivePath, QString* error) const {
    const QByteArray data = archiveData(error);
    return !data.isEmpty() && kx::writeFileAtomically(archivePath, data, error);
}

bool KXProject::saveAsProjectToPath(const QString& path, KXSaveOperation operation, QString* error) {
    if (m_layers.empty()) {
        setError(error, QStringLiteral("A project without pages is not saved"));
        return false;
    }
    m_photosNotStored.clear();
    const QString target = QFileInfo(path).absoluteFilePath();
    auto writeOwner = std::make_unique<kx::PackageWrite>();
    kx::PackageWrite& write = *writeOwner;
    if (!write.begin(target, error))
        return false;
    // An autosave writes a copy nobody reads while it is written: its files are written off the window's
    // thread when the caller lets it.
    kx::BackgroundWriteScope* background =
        operation == KXSaveOperationAutosaveElsewhere ? kx::BackgroundWriteScope::current() : nullptr;
    if (background)
        write.deferWrites();
    const QString work = write.workPath();
    const bool autosave = operation > KXSaveOperationSaveTo;
    // A save to and the autosaves elsewhere write a copy: the copy's archive stores where the copy holds
    // each image, and the open pages keep pointing where they did.
    const bool writesCopy = operation == KXSaveOperationSaveTo || operation == KXSaveOperationAutosaveElsewhere ||
                            operation == KXSaveOperationAutosaveAsVersion;
    std::vector<KXImagePathChange> changes;
    // An autosave writes the same place again and again: the images it copied there last time, unchanged
    // since, are linked from there instead of being copied anew. The images of the document's own package
    // that its slot's record names are linked from that package, so the copy holds every photo it shows.
    static const std::map<QString, KXWrittenCopy> none;
    const auto autosaveFolder = [] { return kx::DocumentController::shared().autosaveFolder(); };
    KXDataPassPlaces places;
    places.ownPackage = autosave ? kx::autosaveReferencedPackage(target, autosaveFolder) : ownPackage();
    places.linksOwnPackage = autosave;
    // The autosave folder's files are the program's own, written once and never changed in place: an
    // autosave links them rather than copying them (a duplicate's or a recovered document's images live there).
    if (autosave)
        places.ownedFolder = autosaveFolder();
    KXDataPass data(target, write, places, target == m_copiesTarget ? m_copies : none);
    bool ok = data.run(m_layers, changes, error);
    std::map<QString, QString> copyPaths;
    for (const KXImagePathChange& change : changes) {
        if (writesCopy)
            copyPaths[change.oldPath] = change.newPath;
        else
            repointImage(change, change.newPath);
    }
    if (ok && QFileInfo(target).isDir()) {
        // Whatever else the old package holds travels along (the Quick Look files of an autosave too).
        for (const QFileInfo& entry : QDir(target).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            if (name == KXPackageInfoName || name == KXPackageDataName || (name == KXPackageQuickLookName && !autosave))
                continue;
            if (!write.carryOver(name, error)) {
                ok = false;
                break;
            }
        }
    }
    QByteArray archive;
    if (ok) {
        const KXArchivedPathsRewritten storedInCopy(copyPaths);
        // The pictures of the Quick Look files take the digests of the pages' archives from this one, unless
        // it names other files than the pages show.
        std::vector<std::shared_ptr<KXCanvas>> pages;
        for (const auto& layer : m_layers)
            pages.push_back(layer->sharedCanvas());
        const auto takeDigests = [this, &pages](const kx::KeyedArchiver& archiver) { m_pagePictures.takeArchive(archiver, pages); };
        archive = archiveData(error, !autosave && copyPaths.empty() ? std::function<void(const kx::KeyedArchiver&)>(takeDigests) : nullptr);
    }
    ok = ok && !archive.isEmpty() &&
         (autosave || writeQuickLook(write, work + QLatin1Char('/') + KXPackageQuickLookName, false, archive, error));
    m_pagePictures.dropArchive();
    if (ok && background) {
        std::shared_ptr<kx::PackageWrite> shared(std::move(writeOwner));
        const QString info = work + QLatin1Char('/') + KXPackageInfoName;
        background->take(std::make_unique<kx::BackgroundWrite>(
            [shared, info, archive](QString* why) mutable {
                const bool written = shared->writeDeferred(why) && shared->writeFile(info, archive, why) && shared->commit(why);
                shared.reset();  // an unfinished work folder goes here, off the window's thread
                return written;
            },
            [this, alive = std::weak_ptr<int>(m_lifetime), target, copies = data.copies()](bool written) {
                if (written && !alive.expired()) {
                    m_copiesTarget = target;
                    m_copies = writtenCopies(copies, target);
                }
            }));
        m_photosNotStored = data.notStored();
        return true;
    }
    ok = ok && write.writeFile(work + QLatin1Char('/') + KXPackageInfoName, archive, error) && write.commit(error);
    if (!ok) {
        if (!writesCopy)
            for (const KXImagePathChange& change : changes)
                repointImage(change, change.oldPath);
        return false;  // the work folder goes with the write
    }
    if (!autosave)
        m_path = target;
    m_copiesTarget = target;
    m_copies = writtenCopies(data.copies(), target);
    m_photosNotStored = data.notStored();
    return true;
}

bool KXProject::saveAsTemplateToPath(const QString& path, QString* error) {
    const QString target = QFileInfo(path).absoluteFilePath();
    if (m_layers.empty()) {
        setError(error, QStringLiteral("Cannot write the template \"%1\": it has no pages").arg(target));
        return false;
    }
    kx::PackageWrite write;
    if (!write.begin(target, error) || !writeQuickLook(write, write.workPath() + QLatin1Char('/') + KXPackageQuickLookName, true, {}, error))
        return false;
    // The template carries the images of its fills (a page background of the person's own picture) in a
    // "Data" of its own, where its reader finds them, wherever the pictures were taken from; the project keeps
    // its own paths.
    static const std::map<QString, KXWrittenCopy> noCopies;
    KXDataPassPlaces places;
    places.ownPackage = ownPackage();
    KXDataPass data(target, write, places, noCopies);
    data.leaveOutPhotos();
    std::vector<KXImagePathChange> changes;
    m_photosNotStored.clear();
    if (!data.run(m_layers, changes, error))
        return false;
    std::map<QString, QString> templatePaths;
    for (const KXImagePathChange& change : changes)
        templatePaths[change.oldPath] = change.newPath;
    const KXArchivedPathsRewritten storedInTemplate(templatePaths);
    const QByteArray archive = archiveData(error);
    if (archive.isEmpty() || !write.writeFile(write.workPath() + QLatin1Char('/') + KXPackageInfoName, archive, error) ||
        !write.commit(error))
        return false;
    QString name = target;
    if (const QString suffix = QFileInfo(target).suffix(); !suffix.isEmpty())
        name.chop(suffix.size() + 1);
    m_photosNotStored = data.notStored();
    kx::NotificationCenter::defaultCenter().post(KXReloadAllTemplateData, this,
                                                 {{QStringLiteral("tempName"), kx::Value(name)}});
    return true;
}

QString KXProject::ownPackage() const {
    // The package the project was read from or last saved to, when it is one still.
    return !m_path.isEmpty() && QFileInfo(m_path + QLatin1Char('/') + KXPackageInfoName).isFile() ? m_path : QString();
}
