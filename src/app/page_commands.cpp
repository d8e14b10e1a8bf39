/*
 * Carries out page commands for one document window and answers the page strip, the page setup tab
 * and the background editor as their delegate. Most edits follow the same path: look up the
 * current page through the window's project, close crop and pen modes, change the model, record
 * the earlier value as an undo step on the page's undo manager that calls the same method again,
 * then redraw and update the tab or the strip. Page insertions, removals and moves set the
 * window's lock flag and count one document change instead of recording an undo step. Every undo
 * step captures `this`, so the destructor removes them before the object goes away.
 */
#include "app/page_commands.h"

#include "app/main_window.h"
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "document/project.h"
#include "inspectors/setting_view_controller.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/undo_manager.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <cmath>

using kx::localized;

namespace {

// The four margins of a page measured from its edges: top, bottom, left, right.
std::array<float, 4> pageMargins(const KXCanvas& page) {
    // The margin rectangle's origin is its lower left corner, so y grows upwards. For an 800×600
    // page with margin rect {50, 40, 700, 500} this gives top 600−540 = 60, bottom 40, left 50,
    // right 800−750 = 50. changeMargin takes the same order and builds the rect back from it.
    const kx::Rect m = page.marginRect();
    const kx::Size p = page.pixelSize();
    return {float(p.height - (m.origin.y + m.size.height)), float(m.origin.y), float(m.origin.x),
            float(p.width - (m.origin.x + m.size.width))};
}

}  // namespace

// The strip's Edit menu gets its own Add, Duplicate and Remove actions. They call the same methods
// as the Page menu built below.
KXPageCommands::KXPageCommands(KXMainWindow& window)
    : m_window(window), m_strip(std::make_unique<KXMultiPageViewController>(window.project())) {
    m_strip->setDelegate(this);
    m_window.settingVC()->pageVC()->setDelegate(this);
    QObject::connect(m_strip->btRemovePage(), &QPushButton::clicked, this, [this] { removeSelectedPage(); });
    QMenu* menu = m_strip->editMenu();
    QObject::connect(menu->addAction(localized("AddPage")), &QAction::triggered, this, [this] { addNewPage(); });
    QObject::connect(menu->addAction(localized("DuplicatePage")), &QAction::triggered, this, [this] { duplicatePage(); });
    QObject::connect(menu->addAction(localized("RemovePage")), &QAction::triggered, this,
                     [this] { removeSelectedPage(); });

    // The Pages button beside the page counter opens the strip.
    if (QWidget* bar = m_window.bottomMidView(); bar && bar->layout()) {
        auto* pages = new QPushButton(localized("Pages"), bar);
        pages->setObjectName(QStringLiteral("btPages"));
        // The button is parented to the bar either way, but it joins the row only when the bar's
        // layout is a box layout.
        if (auto* row = qobject_cast<QBoxLayout*>(bar->layout()))
            row->insertWidget(0, pages);
        QObject::connect(pages, &QPushButton::clicked, this, [this, pages] { showPagesAction(pages); });
    }
    // The Page menu.
    QMenu* pageMenu = m_window.menuBar()->addMenu(localized("PageMenu"));
    pageMenu->setObjectName(QStringLiteral("PageMenu"));
    // Captures pageMenu by reference, so it may only be called while the constructor runs. The
    // object name is the untranslated key, so the action can be found by name in any language.
    const auto command = [&](const char* key, auto slot) {
        QAction* action = pageMenu->addAction(localized(key));
        action->setObjectName(QString::fromLatin1(key));
        QObject::connect(action, &QAction::triggered, this, slot);
        return action;
    };
    command("AddPage", [this] { addNewPage(); });
    command("DuplicatePage", [this] { duplicatePage(); });
    QAction* remove = command("RemovePage", [this] { removeSelectedPage(); });
    pageMenu->addSeparator();
    command("SetAsBackground", [this] { setAsBackground(); });
    // Remove Page is re-checked each time the menu opens, so it is disabled while the project has
    // only one page.
    QObject::connect(pageMenu, &QMenu::aboutToShow, this, [this, remove] {
        KXProject* project = m_window.project();
        remove->setEnabled(project && project->canvasCount() > 1);
    });
    // The toolbar's Background item opens the background editor.
    if (QAction* background = m_window.tbiBackground()) {
        background->setEnabled(true);
        QObject::connect(background, &QAction::triggered, this, [this] { backgroundAction(); });
    }
}

// Each registered undo closure calls a member of this object. Stepping one after destruction would
// call into freed memory, so this object's actions are removed from every page.
KXPageCommands::~KXPageCommands() {
    // Undo steps that would call back into these commands go with them.
    if (KXProject* project = m_window.project()) {
        for (std::int64_t i = 0; i < project->canvasCount(); ++i) {
            if (KXCanvas* page = project->canvasAtIndex(i))
                page->undoManager().removeAllActions(this);
        }
    }
    // The strip, the editor and the page tab can outlive this object, so they stop calling back
    // into it.
    if (m_backgroundVC)
        m_backgroundVC->setDelegate(nullptr);
    m_strip->setDelegate(nullptr);
    if (m_window.settingVC())
        m_window.settingVC()->pageVC()->setDelegate(nullptr);
}

// Null when the window has no project. So wherever a page is found, the project is known to exist
// too.
KXCanvas* KXPageCommands::currentPage() const {
    KXProject* project = m_window.project();
    return project ? project->currentCanvas() : nullptr;
}

void KXPageCommands::leaveEditingModes() {
    // A photo being cropped or a pen drawing under way belongs to the page as it was.
    if (KXPreview* preview = m_window.preview())
        preview->exitCropAndDrawModes();
}

void KXPageCommands::redrawCurrentPage() {
    KXProject* project = m_window.project();
    if (const auto layer = project ? project->currentCanvasLayer() : nullptr)
        layer->setNeedsDisplay();
}

// The lock flag is set before the change count moves. The change is then attributed to a page
// command: documentChanged with lockedByCommand true leaves the thumbnail alone.
void KXPageCommands::countChange() {
    m_window.m_lockChangeCount = true;
    if (KXDocument* document = m_window.document())
        document->updateChangeCount(kx::ChangeDone);
}

// ---- page commands ----

void KXPageCommands::addNewPage() {
    m_window.showTemplates(false);
    m_window.setNewPage(true);
}

// The copy goes directly after the current page and becomes current. With current index 0, the
// copy is inserted at index 1, its strip item is named 2 (the page's 1-based number), and the
// window switches to index 1.
void KXPageCommands::duplicatePage() {
    KXProject* project = m_window.project();
    KXCanvas* page = currentPage();
    if (!page)
        return;
    leaveEditingModes();
    std::shared_ptr<KXCanvas> copy = page->copy();
    if (!copy)
        return;
    const std::int64_t i = project->currentIndex();
    project->insertCanvasLayer(KXCanvasLayer::create(std::move(copy)), i + 1);
    countChange();
    KXPageItem item;
    item.name = std::int32_t(i + 2);
    item.version = std::uint64_t(m_strip->versionIdx());
    m_strip->insertItem(item, i + 1);
    // Raised and then lowered again, so the version index ends at its former value.
    m_strip->setVersionIdx(m_strip->versionIdx() + 1);
    m_strip->setVersionIdx(m_strip->versionIdx() - 1);
    m_window.switchCanvasToIndex(i + 1);
}

void KXPageCommands::removeSelectedPage() {
    KXProject* project = m_window.project();
    // A project keeps at least one page.
    if (!project || project->canvasCount() < 2)
        return;
    const QString message = localized("DeletePage");
    const QString informative = localized("DeletePageTip");
    const QString confirm = localized("Confirm");
    const QString cancel = localized("Cancel");
    kx::Alert alert;
    alert.style = kx::Alert::Style::Information;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {{confirm, kx::AlertButton::Role::Accept}, {cancel, kx::AlertButton::Role::Reject}};
    // The answer's button 0 is Confirm. Cancel and any other outcome map to the second return
    // code, which alertDidEnd ignores.
    const kx::AlertAnswer answer = kx::desktop().alert(&m_window, alert);
    alertDidEnd(answer.button == 0 ? kAlertFirstButtonReturn : kAlertSecondButtonReturn);
}

// Can be called directly, so the one-page check is repeated here. The current page's undo steps
// that belong to this object are dropped first, because that page leaves the project.
void KXPageCommands::alertDidEnd(int returnCode) {
    KXProject* project = m_window.project();
    if (returnCode != kAlertFirstButtonReturn || !project || project->canvasCount() < 2)
        return;
    leaveEditingModes();
    const std::shared_ptr<KXCanvasLayer> layer = project->currentCanvasLayer();
    if (!layer)
        return;
    layer->canvas()->undoManager().removeAllActions(this);
    // The strip's selection is the page shown, which is the one removed.
    m_strip->selectItemAtIndex(project->currentIndex());
    project->removeCanvasLayer(layer.get());
    m_strip->removeSelectedItem();
    m_window.switchCanvasToIndex(project->currentIndex());
    countChange();
}

void KXPageCommands::showPagesAction(QWidget* button) {
    if (!button)
        return;
    // Anchored at the top centre of the button.
    const QPoint p = button->mapToGlobal(QPoint(button->width() / 2, 0));
    m_strip->popupAtPosition(p);
}

// ---- page strip ----

void KXPageCommands::multiPageViewControllerSelectPageAtIndex(std::int64_t index) {
    KXProject* project = m_window.project();
    if (project && index != project->currentIndex())
        m_window.switchCanvasToIndex(index);
}

// Out-of-range indices and a move onto itself do nothing. Example with five pages and current
// index 2: moving 0 to 3 gives current 1, moving 4 to 1 gives current 3, and moving 2 anywhere
// makes `to` current.
void KXPageCommands::adjustCanvasAtIndex(std::int64_t from, std::int64_t to) {
    KXProject* project = m_window.project();
    const std::int64_t count = project ? project->canvasCount() : 0;
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // The page on screen stays current wherever the move puts it.
    std::int64_t current = project->currentIndex();
    if (current == from)
        current = to;
    else if (from < current && current <= to)
        current -= 1;
    else if (to <= current && current < from)
        current += 1;
    // The shared pointer keeps the layer alive between its removal and its reinsertion. `to` is
    // then an index into the list without it, which puts the page exactly at `to`.
    const std::shared_ptr<KXCanvasLayer> layer = project->canvasLayerAtIndex(from);
    project->removeCanvasLayer(layer.get());
    project->insertCanvasLayer(layer, to);
    project->setCurrentIndex(current);
    m_window.updateMultiPageUIWithPageIndex(current);
    m_strip->selectItemAtIndex(current);
    // The new order is saved with the project.
    countChange();
}

// ---- page setup ----

void KXPageCommands::pageViewControllerDidChangeSize(const KXSize& size) {
    KXProject* project = m_window.project();
    KXCanvas* page = currentPage();
    if (!page || !page->pageSize())
        return;
    const std::shared_ptr<KXSize> old = page->pageSize()->copy();
    const std::shared_ptr<KXSize> next = size.copy();
    if (!old || !next)
        return;
    page->undoManager().registerUndo(this, [this, old] { pageViewControllerDidChangeSize(*old); });
    leaveEditingModes();
    {
        // The project applies the size to every page. Any steps those setters record are
        // suppressed, so only the single step above is undone.
        kx::UndoDisabler noUndo(page->undoManager());
        project->setPageSize(*next);
    }
    if (KXPreview* preview = m_window.preview())
        preview->updatePreviewNeedsChangeVisible(true);
    m_strip->updateAllItems();
    m_strip->reloadData();
    m_window.settingVC()->pageVC()->setPageSize(page->pageSize());
    updateMarginUI();
}

void KXPageCommands::pageViewControllerDidChangeClipMargin(bool clip) {
    changeClipMargin(clip);
}

// Undo calls this method with the earlier flag, so undo and redo each record the reverse step and
// update the tab.
void KXPageCommands::changeClipMargin(bool clip) {
    KXCanvas* page = currentPage();
    if (!page)
        return;
    const bool old = page->clipMargin();
    page->undoManager().registerUndo(this, [this, old] { changeClipMargin(old); });
    page->setClipMargin(clip);
    redrawCurrentPage();
    m_window.settingVC()->pageVC()->setClipMargin(clip);
}

void KXPageCommands::pageViewControllerDidChangeMarginTop(double top, double bottom, double left, double right) {
    changeMargin({float(top), float(bottom), float(left), float(right)});
}

// A page 800 pixels wide refuses left 400 with right 400, because nothing would remain between
// them. Infinite or NaN values fail the isfinite check. On refusal the tab is reset to the page's
// actual margins and no undo step is recorded.
bool KXPageCommands::changeMargin(const std::array<float, 4>& margins) {
    KXCanvas* page = currentPage();
    if (!page)
        return false;
    const kx::Size p = page->pixelSize();
    const auto [top, bottom, left, right] = margins;
    // Margins are distances inside the page: none negative, and the two of each direction leave some page.
    bool usable = true;
    for (const float m : margins)
        usable = usable && std::isfinite(m) && m >= 0;
    if (!usable || double(left) + double(right) >= p.width || double(top) + double(bottom) >= p.height) {
        updateMarginUI();
        return false;
    }
    // Read in the same top, bottom, left, right order this method takes, so the undo step restores
    // the exact earlier rect.
    const std::array<float, 4> old = pageMargins(*page);
    page->undoManager().registerUndo(this, [this, old] { changeMargin(old); });
    // The origin is the lower left corner (left, bottom). Width and height are whatever the four
    // margins leave of the page.
    page->setMarginRect({left, bottom, p.width - left - right, p.height - top - bottom});
    redrawCurrentPage();
    m_window.settingVC()->pageVC()->setMarginTop(top, bottom, left, right);
    return true;
}

void KXPageCommands::updateMarginUI() {
    if (KXCanvas* page = currentPage()) {
        const std::array<float, 4> m = pageMargins(*page);
        m_window.settingVC()->pageVC()->setMarginTop(m[0], m[1], m[2], m[3]);
    }
}

// ---- background ----

KXBackgroundViewController* KXPageCommands::backgroundVC() {
    if (!m_backgroundVC) {
        m_backgroundVC = std::make_unique<KXBackgroundViewController>();
        m_backgroundVC->setDelegate(this);
    }
    return m_backgroundVC.get();
}

void KXPageCommands::backgroundAction() {
    KXCanvas* page = currentPage();
    if (!page)
        return;
    QToolBar* toolbar = m_window.toolbar();
    QWidget* item = toolbar ? toolbar->widgetForAction(m_window.tbiBackground()) : nullptr;
    // Opens below the centre of the toolbar's Background item. When that item is not shown, it
    // opens at the top centre of the window instead.
    const QPoint anchor = item ? item->mapToGlobal(QPoint(item->width() / 2, item->height()))
                               : m_window.mapToGlobal(QPoint(m_window.width() / 2, 0));
    backgroundVC()->popupAtPosition(anchor, page->sharedBackground());
}

void KXPageCommands::setAsBackground() {
    KXCanvas* page = currentPage();
    KXPreview* preview = m_window.preview();
    if (!page || !preview)
        return;
    // Applies only when exactly one graph is selected, it is a photo, and its photo has an image
    // path.
    const KXCanvas::GraphList selected = preview->selectedGraphs();
    if (selected.size() != 1 || selected.front()->graphType() != KXGraphTypePhoto)
        return;
    const auto* shape = dynamic_cast<const KXShape*>(selected.front().get());
    const KXPhoto* photo = shape ? shape->photo() : nullptr;
    if (!photo || photo->imagePath().isEmpty())
        return;
    KXBackground* background = page->background();
    background->setFillType(KXFillTypeCustomImage);
    background->setImageType(KXImageTypeStretchCrop);
    background->setCustomImagePath(photo->imagePath());
    redrawCurrentPage();
    // An editor that is already open re-reads the page's background, so it shows the new fill.
    if (m_backgroundVC)
        m_backgroundVC->synchronousBackground();
}

void KXPageCommands::backgroundViewControllerDidChangeBackground(KXBackgroundViewController*) {
    redrawCurrentPage();
}

void KXPageCommands::undoAdvanceGradientWithColorArray(const std::vector<kx::Color>& colors,
                                                       const std::vector<double>& locations) {
    if (KXCanvas* page = currentPage()) {
        page->undoBackgroundAdGradientWithColorArray(colors, locations);
        redrawCurrentPage();
    }
}

// Background k goes to the k-th page other than the current one, counting in page order. A missing
// or null entry leaves that page unchanged. The earlier backgrounds are collected in the same
// order, so passing them back restores each page. A page that had none contributes null and is
// therefore skipped on undo.
void KXPageCommands::setOtherBackgrounds(const std::vector<std::shared_ptr<KXBackground>>& backgrounds) {
    KXProject* project = m_window.project();
    KXCanvas* page = currentPage();
    if (!project || !page)
        return;
    // What each other page has now, for the step that reverses this one.
    std::vector<std::shared_ptr<KXBackground>> previous;
    for (std::int64_t i = 0, k = 0; i < project->canvasCount(); ++i) {
        KXCanvas* other = project->canvasAtIndex(i);
        if (!other || other == page)
            continue;
        previous.push_back(other->background() ? other->background()->copy() : nullptr);
        if (std::size_t(k) < backgrounds.size() && backgrounds[std::size_t(k)]) {
            // Suppresses that page's own undo steps. The whole change is one step on the current
            // page.
            kx::UndoDisabler noUndo(other->undoManager());
            other->setBackground(backgrounds[std::size_t(k)]->copy());
        }
        ++k;
    }
    // The undo step calls this method with the earlier list, which records the reverse step for
    // redo.
    page->undoManager().registerUndo(this, [this, previous] { setOtherBackgrounds(previous); });
    m_strip->updateAllItems();
    m_strip->reloadData();
    // Every layer is redrawn, because every page other than the current one may have changed.
    for (std::int64_t i = 0; i < project->canvasCount(); ++i) {
        if (const auto layer = project->canvasLayerAtIndex(i))
            layer->setNeedsDisplay();
    }
}

void KXPageCommands::applyToAllCanvasWithBackground(KXBackground* background) {
    KXProject* project = m_window.project();
    if (!project || !background)
        return;
    // Every other page gets its own copy, so that a later edit of one page leaves the others alone.
    std::vector<std::shared_ptr<KXBackground>> copies;
    // One copy for each page except the current one. Four pages give three copies. A one-page
    // project gets an empty list, so the only effect is a no-op undo step.
    for (std::int64_t i = 1; i < project->canvasCount(); ++i)
        copies.push_back(background->copy());
    setOtherBackgrounds(copies);
}

void KXPageCommands::backgroundSwapColors(KXBackground* background) {
    KXCanvas* page = currentPage();
    if (!page || !background)
        return;
    kx::UndoManager& undo = page->undoManager();
    // Whatever steps swapColors records form one group, so a single undo reverses the swap.
    undo.beginUndoGrouping();
    background->swapColors();
    undo.endUndoGrouping();
    redrawCurrentPage();
}

// ---- what the window tells ----

void KXPageCommands::pageSwitched(std::int64_t index) {
    m_strip->selectItemAtIndex(index);
    if (m_backgroundVC && m_backgroundVC->isWindowVisible())
        m_backgroundVC->hideWindow();
}

void KXPageCommands::projectReplaced() {
    m_strip->setProject(m_window.project());
    m_strip->updateAllItems();
}

// Items are added directly after `index`. With index 2 and count 3, items named 4, 5 and 6 go to
// positions 3, 4 and 5.
void KXPageCommands::pagesInserted(std::int64_t index, std::int64_t count) {
    for (std::int64_t k = 0; k < count; ++k) {
        KXPageItem item;
        item.name = std::int32_t(index + 2 + k);
        item.version = std::uint64_t(m_strip->versionIdx());
        m_strip->insertItem(item, index + 1 + k);
    }
}

void KXPageCommands::documentChanged(bool lockedByCommand) {
    if (!lockedByCommand)
        m_strip->updateSelectedItem();
}
