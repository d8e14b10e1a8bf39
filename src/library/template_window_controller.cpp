/*
 * The controller builds the chooser window in its constructor, fills the category list and lists
 * the selected category's templates into m_images and m_groupInfo, from which the browser view
 * draws. Notifications about deleting, page switching and favourites that the browser posts, and a
 * reload posted by anyone, come back into the controller through the tokens kept in m_observers.
 * Choose, Cancel and Open Existing Project end in closeWindow, and the close button and Escape end
 * in windowShouldClose; either reports an outcome to the delegate. Zoom is held by the slider in
 * steps from 0 to 100 and stored in user defaults as a fraction.
 */
#include "library/template_window_controller.h"

#include "net/ga_object.h"
#include "document/package_file_calls.h"
#include "document/project.h"
#include "controls/control_geometry.h"
#include "controls/item_view_focus.h"
#include "images/file_utilities.h"
#include "library/project_open_panel.h"
#include "library/template_alerts.h"
#include "library/template_browser_view.h"
#include "library/template_favorites.h"
#include "library/template_folders.h"
#include "library/template_listing.h"
#include "library/store_controller.h"
#include "library/template_store_banner.h"
#include "library/user_templates.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

#include <QCloseEvent>
#include <cerrno>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>

#include <initializer_list>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using kx::localized;

namespace {

// User-defaults key under which the thumbnail zoom fraction is stored.
const QString kTemplateZoom = QStringLiteral("KXTemplateZoom");
// Slider value over this count gives the zoom fraction, e.g. 35 gives 0.35.
constexpr int kSliderSteps = 100;

// loadTemplateList sets these four rows bold; every other category row uses the list's plain font.
bool isBoldRow(const QString& row) {
    return row == kx::templates::kAllRow || row == kx::templates::kMyTemplatesRow ||
           row == QLatin1String("Blank") || row == kx::templates::kFavoritesRow;
}

}  // namespace

// ---- the window ----

void KXTemplateWindow::closeEvent(QCloseEvent* event) {
    // Closing goes ahead when the window is already hidden, when no hook is set, or when the hook
    // agrees; otherwise the event is ignored and the window stays.
    if (!isVisible() || !shouldClose || shouldClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Only hides: QDialog::reject is not called, so the dialog's finished and rejected signals do not
// fire.
void KXTemplateWindow::reject() {
    // Escape cancels as the close button does.
    if (!shouldClose || shouldClose())
        hide();
}

bool KXTemplateWindow::event(QEvent* event) {
    // didBecomeKey is set to reloadBrowser, so each activation redraws the thumbnails from the
    // current m_images.
    if (event->type() == QEvent::WindowActivate && didBecomeKey)
        didBecomeKey();
    return QDialog::event(event);
}

void KXTemplateWindow::resizeEvent(QResizeEvent* event) {
    // After the base resize, didResize reapplies the slider's zoom, which also stores it.
    QDialog::resizeEvent(event);
    if (didResize)
        didResize();
}

// ---- making and showing ----

KXTemplateWindowController::KXTemplateWindowController()
    : m_categories(kx::templates::templateCategories()) {
    // m_categories is filled in the initializer list first, because loadWindow lists the
    // categories from it.
    loadWindow();
}

KXTemplateWindowController::~KXTemplateWindowController() {
    // The observer tokens are dropped before the window and its browser are deleted, since their
    // callbacks use both.
    m_observers.clear();
    // m_window is a QPointer, so if the parent window already deleted it this deletes null and
    // does nothing.
    delete m_window;
}

std::unique_ptr<KXTemplateWindowController> KXTemplateWindowController::templateWC() {
    return std::make_unique<KXTemplateWindowController>();
}

void KXTemplateWindowController::loadWindow() {
    m_window = new KXTemplateWindow;
    m_window->setObjectName(QStringLiteral("TemplateWindow"));
    m_window->setWindowTitle(localized(QStringLiteral("Templates")));
    // The window reaches the controller only through these three hooks.
    m_window->shouldClose = [this] { return windowShouldClose(); };
    m_window->didBecomeKey = [this] { reloadBrowser(); };
    m_window->didResize = [this] { zoomSliderDidChange(); };

    m_tvTmpList = new kx::controls::FocusHeardView<QListWidget>;
    m_tvTmpList->setObjectName(QStringLiteral("tvTmpList"));
    m_tvTmpList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tvTmpList->setMaximumWidth(200);
    m_imageBrowser = new KXTemplateBrowserView;
    m_imageBrowser->setObjectName(QStringLiteral("imageBrowser"));
    // Each list says what it holds: the categories, and the templates of the one chosen.
    m_tvTmpList->setAccessibleName(localized(QStringLiteral("TemplateCategoriesName")));
    // The browser's accessible name reuses the "Templates" title string.
    m_imageBrowser->setAccessibleName(localized(QStringLiteral("Templates")));
    m_banner = new KXTemPanelView;
    m_banner->storeAction = [] { KXStoreController::showStore(); };

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_banner);
    // The banner leads to the store; without a catalogue there is no store to lead to.
    if (!KXStoreController::isAvailable())
        m_banner->hide();
    rightLayout->addWidget(m_imageBrowser, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(m_tvTmpList);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);

    m_btOpen = new QPushButton(localized(QStringLiteral("Open Existing Project...")));
    auto* btMin = new QToolButton;
    btMin->setText(QStringLiteral("−"));
    btMin->setObjectName(QStringLiteral("minValue"));
    auto* btMax = new QToolButton;
    btMax->setText(QStringLiteral("+"));
    btMax->setObjectName(QStringLiteral("maxValue"));
    // The symbols say nothing to a screen reader: the buttons and the slider read as their tips.
    btMin->setToolTip(localized(QStringLiteral("SmallerThumbnails")));
    btMax->setToolTip(localized(QStringLiteral("LargerThumbnails")));
    m_slZoom = new QSlider(Qt::Horizontal);
    m_slZoom->setToolTip(localized(QStringLiteral("ThumbnailSize")));
    // Accessible names are copied from the tool tips, so the tips must be set before this loop.
    for (QWidget* control : std::initializer_list<QWidget*>{btMin, btMax, m_slZoom})
        control->setAccessibleName(control->toolTip());
    m_slZoom->setRange(0, kSliderSteps);
    m_slZoom->setMaximumWidth(160);
    auto* btCancel = new QPushButton(localized(QStringLiteral("Cancel")));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btChoose = new QPushButton(localized(QStringLiteral("Choose")));
    m_btChoose->setObjectName(QStringLiteral("btChoose"));
    m_btChoose->setDefault(true);
    // Choose stays disabled until the browser reports a selection, either through
    // selectionDidChange or in tableViewSelectionDidChange.
    m_btChoose->setEnabled(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_btOpen);
    bottom->addStretch(1);
    bottom->addWidget(btMin);
    bottom->addWidget(m_slZoom);
    bottom->addWidget(btMax);
    bottom->addSpacing(16);
    bottom->addWidget(btCancel);
    bottom->addWidget(m_btChoose);
    auto* layout = new QVBoxLayout(m_window);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    // Until the window manager has framed the window, its title bar is reckoned at the style's height.
    fitIntoScreen(QMargins(0, m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_window), 0, 0));

    // The menu is only popped up for the user's own templates; see cellWasRightClicked.
    m_rightMenu = new QMenu(m_window);
    m_rightMenu->addAction(localized(QStringLiteral("Rename")), this, &KXTemplateWindowController::renameAction);
    m_rightMenu->addAction(localized(QStringLiteral("Delete")), this, &KXTemplateWindowController::deleteAction);

    connect(m_btChoose, &QPushButton::clicked, this, &KXTemplateWindowController::selectTemplateClicked);
    connect(btCancel, &QPushButton::clicked, this, &KXTemplateWindowController::cancelClicked);
    connect(m_btOpen, &QPushButton::clicked, this, &KXTemplateWindowController::openExistingProject);
    // valueChanged fires for programmatic setValue as well, which is why initImageBrowser blocks
    // the slider's signals.
    connect(m_slZoom, &QSlider::valueChanged, this, &KXTemplateWindowController::zoomSliderDidChange);
    connect(btMin, &QToolButton::clicked, this, &KXTemplateWindowController::minValue);
    connect(btMax, &QToolButton::clicked, this, &KXTemplateWindowController::maxValue);
    connect(m_tvTmpList, &QListWidget::itemSelectionChanged, this,
            &KXTemplateWindowController::tableViewSelectionDidChange);
    connect(m_imageBrowser, &kx::ImageBrowserView::selectionDidChange, this,
            [this] { m_btChoose->setEnabled(!m_imageBrowser->selectedItems().empty()); });
    connect(m_imageBrowser, &kx::ImageBrowserView::cellWasDoubleClicked, this,
            &KXTemplateWindowController::cellWasDoubleClicked);
    connect(m_imageBrowser, &kx::ImageBrowserView::cellWasRightClicked, this,
            &KXTemplateWindowController::cellWasRightClicked);

    // The category rows must exist before the observers are added and the browser's zoom is set.
    loadTemplateList();
    kx::NotificationCenter& centre = kx::NotificationCenter::defaultCenter();
    const void* browser = m_imageBrowser;
    // These observers listen only to notifications posted by this browser; the reload observer
    // below takes them from any sender, including deleteTemplate here.
    m_observers.push_back(centre.addObserver(KXDeleteTemplate, browser, [this](const auto&) { deleteTemplate(); }));
    m_observers.push_back(
        centre.addObserver(KXReloadAllTemplateData, nullptr, [this](const auto& n) { tableViewChange(n); }));
    m_observers.push_back(centre.addObserver(KXSwitchNextImage, browser, [this](const auto&) { switchPage(1); }));
    m_observers.push_back(centre.addObserver(KXSwitchFrontImage, browser, [this](const auto&) { switchPage(-1); }));
    m_observers.push_back(centre.addObserver(KXCancelFavorite, browser, [this](const auto&) { cancelFavorite(); }));
    m_observers.push_back(centre.addObserver(KXAddFavorite, browser, [this](const auto&) { addFavorite(); }));
    initImageBrowser();
}

void KXTemplateWindowController::fitIntoScreen(const QMargins& decoration) {
    // 900 x 600 where the screen has room; on a smaller or scaled screen as much as fits with the window's
    // frame, so that the Choose button is on the screen.
    const QScreen* screen = m_window->screen();
    // Without a screen the window keeps its default geometry.
    if (!screen)
        return;
    m_window->setGeometry(kx::controls::windowRectInArea(QSize(900, 600), m_window->minimumSizeHint(),
                                                         screen->availableGeometry(), decoration));
}

void KXTemplateWindowController::refitToFrame() {
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    // The margins are the frame's extra on each side, e.g. frame left 100, top 50 and client left
    // 101, top 78 give left 1 and top 28.
    const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(),
                              frame.right() - client.right(), frame.bottom() - client.bottom());
    // No frame yet: the window manager frames it later, and the first estimate stands.
    if (!decoration.isNull() && m_window->screen() && !m_window->screen()->availableGeometry().contains(frame))
        fitIntoScreen(decoration);
}

void KXTemplateWindowController::initImageBrowser() {
    m_imageBrowser->setAllowsEmptySelection(false);
    m_imageBrowser->setCellColors(QColor(50, 50, 50), Qt::white, QColor::fromRgbF(1, 0, 0.5));
    const kx::Value stored = kx::UserDefaults::standard().value(kTemplateZoom);
    // A stored value that is not a number falls back to a zoom of 0.5.
    const double zoom = stored.isNumber() ? stored.toDouble() : 0.5;
    m_imageBrowser->setZoomValue(zoom);
    // Blocking keeps setValue from triggering zoomSliderDidChange and so from storing the zoom
    // again.
    const QSignalBlocker quiet(m_slZoom);
    // The fraction is clamped to 0–1 and rounded to a slider step, e.g. 0.347 becomes 34.7 and
    // then 35.
    m_slZoom->setValue(int(std::lround(std::clamp(zoom, 0.0, 1.0) * kSliderSteps)));
}

void KXTemplateWindowController::setCanOpenProject(bool canOpenProject) {
    m_canOpenProject = canOpenProject;
    m_btOpen->setVisible(canOpenProject);
}

void KXTemplateWindowController::showWindow() {
    // A window that was shown earlier as a sheet is made top-level again before it is shown on its
    // own.
    if (m_window->parentWidget())
        m_window->setParent(nullptr, Qt::Window);
    m_window->setWindowModality(Qt::NonModal);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // On the first showing only, the window is refitted to its real frame and "All" is selected if
    // nothing is.
    if (m_firstShown) {
        m_firstShown = false;
        refitToFrame();
        if (m_tvTmpList->selectedItems().isEmpty())
            selectCategory(kx::templates::kAllRow);
    }
}

bool KXTemplateWindowController::isShown() const {
    return m_window->isVisible();
}

void KXTemplateWindowController::beginSheet(QWidget* window) {
    m_window->setParent(window, Qt::Sheet | Qt::Dialog);
    m_window->setWindowModality(Qt::WindowModal);
    m_window->show();
    m_window->raise();
    // Shown as a sheet, the window is not refitted; only the first selection of "All" is made.
    if (m_firstShown) {
        m_firstShown = false;
        if (m_tvTmpList->selectedItems().isEmpty())
            selectCategory(kx::templates::kAllRow);
    }
}

// ---- categories and listing ----

void KXTemplateWindowController::loadTemplateList() {
    // m_tmpList stays parallel to the list's rows; selectedCategory maps a row back to its entry
    // by index.
    m_tmpList = kx::templates::templateCategoryList(m_categories);
    // With signals blocked, clearing and refilling the list does not call
    // tableViewSelectionDidChange halfway through.
    const QSignalBlocker quiet(m_tvTmpList);
    m_tvTmpList->clear();
    for (const QString& row : m_tmpList) {
        auto* item = new QListWidgetItem(row, m_tvTmpList);
        QFont font = m_tvTmpList->font();
        font.setBold(isBoldRow(row));
        item->setFont(font);
    }
}

void KXTemplateWindowController::selectCategory(const QString& row) {
    const int index = int(m_tmpList.indexOf(row));
    if (index < 0)
        return;
    // Setting the row that is already current emits no selection change, so the listing is
    // refreshed directly.
    if (m_tvTmpList->heldCurrentIndex().row() == index)
        tableViewSelectionDidChange();
    else
        m_tvTmpList->setCurrentRow(index);
}

QString KXTemplateWindowController::selectedCategory() const {
    const QList<QListWidgetItem*> selected = m_tvTmpList->selectedItems();
    if (selected.isEmpty())
        return {};
    const int row = m_tvTmpList->row(selected.first());
    // A row outside m_tmpList gives an empty category, which callers treat as nothing selected.
    return row >= 0 && row < m_tmpList.size() ? m_tmpList[row] : QString();
}

void KXTemplateWindowController::tableViewSelectionDidChange() {
    const QString row = selectedCategory();
    if (row.isEmpty())
        return;
    // The browser is scrolled to the top and its selection reset before the new listing replaces
    // the old one.
    m_imageBrowser->scrollToItem(0);
    m_imageBrowser->clearSelection();
    m_imageBrowser->setSelectIndex(-1);
    kx::templates::TemplateListing listing = kx::templates::listTemplates(row, m_categories);
    m_images = std::move(listing.items);
    m_groupInfo = std::move(listing.groups);
    reloadBrowser();
    // The first template is selected, and Choose follows the result whether or not selectItem
    // emitted selectionDidChange.
    m_imageBrowser->selectItem(0);
    m_btChoose->setEnabled(!m_imageBrowser->selectedItems().empty());
}

void KXTemplateWindowController::reloadBrowser() {
    // The browser draws from m_images and m_groupInfo; each change to them shows only after this
    // call or reloadItem.
    m_imageBrowser->reloadData(m_images, m_groupInfo);
}

void KXTemplateWindowController::tableViewChange(const kx::Notification& notification) {
    const QString row = selectedCategory();
    // Only these three rows list the user's own templates, so other rows ignore the reload.
    if (row != kx::templates::kMyTemplatesRow && row != kx::templates::kAllRow && row != kx::templates::kFavoritesRow)
        return;
    // "tempName" carries a folder path, matched against the folder holding each item's file.
    const auto name = notification.userInfo.find(QStringLiteral("tempName"));
    if (name != notification.userInfo.end()) {
        // A template saved again under the name of one shown: only its pages change.
        const QString folder = name->second.toString();
        for (int i = int(m_images.size()) - 1; i >= 0; --i) {
            KXTemplateItem& item = m_images[std::size_t(i)];
            if (folder.isEmpty() || QFileInfo(item.path()).path() != folder)
                continue;
            const QStringList files = kx::templates::templateFileList(folder + QStringLiteral(".tpl"));
            // No files under the package: the loop ends and the whole category is listed again.
            if (files.isEmpty())
                break;
            const quint64 version = item.version();
            if (std::optional<KXTemplateItem> fresh = kx::templates::makeTemplateItem(files)) {
                item = std::move(*fresh);
                // The version is carried over and raised by one, e.g. 4 becomes 5, each time an
                // item's content is replaced.
                item.setVersion(version + 1);
                m_imageBrowser->reloadItem(i, item);
                return;
            }
        }
    }
    // Without a "tempName", a matching item or a rebuilt item, the selected category is listed
    // again in full.
    tableViewSelectionDidChange();
}

// ---- favourites and pages ----

void KXTemplateWindowController::addFavorite() {
    const int index = m_imageBrowser->selectIndex();
    if (index < 0 || index >= int(m_images.size()))
        return;
    const QString folder = m_images[std::size_t(index)].templateFolder();
    kx::templates::addFavorite(folder);
    // The listing is refreshed only when the Favorites row is shown, since only there can the
    // change add or remove an item.
    updateFavoriteList();
    KXGoogleAnalytics::trackFavoriteTemplateWithPath(folder);
}

void KXTemplateWindowController::cancelFavorite() {
    const int index = m_imageBrowser->selectIndex();
    if (index < 0 || index >= int(m_images.size()))
        return;
    kx::templates::removeFavorite(m_images[std::size_t(index)].templateFolder());
    updateFavoriteList();
}

void KXTemplateWindowController::updateFavoriteList() {
    if (selectedCategory() == kx::templates::kFavoritesRow)
        tableViewSelectionDidChange();
}

void KXTemplateWindowController::switchPage(int step) {
    const int index = m_imageBrowser->downSelectIndex();
    if (index < 0 || index >= int(m_images.size()))
        return;
    KXTemplateItem& item = m_images[std::size_t(index)];
    // Pages are numbered from 1: on page 3 with step -1 the item moves to page 2; a step beyond
    // page 1 or pageCount is ignored.
    const std::int64_t page = item.currentPage() + step;
    if (page < 1 || page > item.pageCount())
        return;
    item.setCurrentPage(page);
    item.setVersion(item.version() + 1);
    m_imageBrowser->reloadItem(index, item);
    m_imageBrowser->updateStateWithArrowIsCanForword(item.isFristPage(), item.isLastPage());
}

// ---- choosing and closing ----

QString KXTemplateWindowController::templatePath() const {
    // m_tmpIndex is -1 after Cancel or a closed window, so no template is reported then.
    if (m_tmpIndex < 0)
        return {};
    const std::vector<int> selected = m_imageBrowser->selectedItems();
    if (selected.empty() || selected.front() >= int(m_images.size()))
        return {};
    return m_images[std::size_t(selected.front())].templateFolder();
}

std::int64_t KXTemplateWindowController::currentPage() const {
    if (m_tmpIndex < 0)
        return 0;
    const std::vector<int> selected = m_imageBrowser->selectedItems();
    if (selected.empty() || selected.front() >= int(m_images.size()))
        return 0;
    // The item's one-based page becomes zero-based, e.g. page 3 gives 2, and never goes below 0.
    return std::max<std::int64_t>(0, m_images[std::size_t(selected.front())].currentPage() - 1);
}

void KXTemplateWindowController::selectTemplateClicked() {
    const std::vector<int> selected = m_imageBrowser->selectedItems();
    // The choice is recorded before closing, because closeWindow reads it through templatePath and
    // currentPage.
    m_tmpIndex = selected.empty() ? -1 : selected.front();
    closeWindow();
}

void KXTemplateWindowController::cellWasDoubleClicked(int) {
    if (m_imageBrowser->rightMouseDoubleClicked())
        selectTemplateClicked();
}

void KXTemplateWindowController::cancelClicked() {
    m_tmpIndex = -1;
    closeWindow();
}

void KXTemplateWindowController::openExistingProject() {
    // An empty path means the open panel was cancelled; the chooser then stays open.
    const QString path = runProjectOpenPanel(m_window);
    if (path.isEmpty())
        return;
    m_projPath = path;
    closeWindow();
}

void KXTemplateWindowController::closeWindow() {
    // The window is hidden before the delegate is told, so the delegate sees it closed.
    m_window->hide();
    if (m_delegate) {
        const QString folder = templatePath();
        // A project path wins over a chosen template; with neither, the delegate hears a cancel.
        if (!m_projPath.isEmpty())
            m_delegate->templateWindowControllerOpenPorject(this, m_projPath);
        else if (!folder.isEmpty())
            m_delegate->templateWindowControllerOpenTemplate(this, folder, currentPage());
        else
            m_delegate->templateWindowControllerDidCancel(this);
    }
    // The project path is cleared so the next showing starts without it.
    m_projPath.clear();
}

bool KXTemplateWindowController::windowShouldClose() {
    // Clearing the choice makes a later templatePath call empty after a closed window.
    m_tmpIndex = -1;
    if (m_delegate)
        m_delegate->templateWindowControllerDidCancel(this);
    return true;
}

// ---- zoom ----

void KXTemplateWindowController::zoomSliderDidChange() {
    // Slider steps become the browser's zoom fraction, e.g. 100 gives 1.0.
    const double zoom = double(m_slZoom->value()) / kSliderSteps;
    m_imageBrowser->setZoomValue(zoom);
    m_imageBrowser->viewport()->update();
    storeZoom(zoom);
}

void KXTemplateWindowController::maxValue() {
    // setValue emits valueChanged only when the value changes, so the explicit call applies and
    // stores the zoom even when the slider was already at its maximum.
    m_slZoom->setValue(m_slZoom->maximum());
    zoomSliderDidChange();
}

void KXTemplateWindowController::minValue() {
    m_slZoom->setValue(m_slZoom->minimum());
    zoomSliderDidChange();
}

void KXTemplateWindowController::storeZoom(double zoom) {
    kx::UserDefaults& defaults = kx::UserDefaults::standard();
    // The write is skipped only when an actually stored value equals the new one as a float, so a
    // first zoom is always written.
    if (defaults.value(kTemplateZoom).toDouble() == float(zoom) && defaults.hasStoredValue(kTemplateZoom))
        return;
    defaults.setValue(kTemplateZoom, float(zoom));
}

// ---- the user's own templates ----

void KXTemplateWindowController::cellWasRightClicked(int index, const QPoint& globalPosition) {
    // While the rename sheet is open, no further menu is offered.
    if (m_renameWC && m_renameWC->isVisible())
        return;
    // The menu appears only for the user's own templates.
    if (index < 0 || index >= int(m_images.size()) || !m_images[std::size_t(index)].isCustomTemplate())
        return;
    // A presenter set from outside replaces the real pop-up.
    if (m_menuPresenter)
        m_menuPresenter(m_rightMenu, globalPosition);
    else
        m_rightMenu->popup(globalPosition);
}

void KXTemplateWindowController::renameAction() {
    if (!m_renameWC) {
        // The rename sheet is created once, as a child of the window, and reused for later
        // renames.
        m_renameWC = new KXRenameTemplateController(m_window);
        m_renameWC->setDelegate(this);
        m_renameWC->setWindowFlag(Qt::Sheet);
        m_renameWC->setWindowModality(Qt::WindowModal);
    }
    const std::vector<int> selected = m_imageBrowser->selectedItems();
    // The sheet's name is filled from the first selected item; with no selection it keeps the name
    // from last time.
    if (!selected.empty() && selected.front() < int(m_images.size()))
        m_renameWC->setName(m_images[std::size_t(selected.front())].name());
    m_renameWC->show();
    m_renameWC->raise();
}

void KXTemplateWindowController::deleteAction() {
    deleteTemplate();
}

void KXTemplateWindowController::deleteTemplate() {
    // OK is the first button, so 0 means the user confirmed the deletion.
    const int answer = kx::templates::runAlert(m_window, localized(QStringLiteral("DeleteTemplate")),
                                               localized(QStringLiteral("DeleteTemplateTip")),
                                               {localized(QStringLiteral("OK")), localized(QStringLiteral("Cancel"))});
    if (answer != 0)
        return;
    removeCustomTemplate();
    // The reload reaches every chooser, this one included, through tableViewChange.
    kx::NotificationCenter::defaultCenter().post(KXReloadAllTemplateData, this);
}

void KXTemplateWindowController::removeCustomTemplate() {
    const int index = m_imageBrowser->deleteIndex();
    if (index < 0 || index >= int(m_images.size()))
        return;
    const KXTemplateItem& item = m_images[std::size_t(index)];
    const QString favorite = item.templateFolder();
    // The user-template folder holding the item's file is used; when that is empty, the item's
    // template folder is used instead.
    QString folder = kx::templates::userTemplateFolderOfFile(item.path());
    if (folder.isEmpty())
        folder = favorite;
    // Only the user's own templates, and only inside their folder, are ever deleted.
    kx::templates::removeUserTemplateFolder(folder);
    // The item leaves m_images before the browser is reloaded, so the browser never draws the
    // removed template.
    m_images.erase(m_images.begin() + index);
    // Favourites are removed case-insensitively, under both the template folder and the user
    // folder when they differ.
    kx::templates::removeFavorite(favorite, Qt::CaseInsensitive);
    if (folder != favorite)
        kx::templates::removeFavorite(folder, Qt::CaseInsensitive);
    reloadBrowser();
    updateFavoriteList();
}

void KXTemplateWindowController::renameTempalteWithName(const QString& typed) {
    const QString name = kx::templates::sanitizedTemplateName(typed);
    const int index = m_imageBrowser->selectIndex();
    // Quietly returns when nothing is selected, the sanitized name is unacceptable or it equals
    // the current name.
    if (index < 0 || index >= int(m_images.size()) || !kx::templates::isAcceptableTemplateName(name) ||
        name == m_images[std::size_t(index)].name())
        return;
    const QString from = kx::templates::userTemplateFolderOfFile(m_images[std::size_t(index)].path());
    if (from.isEmpty() || !kx::templates::isInsideUserTemplateFolder(from))
        return;
    const QString oldFavorite = m_images[std::size_t(index)].templateFolder();
    // The .tpl extension is kept: ".../Old.tpl" renamed to "New" becomes ".../New.tpl", while a
    // plain folder ".../Old" becomes ".../New".
    const bool package = pathExtension(from).toLower() == QLatin1String("tpl");
    const QString to = QFileInfo(from).path() + u'/' + name + (package ? QStringLiteral(".tpl") : QString());
    if (to == from)
        return;
    QString error;
    // The name sheet asked before replacing <name>.tpl only; an older plain folder is never replaced unasked.
    const bool unasked = QFileInfo(to).exists() && to != kx::templates::userTemplatePathForName(name);
    if (unasked)
        error = kx::fileErrorText(QStringLiteral("Cannot rename"), to, EEXIST);
    // moveTemplateFolder fills error on failure, and the alert shows it.
    if (unasked || !kx::templates::moveTemplateFolder(from, to, &error)) {
        kx::templates::runAlert(m_window, localized(QStringLiteral("RenameTemplateFailed")), error,
                                {localized(QStringLiteral("OK"))});
        return;
    }
    // The template the user agreed to replace leaves the listing.
    int renamed = index;
    for (int i = 0; i < int(m_images.size()); ++i)
        if (i != index && kx::templates::userTemplateFolderOfFile(m_images[std::size_t(i)].path()) == to) {
            m_images.erase(m_images.begin() + i);
            // Erasing before the renamed item shifts it down, e.g. renamed item 5 with item 2
            // erased becomes 4.
            if (i < renamed)
                --renamed;
            break;
        }
    KXTemplateItem& item = m_images[std::size_t(renamed)];
    const quint64 version = item.version();
    // When the renamed folder cannot be read back into an item, the old item is kept and only its
    // name and version change.
    if (std::optional<KXTemplateItem> fresh = kx::templates::makeTemplateItem(kx::templates::templateFileList(to)))
        item = std::move(*fresh);
    item.setName(name);
    item.setVersion(version + 1);
    // The select index is set before the reload and the item is selected after it, so the renamed
    // template stays selected.
    m_imageBrowser->setSelectIndex(renamed);
    // The favourite moves from the old template folder to the new one.
    kx::templates::renameFavorite(oldFavorite, item.templateFolder());
    reloadBrowser();
    m_imageBrowser->selectItem(renamed);
}
