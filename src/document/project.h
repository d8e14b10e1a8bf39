// The open project: an ordered list of pages (each held by its page layer), the page being edited, the
// package the project belongs to and its document attributes. It saves itself as a project package
// (a folder with "info.xml", "Data" and "QuickLook") or a user template, and reads packages, templates and
// bare archives back.
//
// Saving never touches the old package until the new one is whole: the new package is built in a hidden
// folder (unchanged "Data" images are hard-linked, new ones copied), takes the old package's owners and
// permissions, is flushed to disk, has every file checked against what was meant for it and then takes the
// old one's place (package_swap.h). Images of the old "Data" folder that no page refers to any more go away
// after that. A package that is read-only is not replaced. Any failure (an image, a Quick Look file or the
// archive that cannot be written or flushed) fails the save with the system's reason and leaves the old
// package and the model's image paths as they were.
//
// Opening never destroys: a file that cannot be read gives an error and leaves the project as it was;
// photos, clip-art, masks, frames and the images of fills that cannot be found keep their objects and the
// names of their pictures (a picture of the person's waits at its name's place in the package's "Data",
// clip-art and other resources where their names lead) and are listed for the missing-resources sheet.
// Opening reads no file outside the package or template besides the application's resources, the content
// packs and the person's own clip-art and masks.
#pragma once

#include "document/page_pictures.h"
#include "document/project_data_pass.h"
#include "document/project_image_paths.h"
#include "document/version_info.h"
#include "platform/foundation/geometry.h"
#include "platform/foundation/observable.h"
#include "platform/gfx/image.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class KXBackground;
class KXCanvas;
class KXCanvasLayer;
class KXGraph;
class KXPhoto;
class KXSize;
class QObject;

namespace kx {
class KeyedArchiver;
class PackageWrite;
}

// Kinds of save: the first three rebuild the Quick Look files, the autosaves leave them as they are.
enum KXSaveOperation : std::int32_t {
    KXSaveOperationSave = 0,
    KXSaveOperationSaveAs = 1,
    KXSaveOperationSaveTo = 2,
    KXSaveOperationAutosaveElsewhere = 3,
    KXSaveOperationAutosaveInPlace = 4,
    KXSaveOperationAutosaveAsVersion = 5,
};

// The sheet that lists the images a load could not find (built with the content library).
class KXMissingResourcesSheet {
public:
    virtual ~KXMissingResourcesSheet() = default;
    virtual void showInWindow(QObject* window, const QStringList& photos, const QStringList& cliparts,
                              const QStringList& masks) = 0;
};

// Posted with the project after a user template was saved; user info {"tempName": path without extension}.
inline const QString KXReloadAllTemplateData = QStringLiteral("KXReloadAllTemplateData");

class KXProject {
public:
    // Renders a page into an image that fits the given size, keeping the page's proportions. Quick Look
    // files are made through it. It is the page output unless the document's host answers another
    // (KXDocumentHost::pageRenderer: tests draw checkable pictures).
    using PageRenderer = std::function<kx::Image(KXCanvas&, const kx::Size&)>;
    static PageRenderer pageRenderer();

    // A project with one new page (margins = the whole page) and current index 0.
    KXProject();
    ~KXProject();
    KXProject(const KXProject&) = delete;
    KXProject& operator=(const KXProject&) = delete;

    // A new project loaded from a package, archive or template; null with *error when it cannot be read.
    static std::unique_ptr<KXProject> initWithPath(const QString& path, QString* error = nullptr);

    // ---- pages ----
    void createNewLayerWithCanvas(std::shared_ptr<KXCanvas> canvas);
    void addCanvasLayer(std::shared_ptr<KXCanvasLayer> layer);
    // A negative index counts as 0; an index at or past the count appends.
    void insertCanvasLayer(std::shared_ptr<KXCanvasLayer> layer, std::int64_t index);
    // When the current index is no longer below the page count it moves back by one.
    void removeCanvasLayer(const KXCanvasLayer* layer);
    void removeAllCanvasLayers();
    std::shared_ptr<KXCanvasLayer> canvasLayerAtIndex(std::int64_t index) const;
    KXCanvas* canvasAtIndex(std::int64_t index) const;
    std::shared_ptr<KXCanvasLayer> currentCanvasLayer() const { return canvasLayerAtIndex(m_currentIndex); }
    KXCanvas* currentCanvas() const { return canvasAtIndex(m_currentIndex); }
    std::int64_t canvasCount() const { return std::int64_t(m_layers.size()); }
    std::int64_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::int64_t index) { m_currentIndex = index; }

    // Gives every page a copy of the size; each page's objects keep their share of the page's area.
    // The project watches the "pageSize" of each of its pages, so a page whose size is set any other way
    // rescales its objects as well (without an undo step).
    void setPageSize(const KXSize& size);
    // Changes the size of a page that may not belong to a project and keeps its objects proportionate
    // (no undo step); a project that holds the page does not rescale it a second time.
    static void setPageSizeOfCanvas(KXCanvas& canvas, const KXSize& size);
    // Rescales the graphs after their page (or group) changed from the old pixel size: each keeps its
    // share of the container's area, its aspect ratio and its centre, and a text's font scale grows with
    // the square root of its change of area.
    static void updateCropRects(const std::vector<KXGraph*>& graphs, const kx::Size& oldPageSize);

    // Inserts the pages of another project file after the page at the index (a negative index or one past
    // the end appends); the new pages take the size of the first page. A file that cannot be read leaves
    // the project exactly as it was and answers false.
    bool insertCanvasLayerWithPath(const QString& path, std::int64_t index, QString* error = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    std::shared_ptr<KXDocumentAttribute> docAttribute() const { return m_docAttribute; }
    void setDocAttribute(std::shared_ptr<KXDocumentAttribute> attribute) { m_docAttribute = std::move(attribute); }

    // ---- saving ----
    // Writes the project package; false (with *error) when the package could not be written whole, in
    // which case whatever was at the path before is still there unchanged. *error names what failed and
    // the system's reason, for example: Cannot write "/p/Trip.vrtp3/Data/a.jpg": No space left on device.
    // A save or save as points the pages' images at the package's "Data"; a save to and the autosaves
    // elsewhere write a copy and leave the pages' image paths as they are. An autosave into a slot whose
    // record names the document's own package (autosaveReferencedPackage) links that package's images
    // rather than copying them. An autosave elsewhere made inside a kx::BackgroundWriteScope takes what it
    // needs from the pages and hands the writing of its files to the scope: true then means it began.
    bool saveAsProjectToPath(const QString& path, KXSaveOperation operation, QString* error = nullptr);
    // The pictures whose files the last save (of the project or of a user template) found gone or holding no
    // picture, with what the package keeps of each (KXDataPass); empty after a save that found every file,
    // or one that failed.
    const std::vector<KXPhotoNotStored>& photosNotStored() const { return m_photosNotStored; }
    // Writes a user template folder as safely as a package, with the pictures of its fills, masks and frames
    // (not its photos) in its "Data"; the pages keep their own paths. Posts KXReloadAllTemplateData.
    bool saveAsTemplateToPath(const QString& path, QString* error = nullptr);
    // The archive alone: the version record, the document attributes and the pages.
    bool saveDataToPath(const QString& archivePath, QString* error = nullptr) const;

    // ---- loading ----
    // Reads a package, template folder or archive into this project, replacing its pages. On any error
    // the project is left as it was and false is returned with *error.
    bool loadProjectWithPath(const QString& path, QString* error = nullptr);
    const QStringList& missingPhotos() const { return m_missingPhotos; }
    const QStringList& missingCliparts() const { return m_missingCliparts; }
    const QStringList& missingMasks() const { return m_missingMasks; }
    // Finds a resource image by file name below the application's resources and the content packs.
    QString imagePathWithName(const QString& name, const QString& category);
    // Shows the sheet when something is missing; the sheet is made once, by the document's host
    // (KXDocumentHost::makeMissingResourcesSheet); without one nothing shows.
    void showMissingFilesInWindow(QObject* window);

    // Files of the XML project format: an older package (a folder without "info.xml", whose XML file lies
    // below its "Contents" folder) and a template file with the extension "tpl". The reader converts the
    // file into pages, looking resources up by name through the lookup it is given (the project's own
    // search), and names the images it could not find. The built-in reader converts the XML format into
    // pages unless the document's host answers another (KXDocumentHost::xmlProjectReader).
    struct XMLProjectContent {
        std::vector<std::shared_ptr<KXCanvas>> pages;
        QStringList missingPhotos, missingCliparts, missingMasks;
    };
    using ResourceLookup = std::function<QString(const QString& name, const QString& category)>;
    using XMLProjectReader = std::function<bool(const QString& path, bool templateFile, const ResourceLookup& lookup,
                                                XMLProjectContent* content, QString* error)>;

private:
    struct Loaded;
    // Hears the "pageSize" changes of the project's pages.
    class PageSizeObserver : public kx::KeyObserver {
    public:
        void observeValue(const QString& key, kx::Observable* object, const kx::Value& oldValue,
                          const kx::Value& newValue) override;
    };
    void startObserving(KXCanvasLayer& layer);
    void stopObserving(KXCanvasLayer& layer);
    // Takes every page out of the project (ending their observation) and hands them over.
    std::vector<std::shared_ptr<KXCanvasLayer>> takeAllCanvasLayers();
    void adoptLoaded(Loaded&& loaded);
    // The first of the wanted names (lower-case) among the images below the folder that is a reference of
    // the category (referenceIn).
    QString imageInFolder(const QString& folder, const QStringList& wanted, const QString& category);
    static void snapPageSize(KXCanvas& page);
    // Reads a file of the XML format through the installed reader; an older package sets the path.
    bool loadXMLProject(const QString& path, bool templateFile, const QString& packagePath, QString* error);
    void repairImages(KXCanvas& page, const QString& dataFolder, bool isTemplate, Loaded& loaded);
    void repairPage(KXCanvas& page, const QString& dataFolder, bool isTemplate, Loaded& loaded);
    // Decides, for every path a page read from a package stored (kept aside while it was read), what may
    // be read: a file inside the package, a resource of the application (in its place or by its name), or
    // the package's own copy of a file of that name. Anything else is listed as missing and read by nothing.
    void checkPhoto(KXPhoto& photo, const QString& dataFolder, bool isTemplate, Loaded& loaded);
    void checkFill(KXBackground& fill, const QString& dataFolder, Loaded& loaded);
    // Whether a stored image path that no longer exists names clip-art of an application installation.
    static bool isMovedClipart(const QString& stored);
    // Where a clip-art is found again: its category's folder in the application's resources, the custom
    // clip-art folder, then the content pack of its category; empty when nowhere.
    QString clipartPath(const QString& stored);
    // Writes "Preview.pdf"; *pdfBytes gets what was written.
    bool writePreview(kx::PackageWrite& write, const QString& folder, QByteArray* pdfBytes, QString* error);
    // A project save gives the archive it writes, which the pictures' fingerprints name; a template none.
    bool writeQuickLook(kx::PackageWrite& write, const QString& folder, bool isTemplate, const QByteArray& packageArchive,
                        QString* error);
    // The keyed archive of "info.xml"; empty with *error when it cannot be made. `inspect`, when given, sees
    // the archiver once the project is archived, before its bytes are made.
    QByteArray archiveData(QString* error, const std::function<void(const kx::KeyedArchiver&)>& inspect = {}) const;
    // The page's picture for the Quick Look files: kept from an earlier save when the page is as it was.
    KXPagePictures::Picture pagePicture(const std::shared_ptr<KXCanvas>& page, const kx::Size& box,
                                        const kx::PackageWrite& write);
    // Changes whenever the renderer may have, so that pictures of an earlier one are not taken for a later
    // one's.
    static std::uint64_t rendererGeneration();
    // The document's own package, into whose "Data" a picture waiting on its name may be put back; empty
    // for a project of no package.
    QString ownPackage() const;

    PageSizeObserver m_pageSizeObserver;
    std::vector<std::shared_ptr<KXCanvasLayer>> m_layers;
    std::int64_t m_currentIndex = 0;
    QString m_path;
    std::shared_ptr<KXDocumentAttribute> m_docAttribute;
    QStringList m_missingPhotos;
    QStringList m_missingCliparts;
    QStringList m_missingMasks;
    // The package last written, and the images that write copied in from outside (by file and its state,
    // with their names in its "Data"), which the next write of the same package links instead of copying.
    QString m_copiesTarget;
    std::map<QString, KXWrittenCopy> m_copies;
    std::vector<KXPhotoNotStored> m_photosNotStored;
    // Lives as long as the project: a write that finishes in the background updates m_copies only while
    // the project is still there.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::unique_ptr<KXMissingResourcesSheet> m_missingWC;
    KXPagePictures m_pagePictures;
    // Resource listings of the current load, by folder.
    std::map<QString, QStringList> m_listingCache;
    KXReferenceFolders m_referenceFolders;  // of the current load
    QStringList m_packs;
};
