// The document window's commands that put objects on the current page (text boxes, calendars, shapes,
// photos) and its cut, copy, paste and duplicate. The page-side work is in document/page_insertion and
// document/graph_pasteboard; here the window supplies the visible part of the page and the page layer's
// paste cascade, and the canvas view selects what was added.
#include "app/main_window.h"

#include "app/page_clipboard.h"
#include "app/unavailable_item.h"
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "document/graph_pasteboard.h"
#include "document/page_insertion.h"
#include "images/failure_alert.h"
#include "images/system_services.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QToolBar>

#include <array>

using kx::localized;

namespace {

// The files our loaders read: every format of Qt's image plugins, and the drawings and JPNG images the
// loader decodes itself.
QString imageFileFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    for (const char* extension : {"jpng", "pdf", "eps", "svg", "SVG", "ai", "AI"})
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    patterns.removeDuplicates();
    return localized("ImageFiles") + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// The open panel of Insert > Photo: any number of images, starting in the panel's own folder.
QStringList chooseImageFiles(QWidget* window) {
    kx::FileChooser chooser;
    chooser.title = localized("InsertPhotoTitle");
    chooser.nameFilters = {imageFileFilter()};
    chooser.multiple = true;
    return kx::desktop().chooseFilesToOpen(window, chooser);
}

// The user-info key of the photos tab's add-photo notification.
const QString kIMBAddPhotoPathKey = QStringLiteral("kIMBAddPhotoPathKey");
const QString kIMBAddPhotoAction = QStringLiteral("kIMBAddPhotoAction");

}  // namespace

void KXMainWindow::buildInsertCommands() {
    // Edit: cut, copy, paste and duplicate after undo and redo.
    QMenu* edit = menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"));
    if (edit) {
        edit->addSeparator();
        const auto add = [this, edit](const char* key, const QKeySequence& keys, void (KXMainWindow::*slot)()) {
            QAction* action = edit->addAction(localized(key));
            action->setObjectName(QString::fromLatin1(key));
            action->setShortcut(keys);
            connect(action, &QAction::triggered, this, slot);
            return action;
        };
        m_cutItem = add("Cut", QKeySequence::Cut, &KXMainWindow::cutAction);
        m_copyItem = add("Copy", QKeySequence::Copy, &KXMainWindow::copyAction);
        m_pasteItem = add("Paste", QKeySequence::Paste, &KXMainWindow::pasteAction);
        m_duplicateItem = add("Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D), &KXMainWindow::duplicateSelection);
    }

    // Insert: text box, calendar, the picker's shapes and photos from files, after the Edit menu.
    m_insertMenu = new QMenu(localized("Insert"), this);
    m_insertMenu->setObjectName(QStringLiteral("InsertMenu"));
    QAction* before = nullptr;
    const QList<QAction*> menus = menuBar()->actions();
    for (qsizetype i = 0; edit && i + 1 < menus.size(); ++i) {
        if (menus[i] == edit->menuAction())
            before = menus[i + 1];
    }
    if (before)
        menuBar()->insertMenu(before, m_insertMenu);
    else
        menuBar()->addMenu(m_insertMenu);
    QAction* textBox = m_insertMenu->addAction(localized("InsertText"));
    textBox->setObjectName(QStringLiteral("InsertText"));
    textBox->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(textBox, &QAction::triggered, this, &KXMainWindow::addTextAction);
    QAction* calendar = m_insertMenu->addAction(localized("Calendar"));
    calendar->setObjectName(QStringLiteral("InsertCalendar"));
    calendar->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(calendar, &QAction::triggered, this, &KXMainWindow::addCalendarAction);
    QMenu* shapes = m_insertMenu->addMenu(localized("Shape"));
    shapes->setObjectName(QStringLiteral("InsertShapeMenu"));
    for (int index = 0; index < kShapePickerCount; ++index) {
        QAction* action = shapes->addAction(localized(shapeTitleKeyForPickerIndex(index)));
        action->setObjectName(QStringLiteral("InsertShape%1").arg(index));
        action->setData(index);
        connect(action, &QAction::triggered, this, [this, action] { chooseShapeAtIndex(action->data().toInt()); });
    }
    // Every shape of the picker, from the keyboard as from the toolbar's shape item.
    QAction* picker = m_insertMenu->addAction(localized("ShapePicker"));
    picker->setObjectName(QStringLiteral("InsertShapePicker"));
    picker->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(picker, &QAction::triggered, this, &KXMainWindow::shapeAction);
    m_insertMenu->addSeparator();
    QAction* photo = m_insertMenu->addAction(localized("InsertPhoto"));
    photo->setObjectName(QStringLiteral("InsertPhoto"));
    photo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(photo, &QAction::triggered, this, &KXMainWindow::insertImageFromFinder);
    const auto addResourceItem = [this](const char* key, void (KXMainWindow::*slot)()) {
        QAction* action = m_insertMenu->addAction(localized(key));
        action->setObjectName(QString::fromLatin1(key));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction* internet = addResourceItem("InsertImageFromInternet", &KXMainWindow::insertImageFromInternetAction);
    KXResourceListViewController* clipart = m_resourceVC->controllerWithTag(KXResourceTagClipart);
    if (!clipart || !clipart->canSearchOnInternet())
        markUnavailable(internet, QStringLiteral("SearchNotSetUp"));
    m_insertMenu->addSeparator();
    addResourceItem("ImportCliparts", &KXMainWindow::importClipartsAction);
    addResourceItem("ImportMasks", &KXMainWindow::importMasksAction);

    // The toolbar's shape item opens the picker.
    m_tbiShape->setEnabled(true);
    connect(m_tbiShape, &QAction::triggered, this, &KXMainWindow::shapeAction);

    // The photos tab: its fill button, and a double click that adds the photo.
    connect(m_resourceVC->btFillRandomly(), &QPushButton::clicked, this, &KXMainWindow::fillRandomly);
    if (KXImageBrowserView* browser = m_resourceVC->photoBrowser()) {
        connect(browser, &kx::ImageBrowserView::cellWasDoubleClicked, this, [this](int item) {
            const QStringList photos = m_resourceVC->currentImages();
            if (item < 0 || item >= photos.size())
                return;
            kx::ValueDictionary info;
            info[kIMBAddPhotoPathKey] = kx::Value(photos[item]);
            kx::NotificationCenter::defaultCenter().post(kIMBAddPhotoAction, m_resourceVC, info);
        });
    }
    m_addPhotoObserver = kx::NotificationCenter::defaultCenter().addObserver(
        kIMBAddPhotoAction, m_resourceVC, [this](const kx::Notification& n) { addPhotoNotification(n); });
}

kx::Rect KXMainWindow::visiblePageRect() const {
    KXCanvasLayer* layer = m_preview->canvasLayer();
    if (!layer)
        return {};
    const kx::Rect visible = m_preview->visibleRootRect();
    if (visible.isEmpty())
        return {};
    // The page layer is a direct sublayer of the view's root layer.
    const kx::Rect frame = layer->frame();
    return {visible.origin.x - frame.origin.x, visible.origin.y - frame.origin.y, visible.size.width,
            visible.size.height};
}

void KXMainWindow::selectInsertedGraphs(const std::vector<std::shared_ptr<KXGraph>>& graphs) {
    if (graphs.empty())
        return;
    // The new objects are selected on their own: no photo stays in crop mode and no drawing goes on.
    m_preview->exitCropAndDrawModes();
    m_preview->setSelectedGraphs(graphs);
    // The keyboard goes to the page, where the new objects are, whatever held it before the command.
    m_preview->setFocus(Qt::OtherFocusReason);
}

void KXMainWindow::addTextAction() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return;
    if (auto shape = ::addTextBox(*page, m_insertOffset, visiblePageRect(), localized("NewText")))
        selectInsertedGraphs({shape});
}

void KXMainWindow::addCalendarAction() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return;
    if (auto calendar = ::addCalendar(*page, m_insertOffset, visiblePageRect()))
        selectInsertedGraphs({calendar});
}

void KXMainWindow::chooseShapeAtIndex(std::int64_t index) {
    addShapeWidthType(shapeTypeForPickerIndex(index));
}

void KXMainWindow::addShapeWidthType(std::uint32_t shapeType) {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return;
    if (auto shape = ::addShapeWithType(*page, m_insertOffset, visiblePageRect(), shapeType))
        selectInsertedGraphs({shape});
}

KXShapeWindowController* KXMainWindow::shapeWindowController() {
    if (!m_shapeWC)
        m_shapeWC = std::make_unique<KXShapeWindowController>(this);
    return m_shapeWC.get();
}

void KXMainWindow::shapeAction() {
    shapeWindowController()->showShapeWindowWithFrame(popoverAnchorOfItem(m_tbiShape));
}

void KXMainWindow::insertImageFromFinder() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return;
    const QStringList paths = chooseImageFiles(this);
    if (paths.isEmpty())
        return;
    QStringList unplaced;
    selectInsertedGraphs(addPhotosFromFiles(*page, paths, &unplaced));
    activateWindow();
    reportUnplacedImages(unplaced);
}

void KXMainWindow::reportUnplacedImages(const QStringList& names) {
    // Nothing stands in for a picture that cannot be read: the person learns which files were left out.
    showUnreadableFilesAlert(this, names);
}

void KXMainWindow::showResourceTab(std::int64_t tab) {
    m_tbResource->selectTabButtonAtIndex(tab);
    tabbarSelectionChanged(m_tbResource);
}

void KXMainWindow::insertImageFromInternetAction() {
    m_preview->exitCropAndDrawModes();
    m_resourceVC->searchOnInternet();
    showResourceTab(KXResourceTagClipart);
}

void KXMainWindow::importClipartsAction() {
    showResourceTab(KXResourceTagClipart);
    m_resourceVC->importCliparts();
}

void KXMainWindow::importMasksAction() {
    showResourceTab(KXResourceTagMask);
    m_resourceVC->importMasks();
}

bool KXMainWindow::addImageWithPath(const QString& path) {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return false;
    QString error;
    auto shape = ::addImageWithPath(*page, path, visiblePageRect(), &error);
    if (!shape) {
        showAlert(localized("ImageNotInserted").arg(QFileInfo(path).fileName()), error);
        return false;
    }
    selectInsertedGraphs({shape});
    return true;
}

void KXMainWindow::resourceViewControllerAddResources(KXResourceViewController*, const QStringList& paths) {
    for (const QString& path : paths)
        addImageWithPath(path);
}

void KXMainWindow::addPhotoNotification(const kx::Notification& notification) {
    const auto found = notification.userInfo.find(kIMBAddPhotoPathKey);
    const QString path = found != notification.userInfo.end() ? found->second.toString() : QString();
    if (!path.isEmpty())
        addImageWithPath(path);
}

void KXMainWindow::fillRandomly() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page)
        return;
    m_preview->exitCropAndDrawModes();
    const bool stillEmpty = ::fillRandomly(*page, m_resourceVC->currentImages(),
                                           [] { return QRandomGenerator::global()->generate(); });
    setCanFillRandomly(stillEmpty);
}

// ---- the clipboard ----

bool KXMainWindow::canCopyObject() const {
    return ::canCopyObject(m_project ? m_project->currentCanvas() : nullptr);
}

bool KXMainWindow::canPasteObject() const {
    QClipboard* clipboard = sharedPasteboard();
    return clipboard && canPasteMimeData(clipboard->mimeData());
}

void KXMainWindow::validateClipboardItems() {
    // The clipboard items carry their tags; the window's validation covers them with every other item.
    validateMenuItems();
}

void KXMainWindow::copyAction() {
    copySelection();
}

bool KXMainWindow::copySelection() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page || !canCopyObject())
        return false;
    const QByteArray datas = selectedGraphsAsDatas(*page);
    if (datas.isEmpty())
        return false;
    // Start following the clipboard before it changes, so that a pasted image is known to be new.
    pasteboardChangeCount();
    writeGraphsToPasteboard(datas);
    if (graphsOnPasteboard() != datas)
        return false;
    // The first paste onto this page lands one step along, onto any other page in place.
    for (std::int64_t i = 0; i < m_project->canvasCount(); ++i) {
        if (const auto layer = m_project->canvasLayerAtIndex(i))
            layer->setOffset(i == m_project->currentIndex() ? kx::Point{0, 0} : kPasteOffsetOfOtherPages);
    }
    return true;
}

void KXMainWindow::cutAction() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    // Only objects that are on the clipboard now leave the page: a copy that wrote nothing removes nothing.
    if (!page || !copySelection())
        return;
    // Removing several objects is one step.
    page->undoManager().beginUndoGrouping();
    m_preview->removeSelectedGrpahs();
    page->undoManager().endUndoGrouping();
    // The keys go to the page the objects left, whatever held them: what is heard next is the page as it is.
    m_preview->setFocus(Qt::OtherFocusReason);
}

void KXMainWindow::duplicateSelection() {
    if (!canCopyObject())
        return;
    // Only what was copied now is pasted, never what the clipboard held before.
    if (copySelection())
        pasteAction();
}

void KXMainWindow::pasteAction() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    const auto layer = m_project ? m_project->currentCanvasLayer() : nullptr;
    QClipboard* clipboard = sharedPasteboard();
    if (!page || !layer || !clipboard)
        return;
    const QMimeData* data = clipboard->mimeData();
    kx::Point offset = layer->offset();
    switch (pasteRoadForMimeData(data)) {
    case KXPasteRoad::Graphs: {
        // Data of our type from another program is read within limits; what cannot be read pastes nothing.
        const auto pasted = readGraphPasteboardData(data->data(KXGrpahPasteboardType));
        if (!pasted)
            return;
        m_preview->setSelectedGraphs({});
        pasteGraphsOnPage(*page, offset, *pasted);
        layer->setOffset(offset);
        m_preview->checkSelectionChanged();
        break;
    }
    case KXPasteRoad::Files: {
        QStringList unplaced;
        const KXCanvas::GraphList added = pasteImagesOnPage(*page, offset, localFilesOfMimeData(data), &unplaced);
        layer->setOffset(offset);
        selectInsertedGraphs(added);
        activateWindow();
        reportUnplacedImages(unplaced);
        break;
    }
    case KXPasteRoad::Text: {
        const QSize view = m_scrollArea->viewport()->size();
        auto shape = pasteTextOnPage(*page, offset, data->text(), {double(view.width()), double(view.height())});
        layer->setOffset(offset);
        if (shape)
            selectInsertedGraphs({shape});
        activateWindow();
        break;
    }
    case KXPasteRoad::Image: {
        QString error;
        const QString path = m_pastedImage.fileForImage(imageOfMimeData(data), pasteboardChangeCount(), &error);
        if (path.isEmpty()) {
            showAlert(localized("ImageNotInserted").arg(localized("Image")), error);
            return;
        }
        const KXCanvas::GraphList added = pasteImagesOnPage(*page, offset, {path});
        layer->setOffset(offset);
        selectInsertedGraphs(added);
        activateWindow();
        break;
    }
    case KXPasteRoad::None:
        break;
    }
}
