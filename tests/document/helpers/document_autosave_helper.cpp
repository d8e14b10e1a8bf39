// Opens a project package as a document (a new untitled document when PACKAGE is "-"), adds a photo to its
// page, lets the autosave timer fire on a clock it moves itself, then waits to be killed. Usage:
//   document_autosave_helper PACKAGE IMAGE SETTINGS_FILE AUTOSAVE_FOLDER [KILL_AT]
// It prints "edited" once the change is counted, then "autosaved <kind>" after the autosave, or
// "no autosave" when none ran within the delay (autosave turned off in the settings), and keeps running.
// With KILL_AT ("set-aside", "move-in" or "flush", then ":before" or ":after"), the file system refuses to
// exchange two folders in one step, and the process adds a second photo, autosaves again and kills itself
// with SIGKILL before or after that step of putting the second autosave in place.
//   document_autosave_helper scan AUTOSAVE_FOLDER
// looks for autosaves left behind in the folder, as a start-up does, over and over until it is killed.
#include "../document_test_support.h"

#include "document/document_autosave.h"
#include "document/package_file_calls.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/user_defaults.h"

#include "support/desktop_double.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdio.h>

namespace {

std::chrono::milliseconds clockNow{1'000'000};
// Set once the step to die at may come; read by the thread that writes the autosave, which may still run
// when main() returns.
std::atomic<bool> armed{false};

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The step of putting an autosave in place that a call is, told by its paths: "set-aside", "move-in",
// "flush" (of the slot), or empty.
QString stepOf(const QString& from, const QString& to, const QString& autosaveFolder) {
    if (to.isEmpty())
        return QFileInfo(from).absolutePath() == autosaveFolder ? QStringLiteral("flush") : QString();
    if (to.contains(QStringLiteral(".replaced-")) && !QFileInfo(from).fileName().startsWith(QLatin1Char('.')))
        return QStringLiteral("set-aside");
    if (QFileInfo(from).fileName().contains(QStringLiteral(".saving-")) && !QFileInfo(to).fileName().startsWith(QLatin1Char('.')))
        return QStringLiteral("move-in");
    return {};
}

// Refuses atomic exchange, and kills the process at the step `killAt` once `armed` is set.
void killAtStep(const QString& killAt, const QString& autosaveFolder) {
    const kx::PackageFileCalls system = kx::packageFileCalls();
    const QString step = killAt.section(QLatin1Char(':'), 0, 0);
    const bool before = killAt.section(QLatin1Char(':'), 1) == QLatin1String("before");
    const auto at = [=](const QString& seen, bool beforeIt) {
        if (armed && seen == step && beforeIt == before)
            ::raise(SIGKILL);
    };
    kx::setPackageFileCalls({[=](const QString& from, const QString& to, unsigned flags) {
                                 if (flags & RENAME_EXCHANGE) {
                                     errno = EINVAL;
                                     return -1;
                                 }
                                 const QString seen = stepOf(from, to, autosaveFolder);
                                 at(seen, true);
                                 const int result = system.rename(from, to, flags);
                                 at(seen, false);
                                 return result;
                             },
                             [=](const QString& path) {
                                 const QString seen = stepOf(path, QString(), autosaveFolder);
                                 at(seen, true);
                                 const int result = system.sync(path);
                                 at(seen, false);
                                 return result;
                             }});
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("scan")) {
        for (;;)
            kx::recoveredAutosaves(QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 5 && argc != 6)
        return 2;
    const QString autosaveFolder = QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath());
    if (argc == 6)
        killAtStep(QString::fromLocal8Bit(argv[5]), autosaveFolder);
    const QString package = QString::fromLocal8Bit(argv[1]);
    const QString image = QString::fromLocal8Bit(argv[2]);
    kx::UserDefaults::setStandardFilePath(QString::fromLocal8Bit(argv[3]));
    KXDocument::registerDefaults();

    kxtest::TestDocumentHost host;
    kxtest::DesktopDouble desktop;
    desktop.steadyClock = [] { return clockNow; };
    kx::DocumentController& controller = kx::DocumentController::shared();
    controller.setAutosaveFolder(autosaveFolder);
    controller.setAutosavingDelay(300);
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });

    QString error;
    std::shared_ptr<KXDocument> document;
    if (package == QLatin1String("-")) {
        document = std::make_shared<KXDocument>();
        controller.addDocument(document);
        document->makeWindowControllers();
    } else {
        document = std::dynamic_pointer_cast<KXDocument>(controller.openDocumentWithContentsOfURL(package, &error));
    }
    if (!document || !kxtest::processEventsUntil([&] { return !document->windowControllers().empty(); }))
        return 3;
    const std::shared_ptr<kxtest::TestWindowController> window = host.windows.back();

    // The edit: a new photo on the page, one undo step.
    KXCanvas& page = *window->project->currentCanvas();
    const auto addPhoto = [&](const kx::Rect& rect) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        page.addGraph(shape);
        shape->setRelativeRect(rect);
        shape->setPhoto(std::make_shared<KXPhoto>());
        shape->photo()->setImagePath(image);
    };
    addPhoto({0.5, 0.5, 0.25, 0.25});
    if (!kxtest::processEventsUntil([&] { return document->isDocumentEdited(); }))
        return 4;
    say("edited");

    // Nothing happens before the delay has passed.
    clockNow += std::chrono::seconds(299);
    controller.clockDidChange();
    kxtest::processEventsUntil([] { return false; }, 200);
    if (!window->saves.empty())
        return 5;

    clockNow += std::chrono::seconds(1);
    controller.clockDidChange();
    // The autosave writes its files off the window's thread: on a loaded machine under the sanitizers that
    // takes seconds, so the wait is long (only the run with autosave turned off waits it out).
    if (kxtest::processEventsUntil([&] { return !window->saves.empty() && !document->isBusy() && !document->isAutosaving(); }, 15000))
        std::printf("autosaved %d\n", int(window->saves.front().second));
    else
        std::printf("no autosave\n");
    std::fflush(stdout);
    if (argc == 6) {
        // The second autosave replaces the first one's copy, and the process dies on the way.
        addPhoto({0.1, 0.1, 0.2, 0.2});
        if (!kxtest::processEventsUntil([&] { return document->hasUnautosavedChanges(); }))
            return 7;
        armed = true;
        clockNow += std::chrono::seconds(300);
        controller.clockDidChange();
        // However loaded the machine, the step comes within this (the process dies there).
        kxtest::processEventsUntil([&] { return window->saves.size() > 1 && !document->isBusy() && !document->isAutosaving(); }, 60000);
        std::printf("not killed after %d saves\n", int(window->saves.size()));
        std::fflush(stdout);
        return 6;
    }
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
}
