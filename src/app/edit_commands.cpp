// The document window's editing commands (delete, select all, stacking order, group, lock, align, flip),
// File's open, close, export and share items, the canvas view's context menu, and the hooks that keep every
// tagged menu item enabled exactly when its command can act.
#include "app/main_window.h"

#include "app/menu_validation.h"
#include "app/page_commands.h"
#include "app/unavailable_item.h"
#include "app/window_panels.h"
#include "canvas/canvas_view.h"
#include "document/document_base.h"
#include "images/system_services.h"
#include "inspectors/arrangement.h"
#include "inspectors/setting_view_controller.h"
#include "library/project_open_panel.h"
#include "model/canvas.h"
#include "app/export_view_controller.h"
#include "sharing/facebook_client.h"
#include "sharing/share_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "app/app_delegate.h"
#include "app/crop_commands.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using kx::localized;

namespace {

// An item of the menu named by its title key, tagged for validation under the property, running the slot.
template <typename Slot>
QAction* addTaggedItem(QMenu* menu, const char* key, const char* property, int tag, QObject* context, Slot slot,
                       const QKeySequence& keys = {}) {
    // The title is translated but the object name keeps the untranslated key, so lookups by name
    // such as "Print" or "ZoomIn" work in every language. Callers that pass a null property (the
    // export items) get an item with no tag. The window is the connection's context, so the slot
    // is never called after the window is gone.
    QAction* action = menu->addAction(localized(key));
    action->setObjectName(QString::fromLatin1(key));
    if (property)
        action->setProperty(property, tag);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, context, slot);
    return action;
}

// One undo group on the page for the lifetime of a command, so that the command is one undo step whether or
// not the page groups its steps by event.
class CommandUndoGroup {
public:
    // A null page means no undo manager and no grouping. The destructor always ends the group it
    // began, even if the command leaves its scope early.
    explicit CommandUndoGroup(KXCanvas* page) : m_undo(page ? &page->undoManager() : nullptr) {
        if (m_undo)
            m_undo->beginUndoGrouping();
    }
    ~CommandUndoGroup() {
        if (m_undo)
            m_undo->endUndoGrouping();
    }
    // Copying is deleted so that each begin is matched by exactly one end.
    CommandUndoGroup(const CommandUndoGroup&) = delete;
    CommandUndoGroup& operator=(const CommandUndoGroup&) = delete;

private:
    kx::UndoManager* m_undo;
};

// Returns the menu-bar entry just after the given menu, to use as an insertion point. With a bar
// of File, Edit, Insert, View and the Insert menu, it returns View, so Arrange lands between
// Insert and View. A null menu, a menu not on the bar, or the last menu gives null, and the caller
// appends instead.
QAction* menuAfter(QMenuBar* bar, QMenu* menu) {
    const QList<QAction*> menus = bar->actions();
    for (qsizetype i = 0; menu && i + 1 < menus.size(); ++i) {
        if (menus[i] == menu->menuAction())
            return menus[i + 1];
    }
    return nullptr;
}

}  // namespace

// Needs m_preview, m_zoom and the clipboard item members to be built first: the canvas menu is
// handed to m_preview and m_zoom is connected at the end. The aboutToShow hookup near the end only
// sees menus that exist by then, which includes the Export, Share, Arrange and Alignment menus
// made here.
void KXMainWindow::buildEditCommands() {
    // Edit: delete and select all after the clipboard items; the clipboard items carry their tags.
    if (QMenu* edit = menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"))) {
        // Cut shares the unlocked-selection tag with the context menu's Cut, so both are enabled
        // under the same condition. A null item is skipped.
        const std::pair<QAction*, int> clipboardTags[] = {{m_cutItem, KXMenuTagUnlockedSelection},
                                                          {m_copyItem, KXMenuTagCopy},
                                                          {m_pasteItem, KXMenuTagPaste},
                                                          {m_duplicateItem, KXMenuTagDuplicate}};
        for (const auto& [item, tag] : clipboardTags) {
            if (item)
                item->setProperty(kMenuTagProperty, tag);
        }
        addTaggedItem(edit, "Delete", kMenuTagProperty, KXMenuTagDelete, this, [this] { deleteAction(); },
                      QKeySequence(QKeySequence::Delete));
        edit->addSeparator();
        addTaggedItem(edit, "SelectAll", kMenuTagProperty, KXMenuTagPageHasGraphs, this, [this] { selectAllAction(); },
                      QKeySequence(QKeySequence::SelectAll));
    }

    // File: new, open and close at the top, export and share before print.
    if (QMenu* file = menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"))) {
        // If File is empty this is null. insertActions and insertSeparator with a null anchor
        // append, so the new items then go at the end.
        QAction* first = file->actions().value(0);
        // A new project in a window of its own, which starts at the template chooser; this window keeps its
        // project.
        auto* newProject = new QAction(localized("NewProject"), file);
        newProject->setObjectName(QStringLiteral("NewProject"));
        newProject->setShortcut(QKeySequence::New);
        connect(newProject, &QAction::triggered, this, [] { AppDelegate::newProjectAction(); });
        auto* open = new QAction(localized("OpenProject"), file);
        open->setObjectName(QStringLiteral("OpenProject"));
        open->setShortcut(QKeySequence::Open);
        connect(open, &QAction::triggered, this, &KXMainWindow::openDocumentAction);
        auto* close = new QAction(localized("Close"), file);
        close->setObjectName(QStringLiteral("CloseWindow"));
        // Ctrl+W on every desktop, beside whatever the platform's theme adds.
        QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
        // Removing and then prepending leaves Ctrl+W exactly once and first, which makes it the
        // primary shortcut. For example, a theme list of Ctrl+F4, Ctrl+W becomes Ctrl+W, Ctrl+F4.
        closeKeys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W));
        closeKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
        close->setShortcuts(closeKeys);
        connect(close, &QAction::triggered, this, &QWidget::close);
        file->insertActions(first, {newProject, open, close});
        file->insertSeparator(first);

        // With no action named "Print", this is null, and the inserts below append to the end of
        // File.
        QAction* print = file->findChild<QAction*>(QStringLiteral("Print"));
        auto* exportMenu = new QMenu(localized("Export"), file);
        exportMenu->setObjectName(QStringLiteral("ExportMenu"));
        const struct {
            const char* key;
            int type;
        } exports[] = {{"ExportImages", KXExportTypeImage},
                       {"ExportPDF", KXExportTypePDF},
                       {"Set as Wallpaper", KXExportTypeWallpaper},
                       {"Send to iPhoto", KXExportTypePhotoLibrary}};
        for (const auto& item : exports) {
            const int type = item.type;
            // The type is copied into a local so each lambda captures its own value. The item's
            // data also holds the same type.
            QAction* action = addTaggedItem(exportMenu, item.key, nullptr, 0, this, [this, type] { exportFormMenu(type); });
            action->setData(type);
        }
        auto* shareMenu = new QMenu(localized("Share"), file);
        shareMenu->setObjectName(QStringLiteral("ShareMenu"));
        const char* shareKeys[] = {"Email", "ShareMessages", "ShareAirDrop", "ShareTwitter", "ShareFacebookService",
                                   "ShareFlickr"};
        // The range runs from the base tag to the last tag inclusive, and shareKeys is indexed by
        // the offset. The array needs one key per tag in that range, and the offset is compared
        // with the share types below. The object name set here replaces the key that addTaggedItem
        // gave the item.
        for (int type = 0; type <= KXMenuTagShareLast - KXMenuTagShareBase; ++type) {
            const int tag = KXMenuTagShareBase + type;
            QAction* action =
                addTaggedItem(shareMenu, shareKeys[type], kMenuTagProperty, tag, this, [this, tag] { shareFormMenu(tag); });
            action->setObjectName(QStringLiteral("Share%1").arg(tag));
            // E-mail goes through the desktop's mail program, Facebook once its service is configured; the
            // other services are not offered.
            const bool offered =
                type == KXShareTypeEmail || (type == KXShareTypeFacebook && KXFacebookConfig::fromInfo().isComplete());
            if (!offered)
                markUnavailable(action, QStringLiteral("ShareServiceUnavailable"));
        }
        QAction* preview = new QAction(localized("QuickLook"), file);
        preview->setObjectName(QStringLiteral("PreviewProject"));
        connect(preview, &QAction::triggered, this, &KXMainWindow::quickLookAction);
        file->insertMenu(print, exportMenu);
        file->insertMenu(print, shareMenu);
        file->insertAction(print, preview);
        file->insertSeparator(print);
    }

    // Arrange: stacking order, page alignment, flips, group and lock, after the Insert menu.
    m_arrangeMenu = new QMenu(localized("Arrange"), this);
    m_arrangeMenu->setObjectName(QStringLiteral("ArrangeMenu"));
    if (QAction* before = menuAfter(menuBar(), m_insertMenu))
        menuBar()->insertMenu(before, m_arrangeMenu);
    else
        menuBar()->addMenu(m_arrangeMenu);
    // Front and Forward share one tag, and so do Backward and Back, so each pair is enabled
    // together. The same lambda fills both the Arrange menu and the context menu, so the two stay
    // alike.
    const auto addStacking = [this](QMenu* menu) {
        addTaggedItem(menu, "BringToFront", kMenuTagProperty, KXMenuTagBringForward, this, [this] { goFrontClicked(); });
        addTaggedItem(menu, "BringForward", kMenuTagProperty, KXMenuTagBringForward, this, [this] { goForwardClicked(); });
        addTaggedItem(menu, "SendBackward", kMenuTagProperty, KXMenuTagSendBackward, this, [this] { goBackwardClicked(); });
        addTaggedItem(menu, "SendToBack", kMenuTagProperty, KXMenuTagSendBackward, this, [this] { goBackClicked(); });
    };
    const auto addGroupAndLock = [this](QMenu* menu) {
        // Lock and Unlock, like group, alignment and the flips, are tagged under the arrange
        // property, while stacking and clipboard items use the menu tag property.
        addTaggedItem(menu, "Lock", kArrangeTagProperty, KXArrangeMenuLock, this, [this] { lockAction(); });
        addTaggedItem(menu, "Unlock", kArrangeTagProperty, KXArrangeMenuUnlock, this, [this] { unlockAction(); });
    };
    addStacking(m_arrangeMenu);
    m_arrangeMenu->addSeparator();
    QMenu* align = m_arrangeMenu->addMenu(localized("Alignment"));
    align->setObjectName(QStringLiteral("AlignMenu"));
    const struct {
        const char* key;
        int tag;
    } alignments[] = {{"AlignLeft", KXAlignPageLeft},     {"AlignCenter", KXAlignPageHorizontalCenter},
                      {"AlignRight", KXAlignPageRight},   {"AlignTop", KXAlignPageTop},
                      {"AlignMiddle", KXAlignPageVerticalCenter}, {"AlignBottom", KXAlignPageBottom}};
    for (const auto& item : alignments) {
        const int tag = item.tag;
        addTaggedItem(align, item.key, kArrangeTagProperty, tag, this, [this, tag] { alignPageAction(tag); });
    }
    // The pairs come from a temporary initializer list, and the tag is copied so each lambda holds
    // its own flip.
    for (const auto& [key, tag] : {std::pair{"Flip Horizontal", int(KXFlipHorizontal)},
                                   std::pair{"Flip Vertical", int(KXFlipVertical)}}) {
        const int flip = tag;
        addTaggedItem(m_arrangeMenu, key, kArrangeTagProperty, tag, this, [this, flip] { flipAction(flip); });
    }
    m_arrangeMenu->addSeparator();
    addTaggedItem(m_arrangeMenu, "Group", kArrangeTagProperty, KXArrangeMenuGroup, this, [this] { groupAction(); });
    addTaggedItem(m_arrangeMenu, "Ungroup", kArrangeTagProperty, KXArrangeMenuUngroup, this, [this] { ungroupAction(); });
    addGroupAndLock(m_arrangeMenu);

    // View: the zoom and page items carry their tags.
    for (const auto& [name, tag] : {std::pair{"ZoomIn", KXMenuTagZoomIn}, std::pair{"ZoomOut", KXMenuTagZoomOut},
                                    std::pair{"NextPageAction", KXMenuTagNextPage},
                                    std::pair{"PreviousPageAction", KXMenuTagPreviousPage},
                                    std::pair{"ShowHideResourcePanel", KXMenuTagResourceInspector},
                                    std::pair{"ShowHideSettingPanel", KXMenuTagSettingInspector},
                                    std::pair{"ShowHideFloatingPanel", KXMenuTagFloatingPanel}}) {
        // findChild searches the whole menu bar, and a name it cannot find is skipped with no tag
        // set.
        if (QAction* action = menuBar()->findChild<QAction*>(QString::fromLatin1(name)))
            action->setProperty(kMenuTagProperty, tag);
    }

    // The canvas view's context menu: its first two items show only for a group or several objects, the
    // photo items only for one photo (the view decides on each right click).
    m_canvasMenu = new QMenu(this);
    m_canvasMenu->setObjectName(QStringLiteral("CanvasMenu"));
    addTaggedItem(m_canvasMenu, "Group", kArrangeTagProperty, KXArrangeMenuGroup, this, [this] { groupAction(); });
    addTaggedItem(m_canvasMenu, "Ungroup", kArrangeTagProperty, KXArrangeMenuUngroup, this, [this] { ungroupAction(); });
    m_canvasMenu->addSeparator();
    addTaggedItem(m_canvasMenu, "Cut", kMenuTagProperty, KXMenuTagUnlockedSelection, this, [this] { cutAction(); });
    addTaggedItem(m_canvasMenu, "Copy", kMenuTagProperty, KXMenuTagCopy, this, [this] { copyAction(); });
    addTaggedItem(m_canvasMenu, "Paste", kMenuTagProperty, KXMenuTagPaste, this, [this] { pasteAction(); });
    addTaggedItem(m_canvasMenu, "Delete", kMenuTagProperty, KXMenuTagDelete, this, [this] { deleteAction(); });
    m_canvasMenu->addSeparator();
    addStacking(m_canvasMenu);
    m_canvasMenu->addSeparator();
    addGroupAndLock(m_canvasMenu);
    m_canvasMenu->addSeparator();
    // Besides its tag property, the item carries the photo tag as its data.
    QAction* background = addTaggedItem(m_canvasMenu, "SetAsBackground", kMenuTagProperty, KXMenuTagPhoto, this,
                                        [this] { m_pageCommands->setAsBackground(); });
    background->setData(KXMenuTagPhoto);
    m_preview->setContextMenu(m_canvasMenu);

    // Validation: before any menu opens, and whenever what it depends on changes.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &KXMainWindow::validateMenuItems);
    connect(m_canvasMenu, &QMenu::aboutToShow, this, &KXMainWindow::validateMenuItems);
    // A clipboard change can turn Paste on or off while no menu is open.
    if (QClipboard* clipboard = sharedPasteboard())
        connect(clipboard, &QClipboard::dataChanged, this, &KXMainWindow::validateMenuItems);
    // A zoom change alters whether Zoom In and Zoom Out can act.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, &KXMainWindow::validateMenuItems);
}

// Takes one snapshot of everything the tagged items depend on, so the validation pass reads it
// once for all actions. The page is null with no project. The page items mirror the enabled state
// of the next and previous buttons, and a panel counts as hidden when its container widget is
// hidden.
KXMenuState KXMainWindow::menuState() const {
    KXMenuState state;
    state.page = m_project ? m_project->currentCanvas() : nullptr;
    state.canPaste = canPasteObject();
    state.canZoomIn = m_preview->canZoomIn();
    state.canZoomOut = m_preview->canZoomOut();
    state.nextPageEnabled = m_btNextPage->isEnabled();
    state.previousPageEnabled = m_btPreviousPage->isEnabled();
    state.showFloatingPanel = kx::UserDefaults::standard().boolValue(KXShowFloatingPanel);
    state.resourcePanelHidden = m_resourceView->parentWidget()->isHidden();
    state.settingPanelHidden = m_settingView->parentWidget()->isHidden();
    return state;
}

// m_preview is null until the window is built, so validation before then does nothing.
void KXMainWindow::validateMenuItems() {
    // Validation may run from a notification sent during another validation; once is enough.
    if (m_validating || !m_preview)
        return;
    m_validating = true;
    // Undo items and the crop action are checked on their own paths before the shared snapshot is
    // taken.
    validateUndoItems();
    m_windowPanels->cropCommands()->validateCropAction();
    const KXMenuState state = menuState();
    // findChildren is recursive, so this reaches the menu-bar items, the Export and Share submenus
    // and the canvas menu, all of which sit under the window.
    for (QAction* action : findChildren<QAction*>()) {
        if (!isMarkedUnavailable(action))
            validateAction(action, state);
    }
    m_validating = false;
}

// The order matters: the view first settles the new selection, then the floating panel and the
// setting UI read it, and the menus are validated last.
void KXMainWindow::selectionChanged() {
    m_preview->checkSelectionChanged();
    m_windowPanels->updateFloatingPanel();
    if (m_settingVC)
        m_settingVC->updateSettingUI();
    validateMenuItems();
}

// ---- editing ----

void KXMainWindow::deleteAction() {
    // Deleting is allowed under the same test as copying. A null page fails that test.
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!::canCopyObject(page))
        return;
    {
        // The inner scope ends the undo group before validation runs, so the Undo item sees the
        // finished step.
        CommandUndoGroup step(page);
        m_preview->removeSelectedGrpahs();
    }
    // The keys go to the page the objects left, whatever held them: what is heard next is the page as it is.
    m_preview->setFocus(Qt::OtherFocusReason);
    m_windowPanels->updateFloatingPanel();
    validateMenuItems();
}

void KXMainWindow::selectAllAction() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    // An empty page or no project leaves everything untouched, with no menu refresh.
    if (!page || page->graphs().empty())
        return;
    page->setAllGrpahsSelection(true);
    m_preview->checkSelectionChanged();
    validateMenuItems();
}

// forward and toTheEnd pick one of four moves: (true, true) to front, (true, false) one step
// forward, (false, true) to back, (false, false) one step back. An undo group is opened only when
// the move can happen, but the layout state and the menus are refreshed either way.
void KXMainWindow::moveSelection(bool forward, bool toTheEnd) {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (page && (forward ? page->selectedGraphsCanGoForward() : page->selectedGraphsCanGoBack())) {
        CommandUndoGroup step(page);
        if (forward)
            toTheEnd ? page->selectedGraphsGoFront() : page->selectedGraphsGoForward();
        else
            toTheEnd ? page->selectedGraphsGoBack() : page->selectedGraphsGoBackward();
    }
    m_windowPanels->updateLayoutState();
    validateMenuItems();
}

void KXMainWindow::goFrontClicked() {
    moveSelection(true, true);
}

void KXMainWindow::goBackClicked() {
    moveSelection(false, true);
}

void KXMainWindow::goForwardClicked() {
    moveSelection(true, false);
}

void KXMainWindow::goBackwardClicked() {
    moveSelection(false, false);
}

void KXMainWindow::arrangeSelection(int tag) {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    // validateArrangeTag gates everything, and a page that passes is dereferenced below.
    if (!validateArrangeTag(tag, page))
        return;
    // The selection is copied before any change, so grouping or ungrouping works on the objects
    // chosen at the start.
    const KXCanvas::GraphList selected = page->selectedGraphs();
    bool leaveModes = true;
    {
        CommandUndoGroup step(page);
        switch (tag) {
        case KXArrangeMenuGroup:
            page->groupGraphs(selected);
            break;
        case KXArrangeMenuUngroup:
            page->ungroupGraphs(selected);
            break;
        case KXArrangeMenuLock:
        case KXArrangeMenuUnlock:
            kx::inspectors::setGraphsLocked(selected, tag == KXArrangeMenuLock);
            break;
        case KXFlipHorizontal:
        case KXFlipVertical:
            // A photo being cropped stops the flips; only then does its crop end.
            leaveModes = kx::inspectors::flipGraphs(selected, tag) != nullptr;
            break;
        // Every tag other than group, ungroup, lock, unlock and the flips lands here, so the
        // Alignment items rely on this case.
        default:
            kx::inspectors::updateGraphAlignmentForPageWith(selected, tag);
            break;
        }
    }
    // This runs after the undo group has closed, so leaving crop or text editing is not part of
    // the command's undo step.
    if (leaveModes)
        exitCropAndTextEditMode();
    selectionChanged();
}

void KXMainWindow::groupAction() {
    arrangeSelection(KXArrangeMenuGroup);
}

void KXMainWindow::ungroupAction() {
    arrangeSelection(KXArrangeMenuUngroup);
}

void KXMainWindow::lockAction() {
    arrangeSelection(KXArrangeMenuLock);
}

void KXMainWindow::unlockAction() {
    arrangeSelection(KXArrangeMenuUnlock);
}

void KXMainWindow::alignPageAction(int tag) {
    arrangeSelection(tag);
}

void KXMainWindow::flipAction(int tag) {
    // Only the two flip tags pass, since any other tag would fall into arrangeSelection's
    // alignment case.
    if (tag == KXFlipHorizontal || tag == KXFlipVertical)
        arrangeSelection(tag);
}

// ---- output hand-offs and documents ----

void KXMainWindow::exportFormMenu(int type) {
    exportViewController()->exportWithType(type);
}

void KXMainWindow::shareFormMenu(int tag) {
    // A negative type means the tag maps to no share type, and nothing happens.
    const int type = shareTypeForTag(tag);
    if (type >= 0)
        shareViewController()->shareImageByType(type);
}

void KXMainWindow::openDocumentAction() {
    // An empty path means the panel was dismissed.
    const QString path = runProjectOpenPanel(this);
    if (path.isEmpty())
        return;
    QString error;
    bool cancelled = false;
    // No alert is shown when the user cancelled the open, only when it failed.
    if (!kx::DocumentController::shared().openDocumentWithContentsOfURL(path, &error, &cancelled) && !cancelled)
        showOpenFailure(path, error);
}
