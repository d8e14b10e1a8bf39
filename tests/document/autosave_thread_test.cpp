// Autosaves that the schedule runs write their files off the window's thread, on what the window's thread
// took from the pages when the autosave began. Saving and closing wait for such a write; edits made while it
// runs go into the next autosave. It stands apart from the other document tests, which start processes,
// because the thread-safety run builds it.
#include "document_test_support.h"
#include "project_test_support.h"
#include "support/file_writes.h"

#include "document/document.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace kxtest;

namespace {

class AutosaveThreadTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        kx::UserDefaults::setStandardFilePath(at("settings.conf"));
        KXDocument::registerDefaults();
        kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
        desktop.steadyClock = [this] { return clock; };
        answers.errorPresenter = [this](const QString& message, const QString& informative) {
            errors << message + ": " + informative;
        };
        kx::DocumentController& controller = kx::DocumentController::shared();
        controller.setAutosaveFolder(at("Autosave"));
        controller.clockDidChange();
        controller.setAutosavingDelay(300);
        controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    }
    void TearDown() override {
        kx::setFileWriteCalls({});
        kx::DocumentController& controller = kx::DocumentController::shared();
        for (const auto& document : std::vector(controller.documents()))
            document->close();
        controller.setAutosavingDelay(0);
        controller.setAutosaveFolder({});
        kx::UserDefaults::setStandardFilePath({});
        ProjectTest::TearDown();
    }

    // A saved package with one photo, opened as the controller opens files.
    std::shared_ptr<KXDocument> openSaved(const QString& name) {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), writeImage(at(name + "-photo.png")));
        EXPECT_TRUE(project.saveAsProjectToPath(at(name), KXSaveOperationSave));
        auto document = std::dynamic_pointer_cast<KXDocument>(kx::DocumentController::shared().openDocumentWithContentsOfURL(at(name)));
        EXPECT_TRUE(document && processEventsUntil([&] { return !document->windowControllers().empty(); }));
        return document;
    }
    TestWindowController& windowOf(const KXDocument& document) {
        return dynamic_cast<TestWindowController&>(*document.windowControllers().front());
    }
    // One undoable edit: a shape more on the current page.
    void edit(KXDocument& document) {
        const std::int64_t before = document.changeCount();
        windowOf(document).project->currentCanvas()->addGraph(std::make_shared<KXShape>());
        ASSERT_TRUE(processEventsUntil([&] { return document.changeCount() != before; }));
    }
    // Moves the clock past the delay: the autosave that is due begins.
    void passTheDelay() {
        clock += std::chrono::seconds(300);
        kx::DocumentController::shared().clockDidChange();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The number of graphs on the first page of a package as read back; -1 when it cannot be read.
    static int graphsIn(const QString& package) {
        const auto project = KXProject::initWithPath(package);
        return project ? int(project->canvasAtIndex(0)->graphCount()) : -1;
    }
    // Whether a path is one of the files of an autosaved package (not the slot's record).
    bool isAutosavedPackageFile(const QString& path) const {
        return path.startsWith(at("Autosave") + "/") && !path.endsWith(QStringLiteral("/Autosave.plist"));
    }

    std::chrono::milliseconds clock{1'000'000};
    DesktopDouble desktop;
    DocumentQuestions answers{desktop};
    TestDocumentHost host;
    QStringList errors;
};

// Holds every flush of an autosaved package's files made off the window's thread until released, and tells when the first one is held.
class HeldWrites {
public:
    explicit HeldWrites(std::function<bool(const QString&)> held) : m_state(std::make_shared<State>()) {
        // A write on the window's thread itself is never held: nothing could release it.
        kx::setFileWriteCalls({{}, [state = m_state, held = std::move(held), window = std::this_thread::get_id()](
                                       const QString& path, int fd) {
                                   if (held(path) && std::this_thread::get_id() != window) {
                                       std::unique_lock lock(state->mutex);
                                       state->entered = true;
                                       state->changed.wait(lock, [&] { return state->released; });
                                   }
                                   return ::fsync(fd);
                               }});
    }
    ~HeldWrites() {
        release();
        kx::setFileWriteCalls({});
    }
    bool entered() const {
        const std::lock_guard lock(m_state->mutex);
        return m_state->entered;
    }
    void release() {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }
    // Releases from another thread after a while, so that the window's thread is already waiting by then.
    std::thread releaseSoon() {
        return std::thread([state = m_state] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            {
                const std::lock_guard lock(state->mutex);
                state->released = true;
            }
            state->changed.notify_all();
        });
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

// The autosave's files reach the disk on another thread; the window goes on meanwhile, and an edit made while
// the files are written is not counted as autosaved: the next autosave writes it.
TEST_F(AutosaveThreadTest, AnAutosaveWritesOffTheWindowsThreadAndAnEditMadeMeanwhileGoesIntoTheNext) {
    auto document = openSaved("P.vrtp3");
    const int graphs = int(windowOf(*document).project->currentCanvas()->graphCount());
    edit(*document);
    {
        const FileWrites writes([this](const QString& path) { return isAutosavedPackageFile(path); });
        passTheDelay();
        ASSERT_TRUE(processEventsUntil([&] { return !document->isAutosaving(); }));
        EXPECT_GE(writes.count(), 1);
        EXPECT_TRUE(writes.allOffThisThread());
    }
    const QString copy = document->autosavedContentsFileURL();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(graphsIn(copy), graphs + 1);
    EXPECT_FALSE(document->hasUnautosavedChanges());

    edit(*document);
    {
        HeldWrites held([this](const QString& path) { return isAutosavedPackageFile(path); });
        passTheDelay();
        ASSERT_TRUE(processEventsUntil([&] { return held.entered(); }));
        EXPECT_TRUE(document->isAutosaving());
        edit(*document);  // while the files of the autosave of the second edit are written
        held.release();
        ASSERT_TRUE(processEventsUntil([&] { return !document->isAutosaving(); }));
    }
    EXPECT_EQ(graphsIn(copy), graphs + 2);
    EXPECT_TRUE(document->hasUnautosavedChanges());
    passTheDelay();
    ASSERT_TRUE(processEventsUntil([&] { return !document->isAutosaving(); }));
    EXPECT_EQ(graphsIn(copy), graphs + 3);
    EXPECT_FALSE(document->hasUnautosavedChanges());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
}

// A save or a close while an autosave is writing waits for it: the autosave's copy is whole, and the save's
// package holds every edit, the one made during the autosave too.
TEST_F(AutosaveThreadTest, ASaveOrACloseDuringAnAutosaveWaitsForItAndLosesNeither) {
    enum class Then { Save, Close };
    for (const Then then : {Then::Save, Then::Close}) {
        SCOPED_TRACE(then == Then::Save ? "save" : "close");
        const QString name = then == Then::Save ? "S.vrtp3" : "C.vrtp3";
        auto document = openSaved(name);
        const int graphs = int(windowOf(*document).project->currentCanvas()->graphCount());
        edit(*document);
        QString copy;
        {
            HeldWrites held([this](const QString& path) { return isAutosavedPackageFile(path); });
            passTheDelay();
            ASSERT_TRUE(processEventsUntil([&] { return held.entered(); }));
            edit(*document);
            std::thread releaser = held.releaseSoon();
            if (then == Then::Save) {
                EXPECT_TRUE(document->saveDocument());
            } else {
                copy = QDir(at("Autosave")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
                document->close();
            }
            releaser.join();
        }
        EXPECT_FALSE(document->isAutosaving());
        if (then == Then::Save) {
            EXPECT_EQ(graphsIn(at(name)), graphs + 2);
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_TRUE(QDir(at("Autosave")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        } else {
            // The slot stays for the next start with the autosave whole: the first edit, the one it began with.
            EXPECT_EQ(graphsIn(at(name)), graphs);
            const auto recovered = kx::DocumentController::shared().recoveredAutosaves();
            ASSERT_EQ(recovered.size(), 1u);
            EXPECT_EQ(graphsIn(recovered.front().package), graphs + 1);
            kx::discardRecoveredAutosave(recovered.front());
        }
        // Nothing half-written is left beside the packages (an open package's lock file is no write).
        QStringList hidden = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        hidden = hidden.filter(QRegularExpression(QStringLiteral("^\\.(?!.*\\.lock$)")));
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
}

}  // namespace
