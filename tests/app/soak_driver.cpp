/*
 * Drives a long randomized session on a real project window and checks that undo, redo, save and
 * reopen keep every page as expected. Soak opens a two-page package and runs cycles of random
 * commands on the shown page. After each command it compares the page archive with an undo history
 * it keeps for each page. At the end of a cycle it undoes and redoes every page's history, saves,
 * closes, reopens and compares every page byte for byte. A notification observer counts finished
 * undo steps per undo manager; recordEdit and undoSteps read and clear that count after settle has
 * turned the event loop. The first failure, prefixed with the current place, becomes the result.
 */
#include "soak_driver.h"

#include "app/document_host.h"
#include "app/main_window.h"
#include "app/page_commands.h"
#include "app_test_support.h"
#include "page_layers/canvas_layer.h"
#include "document/document.h"
#include "document/project.h"
#include "inspectors/text_view_controller.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/event_wait.h"
#include "model/text/advanced_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

namespace kxsoak {

// Reads the second field of /proc/self/statm, the resident page count, and converts it to
// kilobytes with the system page size: 1000 pages of 4096 bytes give 4000. A missing or unreadable
// file gives 0.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Scans /proc/self/status for the VmHWM line, the peak resident size in kB, and parses the number
// after the six-character label; stol skips the spaces before it. Without such a line the result
// is 0.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

namespace {

// Stop adding objects to a page that holds this many, and pages to a project that has this many, so that
// the project stays of one size over any number of cycles.
constexpr std::int64_t kMaxGraphsPerPage = 10;
// The page check runs before adding, and a template adds two pages at once, so a project can reach
// five pages.
constexpr std::int64_t kMaxPages = 4;

kx::DocumentController& documents() {
    return kx::DocumentController::shared();
}

// Null when the document's main window controller is not a KXDocumentWindowController.
KXMainWindow* windowOf(const KXDocument& document) {
    auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
    return controller ? controller->window() : nullptr;
}

// The page's archive: what it saves, byte for byte.
QByteArray pageArchive(KXCanvas& page) {
    // The archiver takes a shared pointer, so the page is reached through shared_from_this; the
    // page must already be owned by a shared_ptr.
    auto shared = std::dynamic_pointer_cast<KXCanvas>(page.shared_from_this());
    return kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(shared));
}

QString describe(const QByteArray& before, const QByteArray& after) {
    return QStringLiteral("archive of %1 bytes became %2 bytes").arg(before.size()).arg(after.size());
}

// A project package of two 800 x 600 pages, of two colours.
bool writeStartProject(const QString& path, QString* error) {
    // The lambda's index sets the green channel to 0.9 − 0.2·i: 0.9 for i = 0 and 0.7 for i = 1.
    // The template and the starting project are both written here, so they start with the same
    // pages.
    return kxtest::writeTwoPagePackage(
        path, {}, [](KXCanvas& canvas, int i) { canvas.background()->setColor1(kx::Color::srgb(0.9, 0.9 - 0.2 * i, 0.8, 1)); },
        error);
}

// The state of one page's undo history as the run knows it: the page archive after each step (unknown for
// the steps of a command that made several), and which of them the page is at now.
struct History {
    // Entry 0 is the page before its first recorded edit. A null entry stands for an intermediate
    // step of a multi-step command, whose archive was never seen.
    std::vector<std::optional<QByteArray>> states;
    // The index in states of the step the page shows now; entries after it can still be redone.
    std::size_t position = 0;
};

class Soak {
public:
    // Every random choice follows from the seed, so the same options repeat the same sequence of
    // commands.
    explicit Soak(const Options& options) : m_options(options), m_random(options.seed) {}

    Result run();

private:
    bool setUp();
    void tearDown();
    bool openProject();
    bool closeProject();
    bool fail(const QString& what);
    // Returns true for a true condition. A false one records the failure and returns false, so
    // calls chain as if (!check(...)) return false.
    bool check(bool condition, const QString& what) { return condition || fail(what); }
    // Fails, keeping the expected and the found archive in the run's folder.
    bool differs(const QString& what, const QByteArray& expected, const QByteArray& found);

    // This is the page the window shows now, so it changes after ShowPage or after a page is
    // removed.
    KXCanvas* page() const { return m_window ? m_window->project()->currentCanvas() : nullptr; }
    // Both ends are inclusive.
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double randomReal(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    template <class T>
    T pick(const std::vector<T>& items) {
        // Picks with equal chance; items must not be empty, since randomInt(0, -1) has no valid
        // range.
        return items[std::size_t(randomInt(0, int(items.size()) - 1))];
    }
    std::vector<std::shared_ptr<KXGraph>> unlockedGraphs() const;
    // Keeps the order of page()->graphs().
    std::vector<std::shared_ptr<KXGraph>> graphsWhere(const std::function<bool(const KXGraph&)>& test) const;

    // Lets the event loop close the open automatic undo groups and run queued work.
    void settle();
    // One command picked at random; false when a check failed.
    bool command();
    // Records what an edit of `page` did to its history; `edit` says whether the command was meant to
    // change the page at all.
    bool recordEdit(KXCanvas& page, const QByteArray& before, const QString& name);
    // Undoes or redoes up to count steps through the window's actions. At each step it checks that
    // the undo manager and the recorded history agree, and that the page matches the recorded
    // archive.
    bool undoSteps(int count, bool undo);
    // Undoes every step of every page back to where its history starts and redoes them all again.
    bool replayAll();
    bool saveAndCompareAfterReopen(CycleReport& report);
    std::map<QString, QByteArray> allArchives() const;
    bool previewKeepsProportions();

    Options m_options;
    std::mt19937 m_random;
    Result m_result;
    QString m_package;
    QString m_template;
    std::vector<QString> m_photos;
    std::shared_ptr<KXDocument> m_document;
    KXMainWindow* m_window = nullptr;
    std::unique_ptr<KXTextViewController> m_textInspector;
    // Keyed by page address. It is cleared whenever the project closes or reopens, because the
    // pages are then new objects.
    std::map<const KXCanvas*, History> m_histories;
    // Steps counted by the observer, keyed by the undo manager's address. It is cleared before
    // each command so that only that command's steps are counted.
    std::map<const void*, int> m_newSteps;
    kx::NotificationToken m_stepObserver;
    kxtest::DesktopDouble m_desktop;
    kxtest::DocumentQuestions m_answers{m_desktop};
    KXAppDocumentHost m_host{nullptr};
    kxtest::ProjectHostDouble m_pages{kxtest::greyPageRendering};
    // The prefix of every failure message: the cycle and command, or a phase such as save or
    // replay.
    QString m_where;
    int m_cycleSteps = 0;
    // KX_SOAK_TRACE prints every command as it runs.
    const bool m_trace = qEnvironmentVariableIsSet("KX_SOAK_TRACE");
};

bool Soak::fail(const QString& what) {
    // Only the first failure is kept; later calls still return false but leave the message
    // unchanged.
    if (m_result.failure.isEmpty())
        m_result.failure = m_where + QStringLiteral(": ") + what;
    return false;
}

bool Soak::differs(const QString& what, const QByteArray& expected, const QByteArray& found) {
    // Both archives stay in the run's folder, to be compared.
    const QString stem = QDir(m_options.folder).filePath(QStringLiteral("differs"));
    // Writes differs-expected.plist and differs-found.plist, so a later difference overwrites the
    // files of an earlier one. A file that cannot be opened is skipped without failing.
    for (const auto& [suffix, data] : {std::pair{QStringLiteral("-expected.plist"), expected},
                                       std::pair{QStringLiteral("-found.plist"), found}}) {
        QFile file(stem + suffix);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }
    return fail(what + QStringLiteral(": ") + describe(expected, found) + QStringLiteral(" (both kept as %1-*)").arg(stem));
}

bool Soak::setUp() {
    kxtest::startDocumentsIn(m_options.folder);
    const QDir folder(m_options.folder);
    // The removal of a page is confirmed; a window's failure alert (one "OK") fails the run.
    m_answers.otherAlert = [this](const kx::Alert& alert) {
        // A one-button alert other than the page-removal confirmation fails the run. The
        // confirmation is answered with button 0 and any other alert with its escape button.
        if (alert.buttons.size() == 1 && alert.message != kx::localized("DeletePage"))
            fail(QStringLiteral("alert \"%1\" (%2)").arg(alert.message, alert.informative));
        kx::AlertAnswer answer;
        answer.button = alert.message == kx::localized("DeletePage") ? 0 : kx::escapeButtonIndex(alert);
        return answer;
    };
    kx::DocumentController& controller = documents();
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    controller.setAutosaveFolder(folder.filePath(QStringLiteral("Autosave")));
    controller.setAutosavingDelay(0);
    m_answers.errorPresenter = [this](const QString& message, const QString& informative) {
        fail(QStringLiteral("error \"%1\" (%2)").arg(message, informative));
    };
    // A save panel, a close question or a save-changes question each fail the run. The run saves
    // only into the package it opened and closes only after a save.
    m_answers.savePanel = [this](const kx::FileChooser&) {
        fail(QStringLiteral("a save panel was asked for"));
        return QString();
    };
    m_answers.closeQuestion = [this](const QString&) { return fail(QStringLiteral("a close question was asked")); };
    m_answers.saveChangesQuestion = [this](const QString&) {
        fail(QStringLiteral("the person was asked to save changes"));
        return kx::DocumentController::SaveChangesAnswer::Cancel;
    };
    // A new undo step is an outermost group that closed with something in it, outside undo and redo.
    m_stepObserver = kx::NotificationCenter::defaultCenter().addObserver(
        kx::UndoManagerDidCloseUndoGroupNotification, nullptr, [this](const kx::Notification& notification) {
            // Counts a step only when the outermost group closes with something kept, outside undo
            // and redo. Nested groups therefore count once, and undo and redo add no steps.
            const auto* manager = notification.senderAs<const kx::UndoManager>();
            if (manager && manager->groupingLevel() == 0 && manager->lastClosedGroupWasKept() &&
                !manager->isUndoing() && !manager->isRedoing())
                ++m_newSteps[manager];
        });

    // The photos the run inserts, the template it adds pages from and the project it starts with.
    for (int i = 0; i < 3; ++i) {
        // Three photos, 96, 128 and 160 pixels wide by 64 high, with hues 0, 110 and 220, so each
        // inserted photo differs from the others.
        QImage photo(96 + 32 * i, 64, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(110 * i, 200, 220));
        const QString path = folder.filePath(QStringLiteral("photo%1.png").arg(i));
        if (!photo.save(path))
            return fail(QStringLiteral("cannot write %1").arg(path));
        m_photos.push_back(path);
    }
    QString error;
    m_template = folder.filePath(QStringLiteral("Templates/Two.tpl"));
    QDir().mkpath(folder.filePath(QStringLiteral("Templates")));
    if (!writeStartProject(m_template, &error))
        return fail(QStringLiteral("cannot write the template: ") + error);
    m_package = folder.filePath(QStringLiteral("Soak.vrtp3"));
    if (!writeStartProject(m_package, &error))
        return fail(QStringLiteral("cannot write the project: ") + error);
    // EditText drives texts through this inspector; tearDown drops it before closing the document.
    m_textInspector = std::make_unique<KXTextViewController>();
    return true;
}

void Soak::tearDown() {
    // The inspector goes first, then the document closes, then the observer token is released,
    // which stops further counting.
    m_textInspector.reset();
    if (m_document)
        m_document->close();
    m_document.reset();
    m_window = nullptr;
    m_stepObserver = {};
    kxtest::closeDocumentsAndRestoreDefaults();
}

bool Soak::openProject() {
    QString error;
    m_document = std::dynamic_pointer_cast<KXDocument>(documents().openDocumentWithContentsOfURL(m_package, &error));
    if (!m_document)
        return fail(QStringLiteral("cannot open the project: ") + error);
    // The window controller appears on a later turn of the event loop, so the run waits for it.
    if (!kxtest::processEventsUntil([&] { return !m_document->windowControllers().empty(); }))
        return fail(QStringLiteral("the project's window never came"));
    m_window = windowOf(*m_document);
    if (!m_window || !m_window->project())
        return fail(QStringLiteral("the project has no window"));
    // On the screen at a usual size, so that the page is zoomed as a person sees it.
    m_window->resize(1280, 860);
    m_window->show();
    settle();
    // The histories belonged to the pages of the previous document. A reopened project starts with
    // none, so the first edit of each page seeds its history.
    m_histories.clear();
    return check(m_document->changeCount() == 0, QStringLiteral("opening counted a change"));
}

bool Soak::closeProject() {
    // Released first so the inspector holds no graph of the closing document; the weak_ptr then
    // shows whether anything else still owns the document.
    m_textInspector->updateUIWithGraph(nullptr);
    m_histories.clear();
    m_window = nullptr;
    m_document->close();
    const std::weak_ptr<KXDocument> gone = m_document;
    m_document.reset();
    settle();
    if (!check(documents().documents().empty(), QStringLiteral("the closed document is still listed")))
        return false;
    return check(gone.expired(), QStringLiteral("the closed document is still alive"));
}

void Soak::settle() {
    // The automatic group of each undo manager closes on the next turn of the event loop.
    for (int i = 0; i < 2; ++i)
        QCoreApplication::processEvents();
}

std::vector<std::shared_ptr<KXGraph>> Soak::graphsWhere(const std::function<bool(const KXGraph&)>& test) const {
    std::vector<std::shared_ptr<KXGraph>> found;
    for (const auto& graph : page()->graphs())
        if (test(*graph))
            found.push_back(graph);
    return found;
}

std::vector<std::shared_ptr<KXGraph>> Soak::unlockedGraphs() const {
    return graphsWhere([](const KXGraph& graph) { return !graph.isLocked(); });
}

bool Soak::recordEdit(KXCanvas& page, const QByteArray& before, const QString& name) {
    settle();
    // Reads and zeroes this page's count, then drops the counts of other managers, which a command
    // on this page should not have produced.
    const int made = std::exchange(m_newSteps[&page.undoManager()], 0);
    m_newSteps.clear();
    const QByteArray after = pageArchive(page);
    History& history = m_histories[&page];
    // A page seen for the first time starts its history with the archive taken before the command.
    if (history.states.empty())
        history.states.push_back(before);
    // With no step the page must be unchanged byte for byte, since any change could not be undone.
    if (made == 0)
        return after == before || differs(name + QStringLiteral(" changed the page without an undo step"), before, after);
    m_cycleSteps += made;
    // A new step cuts off everything that could have been redone. With position 2, five states and
    // made = 2, states shrink to three, a null is added for the first step and the archive for the
    // second, and position becomes 4.
    history.states.resize(history.position + 1);
    for (int i = 1; i < made; ++i)
        history.states.push_back(std::nullopt);
    history.states.push_back(after);
    history.position = history.states.size() - 1;
    return true;
}

bool Soak::undoSteps(int count, bool undo) {
    KXCanvas* current = page();
    History& history = m_histories[current];
    // A page never edited gets its current archive as step 0, so a single state at position 0
    // leaves nothing to undo or redo.
    if (history.states.empty())
        history.states.push_back(pageArchive(*current));
    for (int i = 0; i < count; ++i) {
        kx::UndoManager& manager = current->undoManager();
        const bool can = undo ? manager.canUndo() : manager.canRedo();
        // Undo should be possible exactly when the history is past its start, and redo when states
        // lie after the position; a mismatch means steps were made or lost without being seen.
        const bool known = undo ? history.position > 0 : history.position + 1 < history.states.size();
        if (!check(can == known, QStringLiteral("%1 is %2 but the history says otherwise")
                                     .arg(undo ? "undo" : "redo", can ? "possible" : "impossible")))
            return false;
        // Stops early once the manager can go no further, which the check above has shown the
        // history also expects: asking for 6 undos with 2 steps does 2.
        if (!can)
            return true;
        const QByteArray before = pageArchive(*current);
        if (undo)
            m_window->undoAction();
        else
            m_window->redoAction();
        settle();
        // Anything counted during undo or redo is dropped, so the next command starts from zero.
        m_newSteps.clear();
        history.position += undo ? -1 : 1;
        const std::optional<QByteArray>& expected = history.states[history.position];
        const QByteArray now = pageArchive(*current);
        // A known state must match exactly. A null one only has to differ from the page before,
        // which shows that the step did something.
        if (expected && now != *expected)
            return differs(QStringLiteral("%1 to step %2 gave another page").arg(undo ? "undo" : "redo").arg(history.position),
                           *expected, now);
        if (!expected && !check(now != before, QStringLiteral("an undo step changed nothing")))
            return false;
    }
    return true;
}

bool Soak::replayAll() {
    KXProject* project = m_window->project();
    const std::int64_t shown = project->currentIndex();
    for (std::int64_t i = 0; i < project->canvasCount(); ++i) {
        KXCanvas* canvas = project->canvasAtIndex(i);
        const auto found = m_histories.find(canvas);
        // A page with fewer than two states has nothing to replay.
        if (found == m_histories.end() || found->second.states.size() < 2)
            continue;
        m_where = QStringLiteral("replay of page %1").arg(i + 1);
        if (!check(m_window->switchCanvasToIndex(i), QStringLiteral("cannot show the page")))
            return false;
        // From position p with a states ahead: undo p to the start, redo p + a to the end, then
        // undo a to come back to p. At position 3 of 5 states this is undo 3, redo 4, undo 1.
        const std::size_t steps = found->second.position;
        const std::size_t ahead = found->second.states.size() - 1 - steps;
        if (!undoSteps(int(steps), true) || !undoSteps(int(steps + ahead), false) || !undoSteps(int(ahead), true))
            return false;
    }
    // Returns to the page shown before the replay, so the next cycle continues from it.
    return check(m_window->switchCanvasToIndex(shown), QStringLiteral("cannot show the page again"));
}

bool Soak::previewKeepsProportions() {
    // The shown page is drawn at a zoom that keeps its proportions; objects take their frames from it.
    const KXCanvas& shown = *page();
    const kx::Size pixels = shown.pixelSize();
    const kx::Size preview = shown.previewSize();
    const double expected = pixels.width / pixels.height;
    const double found = preview.width / preview.height;
    // Allows 1 percent: an 800 × 600 page, ratio 1.333, passes with a preview ratio between 1.320
    // and 1.347.
    return check(std::abs(found - expected) <= 0.01 * expected,
                 QStringLiteral("the shown page of %1 x %2 pixels is previewed at %3 x %4")
                     .arg(pixels.width).arg(pixels.height).arg(preview.width).arg(preview.height));
}

std::map<QString, QByteArray> Soak::allArchives() const {
    std::map<QString, QByteArray> archives;
    KXProject* project = m_window->project();
    // Keyed "page 1", "page 2" and so on. The comparison after reopening looks each page up by
    // this name.
    for (std::int64_t i = 0; i < project->canvasCount(); ++i)
        archives[QStringLiteral("page %1").arg(i + 1)] = pageArchive(*project->canvasAtIndex(i));
    return archives;
}

bool Soak::saveAndCompareAfterReopen(CycleReport& report) {
    m_where = QStringLiteral("save");
    // Saved through the window's action; afterwards the change count must be zero.
    m_window->saveAction();
    settle();
    if (!check(m_document->changeCount() == 0, QStringLiteral("the save left changes to save")))
        return false;
    // Taken from the open pages after the save and before closing.
    const std::map<QString, QByteArray> saved = allArchives();
    if (!closeProject() || !openProject())
        return false;
    m_where = QStringLiteral("reopen");
    // A save right after reopening is part of what is compared: the pages after it must match
    // those saved before closing.
    m_window->saveAction();
    settle();
    const std::map<QString, QByteArray> reopened = allArchives();
    if (!check(reopened.size() == saved.size(),
               QStringLiteral("%1 pages came back of %2").arg(reopened.size()).arg(saved.size())))
        return false;
    // reopened.at cannot miss a name, because both maps use the same numbering and the size check
    // above has passed.
    for (const auto& [name, bytes] : saved)
        if (reopened.at(name) != bytes)
            return differs(name + QStringLiteral(" came back different"), bytes, reopened.at(name));
    // The counts come from the reopened project; report.graphs adds each page's graphCount.
    report.pages = m_window->project()->canvasCount();
    for (std::int64_t i = 0; i < report.pages; ++i)
        report.graphs += m_window->project()->canvasAtIndex(i)->graphCount();
    return true;
}

bool Soak::command() {
    KXCanvas& current = *page();
    kx::UndoManager& undo = current.undoManager();
    // All of these are taken before the command, so the checks compare against the page as it was.
    const std::vector<std::shared_ptr<KXGraph>> unlocked = unlockedGraphs();
    const std::int64_t count = current.graphCount();
    // A full page skips the three add commands.
    const bool full = count >= kMaxGraphsPerPage;
    const QByteArray before = pageArchive(current);
    m_newSteps.clear();

    enum Command {
        AddShape, AddText, AddPhoto, Delete, Move, Resize, Turn, Group, Ungroup, Lock, Unlock, EditText,
        Fill, PageFill, AddPages, DuplicatePage, RemovePage, ShowPage, Undo, Redo, CommandCount
    };
    static const char* const kNames[] = {"add shape", "add text",  "add photo",   "delete",         "move",
                                         "resize",    "turn",      "group",       "ungroup",        "lock",
                                         "unlock",    "edit text", "change fill", "change page fill",
                                         "add pages", "duplicate page", "remove page", "show page", "undo",
                                         "redo"};
    static_assert(std::size(kNames) == CommandCount);
    // Every command is equally likely. A command with nothing to act on returns true without a
    // step and still counts as one of the cycle's commands.
    const auto choice = Command(randomInt(0, CommandCount - 1));
    const QString name = QString::fromLatin1(kNames[choice]);
    // The name is appended to the place, so a failure reads like "cycle 2 command 7 move: …".
    m_where.append(u' ').append(name);
    if (m_trace)
        std::fprintf(stderr, "%s (page %lld of %lld, %lld objects)\n", qPrintable(m_where),
                     (long long)m_window->project()->currentIndex() + 1, (long long)m_window->project()->canvasCount(),
                     (long long)count);

    switch (choice) {
    case AddShape:
    case AddText:
    case AddPhoto:
        if (full)
            return true;
        if (choice == AddShape)
            m_window->chooseShapeAtIndex(randomInt(0, 13));
        else if (choice == AddText)
            m_window->addTextAction();
        else if (!m_window->addImageWithPath(pick(m_photos)))
            return fail(QStringLiteral("the photo was refused"));
        // Each add must raise the count by exactly one before its step is recorded.
        if (!check(current.graphCount() == count + 1, QStringLiteral("no object was added")))
            return false;
        return recordEdit(current, before, name);
    case Delete:
        if (unlocked.empty())
            return true;
        current.removeGraph(pick(unlocked).get());
        return recordEdit(current, before, name);
    case Move:
    case Resize:
    case Turn: {
        if (unlocked.empty())
            return true;
        const std::shared_ptr<KXGraph> graph = pick(unlocked);
        // As a drag on the canvas does: one group around the whole gesture.
        undo.beginUndoGrouping();
        if (choice == Move)
            graph->moveGraphWithOffsetX(randomReal(-60, 60), randomReal(-60, 60));
        else if (choice == Resize)
            graph->resizeGraphWithOffsetX(randomReal(-30, 40), randomReal(-30, 40), std::uint32_t(randomInt(0, 7)),
                                          randomInt(0, 1) == 1);
        else
            graph->rotateGraphWithOffsetAngle(randomReal(-45, 45));
        // Begin and end must pair. Otherwise the grouping level stays above zero and the observer
        // would count no further steps.
        undo.endUndoGrouping();
        return recordEdit(current, before, name);
    }
    case Group: {
        if (unlocked.size() < 2)
            return true;
        std::vector<std::shared_ptr<KXGraph>> chosen = unlocked;
        std::shuffle(chosen.begin(), chosen.end(), m_random);
        // Keeps two or three of the shuffled unlocked graphs; with only two available, exactly
        // two.
        chosen.resize(std::size_t(randomInt(2, int(std::min<std::size_t>(3, chosen.size())))));
        if (!current.groupGraphs(chosen))
            return fail(QStringLiteral("nothing was grouped"));
        return recordEdit(current, before, name);
    }
    case Ungroup: {
        const auto groups =
            graphsWhere([](const KXGraph& graph) { return !graph.isLocked() && graph.graphType() == KXGraphTypeGroup; });
        if (groups.empty())
            return true;
        current.ungroupGraphs({pick(groups)});
        return recordEdit(current, before, name);
    }
    case Lock:
    case Unlock: {
        const auto candidates =
            graphsWhere([&](const KXGraph& graph) { return graph.isLocked() == (choice == Unlock); });
        if (candidates.empty())
            return true;
        // Leaves only the one candidate selected, since locking and unlocking act on the
        // selection.
        current.setAllGrpahsSelection(false);
        pick(candidates)->setSelected(true);
        if (choice == Lock)
            current.lockSelectedGraphs();
        else
            current.unlockSelectedGraphs();
        return recordEdit(current, before, name);
    }
    case EditText: {
        const auto texts = graphsWhere([](const KXGraph& graph) {
            const auto* shape = dynamic_cast<const KXShape*>(&graph);
            return !graph.isLocked() && shape && dynamic_cast<KXAdvancedText*>(shape->text());
        });
        if (texts.empty())
            return true;
        static const char* const kWords[] = {"Summer", "at the lake", "Happy birthday", "Grandma's garden",
                                             "2026", "Ünïcödé ✓", "A much longer caption that wraps"};
        // Detaching the inspector afterwards leaves it holding no graph between commands.
        m_textInspector->updateUIWithGraph(pick(texts));
        if (!m_textInspector->text() || !m_textInspector->textView())
            return fail(QStringLiteral("the text inspector did not take the text"));
        // The words include non-ASCII text, read as UTF-8.
        m_textInspector->textView()->setPlainText(QString::fromUtf8(kWords[randomInt(0, std::size(kWords) - 1)]));
        m_textInspector->updateUIWithGraph(nullptr);
        return recordEdit(current, before, name);
    }
    case Fill:
    case PageFill: {
        KXBackground* fill = current.background();
        if (choice == Fill) {
            const auto filled = graphsWhere([](const KXGraph& graph) { return !graph.isLocked() && graph.background(); });
            if (filled.empty())
                return true;
            fill = pick(filled)->background();
        }
        // Each channel is one of nine levels, 0 to 1 in eighths. A colour equal to the current one
        // is skipped, since it would change nothing.
        const kx::Color colour = kx::Color::srgb(randomInt(0, 8) / 8.0, randomInt(0, 8) / 8.0, randomInt(0, 8) / 8.0, 1);
        if (colour == fill->color1())
            return true;
        fill->setColor1(colour);
        return recordEdit(current, before, name);
    }
    case AddPages: {
        KXProject* project = m_window->project();
        if (project->canvasCount() >= kMaxPages)
            return true;
        const std::int64_t pages = project->canvasCount();
        // Waits for both of the template's pages instead of recording a step; the new pages get
        // histories only when they are first edited.
        m_window->setNewPage(true);
        m_window->templateWindowControllerOpenTemplate(nullptr, m_template, 0);
        return check(kxtest::processEventsUntil([&] { return project->canvasCount() == pages + 2; }),
                     QStringLiteral("the template's pages never came"));
    }
    case DuplicatePage:
    case RemovePage: {
        KXProject* project = m_window->project();
        const std::int64_t pages = project->canvasCount();
        if (choice == DuplicatePage ? pages >= kMaxPages : pages < 2)
            return true;
        if (choice == DuplicatePage) {
            m_window->pageCommands()->duplicatePage();
        } else {
            // The history is dropped before the removal, while the page's address is still its
            // key.
            m_histories.erase(&current);
            m_window->pageCommands()->removeSelectedPage();
        }
        settle();
        return check(project->canvasCount() == pages + (choice == DuplicatePage ? 1 : -1),
                     QStringLiteral("the page count is %1 after %2").arg(project->canvasCount()).arg(pages));
    }
    case ShowPage: {
        // Switching is recorded like an edit: it must not change, or make a step on, the page that
        // was shown before.
        const std::int64_t index = randomInt(0, int(m_window->project()->canvasCount()) - 1);
        if (!check(m_window->switchCanvasToIndex(index), QStringLiteral("cannot show page %1").arg(index + 1)))
            return false;
        return recordEdit(current, before, name);
    }
    case Undo:
    case Redo:
        // One to six steps back or forward on the shown page.
        return undoSteps(randomInt(1, 6), choice == Undo);
    case CommandCount:
        break;
    }
    return true;
}

Result Soak::run() {
    m_where = QStringLiteral("set-up");
    if (setUp() && openProject()) {
        for (int cycle = 1; cycle <= m_options.cycles; ++cycle) {
            m_cycleSteps = 0;
            bool ok = true;
            for (int i = 1; ok && i <= m_options.commandsPerCycle; ++i) {
                m_where = QStringLiteral("cycle %1 command %2").arg(cycle).arg(i);
                // Each command is followed by the proportion check, and the first failure ends the
                // cycle's commands.
                ok = command() && previewKeepsProportions();
            }
            CycleReport report;
            report.cycle = cycle;
            report.steps = m_cycleSteps;
            // A failure in the commands, the replay or the save ends the cycle. m_result.failure
            // is tested too, because a callback such as the alert answer can fail without a false
            // return reaching here.
            if (!ok || !replayAll() || !saveAndCompareAfterReopen(report) || !m_result.failure.isEmpty()) {
                if (!m_options.keepGoing)
                    break;
                // Noted; the run goes on from the project as last saved.
                m_result.failures << m_result.failure;
                // Cleared so that fail records the run's next failure.
                m_result.failure.clear();
                // Closes like closeProject but without its checks, then reopens the package as
                // last saved.
                if (m_document) {
                    m_textInspector->updateUIWithGraph(nullptr);
                    m_histories.clear();
                    m_window = nullptr;
                    m_document->close();
                    m_document.reset();
                    settle();
                }
                if (!openProject())
                    break;
            }
            // Memory is sampled after every cycle, including one that failed and was recovered.
            report.residentKb = residentKb();
            report.peakKb = peakResidentKb();
            m_result.residentKb.push_back(report.residentKb);
            m_result.cyclesRun = cycle;
            if (m_options.onCycle)
                m_options.onCycle(report);
        }
    }
    tearDown();
    // With keepGoing, the first noted failure becomes the run's failure.
    if (m_result.failure.isEmpty() && !m_result.failures.isEmpty())
        m_result.failure = m_result.failures.front();
    // A run passes only with no failure and every cycle done; a break on a failed reopen leaves
    // cyclesRun short.
    m_result.passed = m_result.failure.isEmpty() && m_result.cyclesRun == m_options.cycles;
    return m_result;
}

}  // namespace

// A fresh Soak for each call, so no state carries from one run to the next.
Result runSoak(const Options& options) {
    return Soak(options).run();
}

}  // namespace kxsoak
