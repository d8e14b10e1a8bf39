/*
 * Drives a resource panel made of a category pop-up, an image browser, an optional search field
 * with a status line, an import/remove strip and a thumbnail-size slider. The delegate supplies
 * the category images, the zoom, the custom folder and which features are on. updateResourceList
 * turns the current pop-up item into m_resources and browser cells with matching indices, which
 * selection, dragging and removal rely on. Internet search results arrive through
 * imageSearcherDidFinishSearching, which builds one cell per slot. The thumbnail loader then fills
 * cells by slot, and custom-folder changes are broadcast by notification.
 */
#include "library/resource_list_view_controller.h"

#include "controls/control_style.h"
#include "canvas/canvas_drop.h"
#include "controls/checkbox_alert.h"
#include "images/image_file_types.h"
#include "library/image_search_loader.h"
#include "library/resource_folders.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/user_defaults.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using kx::localized;

namespace {

// The slider runs over whole steps; the zoom is a fraction between 0 and 1.
constexpr int kListZoomSteps = 100;

// Offers one filter of image and vector extensions, with upper-case SVG and AI listed as well. The
// active window, when there is one, parents the chooser.
QStringList chooseImportFiles(QWidget* parent) {
    QStringList patterns;
    for (const char* extension : {"png", "jpg", "jpeg", "jpng", "gif", "bmp", "tif", "tiff", "webp", "pdf", "eps",
                                  "svg", "SVG", "ai", "AI"})
        patterns.append(QStringLiteral("*.") + QLatin1String(extension));
    QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow() : parent;
    kx::FileChooser chooser;
    // Gives the localized ImageFiles title followed by " (*.png *.jpg … *.AI)".
    chooser.nameFilters = {localized(QStringLiteral("ImageFiles")) + QStringLiteral(" (") + patterns.join(u' ') + u')'};
    chooser.multiple = true;
    return kx::desktop().chooseFilesToOpen(window, chooser);
}

// A magnifying glass drawn at both of the screen's usual pixel ratios: a ring with a handle down to the
// right.
QIcon magnifierIcon() {
    QIcon icon;
    for (const int ratio : {1, 2}) {
        // Always 16 logical units: at ratio 2 the pixmap is 32×32 but is still drawn in 16-unit
        // coordinates.
        QPixmap pixmap(16 * ratio, 16 * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(70, 70, 70), 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

KXResourceListViewController::KXResourceListViewController(const QStringList& categories, int index,
                                                           KXResourceListViewControllerDelegate* delegate,
                                                           QWidget* parent)
    : QWidget(parent),
      m_delegate(delegate),
      m_categories(categories),
      m_searchResultsTitle(localized(QStringLiteral("Search results"))),
      m_imageSearcher(std::make_unique<KXImageSearcher>()),
      m_thumbnailLoader(new KXImageSearchThumbnailLoader(this)) {
    // A start index past the categories shows the last one rather than none.
    m_categoryIdx = categories.isEmpty() ? 0 : std::clamp(index, 0, int(categories.size()) - 1);
    // Becomes the searcher's delegate; the destructor undoes this.
    m_imageSearcher->setDelegate(this);
    // Thumbnails come back tagged with the result slot they were requested for.
    connect(m_thumbnailLoader, &KXImageSearchThumbnailLoader::thumbnailLoaded, this,
            [this](int slot, const kx::Image& image) { thumbnailArrived(slot, image); });
    initUI();
    // Reloads only while this panel shows the user's folder. importFiles and removeAction post
    // this notification.
    m_customObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXCustomResourceChanged, nullptr, [this](const kx::Notification&) {
            if (isCustomCategorySelected())
                updateResourceList();
        });
    kx::controls::restyleFormControls(this);
}

void KXResourceListViewController::setListName(const QString& name) {
    m_imageBrowserView->setAccessibleName(name);
}

// Stops thumbnail downloads and detaches from the searcher, so no callback reaches a panel that is
// being destroyed.
KXResourceListViewController::~KXResourceListViewController() {
    stopLoadImageFromInterface();
    m_imageSearcher->setDelegate(nullptr);
}

void KXResourceListViewController::initUI() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    m_pubResource = new QComboBox(this);
    m_pubResource->setObjectName(QStringLiteral("pubResource"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_pubResource->setAccessibleName(localized(QStringLiteral("ResourcePopUpName")));
    top->addWidget(m_pubResource, 1);
    // A small magnifier beside the pop-up, which keeps the panel's width for the category titles.
    m_btSearch = new QPushButton(this);
    m_btSearch->setObjectName(QStringLiteral("btSearch"));
    m_btSearch->setIcon(magnifierIcon());
    m_btSearch->setAccessibleName(localized(QStringLiteral("Search")));
    m_btSearch->setToolTip(localized(QStringLiteral("Search")));
    m_btSearch->setCheckable(true);
    top->addWidget(m_btSearch);
    column->addLayout(top);

    // Shown only while searching, with a line under it that says how the latest search went.
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->hide();
    column->addWidget(m_searchField);
    m_searchStatus = new QLabel(this);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchStatus->setTextFormat(Qt::PlainText);
    m_searchStatus->setWordWrap(true);
    m_searchStatus->hide();
    column->addWidget(m_searchStatus);

    m_imageBrowserView = new KXImageBrowserView(this);
    m_imageBrowserView->setObjectName(QStringLiteral("imageBrowserView"));
    m_imageBrowserView->setAllowsMultipleSelection(true);
    column->addWidget(m_imageBrowserView, 1);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setFixedHeight(36);
    auto* buttons = new QHBoxLayout(m_buttonStrip);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_btImport = new QPushButton(localized(QStringLiteral("Import")), m_buttonStrip);
    m_btImport->setObjectName(QStringLiteral("btImport"));
    m_btRemove = new QPushButton(localized(QStringLiteral("Remove")), m_buttonStrip);
    m_btRemove->setObjectName(QStringLiteral("btRemove"));
    buttons->addWidget(m_btImport);
    buttons->addWidget(m_btRemove);
    buttons->addStretch(1);
    column->addWidget(m_buttonStrip);
    // The strip stays hidden until the custom category is chosen.
    m_buttonStrip->hide();

    m_slZoom = new QSlider(Qt::Horizontal, this);
    m_slZoom->setObjectName(QStringLiteral("slZoom"));
    m_slZoom->setRange(0, kListZoomSteps);
    m_slZoom->setToolTip(localized(QStringLiteral("ThumbnailSize")));
    m_slZoom->setAccessibleName(m_slZoom->toolTip());
    column->addWidget(m_slZoom);

    // The pop-up: the categories, then (for lists with a folder of the user's own) that folder's category.
    m_pubResource->addItems(m_categories);
    // After n categories this separator takes index n. The search results item is later inserted
    // at n+1, and the custom category is appended after a second separator, so it stays last.
    m_pubResource->insertSeparator(m_pubResource->count());
    m_pubResource->setCurrentIndex(m_categoryIdx);

    double zoom = 0.4;
    if (m_delegate)
        zoom = m_delegate->imageListViewControllerZoomValue(this);
    {
        // Blocking valueChanged keeps the start position from being reported back to the delegate
        // as a change. A zoom of 0.4 puts the slider at 40.
        const QSignalBlocker blocker(m_slZoom);
        m_slZoom->setValue(int(std::lround(zoom * kListZoomSteps)));
    }
    m_imageBrowserView->setZoomValue(zoom);

    if (m_delegate && m_delegate->imageListViewControllerCanCustomized(this)) {
        // Nothing is selected yet, so Remove starts disabled.
        m_btRemove->setEnabled(false);
        m_customCategory = m_delegate->imageListControllerCustomizedCategory(this);
        m_pubResource->insertSeparator(m_pubResource->count());
        m_pubResource->addItem(m_customCategory);
        m_customPath = customResourcePath(m_delegate->imageListControllerCustomizedFolderName(this));
    }
    if (m_delegate && m_delegate->imageListViewControllerCanSearch(this) &&
        m_delegate->imageListViewControllerCanSearchOnInternet(this) &&
        !m_delegate->imageListViewControllerCanSearchAtLocal(this)) {
        // m_searchType 1 means internet search. It is set only when the delegate allows search,
        // allows the internet and does not allow local search.
        m_searchType = 1;
        m_searchField->setPlaceholderText(localized(QStringLiteral("Internet")));
        offerSearchAsConfigured();
    }
    // Hidden without a delegate, or when the delegate does not allow search at all.
    if (!m_delegate || !m_delegate->imageListViewControllerCanSearch(this))
        m_btSearch->hide();
    if (m_delegate)
        m_imageBrowserView->setIdString(m_delegate->imageListViewControllerIndentifierForBrowserView(this));
    updateResourceList();

    connect(m_pubResource, &QComboBox::activated, this, [this] { categoryChanged(); });
    connect(m_slZoom, &QSlider::valueChanged, this, [this] { zoomChanged(); });
    connect(m_btImport, &QPushButton::clicked, this, [this] { importAction(); });
    connect(m_btRemove, &QPushButton::clicked, this, [this] { removeAction(); });
    connect(m_btSearch, &QPushButton::clicked, this, [this] { searchAction(); });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        // Return runs a search with the field's current words.
        m_searchString = m_searchField->text();
        searchImagesOnInternet();
    });
    m_imageBrowserView->setDragDataProvider([this](const std::vector<int>& items) { return mimeDataForItems(items); });
    connect(m_imageBrowserView, &kx::ImageBrowserView::selectionDidChange, this, [this] { selectionChanged(); });
    connect(m_imageBrowserView, &kx::ImageBrowserView::cellWasRightClicked, this,
            [this](int item, const QPoint& at) { cellRightClicked(item, at); });
}

bool KXResourceListViewController::isCustomCategorySelected() const {
    // True only when a custom category exists, the last item is current and its text matches.
    return !m_customCategory.isEmpty() && m_pubResource->currentIndex() == m_pubResource->count() - 1 &&
           m_pubResource->currentText() == m_customCategory;
}

void KXResourceListViewController::showImageList() {
    // Acts once. The list is rebuilt 100 ms later and scrolled to the first item.
    if (!m_firstShown)
        return;
    m_firstShown = false;
    QTimer::singleShot(100, this, [this] { refresh(); });
}

void KXResourceListViewController::refresh() {
    updateResourceList();
    m_imageBrowserView->scrollToItem(0);
}

void KXResourceListViewController::updateResourceList() {
    if (!m_delegate)
        return;
    // Paths come either from the user's folder or from the delegate, by the current item's text.
    const QStringList paths = isCustomCategorySelected()
                                  ? customResourcePaths(m_customPath)
                                  : m_delegate->imageListViewControllerResourcePathsInCategory(
                                        this, m_pubResource->currentText());
    m_resources.clear();
    std::vector<kx::ImageBrowserItem> cells;
    for (const QString& path : paths) {
        // m_resources and cells are filled in the same order, so cell i is always m_resources[i].
        m_resources.emplace_back(path);
        cells.push_back(m_resources.back().browserItem());
    }
    m_imageBrowserView->setItems(std::move(cells));
    // Refreshes the Remove button for the new, usually empty, selection.
    selectionChanged();
}

QStringList KXResourceListViewController::selectedResoucesPaths() const {
    QStringList paths;
    // Indices outside m_resources are skipped.
    for (int item : m_imageBrowserView->selectedItems())
        if (item >= 0 && item < int(m_resources.size()))
            paths.append(m_resources[size_t(item)].path());
    return paths;
}

void KXResourceListViewController::setButtonsShown(bool shown) {
    m_buttonStrip->setVisible(shown);
}

void KXResourceListViewController::categoryChanged() {
    if (isCustomCategorySelected()) {
        stopLoadImageFromInterface();
        setButtonsShown(true);
        setSearchFieldShown(false);
    } else {
        setButtonsShown(false);
        // The index is kept even when it is the results item; closeSearchField later turns that
        // back into 0.
        m_categoryIdx = m_pubResource->currentIndex();
        if (m_searchType == 1 && m_pubResource->currentText() == m_searchResultsTitle) {
            // Back to the results: the field opens with the last words and the search runs again.
            if (!m_searchString.isEmpty())
                m_searchField->setText(m_searchString);
            openSearchField();
            // Rebuilds the result cells from the searcher's current list before the new search
            // answers.
            imageSearcherDidFinishSearching(m_imageSearcher.get());
            if (!m_searchString.isEmpty())
                searchImagesOnInternet();
            return;
        }
        // Leaving the results stops any thumbnail still loading.
        stopLoadImageFromInterface();
        setSearchFieldShown(false);
    }
    updateResourceList();
}

bool KXResourceListViewController::isShowingSearchResults() const {
    return m_searchType == 1 && m_pubResource->currentText() == m_searchResultsTitle;
}

bool KXResourceListViewController::canSearchOnInternet() const {
    // Needs both internet mode and a searcher that reports itself available.
    return m_searchType == 1 && m_imageSearcher->isAvailable();
}

void KXResourceListViewController::setSearchServiceAddress(const QString& address) {
    m_imageSearcher->setServiceAddress(address);
    // Adds or removes the results item and the button's state to match the new address.
    if (m_searchType == 1)
        offerSearchAsConfigured();
}

void KXResourceListViewController::offerSearchAsConfigured() {
    const int resultsItem = m_pubResource->findText(m_searchResultsTitle);
    if (canSearchOnInternet()) {
        // The results have an item of their own, after the categories.
        if (resultsItem < 0)
            m_pubResource->insertItem(int(m_categories.size()) + 1, m_searchResultsTitle);
        m_btSearch->setEnabled(true);
        m_btSearch->setToolTip(localized(QStringLiteral("Search")));
        return;
    }
    // Without a configured service there is no search to offer: the button says why instead.
    if (m_searchField->isVisibleTo(this))
        closeSearchField();
    // The results item is removed while search is unavailable, so it cannot be chosen.
    if (resultsItem >= 0)
        m_pubResource->removeItem(resultsItem);
    m_btSearch->setEnabled(false);
    m_btSearch->setToolTip(localized(QStringLiteral("SearchNotSetUp")));
}

void KXResourceListViewController::setSearchFieldShown(bool shown) {
    m_btSearch->setChecked(shown);
    m_searchField->setVisible(shown);
    // The status line shows only with the field, and only when it has text.
    m_searchStatus->setVisible(shown && !m_searchStatus->text().isEmpty());
}

void KXResourceListViewController::showSearchStatus(const QString& text) {
    m_searchStatus->setText(text);
    // An empty text hides the line.
    m_searchStatus->setVisible(!text.isEmpty() && m_searchField->isVisibleTo(this));
}

void KXResourceListViewController::openSearchField() {
    setButtonsShown(false);
    setSearchFieldShown(true);
    // Opening the field switches the pop-up to the results item.
    if (m_searchType == 1 && m_pubResource->currentText() != m_searchResultsTitle)
        m_pubResource->setCurrentIndex(m_pubResource->findText(m_searchResultsTitle));
}

void KXResourceListViewController::closeSearchField() {
    setSearchFieldShown(false);
    stopLoadImageFromInterface();
    // Falls back to the first item when the remembered index is the results item or lies past the
    // end, for example after the results item was removed.
    if (m_pubResource->itemText(m_categoryIdx) == m_searchResultsTitle || m_categoryIdx >= m_pubResource->count())
        m_categoryIdx = 0;
    m_pubResource->setCurrentIndex(m_categoryIdx);
    updateResourceList();
}

void KXResourceListViewController::searchAction() {
    if (m_searchField->isVisibleTo(this)) {
        // The button toggles: a second press closes the field.
        closeSearchField();
        return;
    }
    if (!canSearchOnInternet()) {
        // The click has already checked the checkable button, so it is unchecked when search is
        // unavailable.
        m_btSearch->setChecked(false);
        return;
    }
    openSearchField();
    // Shows whatever results the searcher still holds.
    if (m_searchType == 1)
        imageSearcherDidFinishSearching(m_imageSearcher.get());
}

void KXResourceListViewController::searchImagesOnInternet() {
    if (!canSearchOnInternet())
        return;
    // The answer comes later through imageSearcherDidFinishSearching; until then the status line
    // says a search is under way.
    m_imageSearcher->searchPhotosWithKeyword(m_searchString);
    showSearchStatus(localized(QStringLiteral("SearchingImages")));
}

void KXResourceListViewController::searchImageOnTheInternetWithKeywords(const QString& keywords) {
    if (!canSearchOnInternet())
        return;
    if (!m_searchField->isVisibleTo(this))
        openSearchField();
    m_searchField->setText(keywords);
    m_searchString = keywords;
    // The current list is shown at once, before the new search starts.
    imageSearcherDidFinishSearching(m_imageSearcher.get());
    searchImagesOnInternet();
}

void KXResourceListViewController::stopLoadImageFromInterface() {
    if (m_thumbnailLoader)
        m_thumbnailLoader->stop();
}

void KXResourceListViewController::clearSearchImage() {
    stopLoadImageFromInterface();
    if (!isShowingSearchResults())
        return;
    m_resources.clear();
    m_imageBrowserView->setItems({});
}

void KXResourceListViewController::imageSearcherDidFinishSearching(KXImageSearcher* searcher) {
    stopLoadImageFromInterface();
    // Ignored unless the results item is showing and the call comes from this panel's own
    // searcher.
    if (!isShowingSearchResults() || searcher != m_imageSearcher.get())
        return;
    // How the latest search went, once its answer is in: the cells alone cannot tell an empty answer from
    // a service that could not be reached.
    if (searcher->searchGeneration() > 0 && searcher->searchesUnderWay() == 0) {
        if (searcher->lastSearchFailed())
            showSearchStatus(localized(QStringLiteral("SearchFailed")));
        else if (searcher->imageList().empty())
            showSearchStatus(localized(QStringLiteral("SearchFoundNothing")));
        else
            showSearchStatus({});
    }
    m_resources.clear();
    std::vector<kx::ImageBrowserItem> cells;
    std::vector<std::pair<int, QUrl>> thumbnails;
    // One cell per slot up to KXImageSearcher::imageCount, whether or not a record exists there,
    // so slot numbers stay fixed for the thumbnail loader.
    for (int i = 0; i < KXImageSearcher::imageCount(); ++i) {
        KXResourceBrowserItem item;
        item.setRepresentationType(KXImageBrowserImageRepresentationType);
        if (const auto record = searcher->imageAtIndex(i)) {
            item.setUrl(QUrl(record->tbUrl()));
            item.setTitle(record->title());
            item.setToolTip(record->title());
            // Only records with a thumbnail address are queued for loading.
            if (!record->tbUrl().isEmpty())
                thumbnails.emplace_back(i, QUrl(record->tbUrl()));
        }
        m_resources.push_back(item);
        kx::ImageBrowserItem cell = item.browserItem();
        // The uid carries the search generation, so generation 3 gives search-3-0, search-3-1 and
        // so on, which differ from generation 2's cells at the same slot.
        cell.uid = QStringLiteral("search-%1-%2").arg(searcher->searchGeneration()).arg(i);
        cells.push_back(cell);
    }
    m_imageBrowserView->setItems(std::move(cells));
    // Starts after the cells exist. Any earlier load was stopped at the top of this method.
    m_thumbnailLoader->start(thumbnails);
}

void KXResourceListViewController::thumbnailArrived(int slot, const kx::Image& image) {
    // Drops thumbnails that arrive after the results are left, or for slots outside m_resources.
    if (!isShowingSearchResults() || slot < 0 || slot >= int(m_resources.size()))
        return;
    KXResourceBrowserItem& item = m_resources[size_t(slot)];
    item.setImage(image);
    // Raising the version marks the cell as changed, so the browser redraws it.
    item.setVersion(item.version() + 1);
    // The record's size becomes the thumbnail's, which is what the page is told.
    if (const auto record = m_imageSearcher->imageAtIndex(slot)) {
        record->setWidth(QString::number(unsigned(image.width())));
        record->setHeight(QString::number(unsigned(image.height())));
    }
    kx::ImageBrowserItem cell = item.browserItem();
    // Uses the same uid as imageSearcherDidFinishSearching, so setItem replaces that slot's cell.
    cell.uid = QStringLiteral("search-%1-%2").arg(m_imageSearcher->searchGeneration()).arg(slot);
    m_imageBrowserView->browserModel().setItem(slot, cell);
}

QMimeData* KXResourceListViewController::mimeDataForItems(const std::vector<int>& items) const {
    if (isShowingSearchResults()) {
        std::vector<QByteArray> archives;
        QHash<QString, kx::Image> thumbnails;
        for (int i : items) {
            if (i < 0 || i >= int(m_resources.size()) || m_resources[size_t(i)].image().isNull())
                continue;  // a result whose thumbnail has not arrived cannot be dragged
            const auto record = m_imageSearcher->imageAtIndex(i);
            if (!record || record->url().isEmpty())
                continue;
            // Each draggable result gives one archive, and its thumbnail is keyed by the thumbnail
            // address.
            archives.push_back(googleImageArchive(*record));
            thumbnails.insert(record->tbUrl(), m_resources[size_t(i)].image());
        }
        // No data means nothing is dragged.
        if (archives.empty())
            return nullptr;
        auto* data = new QMimeData;
        data->setData(KXGoogleImagePboardType, googleImagePasteboardData(archives));
        addDragThumbnails(*data, thumbnails);
        addDragSourceFacts(*data, QStringLiteral("KXImageBrowserView"), m_imageBrowserView->idString());
        return data;
    }
    // Outside the results, items are dragged as local file URLs. Items without a path are skipped.
    QList<QUrl> urls;
    for (int i : items)
        if (i >= 0 && i < int(m_resources.size()) && !m_resources[size_t(i)].path().isEmpty())
            urls.append(QUrl::fromLocalFile(m_resources[size_t(i)].path()));
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    addDragSourceFacts(*data, QStringLiteral("KXImageBrowserView"), m_imageBrowserView->idString());
    return data;
}

void KXResourceListViewController::zoomChanged() {
    // A slider value of 25 gives a zoom of 0.25, which is also reported to the delegate.
    const double zoom = double(m_slZoom->value()) / kListZoomSteps;
    m_imageBrowserView->setZoomValue(zoom);
    if (m_delegate)
        m_delegate->imageListViewControllerZoomValueDidChanged(this, zoom);
}

void KXResourceListViewController::importResources() {
    if (m_customCategory.isEmpty())
        return;
    // Switches to the custom category, always the last item, so the imported files appear in the
    // list.
    if (!isCustomCategorySelected()) {
        m_pubResource->setCurrentIndex(m_pubResource->count() - 1);
        categoryChanged();
    }
    importAction();
}

void KXResourceListViewController::searchOnInternet() {
    if (!canSearchOnInternet())
        return;
    // Created on first use and reused afterwards.
    if (!m_searchWC) {
        m_searchWC = new KXSearchImageWindowController(this);
        m_searchWC->setDelegate(this);
    }
    m_searchWC->setWindowModality(Qt::WindowModal);
    kx::desktop().runDialog(m_searchWC);
}

void KXResourceListViewController::importAction() {
    const QStringList files = chooseImportFiles(this);
    if (!files.isEmpty())
        importFiles(files);
}

void KXResourceListViewController::importFiles(const QStringList& files) {
    // Files that fail to copy are skipped. The notification is posted anyway, and every panel
    // showing the custom category reloads, this one included when it does.
    importResourceFiles(files, m_customPath);
    kx::NotificationCenter::defaultCenter().post(KXCustomResourceChanged, this);
}

void KXResourceListViewController::removeAction() {
    kx::UserDefaults& defaults = kx::UserDefaults::standard();
    // The question is skipped once the person has asked not to be asked again.
    if (!defaults.boolValue(KXNotAskDeleteCustomResource)) {
        auto alert = KXCheckBoxAlert::alertWithMessageText(
            localized(QStringLiteral("DeleteResource")), localized(QStringLiteral("OK")),
            localized(QStringLiteral("Cancel")), QString(), localized(QStringLiteral("DeleteResourceTip")), this);
        alert->setShowsCheckbox(true);
        alert->setCheckboxText(localized(QStringLiteral("DontAskAgain")));
        alert->setCheckboxState(0);
        const int answer = kx::desktop().runDialog(alert.get());
        // The tick counts whatever the answer.
        defaults.setValue(KXNotAskDeleteCustomResource, kx::Value(alert->checkboxState() == 1));
        // Lets other views pick up the stored preference.
        kx::NotificationCenter::defaultCenter().post(KXPreferencesChanged, this);
        // Only the default button, OK, goes on to delete.
        if (answer != KXAlertDefaultReturn)
            return;
    }
    // Only regular files lying directly in the custom folder are deleted.
    removeResourceFiles(selectedResoucesPaths(), m_customPath);
    kx::NotificationCenter::defaultCenter().post(KXCustomResourceChanged, this);
}

void KXResourceListViewController::selectionChanged() {
    // Acts only while the strip is visible; otherwise Remove keeps its state.
    if (m_buttonStrip->isVisibleTo(this))
        m_btRemove->setEnabled(!m_imageBrowserView->selectedItems().empty());
}

void KXResourceListViewController::cellRightClicked(int, const QPoint& globalPosition) {
    // No menu is offered for search results, when right clicks are not allowed, or without a
    // delegate.
    if (!m_allowRightClick || !m_delegate || isShowingSearchResults())
        return;
    QMenu* menu = m_delegate->imageListViewControllerMenuForRightMouseClicked(this);
    // The menu appears only when something is selected.
    if (menu && !m_imageBrowserView->selectedItems().empty())
        menu->popup(globalPosition);
}
