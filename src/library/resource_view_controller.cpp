/*
 * Builds the resource panel as a stack of four tabs: the photo tab at index 0, then the clip-art,
 * frame and mask lists. It also acts as the delegate that every list asks for its categories,
 * paths, zoom, right-click menu and its rights to search or import. A list's kind is found by
 * comparing its pointer with the three stored lists, or from m_buildingKind while that list is
 * still being constructed. The photo tab is filled lazily: the first show, or the first
 * currentImages call, starts a KXPhotoFolderScan of the user's Pictures folder, and each batch is
 * appended as it arrives.
 */
#include "library/resource_view_controller.h"

#include "library/resource_folders.h"
#include "library/resource_photo_scan.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

using kx::localized;

namespace {

// User-defaults key for the photo tab's zoom; each list kind stores its zoom under its own kind
// name instead.
const QString kPhotoZoomKey = QStringLiteral("Photo");
// The clip-art list opens on its ninth category.
constexpr int kClipartStartIndex = 8;
// Slider positions per unit of zoom, so slider value 37 means a zoom of 0.37.
constexpr int kZoomSteps = 100;

// A stored zero is replaced by KXResourceDefaultZoom, so a zero read never sets the browser to
// zoom zero.
double storedZoom(const QString& key) {
    const double zoom = kx::UserDefaults::standard().doubleValue(key);
    return zoom == 0 ? KXResourceDefaultZoom : zoom;
}

}  // namespace

KXResourceViewController::KXResourceViewController(KXResourceViewControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent), m_delegate(delegate) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabView = new QStackedWidget(this);
    layout->addWidget(m_tabView);

    m_mAdd = new QMenu(this);
    QAction* add = m_mAdd->addAction(localized(QStringLiteral("AddToPage")));
    connect(add, &QAction::triggered, this, [this] { addResourceAction(); });

    m_photoScan = new KXPhotoFolderScan(this);
    connect(m_photoScan, &KXPhotoFolderScan::photosFound, this, &KXResourceViewController::photosFound);
    connect(m_photoScan, &KXPhotoFolderScan::finished, this, &KXResourceViewController::photosListed);
    m_imageView = buildPhotoTab();
    m_tabView->addWidget(m_imageView);

    // Each list reads as its tab's title.
    const auto makeList = [this](const QString& kind, int index, const char* title) {
        // A list's constructor can call back into this delegate before makeList returns and the
        // pointer lands in m_clipartVC or the others, so resourceNameOfViewController answers with
        // m_buildingKind meanwhile; clearing it afterwards leaves unknown lists with an empty
        // kind.
        m_buildingKind = kind;
        auto* list = new KXResourceListViewController(categoriesOfResource(kind), index, this, m_tabView);
        list->setObjectName(kind + QStringLiteral("List"));
        list->setListName(localized(QString::fromLatin1(title)));
        m_buildingKind.clear();
        m_tabView->addWidget(list);
        return list;
    };
    // Index 8 picks the ninth clip-art category; with fewer categories the list shows its last
    // one.
    m_clipartVC = makeList(KXResourceClipart, kClipartStartIndex, "TabClipart");
    m_frameVC = makeList(KXResourceFrame, 0, "TabFrames");
    // Frames and masks get no right-click menu; the shared add menu only passes on the clip-art
    // list's selection.
    m_frameVC->setAllowRightClick(false);
    m_maskVC = makeList(KXResourceMask, 0, "TabMasks");
    m_maskVC->setAllowRightClick(false);
    // The photo tab, added first, is the one shown at start.
    m_tabView->setCurrentIndex(0);
}

KXResourceViewController::~KXResourceViewController() = default;

QWidget* KXResourceViewController::buildPhotoTab() {
    auto* tab = new QWidget(m_tabView);
    tab->setObjectName(QStringLiteral("imageView"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(6, 6, 6, 6);
    m_photoBrowser = new KXImageBrowserView(tab);
    m_photoBrowser->setObjectName(QStringLiteral("photoBrowser"));
    m_photoBrowser->setAllowsMultipleSelection(true);
    m_photoBrowser->setAccessibleName(localized(QStringLiteral("TabPhotos")));
    column->addWidget(m_photoBrowser, 1);

    // Under the browser: the zoom slider, then the fill-randomly button.
    auto* strip = new QHBoxLayout;
    m_slImage = new QSlider(Qt::Horizontal, tab);
    m_slImage->setObjectName(QStringLiteral("slImage"));
    m_slImage->setToolTip(localized(QStringLiteral("ThumbnailSize")));
    m_slImage->setAccessibleName(m_slImage->toolTip());
    m_slImage->setRange(0, kZoomSteps);
    const double zoom = storedZoom(kPhotoZoomKey);
    // The stored zoom is turned into a slider position, e.g. 0.42 becomes lround(42.0) = 42.
    m_slImage->setValue(int(std::lround(zoom * kZoomSteps)));
    m_photoBrowser->setZoomValue(zoom);
    connect(m_slImage, &QSlider::valueChanged, this, [this] { photoZoomChanged(); });
    m_btFillRandomly = new QPushButton(localized(QStringLiteral("FillRandomly")), tab);
    m_btFillRandomly->setObjectName(QStringLiteral("btFillRandomly"));
    // Stays disabled until the panel's owner calls setCanFillRandomly.
    m_btFillRandomly->setEnabled(false);
    strip->addWidget(m_slImage, 1);
    column->addLayout(strip);
    column->addWidget(m_btFillRandomly);
    return tab;
}

// Setting m_photosLoaded first keeps showEvent and currentImages from starting a second walk;
// start stops any earlier walk, whose late batches are then dropped.
void KXResourceViewController::reloadPhotos() {
    // The walk runs on a worker; the tab lists each batch as it comes.
    m_photosLoaded = true;
    m_photos.clear();
    m_photoBrowser->setItems({});
    m_photoScan->start(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

void KXResourceViewController::photosFound(const KXPhotoBatch& batch) {
    // m_photos grows in the same order as the browser cells, so index i of one matches cell i of
    // the other.
    m_photos.append(batch.paths);
    m_photoBrowser->appendItems(batch.cells);
}

void KXResourceViewController::photoZoomChanged() {
    // Slider 75 gives zoom 0.75, shown at once and stored as a float under the photo key.
    const double zoom = double(m_slImage->value()) / kZoomSteps;
    m_photoBrowser->setZoomValue(zoom);
    kx::UserDefaults::standard().setValue(kPhotoZoomKey, kx::Value(float(zoom)));
}

QStringList KXResourceViewController::currentImages() {
    // What the tab lists so far: asking never waits for the walk.
    if (!m_photosLoaded)
        reloadPhotos();
    return m_photos;
}

bool KXResourceViewController::isListingPhotos() const {
    // True from reloadPhotos until the scan's last batch has been handled or the scan is stopped.
    return m_photoScan->isRunning();
}

void KXResourceViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the walk; later shows keep the list already built.
    if (!m_photosLoaded)
        reloadPhotos();
}

void KXResourceViewController::setCanFillRandomly(bool can) {
    m_btFillRandomly->setEnabled(can);
}

void KXResourceViewController::showViewWithTag(std::int64_t tag) {
    QWidget* view = viewWithTag(tag);
    // An unknown tag, or the tab already shown, changes nothing, so showImageList is not called
    // again for it.
    if (!view || tag == shownTag())
        return;
    m_tabView->setCurrentWidget(view);
    // For list tabs, showImageList fills the browser the first time that tab is shown.
    if (KXResourceListViewController* list = controllerWithTag(tag))
        list->showImageList();
}

std::int64_t KXResourceViewController::shownTag() const {
    return tagOfView(m_tabView->currentWidget());
}

QWidget* KXResourceViewController::viewWithTag(std::int64_t tag) const {
    if (tag == KXResourceTagPhoto)
        return m_imageView;
    return controllerWithTag(tag);
}

std::int64_t KXResourceViewController::tagOfView(const QWidget* view) const {
    // Tries each tag from photo to mask in turn; a null view, or one that is not a tab here, gives
    // KXResourceTagNotFound.
    for (std::int64_t tag = KXResourceTagPhoto; tag <= KXResourceTagMask; ++tag)
        if (view && viewWithTag(tag) == view)
            return tag;
    return KXResourceTagNotFound;
}

KXResourceListViewController* KXResourceViewController::controllerWithTag(std::int64_t tag) const {
    switch (tag) {
    case KXResourceTagClipart:
        return m_clipartVC;
    case KXResourceTagFrame:
        return m_frameVC;
    case KXResourceTagMask:
        return m_maskVC;
    default:
        return nullptr;
    }
}

void KXResourceViewController::searchOnInternet() {
    showViewWithTag(KXResourceTagClipart);
    m_clipartVC->searchOnInternet();
}

void KXResourceViewController::importCliparts() {
    showViewWithTag(KXResourceTagClipart);
    m_clipartVC->importResources();
}

void KXResourceViewController::importMasks() {
    showViewWithTag(KXResourceTagMask);
    m_maskVC->importResources();
}

void KXResourceViewController::addResourceAction() {
    // Sends the clip-art list's selected paths, the only list whose right-click menu stays
    // allowed.
    if (m_delegate)
        m_delegate->resourceViewControllerAddResources(this, m_clipartVC->selectedResoucesPaths());
}

QString KXResourceViewController::resourceNameOfViewController(const KXResourceListViewController* list) const {
    if (list && list == m_clipartVC)
        return KXResourceClipart;
    if (list && list == m_frameVC)
        return KXResourceFrame;
    if (list && list == m_maskVC)
        return KXResourceMask;
    // Outside makeList this is empty, so a list that is not one of the three gets no kind.
    return m_buildingKind;
}

bool KXResourceViewController::imageListViewControllerCanSearch(KXResourceListViewController* list) {
    // Only the clip-art list searches; local search is answered no for every list.
    return resourceNameOfViewController(list) == KXResourceClipart;
}

bool KXResourceViewController::imageListViewControllerCanSearchAtLocal(KXResourceListViewController*) {
    return false;
}

bool KXResourceViewController::imageListViewControllerCanSearchOnInternet(KXResourceListViewController* list) {
    return resourceNameOfViewController(list) == KXResourceClipart;
}

bool KXResourceViewController::imageListViewControllerCanCustomized(KXResourceListViewController* list) {
    const QString kind = resourceNameOfViewController(list);
    // Frames have no user folder of their own; clip art and masks do, named after their kind.
    return kind == KXResourceClipart || kind == KXResourceMask;
}

QString KXResourceViewController::imageListControllerCustomizedFolderName(KXResourceListViewController* list) {
    return resourceNameOfViewController(list);
}

QString KXResourceViewController::imageListControllerCustomizedCategory(KXResourceListViewController* list) {
    const QString kind = resourceNameOfViewController(list);
    if (kind == KXResourceClipart)
        return localized(QStringLiteral("My Cliparts"));
    if (kind == KXResourceMask)
        return localized(QStringLiteral("My Masks"));
    // An empty title means the list has no own category.
    return {};
}

QStringList KXResourceViewController::imageListViewControllerResourcePathsInCategory(
    KXResourceListViewController* list, const QString& category) {
    const QString kind = resourceNameOfViewController(list);
    // An empty kind yields no paths instead of looking up a category of no kind.
    return kind.isEmpty() ? QStringList() : resourcePathsInCategory(kind, category);
}

QMenu* KXResourceViewController::imageListViewControllerMenuForRightMouseClicked(KXResourceListViewController*) {
    return m_mAdd;
}

double KXResourceViewController::imageListViewControllerZoomValue(KXResourceListViewController* list) {
    const QString kind = resourceNameOfViewController(list);
    // Each kind reads its zoom under its own name, falling back to the default when it is unset or
    // the kind is unknown.
    return kind.isEmpty() ? KXResourceDefaultZoom : storedZoom(kind);
}

void KXResourceViewController::imageListViewControllerZoomValueDidChanged(KXResourceListViewController* list,
                                                                           double zoom) {
    // Written under the key it is read from, so the zoom carries over to the next run.
    const QString kind = resourceNameOfViewController(list);
    // An unknown list writes nothing, so no value is stored under an empty key.
    if (!kind.isEmpty())
        kx::UserDefaults::standard().setValue(kind, kx::Value(float(zoom)));
}

QStringList KXResourceViewController::imageListViewControllerAllResourcePaths(KXResourceListViewController* list) {
    const QString kind = resourceNameOfViewController(list);
    return kind.isEmpty() ? QStringList() : allResourcePaths(kind);
}

QString KXResourceViewController::imageListViewControllerIndentifierForBrowserView(KXResourceListViewController* list) {
    return resourceNameOfViewController(list);
}
