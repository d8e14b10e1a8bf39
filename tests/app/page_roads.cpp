/*
 * Runs randomized "roads". Each road writes a one-page project, opens it in a main window, fills
 * it with objects, saves it, and then takes a series of steps. After each step, PageRecords taken
 * before and after are compared. The steps either must leave the page unchanged (save, reopen,
 * Save As, autosave recovery, duplicating a page, pasting into another project) or are edits that
 * must make exactly one undo step, with undo and redo each restoring their record. Roads keeps the
 * current document, window and package path, plus a generator seeded from the options so a seed
 * replays the same choices. A notification observer counts top-level undo groups, and the first
 * failure, with its seed, road and step, is kept in the result.
 */
#include "page_roads.h"

#include "page_record.h"
#include "rich_page.h"
#include "setting_changes.h"

#include "app/document_host.h"
#include "app/main_window.h"
#include "app/page_commands.h"
#include "app_test_support.h"
#include "canvas/snapping.h"
#include "canvas/view_events.h"
#include "document/document.h"
#include "document/project.h"
#include "images/geometry_utilities.h"
#include "inspectors/arrangement.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/tracker.h"
#include "platform/foundation/archive_copy.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/event_wait.h"
#include "support/project_host_double.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <utility>

namespace kxpageroads {

namespace {

// Size of every project written for a road or for a paste target.
constexpr double kRoadPageWidth = 600, kRoadPageHeight = 400;
// Every window shown is resized to this.
const QSize kWindowSize(1100, 760);

kx::DocumentController& documents() {
    return kx::DocumentController::shared();
}

// Null when the document's main window controller is not a KXDocumentWindowController.
KXMainWindow* windowOf(const KXDocument& document) {
    auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
    return controller ? controller->window() : nullptr;
}

// Two pictures whose every part looks different, so that another crop, turn or frame shows.
QStringList writePictures(const QString& folder) {
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        // Picture 0 is 240 x 160 and picture 1 is 320 x 160.
        QImage picture(240 + 80 * i, 160, QImage::Format_RGB32);
        QPainter painter(&picture);
        for (int x = 0; x < picture.width(); x += 8)
            for (int y = 0; y < picture.height(); y += 8)
                painter.fillRect(x, y, 8, 8, QColor::fromHsv((x * 2 + y + 90 * i) % 360, 120 + (x + y) % 120, 160 + y % 90));
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("picture%1.png").arg(i));
        // Only pictures that were saved are returned; setUp requires both.
        if (picture.save(path))
            paths << path;
    }
    return paths;
}

// A project package of one page of kRoadPageWidth x kRoadPageHeight pixels, filled as `fill` is (a light paper
// colour when it is null).
bool writeProject(const QString& path, const KXBackground* fill, QString* error) {
    // The fill is copied with archiveCopy, so the new page does not share the background object it
    // was given.
    return kxtest::saveOnePageProject(path, kRoadPageWidth, kRoadPageHeight, [fill](KXCanvas& canvas) {
        if (fill)
            canvas.setBackground(kx::archiveCopy(*fill));
        else
            canvas.background()->setColor1(kx::Color::srgb(0.95, 0.9, 0.8, 1));
    }, error);
}

// Drives all roads for one set of options and collects their Result.
class Roads {
public:
    // Seeding from options.seed makes a run repeatable: the seed is printed in every failure.
    explicit Roads(const Options& options) : m_options(options), m_random(options.seed) {}
    Result run();

private:

    bool setUp();
    void tearDown();
    bool fail(const QString& what);
    void settle();
    // Both bounds are inclusive, so random(0, 1) gives 0 or 1.
    int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::shared_ptr<KXDocument> open(const QString& path);
    bool show(std::shared_ptr<KXDocument> document);
    bool close();
    // Requires m_window to be set, i.e. a document shown by show().
    KXCanvas& page() const { return *m_window->project()->currentCanvas(); }
    bool startRoad(int road);
    bool step(Step kind);
    bool same(const QString& what, const PageRecord& expected, const PageRecord& found);

    // Roads that must keep the page.
    bool saveAndReopen();
    bool saveAgain();
    bool saveAs();
    bool autosaveAndReopen();
    bool duplicatePage();
    bool pasteIntoAnotherProject();
    // Edits, each undone and redone.
    bool edit(const QString& name, const std::function<bool()>& change);
    std::shared_ptr<KXGraph> outerGroup() const;
    bool dragGroupHandle(bool turn);
    bool flipGroup();
    bool changeSetting(QString* name);
    bool reshapeGroup();

    Options m_options;
    std::mt19937 m_random;
    Result m_result;
    // Name of the step under way, used in failure messages and traces.
    QString m_where;
    QStringList m_pictures;
    // Path of the package the current document is saved in; Save As moves it.
    QString m_package;
    // Road and step numbers for failure messages; the step is 0 while a road is being started.
    int m_road = 0, m_step = 0;
    std::shared_ptr<KXDocument> m_document;
    KXMainWindow* m_window = nullptr;
    // Top-level undo groups closed since the last reset in edit(), counted by m_stepObserver.
    int m_newSteps = 0;
    kx::NotificationToken m_stepObserver;
    kxtest::DesktopDouble m_desktop;
    kxtest::DocumentQuestions m_answers{m_desktop};
    KXAppDocumentHost m_host{nullptr};
    // Path the next save panel answers with; it is consumed by one panel.
    QString m_savePanelAnswer;
};

// Only the first failure is kept. It always returns false, so callers write `return fail(...)` or
// `ok || fail(...)`.
bool Roads::fail(const QString& what) {
    if (m_result.failure.isEmpty())
        m_result.failure = QStringLiteral("seed %1, road %2, step %3 (%4): %5")
                               .arg(m_options.seed)
                               .arg(m_road)
                               .arg(m_step)
                               .arg(m_where, what);
    return false;
}

void Roads::settle() {
    // The automatic undo group of each page closes on the next turn of the event loop.
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents();
}

bool Roads::setUp() {
    // Documents are created and looked for in the run's folder.
    kxtest::startDocumentsIn(m_options.folder);
    const QDir folder(m_options.folder);
    // Drags go where the mouse goes, not to the guides.
    kx::UserDefaults::standard().setValue(KXAutoSnap, false);
    kx::UserDefaults::standard().setValue(KXAutoObjectSnap, false);
    kx::DocumentController& controller = documents();
    // Every document opened or created during the run is a KXDocument.
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    // The autosave folder is placed inside the run's folder.
    controller.setAutosaveFolder(folder.filePath(QStringLiteral("Autosave")));
    // Autosaves are on, but none comes on its own during a run: the autosave road asks for its own.
    controller.setAutosavingDelay(3600);
    // Alerts take their escape button by default. The "DeletePage" alert, shown when a duplicated
    // page is removed, is confirmed with button 0, and any other alert with one button or none is
    // a failure.
    m_answers.otherAlert = [this](const kx::Alert& alert) {
        kx::AlertAnswer answer;
        answer.button = kx::escapeButtonIndex(alert);
        if (alert.message == kx::localized("DeletePage"))
            answer.button = 0;
        else if (alert.buttons.size() <= 1)
            fail(QStringLiteral("alert \"%1\" (%2)").arg(alert.message, alert.informative));
        return answer;
    };
    // Any error shown to the user fails the run.
    m_answers.errorPresenter = [this](const QString& message, const QString& informative) {
        fail(QStringLiteral("error \"%1\" (%2)").arg(message, informative));
    };
    // Returns the pending answer and clears it, so a save panel that was not set up gets an empty
    // path.
    m_answers.savePanel = [this](const kx::FileChooser&) { return std::exchange(m_savePanelAnswer, QString()); };
    m_stepObserver = kx::NotificationCenter::defaultCenter().addObserver(
        kx::UndoManagerDidCloseUndoGroupNotification, nullptr, [this](const kx::Notification& notification) {
            // Counts only groups closed at the outermost level that were kept and that come from
            // neither undo nor redo: the steps a user could undo.
            const auto* manager = notification.senderAs<const kx::UndoManager>();
            if (manager && manager->groupingLevel() == 0 && manager->lastClosedGroupWasKept() &&
                !manager->isUndoing() && !manager->isRedoing())
                ++m_newSteps;
        });
    m_pictures = writePictures(m_options.folder);
    return m_pictures.size() == 2 || fail(QStringLiteral("the pictures could not be written"));
}

void Roads::tearDown() {
    // The observer is dropped first so that closing documents changes no counter.
    m_stepObserver = {};
    m_window = nullptr;
    if (auto document = std::exchange(m_document, nullptr))
        document->close();
    // Closes any remaining documents and restores the defaults changed above, such as snapping.
    kxtest::closeDocumentsAndRestoreDefaults();
}

std::shared_ptr<KXDocument> Roads::open(const QString& path) {
    QString error;
    auto document = std::dynamic_pointer_cast<KXDocument>(documents().openDocumentWithContentsOfURL(path, &error));
    // On failure it records the message and returns null, which makes show() return false without
    // a second message.
    if (!document)
        fail(QStringLiteral("cannot open %1: %2").arg(path, error));
    return document;
}

bool Roads::show(std::shared_ptr<KXDocument> document) {
    if (!document)
        return false;
    // The window controller comes on a later turn of the event loop, so events are processed until
    // it appears.
    if (!kxtest::processEventsUntil([&] { return !document->windowControllers().empty(); }))
        return fail(QStringLiteral("the project's window never came"));
    m_document = std::move(document);
    m_window = windowOf(*m_document);
    if (!m_window || !m_window->project())
        return fail(QStringLiteral("the project has no window"));
    m_window->resize(kWindowSize);
    m_window->show();
    settle();
    // Each road starts on the first page.
    return m_window->switchCanvasToIndex(0) || fail(QStringLiteral("cannot show the first page"));
}

bool Roads::close() {
    m_window = nullptr;
    // Requires a shown document.
    m_document->close();
    m_document.reset();
    settle();
    // After closing, the controller must list no documents at all, since each road has only one
    // open.
    return documents().documents().empty() || fail(QStringLiteral("a closed document is still listed"));
}

bool Roads::startRoad(int road) {
    m_where = QStringLiteral("start");
    // Each road has its own package, Road<n>.vrtp3, in the run's folder.
    m_package = QDir(m_options.folder).filePath(QStringLiteral("Road%1.vrtp3").arg(road));
    QString error;
    if (!writeProject(m_package, nullptr, &error))
        return fail(QStringLiteral("cannot write the project: ") + error);
    if (!show(open(m_package)))
        return false;
    // The options may bring their own filler; otherwise the page gets every kind of object.
    const bool filled = m_options.fill ? m_options.fill(*m_window, m_random, m_pictures, &error)
                                       : fillWithEveryKindOfObject(*m_window, m_pictures, m_random, &error);
    if (!filled)
        return fail(error);
    m_window->preview()->setSelectedGraphs({});
    // The filling's undo steps are removed, so a later undo can only undo a step of the road.
    page().undoManager().removeAllActions();
    m_window->saveAction();
    settle();
    // The first drawing of an outlined or glowing text in a process differs from every later one by a few
    // levels at the glyphs' edges: it is made once before anything is compared.
    page().outputImageWithSize(page().pixelSize());
    // The first save must leave nothing to save, or later save steps would start from a changed
    // document.
    return m_document->changeCount() == 0 || fail(QStringLiteral("the first save left changes to save"));
}

bool Roads::same(const QString& what, const PageRecord& expected, const PageRecord& found) {
    // Uses the default tolerance of 3 levels and lists at most 12 keys.
    const QStringList differing = differences(expected, found);
    if (differing.isEmpty())
        return true;
    const QString name = QStringLiteral("failure-road%1-step%2").arg(m_road).arg(m_step);
    // On a difference the pictures are kept as failure-road<r>-step<s>-screen.png and -output.png.
    keepPictures(expected, found, m_options.folder, name);
    return fail(QStringLiteral("%1 (pictures as %2-*):\n  %3").arg(what, name, differing.join(QStringLiteral("\n  "))));
}

// ---- roads that keep the page ----

bool Roads::saveAndReopen() {
    const PageRecord before = recordPage(page());
    m_window->saveAction();
    settle();
    // A save that leaves changes behind fails before the reopen.
    if (m_document->changeCount() != 0)
        return fail(QStringLiteral("the save left changes to save"));
    // The same package is closed and opened again in a new window.
    if (!close() || !show(open(m_package)))
        return false;
    return same(QStringLiteral("the page opened again"), before, recordPage(page()));
}

bool Roads::saveAgain() {
    const PageRecord before = recordPage(page());
    m_window->saveAction();
    settle();
    // Compares the page in memory after the save, without reopening it.
    return same(QStringLiteral("the page saved again"), before, recordPage(page()));
}

bool Roads::saveAs() {
    const PageRecord before = recordPage(page());
    // Each Save As goes to a new package named after its road and step.
    const QString path = QDir(m_options.folder).filePath(QStringLiteral("Road%1-%2.vrtp3").arg(m_road).arg(m_step));
    // Set before the action, since the save panel asks for it during saveAsAction.
    m_savePanelAnswer = path;
    m_window->saveAsAction();
    settle();
    // The document must now be at the new path.
    if (m_document->fileURL() != path)
        return fail(QStringLiteral("Save As did not take the project to %1").arg(path));
    if (!same(QStringLiteral("the page saved as another project"), before, recordPage(page())))
        return false;
    // Later steps of the road save, reopen and autosave at the new path.
    m_package = path;
    if (!close() || !show(open(m_package)))
        return false;
    return same(QStringLiteral("the project saved as another, opened"), before, recordPage(page()));
}

bool Roads::autosaveAndReopen() {
    // An autosave writes a project with unsaved changes: one is made first.
    QString name;
    // A changeSetting that finds nothing to change returns false without a failure, which ends the
    // road's steps.
    if (!changeSetting(&name))
        return false;
    settle();
    const PageRecord before = recordPage(page());
    QString error;
    // Writes the autosave directly instead of waiting for the delay, which setUp set to an hour.
    if (!m_document->autosave(&error))
        return fail(QStringLiteral("the autosave failed: ") + error);
    // As a process that ends without closing: the autosave stays and the next start opens it.
    if (!close())
        return false;
    std::optional<kx::RecoveredAutosave> recovered;
    // Looks for the autosave left for this package among those found on the next start.
    for (const kx::RecoveredAutosave& left : documents().recoveredAutosaves())
        if (left.fileURL == m_package)
            recovered = left;
    if (!recovered)
        return fail(QStringLiteral("no autosave was left of %1").arg(m_package));
    bool cancelled = false;
    // Opens the recovered autosave as a document; the record must match the changed page, not the
    // saved package.
    auto document = std::dynamic_pointer_cast<KXDocument>(documents().reopenAutosave(*recovered, &error, &cancelled));
    if (!document)
        return fail(QStringLiteral("the autosave cannot be opened: ") + error);
    if (!show(document))
        return false;
    return same(QStringLiteral("the autosave (after a change of %1) opened").arg(name), before, recordPage(page()));
}

bool Roads::duplicatePage() {
    const PageRecord before = recordPage(page());
    KXProject& project = *m_window->project();
    m_window->pageCommands()->duplicatePage();
    settle();
    // The duplicate must become page 2 and be the page shown.
    if (project.canvasCount() != 2 || project.currentIndex() != 1)
        return fail(QStringLiteral("Page > Duplicate did not show a second page"));
    m_window->preview()->setSelectedGraphs({});
    const bool kept = same(QStringLiteral("the duplicated page"), before, recordPage(page()));
    // Removal asks for confirmation, which the alert handler gives with button 0.
    m_window->pageCommands()->removeSelectedPage();
    settle();
    if (project.canvasCount() != 1)
        return fail(QStringLiteral("the duplicated page could not be removed"));
    // When the duplicate differed, the failure is returned without switching back to the first
    // page.
    return kept && (m_window->switchCanvasToIndex(0) || fail(QStringLiteral("cannot show the first page")));
}

bool Roads::pasteIntoAnotherProject() {
    KXCanvas& source = page();
    m_window->preview()->setSelectedGraphs({});
    // A copy leaves locked objects out: they are unlocked for it, and locked again afterwards.
    std::vector<std::shared_ptr<KXGraph>> locked;
    for (const auto& graph : source.graphs())
        if (graph->isLocked())
            locked.push_back(graph);
    const auto setLocked = [&](bool on) {
        // Done with undo disabled, so neither unlocking nor relocking adds an undo step.
        kx::UndoDisabler quiet(source.undoManager());
        for (const auto& graph : locked)
            graph->setLocked(on);
    };
    setLocked(false);
    // Recorded while unlocked, since the pasted objects carry the unlocked state.
    const PageRecord before = recordPage(source);
    const QString other = QDir(m_options.folder).filePath(QStringLiteral("Paste%1-%2.vrtp3").arg(m_road).arg(m_step));
    QString error;
    // The target project gets the same background, so the background keys match the source's.
    if (!writeProject(other, source.background(), &error))
        return fail(QStringLiteral("cannot write the other project: ") + error);
    m_window->selectAllAction();
    m_window->copyAction();
    // The selection is cleared after the copy so that nothing selected is recorded later.
    m_window->preview()->setSelectedGraphs({});
    std::shared_ptr<KXDocument> target = open(other);
    if (!target || !kxtest::processEventsUntil([&] { return !target->windowControllers().empty(); }))
        return fail(QStringLiteral("the other project's window never came"));
    KXMainWindow* window = windowOf(*target);
    window->resize(kWindowSize);
    window->show();
    settle();
    // Pastes into the target's current page, its only page.
    window->pasteAction();
    settle();
    KXCanvas& pasted = *window->project()->currentCanvas();
    window->preview()->setSelectedGraphs({});
    const bool kept = same(QStringLiteral("the page pasted into another project"), before, recordPage(pasted));
    setLocked(true);
    target->close();
    settle();
    // Brings the road's own window back to the front after the target closes.
    m_window->activateWindow();
    return kept;
}

// ---- edits, undone and redone ----

bool Roads::edit(const QString& name, const std::function<bool()>& change) {
    // The record is taken and pending events are run before the count is reset, so groups closing
    // late do not count as the edit's steps.
    const PageRecord before = recordPage(page());
    settle();
    m_newSteps = 0;
    if (!change())
        return m_result.failure.isEmpty();  // nothing to change here: the step is passed over
    settle();
    // An edit that made no undo step must have left the page unchanged.
    if (m_newSteps == 0) {
        const PageRecord unchanged = recordPage(page());
        return same(name + QStringLiteral(" made no undo step but"), before, unchanged);
    }
    // More than one step means a single undo would not undo the whole edit.
    if (m_newSteps != 1)
        return fail(QStringLiteral("%1 made %2 undo steps").arg(name).arg(m_newSteps));
    m_window->preview()->setSelectedGraphs({});
    const PageRecord after = recordPage(page());
    // Undo must give back the record from before the edit, and redo the record from after it.
    m_window->undoAction();
    settle();
    if (!same(QStringLiteral("undo of ") + name, before, recordPage(page())))
        return false;
    m_window->redoAction();
    settle();
    return same(QStringLiteral("redo of ") + name, after, recordPage(page()));
}

// The first unlocked group among the page's top-level graphs, or null when there is none.
std::shared_ptr<KXGraph> Roads::outerGroup() const {
    for (const auto& graph : page().graphs())
        if (graph->graphType() == KXGraphTypeGroup && !graph->isLocked())
            return graph;
    return nullptr;
}

bool Roads::dragGroupHandle(bool turn) {
    const std::shared_ptr<KXGraph> group = outerGroup();
    if (!group)
        return false;
    KXPreview& view = *m_window->preview();
    view.setSelectedGraphs({group});
    // The handles stand where the view last drew them.
    view.repaint();
    settle();
    const kx::Rect frame = group->frameRect();
    const kx::Point centre = frame.center();
    // Tracker node positions are given in the unturned frame, so they are turned about the frame's
    // centre by the group's angle to find where the handle is.
    const auto turned = [&](kx::Point p) { return transformPointAboutCenter(p, centre, group->angle(), 1, 1); };
    kx::Point from, to;
    if (turn) {
        from = turned(group->tracker()->positionOfNode(KXTrackerNodeRotate, frame));
        // A turn of 8 to 40 degrees either way, in radians; for example 20 degrees gives 20π/180 ≈
        // 0.349.
        const double by = (random(0, 1) ? 1 : -1) * random(8, 40) * std::numbers::pi / 180;
        // The end point is the rotate handle moved along a circle around the centre.
        to = transformPointAboutCenter(from, centre, by, 1, 1);
    } else {
        const std::uint32_t node = std::uint32_t(random(0, 7));
        from = turned(group->tracker()->positionOfNode(node, frame));
        // A resize drags one of the nodes 0 to 7 by up to 30 points on each axis.
        to = {from.x + random(-30, 30), from.y + random(-30, 30)};
    }
    // Sends a real mouse drag to the view, so the edit goes through the view's event handling.
    kxtest::sendDragAtPagePoints(view, from, to, 5);
    return true;
}

bool Roads::flipGroup() {
    const std::shared_ptr<KXGraph> group = outerGroup();
    if (!group)
        return false;
    m_window->preview()->setSelectedGraphs({group});
    settle();
    // Horizontal or vertical with equal chance.
    m_window->flipAction(random(0, 1) ? KXFlipHorizontal : KXFlipVertical);
    return true;
}

bool Roads::reshapeGroup() {
    const std::shared_ptr<KXGraph> group = outerGroup();
    if (!group)
        return false;
    kx::Rect r = group->relativeRect();
    // Widens the rectangle by 30% about its centre: x = 100, w = 200 becomes x = 70, w = 260, and
    // the centre stays at 200.
    r.origin.x -= r.size.width * 0.15;
    r.size.width *= 1.3;
    kx::UndoManager& undo = page().undoManager();
    // The change is wrapped in its own undo group so that it is one step.
    undo.beginUndoGrouping();
    group->setRelativeRect(r);
    undo.endUndoGrouping();
    return true;
}

bool Roads::changeSetting(QString* name) {
    std::vector<std::shared_ptr<KXGraph>> unlocked;
    for (const auto& graph : page().graphs())
        if (!graph->isLocked())
            unlocked.push_back(graph);
    if (unlocked.empty())
        return false;
    // Up to 20 draws of a graph and a setting. A setting for which anotherValue has nothing is
    // skipped, and after 20 misses the step is passed over.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::shared_ptr<KXGraph> graph = unlocked[std::size_t(random(0, int(unlocked.size()) - 1))];
        const auto found = std::find(page().graphs().begin(), page().graphs().end(), graph);
        // The graph's position among the page's graphs names it in the failure message.
        const long index = long(found - page().graphs().begin());
        const std::vector<Setting> settings = settingsOf(*graph);
        const Setting& setting = settings[std::size_t(random(0, int(settings.size()) - 1))];
        const std::optional<kx::Value> value = anotherValue(setting, m_random);
        if (!value)
            continue;
        *name = QStringLiteral("%1 of graph %2").arg(setting.name).arg(index);
        // As an inspector changes it: one step.
        kx::UndoManager& undo = page().undoManager();
        undo.beginUndoGrouping();
        setting.holder->setValueForKey(setting.key, *value);
        undo.endUndoGrouping();
        return true;
    }
    return false;
}

// Runs one step and returns false when it failed.
bool Roads::step(Step kind) {
    static const std::map<Step, const char*> names{
        {Step::SaveAndReopen, "save and open again"},     {Step::SaveAgain, "save again"},
        {Step::SaveAs, "Save As"},                        {Step::AutosaveAndReopen, "autosave and open again"},
        {Step::DuplicatePage, "Page > Duplicate"},        {Step::PasteIntoAnotherProject, "paste into another project"},
        {Step::ResizeGroup, "resize the group"},          {Step::TurnGroup, "turn the group"},
        {Step::FlipGroup, "flip the group"},              {Step::ChangeSetting, "change a setting"},
        {Step::ReshapeGroup, "give the group another rectangle"},
    };
    m_where = QString::fromLatin1(names.at(kind));
    if (m_options.trace)
        m_options.trace(QStringLiteral("road %1 step %2: %3").arg(m_road).arg(m_step).arg(m_where));
    // Counted before the step runs, so a failed step is counted too.
    ++m_result.stepsByName[m_where];
    switch (kind) {
    case Step::SaveAndReopen: return saveAndReopen();
    case Step::SaveAgain: return saveAgain();
    case Step::SaveAs: return saveAs();
    case Step::AutosaveAndReopen: return autosaveAndReopen();
    case Step::DuplicatePage: return duplicatePage();
    case Step::PasteIntoAnotherProject: return pasteIntoAnotherProject();
    case Step::ResizeGroup: return edit(QStringLiteral("a drag of a group's handle"), [this] { return dragGroupHandle(false); });
    case Step::TurnGroup: return edit(QStringLiteral("a turn of a group"), [this] { return dragGroupHandle(true); });
    case Step::FlipGroup: return edit(QStringLiteral("a flip of a group"), [this] { return flipGroup(); });
    case Step::ReshapeGroup: return edit(QStringLiteral("another rectangle for a group"), [this] { return reshapeGroup(); });
    case Step::ChangeSetting: {
        auto name = std::make_shared<QString>();
        // The name is shared with the lambda so that, once the setting is chosen, m_where names it
        // for the failure message and the trace.
        return edit(QStringLiteral("a change of a setting"), [this, name] {
            const bool changed = changeSetting(name.get());
            m_where = QStringLiteral("change of ") + *name;
            if (m_options.trace)
                m_options.trace(QStringLiteral("  ") + m_where);
            return changed;
        });
    }
    }
    // Reached only for a Step not handled by the switch.
    return true;
}

Result Roads::run() {
    if (setUp()) {
        // Stops at the first failure; a road that fails to start also ends the run.
        for (m_road = 1; m_road <= m_options.roads && m_result.failure.isEmpty(); ++m_road) {
            m_step = 0;
            if (!startRoad(m_road))
                break;
            // Fixed steps, when given, set both the number of steps and their order.
            const int steps = m_options.fixedSteps.empty() ? m_options.steps : int(m_options.fixedSteps.size());
            for (m_step = 1; m_step <= steps; ++m_step) {
                // The edits come as often as the roads, and a change of a setting as often as all other edits.
                const int draw = random(0, 11);
                const Step kind = !m_options.fixedSteps.empty() ? m_options.fixedSteps[std::size_t(m_step - 1)]
                                  : draw < 9                     ? Step(draw)
                                                                 : Step::ChangeSetting;
                // A step that returns false without a failure, such as an edit with nothing to
                // change, ends the road early, and the road still counts as run.
                if (!step(kind) || !m_result.failure.isEmpty())
                    break;
                ++m_result.stepsRun;
            }
            if (!m_result.failure.isEmpty())
                break;
            ++m_result.roadsRun;
            // The road's document is closed before the next road writes its own package.
            if (m_document && !close())
                break;
        }
    }
    tearDown();
    return m_result;
}

}  // namespace

Result runRoads(const Options& options) {
    Result result = Roads(options).run();
    // Passed only when there was no failure and every requested road ran.
    result.passed = result.failure.isEmpty() && result.roadsRun == options.roads;
    return result;
}

}  // namespace kxpageroads
