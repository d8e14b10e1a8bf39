/*
 * Runs the store window: a one-column product table whose rows are cell widgets with a logo, a
 * download button and progress bars, a preview pane beside it, and a "Download All" toolbar
 * action. showWindow starts the catalogue load. productsReady leads to buildProductEntries and
 * fillRow, while failed turns the loading overlay into a Retry button. Each entry fetches its
 * images through the shared image loader and signals back to reloadRowForEntity or
 * reloadPreviewForEntity. Pack downloads go through the pack fetcher and are tracked by identifier
 * in m_downloadingIdentifiers. m_productList and m_tableContents are filled together, so a row
 * number indexes both.
 */
#include "library/store_controller.h"

#include "controls/hover_table_view.h"
#include "controls/table_cell_view.h"
#include "images/file_utilities.h"
#include "library/pack_download_fetcher.h"
#include "library/template_alerts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "library/user_notifications.h"
#include "platform/foundation/web_address.h"
#include "net/network_access.h"
#include "net/secure_address.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using kx::Value;
using kx::ValueArray;
using kx::ValueDictionary;
using kx::localized;

namespace {

// The default section height of the vertical header, so every cell widget gets 120 pixels.
constexpr int kRowHeight = 120;
// Progress bars count in thousandths, whatever the size of the pack.
constexpr int kProgressSteps = 1000;
constexpr int kFadeMs = 250;

// A key missing from the dictionary gives a null QString, which dictionaryWithIdentifier's isNull
// check and provideContent's isEmpty check then turn away.
QString textOf(const Value& product, const char* key) {
    const ValueDictionary& dictionary = product.toDictionary();
    const auto it = dictionary.find(QString::fromLatin1(key));
    return it == dictionary.end() ? QString() : it->second.toString();
}

// A range of 0 to 0 makes QProgressBar show an indeterminate busy bar instead of a value.
void showBusy(QProgressBar* bar) {
    bar->setRange(0, 0);
    bar->show();
}

// Fades a view in from transparent, as a fetched image arrives.
void fadeIn(QWidget* view) {
    // The effect is owned by the view and the animation by the effect, so DeleteWhenStopped frees
    // only the animation; the effect stays on the view at full opacity until replaced or removed.
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0);
    view->setGraphicsEffect(effect);  // replaces (and deletes) the effect of an earlier fade
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(kFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The Info.plist key of the catalogue's version document.
const QString kCatalogueAddressKey = QStringLiteral("ProductsListVersionURL");

// Returns a null pixmap for a null image or an empty box; otherwise it scales to fit, so a 400×200
// image in a 100×100 box becomes 100×50.
QPixmap scaledPixmap(const QImage& image, const QSize& box) {
    if (image.isNull() || box.isEmpty())
        return {};
    return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

// The network access, notifications and pack fetcher are function-local statics owned by qApp, so
// they are made once and shared by every settings made here. The fetcher uses that same network
// access. Retry, size limits and the news delay keep KXStoreCatalogueSettings' defaults.
KXStoreSettings KXStoreSettings::standard() {
    KXStoreSettings settings;
    static KXNetworkAccess* network = new KXNetworkAccess(qApp);
    settings.catalogue.network = network;
    settings.catalogue.defaults = &kx::UserDefaults::standard();
    static KXDesktopNotifications* notices = new KXDesktopNotifications(qApp);
    settings.catalogue.notifications = notices;
    settings.catalogue.dataFolder = ::dataFolder();
    settings.catalogue.versionURL = QUrl(kx::Bundle::main().infoValue(kCatalogueAddressKey).toString());
    settings.boxesFolder = ::boxesFolder();
    static KXPackDownloadFetcher* fetcher = new KXPackDownloadFetcher(network, qApp);
    settings.packFetcher = fetcher;
    return settings;
}

// The shared window is made on first use with no parent; the QPointer goes null if it is deleted,
// so a later call builds a new one.
KXStoreController* KXStoreController::storeController() {
    static QPointer<KXStoreController> shared;
    if (!shared)
        shared = new KXStoreController(KXStoreSettings::standard());
    return shared;
}

// The store counts as available only when Info.plist holds a web address for the version document;
// showStore does nothing otherwise.
bool KXStoreController::isAvailable() {
    return kx::isWebAddress(QUrl(kx::Bundle::main().infoValue(kCatalogueAddressKey).toString()));
}

void KXStoreController::showStore() {
    if (isAvailable())
        storeController()->showWindow();
}

// The catalogue gets its own copy of the catalogue settings. The image loader uses the catalogue's
// fetch queue, so logo and preview fetches share its limit of 8 concurrent fetches with the
// catalogue's own fetches.
KXStoreController::KXStoreController(KXStoreSettings settings, QWidget* parent)
    : QMainWindow(parent), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("StorePane"));
    setWindowTitle(localized(QStringLiteral("Store")));
    resize(820, 560);
    m_catalogue = new KXStoreCatalogue(m_settings.catalogue, this);
    m_imageLoader = new KXStoreImageLoader(m_catalogue->fetchQueue(), this);
    connect(m_catalogue, &KXStoreCatalogue::productsReady, this, &KXStoreController::buildProductEntries);
    connect(m_catalogue, &KXStoreCatalogue::failed, this, &KXStoreController::showLoadingFailed);
    if (KXUserNotifications* notices = m_settings.catalogue.notifications)
        connect(notices, &KXUserNotifications::notificationActivated, this, &KXStoreController::notificationActivated);

    auto* toolbar = new QToolBar(QStringLiteral("Store"));
    addToolBar(toolbar);
    toolbar->setObjectName(QStringLiteral("storeToolbar"));
    toolbar->setMovable(false);
    m_downloadAll = toolbar->addAction(localized(QStringLiteral("Download All")));
    m_downloadAll->setObjectName(QStringLiteral("downloadAll"));
    // Stays disabled until buildProductEntries has filled the table; retryLoading disables it
    // again.
    m_downloadAll->setEnabled(false);
    connect(m_downloadAll, &QAction::triggered, this, &KXStoreController::downloadAllAction);

    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tvProducts = new KXHoverTableView;
    m_tvProducts->setObjectName(QStringLiteral("tvProducts"));
    // The model's rows carry no data; each row only anchors the KXTableCellView that fillRow sets
    // as its index widget.
    m_model = new QStandardItemModel(0, 1, this);
    m_tvProducts->setModel(m_model);
    m_tvProducts->horizontalHeader()->hide();
    m_tvProducts->horizontalHeader()->setStretchLastSection(true);
    m_tvProducts->verticalHeader()->hide();
    m_tvProducts->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_tvProducts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tvProducts->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tvProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_tvProducts->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KXStoreController::selectionChanged);
    m_ivPreview = new QLabel;
    m_ivPreview->setObjectName(QStringLiteral("ivPreview"));
    m_ivPreview->setAlignment(Qt::AlignCenter);
    // A child of the preview label rather than of the layout, so selectionChanged centres it over
    // the label by hand.
    m_piPreview = new QProgressBar(m_ivPreview);
    m_piPreview->setObjectName(QStringLiteral("piPreview"));
    m_piPreview->setTextVisible(false);
    m_piPreview->setFixedWidth(120);
    m_piPreview->hide();
    layout->addWidget(m_tvProducts, 1);
    layout->addWidget(m_ivPreview, 1);
    setCentralWidget(central);
}

// Cancels every pack download still listed. The fetcher callbacks hold a QPointer, so any that
// arrive after this are ignored anyway.
KXStoreController::~KXStoreController() {
    if (m_settings.packFetcher)
        for (const QString& identifier : std::as_const(m_downloadingIdentifiers))
            m_settings.packFetcher->cancel(identifier);
}

void KXStoreController::showWindow() {
    // Sizes settle before the window exists on the screen, so the platform is not asked to change them.
    layout()->activate();
    show();
    raise();
    activateWindow();
    // Only the first showing starts a load; later calls just bring the window forward.
    if (m_opened)
        return;
    m_opened = true;
    retryLoading();
}

// Refuses to start a second load while one is running, and never reloads once the list has been
// built.
void KXStoreController::retryLoading() {
    if (m_loading || !m_tableContents.empty())
        return;
    m_loading = true;
    showLoadingProgressBar();
    m_downloadAll->setEnabled(false);
    m_catalogue->load();
}

// The overlay is a child of the central widget covering it entirely; it is made once and reused
// until hideLoadingProgressBar deletes it.
void KXStoreController::showLoadingProgressBar() {
    if (!m_loadingView) {
        m_loadingView = new QWidget(centralWidget());
        m_loadingView->setObjectName(QStringLiteral("loadingView"));
        m_loadingView->setAutoFillBackground(true);
        QPalette palette = m_loadingView->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(0.82f, 0.82f, 0.82f));
        m_loadingView->setPalette(palette);
        auto* layout = new QVBoxLayout(m_loadingView);
        layout->setAlignment(Qt::AlignCenter);
        auto* spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("loadingSpinner"));
        spinner->setTextVisible(false);
        spinner->setFixedWidth(160);
        showBusy(spinner);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    if (m_retryButton) {
        // Back from the failed state: the spinner again.
        delete m_retryButton->parentWidget()->findChild<QLabel*>(QStringLiteral("loadingFailedText"));
        delete m_retryButton;
        m_retryButton = nullptr;
        m_loadingView->findChild<QProgressBar*>(QStringLiteral("loadingSpinner"))->show();
    }
    // Sized to the central widget now; resizeEvent keeps it that size while it exists.
    m_loadingView->setGeometry(centralWidget()->rect());
    m_loadingView->raise();
    m_loadingView->show();
}

// Clears m_loading first so the Retry button's retryLoading can run. A second failure finds the
// button already there and only hides the spinner, so no duplicate text or button is added.
void KXStoreController::showLoadingFailed() {
    m_loading = false;
    if (!m_loadingView)
        showLoadingProgressBar();
    m_loadingView->findChild<QProgressBar*>(QStringLiteral("loadingSpinner"))->hide();
    if (m_retryButton)
        return;
    auto* text = new QLabel(localized(QStringLiteral("StoreLoadFailed")));
    text->setObjectName(QStringLiteral("loadingFailedText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    m_retryButton = new QPushButton(localized(QStringLiteral("Retry")));
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    // Deferred through the event loop because retryLoading deletes this button through
    // showLoadingProgressBar; deleting it inside its own clicked signal is avoided this way.
    connect(m_retryButton, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &KXStoreController::retryLoading); });
    auto* layout = static_cast<QVBoxLayout*>(m_loadingView->layout());
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addWidget(m_retryButton, 0, Qt::AlignCenter);
}

// Deleting the overlay also deletes its children, the retry button and failure text among them, so
// the button pointer is only cleared here.
void KXStoreController::hideLoadingProgressBar() {
    delete m_loadingView;
    m_loadingView = nullptr;
    m_retryButton = nullptr;
}

void KXStoreController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_loadingView)
        m_loadingView->setGeometry(centralWidget()->rect());
}

// Each entry is owned by the controller and captured by pointer in its image signal lambdas; rows
// are counted and filled only after every entry exists.
void KXStoreController::buildProductEntries(const ValueArray& products) {
    m_loading = false;
    if (!m_tableContents.empty())
        return;  // the list is built once per process
    // Only dictionaries are products; keeping just them keeps row, entry and dictionary indexes equal.
    for (const Value& product : products) {
        if (product.type() != Value::Type::Dictionary)
            continue;
        m_productList.push_back(product);
        auto* entry = KXProductResourceEntity::fromDictionary(product.toDictionary(), m_settings.catalogue.dataFolder,
                                                              m_settings.catalogue.defaults, this);
        connect(entry, &KXProductResourceEntity::logoImageChanged, this, [this, entry] { reloadRowForEntity(entry); });
        connect(entry, &KXProductResourceEntity::previewImageChanged, this,
                [this, entry] { reloadPreviewForEntity(entry); });
        m_tableContents.push_back(entry);
    }
    hideLoadingProgressBar();
    m_downloadAll->setEnabled(true);
    m_model->setRowCount(int(m_tableContents.size()));
    for (int row = 0; row < int(m_tableContents.size()); ++row)
        fillRow(row);
    emit productsShown();
}

// Returns null for -1 and any row outside the model, so callers may pass
// rowOfProductWithIdentifier's result unchecked.
KXTableCellView* KXStoreController::cellForRow(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return qobject_cast<KXTableCellView*>(m_tvProducts->indexWidget(m_model->index(row, 0)));
}

// Creates the cell only on the first call for a row; later calls just refresh the button label,
// the logo and the download state. The button's lambda captures the identifier, not the row.
void KXStoreController::fillRow(int row) {
    KXProductResourceEntity* entry = m_tableContents[size_t(row)];
    KXTableCellView* cell = cellForRow(row);
    if (!cell) {
        cell = new KXTableCellView;
        cell->titleTextField()->setText(entry->productName);
        cell->descriptionTextField()->setText(entry->productDescription);
        cell->downloadProgressIndicator()->hide();
        m_tvProducts->setIndexWidget(m_model->index(row, 0), cell);
        const QString identifier = entry->productIdentifier;
        connect(cell->downloadButton(), &QPushButton::clicked, this, [this, identifier] { provideContent(identifier); });
    }
    // "Restore" when a folder with the product's name already exists in the boxes folder,
    // otherwise "load".
    cell->downloadButton()->setText(
        localized(isInstalledOfIdentifier(entry->productIdentifier) ? QStringLiteral("Restore") : QStringLiteral("load")));
    cell->downloadButton()->setEnabled(true);
    if (!entry->logoImage().isNull()) {
        cell->imageView()->setPixmap(scaledPixmap(entry->logoImage(), cell->imageView()->size()));
        cell->imageView()->show();
    } else {
        showBusy(cell->loadingProgressIndicator());
        cell->imageView()->hide();
        // downloadLogoImage itself skips a logo that is loaded or already in flight, so refilling
        // a row starts no duplicate fetch.
        entry->downloadLogoImage(*m_imageLoader);
    }
    // Checked last so a running download overrides the label and enabled state set above.
    if (isDownloadingIdentifier(entry->productIdentifier)) {
        cell->downloadButton()->setText(localized(QStringLiteral("Download")));
        cell->downloadButton()->setEnabled(false);
        showBusy(cell->downloadProgressIndicator());
    }
}

// Finds the row by entry pointer; an entry not in the table, or a row without a cell, is ignored.
void KXStoreController::reloadRowForEntity(KXProductResourceEntity* entity) {
    const auto it = std::find(m_tableContents.begin(), m_tableContents.end(), entity);
    KXTableCellView* cell = it == m_tableContents.end() ? nullptr : cellForRow(int(it - m_tableContents.begin()));
    if (!cell)
        return;
    cell->imageView()->setPixmap(scaledPixmap(entity->logoImage(), cell->imageView()->size()));
    cell->imageView()->show();
    fadeIn(cell->imageView());
    cell->loadingProgressIndicator()->hide();
}

// Selection is single-row, so the first selected row is the whole selection; an emptied selection
// leaves the pane unchanged.
void KXStoreController::selectionChanged() {
    const QModelIndexList rows = m_tvProducts->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    KXProductResourceEntity* entry = m_tableContents[size_t(rows.first().row())];
    m_ivPreview->setGraphicsEffect(nullptr);  // the last preview's fade ends with the selection
    if (!entry->previewImage().isNull()) {
        m_ivPreview->setPixmap(scaledPixmap(entry->previewImage(), m_ivPreview->size()));
        m_piPreview->hide();
        return;
    }
    m_ivPreview->clear();
    showBusy(m_piPreview);
    // Centres the spinner over the label: in a 400-pixel-wide label the 120-pixel bar starts at x
    // = 140.
    m_piPreview->move((m_ivPreview->width() - m_piPreview->width()) / 2,
                      (m_ivPreview->height() - m_piPreview->height()) / 2);
    entry->downloadPreviewImage(*m_imageLoader);
}

// Called whenever any entry's preview changes, so it first checks that the entry is still the
// selected one.
void KXStoreController::reloadPreviewForEntity(KXProductResourceEntity* entity) {
    const QModelIndexList rows = m_tvProducts->selectionModel()->selectedRows();
    // A late preview never covers the preview of another selection.
    if (rows.isEmpty() || m_tableContents[size_t(rows.first().row())] != entity)
        return;
    m_ivPreview->setPixmap(scaledPixmap(entity->previewImage(), m_ivPreview->size()));
    fadeIn(m_ivPreview);
    m_piPreview->hide();
}

// A linear scan in list order: with duplicate identifiers the first product wins, and no match or
// a null identifier gives an empty dictionary.
ValueDictionary KXStoreController::dictionaryWithIdentifier(const QString& identifier) const {
    if (identifier.isNull())
        return {};
    for (const Value& product : m_productList)
        if (textOf(product, "Identifier") == identifier)
            return product.toDictionary();
    return {};
}

// Matches exactly or by substring, first product in list order: the address "/packs/summer.zip"
// matches a content URL ending in it.
QString KXStoreController::productIdentifierWithContentURL(const QString& address) const {
    if (address.isEmpty())
        return {};
    for (const Value& product : m_productList) {
        const QString content = textOf(product, "Content URL");
        if (content == address || content.contains(address))
            return textOf(product, "Identifier");
    }
    return {};
}

// The index in m_productList, which equals the row and the m_tableContents index because both were
// filled together; -1 when absent.
int KXStoreController::rowOfProductWithIdentifier(const QString& identifier) const {
    for (int row = 0; row < int(m_productList.size()); ++row)
        if (textOf(m_productList[size_t(row)], "Identifier") == identifier)
            return row;
    return -1;
}

// The product name must be a plain file name and the boxes folder set; installed means some
// subfolder of the boxes folder has exactly that name as its last path component.
bool KXStoreController::isInstalledOfIdentifier(const QString& identifier) const {
    const auto it = std::find_if(m_tableContents.begin(), m_tableContents.end(),
                                 [&](const KXProductResourceEntity* e) { return e->productIdentifier == identifier; });
    if (it == m_tableContents.end() || !isPlainFileName((*it)->productName) || m_settings.boxesFolder.isEmpty())
        return false;
    for (const QString& folder : subfoldersInFolder(m_settings.boxesFolder, false))
        if (lastPathComponent(folder) == (*it)->productName)
            return true;
    return false;
}

// Ignores empty identifiers, identifiers already downloading, and products without a "Content
// URL". The identifier is marked downloading and the row shown busy before the address is checked,
// so a refusal goes through the same downloadFinished path as a failed download.
void KXStoreController::provideContent(const QString& identifier) {
    if (identifier.isEmpty() || isDownloadingIdentifier(identifier))
        return;
    const ValueDictionary product = dictionaryWithIdentifier(identifier);
    const auto content = product.find(QStringLiteral("Content URL"));
    if (content == product.end())
        return;
    const QUrl url(content->second.toString());
    m_downloadingIdentifiers.append(identifier);
    if (KXTableCellView* cell = cellForRow(rowOfProductWithIdentifier(identifier))) {
        showBusy(cell->downloadProgressIndicator());
        cell->downloadButton()->setText(localized(QStringLiteral("Download")));
        cell->downloadButton()->setEnabled(false);
    }
    // Refused when there is no pack fetcher or kx::isSecureWebAddress rejects the address. The
    // result is delivered through the event loop, so downloadFinished runs after provideContent
    // has returned.
    if (!m_settings.packFetcher || !kx::isSecureWebAddress(url)) {
        KXPackFetchResult refused;
        refused.errorText = localized(QStringLiteral("StoreCannotDownload"));
        QTimer::singleShot(0, this, [this, identifier, refused] { downloadFinished(identifier, refused); });
        return;
    }
    KXPackFetcher::Callbacks callbacks;
    QPointer<KXStoreController> self(this);
    callbacks.progress = [self, identifier](qint64 received, qint64 total) {
        if (self)
            self->showRowProgress(identifier, received, total);
    };
    callbacks.finished = [self, identifier](const KXPackFetchResult& result) {
        if (self)
            self->downloadFinished(identifier, result);
    };
    m_settings.packFetcher->start(identifier, url, std::move(callbacks));
}

// Iterates a copy of the list. provideContent skips identifiers already downloading, so triggering
// the action twice starts no duplicates.
void KXStoreController::downloadAllAction() {
    const ValueArray products = m_productList;
    for (const Value& product : products)
        provideContent(textOf(product, "Identifier"));
}

// Stores the progress on the entry even when the row has no cell. A negative total becomes -1 and
// received is clamped at 0; 3,000,000 of 12,000,000 bytes gives 0.25, shown as 250 of 1000 steps.
void KXStoreController::showRowProgress(const QString& identifier, qint64 received, qint64 total) {
    const int row = rowOfProductWithIdentifier(identifier);
    if (row < 0 || row >= int(m_tableContents.size()))
        return;
    KXProductResourceEntity* entry = m_tableContents[size_t(row)];
    entry->expectedLength = total < 0 ? -1 : total;
    entry->bytesReceived = quint64(std::max<qint64>(received, 0));
    KXTableCellView* cell = cellForRow(row);
    if (!cell)
        return;
    QProgressBar* bar = cell->downloadProgressIndicator();
    bar->show();
    if (entry->expectedLength <= 0) {
        bar->setRange(0, 0);  // no length announced: it keeps spinning to the end
        return;
    }
    bar->setRange(0, kProgressSteps);
    // Capped at 1 so more bytes than announced never push the bar past its maximum.
    const double done = std::min(1.0, double(entry->bytesReceived) / double(entry->expectedLength));
    bar->setValue(int(done * kProgressSteps));
}

// Hides the download bar and restores the button, its label chosen again because the pack may now
// be installed.
void KXStoreController::returnRowToRest(const QString& identifier) {
    const int row = rowOfProductWithIdentifier(identifier);
    KXTableCellView* cell = cellForRow(row);
    if (!cell)
        return;
    cell->downloadProgressIndicator()->hide();
    cell->downloadButton()->setEnabled(true);
    cell->downloadButton()->setText(
        localized(isInstalledOfIdentifier(identifier) ? QStringLiteral("Restore") : QStringLiteral("load")));
}

// The identifier is removed first, so the product can be fetched again at once. Success only
// schedules a notification keyed by the pack's folder name; any other status raises an alert.
void KXStoreController::downloadFinished(const QString& identifier, const KXPackFetchResult& result) {
    m_downloadingIdentifiers.removeOne(identifier);
    returnRowToRest(identifier);
    if (result.status == KXPackFetchResult::Status::Installed) {
        if (KXUserNotifications* notices = m_settings.catalogue.notifications) {
            KXUserNotification notice;
            notice.identifier = result.packFolderName;
            notice.title = localized(QStringLiteral("DownloadSuccessful")).arg(result.packFolderName);
            notice.informativeText = localized(QStringLiteral("DownloadSuccessfulTip"));
            notices->scheduleNotification(notice);
        }
        return;
    }
    // A failed download and a pack that could not be unpacked are both told; the old pack stays.
    const int row = rowOfProductWithIdentifier(identifier);
    // Uses the pack folder name when the result has one or the product has no row; otherwise the
    // product's name.
    const QString name = !result.packFolderName.isEmpty() || row < 0 ? result.packFolderName
                                                                     : m_tableContents[size_t(row)]->productName;
    const QString message = localized(QStringLiteral("DownloadFailed")).arg(name);
    const QString informative = QStringLiteral("Error: %1").arg(result.errorText);
    // Deferred so the alert opens after the fetcher's callback has returned rather than inside it.
    QTimer::singleShot(0, this, [this, message, informative] {
        kx::templates::runAlert(this, message, informative, {localized(QStringLiteral("OK"))});
    });
}

// A notification only brings the window forward if it has been opened before; otherwise it is
// ignored.
void KXStoreController::notificationActivated(const QString&) {
    if (!m_opened)
        return;
    show();
    raise();
    activateWindow();
}
