// The project document: accepted files, change counting and its notification, the save road through the
// window controller, autosave on a settable clock, the loading window, the save panel and duplicate.
#include "document_test_support.h"
#include "project_test_support.h"
#include "support/folder_digest.h"

#include "document/document.h"
#include "document/document_autosave.h"
#include "document/package_file_calls.h"
#include "document/package_leftovers.h"
#include "document/project_lock.h"
#include "images/image_cache.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/project_host_double.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QSysInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <set>

using namespace kxtest;

namespace {

class DocumentTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        kx::UserDefaults::setStandardFilePath(at("settings.conf"));
        KXDocument::registerDefaults();
        // The questions are asked in the program's own words.
        kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
        desktop.steadyClock = [this] { return clock; };
        answers.closeQuestion = [this](const QString&) {
            ++questions;
            return closeAnswer;
        };
        answers.errorPresenter = [this](const QString& message, const QString& informative) {
            errors << message;
            reasons << informative;
        };
        kx::DocumentController& controller = shared();
        controller.setAutosaveFolder(at("Autosave"));
        controller.clockDidChange();
        controller.setAutosavingDelay(300);
        controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
        changed = kx::NotificationCenter::defaultCenter().addObserver(
            KXDocumentChanged, nullptr, [this](const kx::Notification& n) { posts.push_back(n.sender); });
    }
    void TearDown() override {
        kx::DocumentController& controller = shared();
        for (const auto& document : std::vector(controller.documents()))
            document->close();
        controller.setAutosavingDelay(0);
        controller.setAutosaveFolder({});
        kx::UserDefaults::setStandardFilePath({});
        kx::Bundle::setMainResourcePath({});
        ProjectTest::TearDown();
    }

    // The questions the document controller asks, answered as the test says.
    void setSaveChangesQuestion(DocumentQuestions::SaveChangesQuestion question) {
        answers.saveChangesQuestion = std::move(question);
    }
    void setFileChangedQuestion(DocumentQuestions::FileChangedQuestion question) {
        answers.fileChangedQuestion = std::move(question);
    }
    void setFileInUseQuestion(DocumentQuestions::FileInUseQuestion question) { answers.fileInUseQuestion = std::move(question); }
    void setSavePanel(DocumentQuestions::SavePanel panel) { answers.savePanel = std::move(panel); }

    static kx::DocumentController& shared() { return kx::DocumentController::shared(); }

    // A saved package with one photo of an image outside it.
    QString savedPackage(const QString& name, const QString& image = {}) {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), image.isEmpty() ? writeImage(at(name + "-photo.jpg")) : image);
        const QString package = at(name);
        EXPECT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        return package;
    }

    // Opens a file as the controller does and waits until its window is built.
    std::shared_ptr<KXDocument> open(const QString& path) {
        auto document = std::dynamic_pointer_cast<KXDocument>(shared().openDocumentWithContentsOfURL(path));
        EXPECT_TRUE(document);
        if (document)
            EXPECT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        return document;
    }
    // A new untitled document with its window.
    std::shared_ptr<KXDocument> untitled() {
        auto document = std::make_shared<KXDocument>();
        shared().addDocument(document);
        document->makeWindowControllers();
        EXPECT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        return document;
    }
    TestWindowController& windowOf(const KXDocument& document) {
        return dynamic_cast<TestWindowController&>(*document.windowControllers().front());
    }
    // Moves the autosave clock on and lets the due autosaves run, to the end of their writing.
    void advance(std::chrono::seconds by) {
        clock += by;
        shared().clockDidChange();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(processEventsUntil([] {
            const auto& documents = shared().documents();
            return std::none_of(documents.begin(), documents.end(), [](const auto& d) { return d->isAutosaving(); });
        }));
    }
    // One undoable edit on the document's current page (closed as one step by the event loop).
    void edit(KXDocument& document) {
        KXCanvas& page = *windowOf(document).project->currentCanvas();
        auto shape = std::make_shared<KXShape>();
        page.addGraph(shape);
        const std::int64_t before = document.changeCount();
        ASSERT_TRUE(processEventsUntil([&] { return document.changeCount() != before; }));
    }

    std::chrono::milliseconds clock{1'000'000};
    DesktopDouble desktop;
    DocumentQuestions answers{desktop};
    TestDocumentHost host;
    std::vector<std::shared_ptr<TestWindowController>>& windows = host.windows;
    std::vector<const void*> posts;
    kx::NotificationToken changed;
    int questions = 0;
    bool closeAnswer = false;
    QStringList errors;
    QStringList reasons;
};

// ---- opening ----

TEST_F(DocumentTest, AcceptedExtensionsInAnyCaseRecordAProjectOrATemplatePath) {
    struct Case {
        const char* name;
        bool accepted;
        bool isTemplate;
    };
    for (const Case& c : {Case{"A.vrtp3", true, false}, Case{"A.VRTP3", true, false}, Case{"a.VrtpLite3", true, false},
                          Case{"b.vrtplite", true, false}, Case{"c.vrtp", true, false}, Case{"t.vrtpkg", true, true},
                          Case{"T.VRTPKG", true, true}, Case{"u.tpl", false, false}, Case{"v.png", false, false},
                          Case{"d.vrtp3/", true, false}, Case{"vrtp3", false, false}, Case{"w.vrtp3.zip", false, false}}) {
        KXDocument document;
        QString error = QStringLiteral("untouched");
        const QString path = QDir::cleanPath(at(c.name));
        EXPECT_EQ(document.readFromURL(at(c.name), {}, &error), c.accepted) << c.name;
        EXPECT_EQ(error, QStringLiteral("untouched")) << c.name;
        EXPECT_EQ(document.projPath(), c.accepted && !c.isTemplate ? path : QString()) << c.name;
        EXPECT_EQ(document.templatePath(), c.accepted && c.isTemplate ? path : QString()) << c.name;
    }
    EXPECT_EQ(&KXDocument::readableTypes(), &KXDocument::readableTypes());  // built once
}

TEST_F(DocumentTest, APackageOpensBehindALoadingWindowThatClosesWhenTheWindowIsBuilt) {
    const QString package = savedPackage("P.vrtp3");
    auto document = std::dynamic_pointer_cast<KXDocument>(shared().openDocumentWithContentsOfURL(package));
    ASSERT_TRUE(document);
    auto* loading = dynamic_cast<TestLoadingWindow*>(document->loadingWindow());
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->visible);
    EXPECT_EQ(loading->tip, QStringLiteral("Opening..."));
    EXPECT_TRUE(document->windowControllers().empty());  // built a tenth of a second later

    ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
    EXPECT_EQ(document->loadingWindow(), nullptr);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(document->mainWC(), windows[0]);
    EXPECT_EQ(document->windowControllers().front(), windows[0]);
    EXPECT_EQ(windows[0]->windowShown, 1);
    EXPECT_TRUE(windows[0]->templatesShown.empty());
    EXPECT_EQ(windows[0]->project->path(), QFileInfo(package).absoluteFilePath());
    EXPECT_EQ(document->fileURL(), QFileInfo(package).absoluteFilePath());
    EXPECT_EQ(shared().openDocumentWithContentsOfURL(package), document);  // one document per file
}

TEST_F(DocumentTest, AnUntitledDocumentShowsNoLoadingWindowAndThenTheTemplateChooserInItsOwnWindow) {
    auto document = std::make_shared<KXDocument>();
    shared().addDocument(document);
    document->makeWindowControllers();
    EXPECT_EQ(document->loadingWindow(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
    EXPECT_EQ(windows[0]->templatesShown, std::vector<bool>{true});
    EXPECT_EQ(windows[0]->windowShown, 0);
    EXPECT_EQ(windows[0]->project->canvasCount(), 1);
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));
}

TEST_F(DocumentTest, ADocumentOpenedFromATemplateStaysUntitledSoNothingWritesOverTheTemplate) {
    KXProject source;
    addPhoto(*source.canvasAtIndex(0), writeImage(at("t.jpg")));
    const QString templatePackage = at("Cards.vrtpkg");
    ASSERT_TRUE(source.saveAsProjectToPath(templatePackage, KXSaveOperationSave));
    QFile info(templatePackage + "/info.xml");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray before = info.readAll();
    info.close();

    auto document = open(templatePackage);
    EXPECT_EQ(document->templatePath(), QFileInfo(templatePackage).absoluteFilePath());
    EXPECT_TRUE(document->projPath().isEmpty());
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_EQ(windows[0]->windowShown, 1);
    edit(*document);
    advance(std::chrono::seconds(300));
    ASSERT_EQ(windowOf(*document).saves.size(), 1u);
    EXPECT_EQ(windowOf(*document).saves[0].second, KXSaveOperationAutosaveElsewhere);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), before);
}

// ---- change counting ----

TEST_F(DocumentTest, EachKindOfChangeCountsAndPostsAsItShould) {
    struct Case {
        kx::DocumentChangeType kind;
        std::int64_t count;
        std::size_t posted;
    };
    KXDocument document;
    for (const Case& c : {Case{kx::ChangeDone, 1, 1}, Case{kx::ChangeDone, 2, 2}, Case{kx::ChangeUndone, 1, 3},
                          Case{kx::ChangeRedone, 2, 4}, Case{kx::ChangeAutosaved, 2, 4}, Case{kx::ChangeCleared, 0, 4},
                          Case{kx::ChangeUndone, -1, 5}, Case{kx::ChangeAutosaved, -1, 5}}) {
        document.updateChangeCount(c.kind);
        EXPECT_EQ(document.changeCount(), c.count) << c.kind;
        EXPECT_EQ(posts.size(), c.posted) << c.kind;
    }
    for (const void* sender : posts)
        EXPECT_EQ(sender, &document);
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST_F(DocumentTest, AGroupThatClosesEmptyCountsNoChangeEvenAfterEarlierSteps) {
    auto document = untitled();
    edit(*document);
    ASSERT_EQ(document->changeCount(), 1);
    const std::size_t postsBefore = posts.size();
    kx::UndoManager& undo = windowOf(*document).project->currentCanvas()->undoManager();
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_EQ(posts.size(), postsBefore);
}

TEST_F(DocumentTest, PageEditsUndoAndRedoCountAsChangesAndPostTheNotification) {
    auto document = untitled();
    edit(*document);
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_EQ(posts.size(), 1u);
    kx::UndoManager& undo = windowOf(*document).project->currentCanvas()->undoManager();
    undo.undo();
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_EQ(posts.size(), 2u);
    undo.redo();
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_EQ(posts.size(), 3u);
    // The page that is no longer the document's undo manager counts nothing.
    document->setUndoManager(nullptr);
    undo.undo();
    EXPECT_EQ(document->changeCount(), 1);
}

// ---- saving ----

TEST_F(DocumentTest, SaveAsClearsTheCountSilentlyAndTheDocumentBelongsToTheNewFile) {
    auto document = untitled();
    edit(*document);
    posts.clear();
    const QString target = at("New.vrtp3");
    ASSERT_TRUE(document->saveToURL(target, kx::SaveAsOperation));
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(document->fileURL(), target);
    EXPECT_EQ(windowOf(*document).saves.back(), std::make_pair(target, KXSaveOperationSaveAs));
    EXPECT_EQ(windowOf(*document).project->path(), target);
}

TEST_F(DocumentTest, ASaveWithoutItsWindowControllerFailsWithoutAnError) {
    KXDocument document;
    QString error = QStringLiteral("untouched");
    EXPECT_FALSE(document.writeSafelyToURL(at("X.vrtp3"), {}, kx::SaveOperation, &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_FALSE(QFileInfo::exists(at("X.vrtp3")));
}

TEST_F(DocumentTest, SavingClosesOnlyTheOtherDocumentOfTheSameFileLetterCaseCounting) {
    const QString upper = savedPackage("A.vrtp3");
    const QString lower = savedPackage("a.vrtp3");
    auto first = open(upper);
    auto second = open(lower);
    ASSERT_NE(first, second);
    ASSERT_TRUE(first->saveToURL(upper, kx::SaveOperation));
    EXPECT_FALSE(second->isClosed());  // a different file on a case-sensitive file system

    // The same file reached through another spelling of its path: the other document goes, unasked.
    QDir().mkpath(at("sub"));
    ASSERT_TRUE(second->saveToURL(at("sub/../A.vrtp3"), kx::SaveToOperation));
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(shared().documents().size(), 1u);
}

TEST_F(DocumentTest, AnotherDocumentWithUnsavedChangesIsNeverClosedWithoutAsking) {
    const QString package = savedPackage("P.vrtp3");
    ASSERT_TRUE(QFile::link(package, at("Link.vrtp3")));
    auto saver = untitled();
    auto other = open(at("Link.vrtp3"));
    edit(*other);

    closeAnswer = false;
    QString error;
    EXPECT_FALSE(saver->saveToURL(package, kx::SaveAsOperation, &error));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(other->isClosed());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(windowOf(*saver).saves.empty());  // nothing was written

    // An autosave never asks: it gives way.
    EXPECT_FALSE(saver->saveToURL(package, kx::AutosaveElsewhereOperation));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(other->isClosed());

    closeAnswer = true;
    ASSERT_TRUE(saver->saveToURL(package, kx::SaveAsOperation));
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(other->isClosed());
}

TEST_F(DocumentTest, SaveToAndAnAutosaveElsewhereLeaveTheOpenProjectWhereItWas) {
    const QString outside = writeImage(at("outside/photo.jpg"));
    const QString package = savedPackage("P.vrtp3", outside);
    auto document = open(package);
    KXProject& project = *windowOf(*document).project;
    const QStringList before = photoPaths(project);
    ASSERT_EQ(before, QStringList{package + "/Data/photo.jpg"});
    addPhoto(*project.currentCanvas(), outside, {0.5, 0.5, 0.2, 0.2});
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));

    const QString copy = at("Copy.vrtp3");
    ASSERT_TRUE(document->saveToURL(copy, kx::SaveToOperation));
    EXPECT_EQ(project.path(), package);
    EXPECT_EQ(document->fileURL(), package);
    EXPECT_EQ(photoPaths(project), (QStringList{package + "/Data/photo.jpg", outside}));
    auto written = KXProject::initWithPath(copy);
    ASSERT_TRUE(written);
    EXPECT_EQ(photoPaths(*written), (QStringList{copy + "/Data/photo.jpg", copy + "/Data/photo_1.jpg"}));
    // A save to writes a copy: the document's own file still lacks the change.
    EXPECT_TRUE(document->isDocumentEdited());

    const QString elsewhere = at("Autosave/P.vrtp3");
    QDir().mkpath(at("Autosave"));
    ASSERT_TRUE(document->saveToURL(elsewhere, kx::AutosaveElsewhereOperation));
    EXPECT_EQ(project.path(), package);
    EXPECT_EQ(photoPaths(project), (QStringList{package + "/Data/photo.jpg", outside}));
    EXPECT_EQ(document->autosavedContentsFileURL(), elsewhere);
    EXPECT_EQ(document->fileURL(), package);
    // No save leaves an undo step on the page.
    project.currentCanvas()->undoManager().removeAllActions();
    ASSERT_TRUE(document->saveToURL(package, kx::SaveOperation));
    EXPECT_FALSE(project.currentCanvas()->undoManager().canUndo());
    EXPECT_EQ(document->changeCount(), 0);
}

// The first save after a package is opened draws the Quick Look pictures of the changed page alone: the package
// keeps what tells which of its pictures still show their pages.
TEST_F(DocumentTest, TheFirstSaveAfterOpeningAPackageDrawsOnlyThePageThatChanged) {
    int drawn = 0;
    ProjectHostDouble counting([&drawn](KXCanvas& page, const kx::Size& box) {
        ++drawn;
        return page.outputImageWithSize(box);
    });
    const QString package = at("P.vrtp3");
    {
        KXProject project;
        for (int i = 1; i < 4; ++i)
            project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
        for (int i = 0; i < 4; ++i)
            addPhoto(*project.canvasAtIndex(i), writeImage(at(QStringLiteral("photo%1.jpg").arg(i)), 40, 30, QColor(60 * i, 90, 200)));
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    EXPECT_EQ(drawn, 5);  // the thumbnail and four pages
    auto document = open(package);
    ASSERT_TRUE(document);
    KXProject& project = *windowOf(*document).project;
    project.canvasAtIndex(2)->graphs().front()->setRelativeRect({0.5, 0.5, 0.2, 0.2});
    QCoreApplication::processEvents();
    drawn = 0;
    ASSERT_TRUE(document->saveDocumentPresentingError());
    EXPECT_EQ(drawn, 1);
}

// ---- autosave ----

TEST_F(DocumentTest, AnAutosaveLeavesTheCountAndPostsNothing) {
    auto document = open(savedPackage("P.vrtp3"));
    edit(*document);
    posts.clear();
    ASSERT_TRUE(document->autosave());
    EXPECT_EQ(windowOf(*document).saves.back().second, KXSaveOperationAutosaveElsewhere);
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasUnautosavedChanges());
    EXPECT_TRUE(posts.empty());
    EXPECT_FALSE(document->autosave());  // nothing new to autosave
}

TEST_F(DocumentTest, TheAutosaveTimerFiresOnceTheDelayHasPassedOnTheClock) {
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    auto& window = windowOf(*document);
    advance(std::chrono::seconds(1000));
    EXPECT_TRUE(window.saves.empty());  // nothing changed, nothing to autosave
    edit(*document);
    advance(std::chrono::seconds(299));
    EXPECT_TRUE(window.saves.empty());
    advance(std::chrono::seconds(1));
    ASSERT_EQ(window.saves.size(), 1u);
    EXPECT_EQ(window.saves[0], std::make_pair(document->autosavedContentsFileURL(), KXSaveOperationAutosaveElsewhere));
    EXPECT_TRUE(document->autosavedContentsFileURL().startsWith(at("Autosave/")));
    advance(std::chrono::seconds(600));
    EXPECT_EQ(window.saves.size(), 1u);
    // A new change starts a new delay.
    edit(*document);
    advance(std::chrono::seconds(300));
    EXPECT_EQ(window.saves.size(), 2u);
}

TEST_F(DocumentTest, AClearedCountCancelsAnAutosavePendingForEarlierEdits) {
    // The window clears the count when it shows a project just read from the document's file; the edits
    // made before must not be autosaved over that file.
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    auto& window = windowOf(*document);
    edit(*document);
    ASSERT_TRUE(document->hasUnautosavedChanges());
    document->updateChangeCount(kx::ChangeCleared);
    EXPECT_FALSE(document->hasUnautosavedChanges());
    advance(std::chrono::seconds(600));
    EXPECT_TRUE(window.saves.empty());
    // A later edit is autosaved as usual.
    edit(*document);
    advance(std::chrono::seconds(300));
    EXPECT_EQ(window.saves.size(), 1u);
}

TEST_F(DocumentTest, AnUndoAfterAnAutosaveIsAutosavedTooSoTheAutosaveNeverKeepsAnUndoneChange) {
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    auto& window = windowOf(*document);
    // The number of objects on the first page of a package; -1 when it cannot be read.
    const auto graphsIn = [](const QString& path) {
        const auto project = KXProject::initWithPath(path);
        return project ? project->canvasAtIndex(0)->graphCount() : -1;
    };
    edit(*document);
    advance(std::chrono::seconds(300));
    ASSERT_EQ(window.saves.size(), 1u);
    const QString autosaved = document->autosavedContentsFileURL();
    ASSERT_EQ(graphsIn(autosaved), 2);
    EXPECT_EQ(graphsIn(package), 1);  // the file waits for a save
    window.project->currentCanvas()->undoManager().undo();
    EXPECT_FALSE(document->isDocumentEdited());  // as it was when opened
    EXPECT_TRUE(document->hasUnautosavedChanges());  // but not as the autosave now is
    advance(std::chrono::seconds(300));
    ASSERT_EQ(window.saves.size(), 2u);
    EXPECT_EQ(window.saves[1], std::make_pair(autosaved, KXSaveOperationAutosaveElsewhere));
    EXPECT_EQ(graphsIn(autosaved), 1);
    EXPECT_EQ(document->changeCount(), 0);
    // Closed unchanged, it leaves no autosave behind.
    document->close();
    EXPECT_TRUE(QDir(at("Autosave")).isEmpty());
}

// What an autosave kept goes when the person discards the changes or saves them, and stays (for the next
// start) when a document closes with changes nobody chose to discard.
TEST_F(DocumentTest, AnAutosaveGoesWithDontSaveOrSaveAndStaysWhenNobodyAnswered) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    struct Case {
        const char* name;
        bool titled;
        std::optional<Answer> answer;  // none: closed without asking
        bool autosaveKept;
    };
    const Case cases[] = {
        {"titled, don't save", true, Answer::DontSave, false},
        {"untitled, don't save", false, Answer::DontSave, false},
        {"titled, save", true, Answer::Save, false},
        {"untitled, save", false, Answer::Save, false},
        {"titled, closed unasked", true, std::nullopt, true},
        {"untitled, closed unasked", false, std::nullopt, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        QDir(at("Autosave")).removeRecursively();
        auto document = c.titled ? open(savedPackage(QStringLiteral("D%1.vrtp3").arg(n++))) : untitled();
        const QMap<QString, QByteArray> packageBefore = folderDigest(document->fileURL());
        edit(*document);
        advance(std::chrono::seconds(300));
        const QString copy = document->autosavedContentsFileURL();
        ASSERT_TRUE(copy.startsWith(at("Autosave/"))) << c.name;
        EXPECT_TRUE(QFileInfo(copy + "/info.xml").isFile()) << c.name;
        EXPECT_EQ(windowOf(*document).project->path(), document->fileURL()) << c.name;
        EXPECT_EQ(windowOf(*document).saves.back().second, KXSaveOperationAutosaveElsewhere) << c.name;
        EXPECT_TRUE(shared().recoveredAutosaves().empty()) << c.name << ": the open document holds it";
        if (c.answer) {
            setSaveChangesQuestion([&](const QString&) { return *c.answer; });
            const QString target = at(QStringLiteral("Named%1.vrtp3").arg(n++));
            setSavePanel([&](const kx::FileChooser&) { return target; });
            ASSERT_TRUE(document->canCloseDocument()) << c.name;
        }
        document->close();
        if (c.titled && c.answer != Answer::Save)
            EXPECT_EQ(folderDigest(document->fileURL()), packageBefore) << c.name << ": the package is as it was saved";
        EXPECT_EQ(QFileInfo::exists(copy), c.autosaveKept) << c.name;
        const auto left = shared().recoveredAutosaves();
        ASSERT_EQ(left.size(), c.autosaveKept ? 1u : 0u) << c.name;
        if (c.autosaveKept) {
            EXPECT_EQ(left[0].package, copy) << c.name;
            EXPECT_EQ(left[0].fileURL, document->fileURL()) << c.name;
        }
        EXPECT_EQ(QDir(at("Autosave")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                  c.autosaveKept ? 1 : 0) << c.name;
    }
    setSaveChangesQuestion({});
    setSavePanel({});
}

// However often a document autosaves, it keeps one autosave: each replaces the last in the document's own
// slot. A duplicate's copy is the duplicate's autosave, in a slot of its own.
TEST_F(DocumentTest, EachDocumentKeepsOneAutosaveHoweverOftenItAutosaves) {
    auto titled = open(savedPackage("P.vrtp3"));
    auto plain = untitled();
    for (int round = 0; round < 3; ++round) {
        edit(*titled);
        edit(*plain);
        advance(std::chrono::seconds(300));
    }
    EXPECT_EQ(windowOf(*titled).saves.size(), 3u);
    EXPECT_EQ(windowOf(*plain).saves.size(), 3u);
    titled->duplicateDocument();
    ASSERT_EQ(shared().documents().size(), 3u);
    auto copy = std::dynamic_pointer_cast<KXDocument>(shared().documents().back());
    ASSERT_TRUE(copy);
    const auto slotFolders = [&] {
        return QDir(at("Autosave")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    ASSERT_EQ(slotFolders().size(), 3);
    for (const QString& slot : slotFolders()) {
        const QStringList held = QDir(at("Autosave/" + slot)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(held.size(), 2) << held.join(", ").toStdString();
        EXPECT_TRUE(held.contains("Autosave.plist")) << held.join(", ").toStdString();
    }
    for (const auto& document : {titled, plain, copy})
        EXPECT_TRUE(QFileInfo(document->autosavedContentsFileURL() + "/info.xml").isFile());
    EXPECT_EQ(QFileInfo(titled->autosavedContentsFileURL()).fileName(), QStringLiteral("P.vrtp3"));
    EXPECT_EQ(QFileInfo(plain->autosavedContentsFileURL()).fileName(), QStringLiteral("Untitled.vrtp3"));
    // The copy's autosave is where it was read from; its next autosave replaces it there.
    EXPECT_EQ(QFileInfo(copy->autosavedContentsFileURL()).fileName(), QStringLiteral("Untitled.vrtp3"));
    ASSERT_TRUE(processEventsUntil([&] { return !copy->windowControllers().empty(); }));
    edit(*copy);
    advance(std::chrono::seconds(300));
    EXPECT_EQ(windowOf(*copy).saves.back().first, copy->autosavedContentsFileURL());
    EXPECT_EQ(slotFolders().size(), 3);
}

// Autosaves write the same copy again and again: an image unchanged since the last autosave is linked from
// that copy rather than copied anew, and one changed on disk since is copied again.
// Autosaves driven by the timer, the first after a save and the next after one more edit, decode no photo
// and leave every page pointing where it did; the copy holds the photos the saved package holds as links of
// that package's files, and so takes no room beyond its archive.
TEST_F(DocumentTest, AutosavesOfAProjectDecodeNoPhotoAndLinkThePhotosThePackageHolds) {
    constexpr int kPhotos = 6;
    QString package;
    qint64 photoBytes = 0;
    {
        KXProject project;
        for (int i = 0; i < kPhotos; ++i) {
            // Noise, so that the photos take real room on the disk.
            QImage noise(400, 300, QImage::Format_RGB32);
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < noise.width(); ++x)
                    noise.setPixel(x, y, qRgb((x * 37 + y * 11 + i) % 256, (x * y + i * 7) % 256, (x ^ y) % 256));
            const QString file = at(QStringLiteral("photo%1.jpg").arg(i));
            ASSERT_TRUE(noise.save(file, "JPEG", 95));
            photoBytes += QFileInfo(file).size();
            addPhoto(*project.canvasAtIndex(0), file, {0.1 * i, 0.1, 0.1, 0.1});
        }
        package = at("P.vrtp3");
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    const auto decodedEntries = [] {
        int decoded = 0;
        for (const KXCachePtr& cache : KXCacheManager::cacheManager().caches())
            decoded += cache->hasDecodedImages() ? 1 : 0;
        return decoded;
    };
    // The disk room the autosave folder takes beside the package, each file once however many names it has.
    const auto autosaveBytes = [&] {
        qint64 bytes = 0;
        std::set<std::pair<dev_t, ino_t>> seen;
        QDirIterator packageFiles(package, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (packageFiles.hasNext()) {
            struct stat st;
            if (::lstat(QFile::encodeName(packageFiles.next()).constData(), &st) == 0)
                seen.insert({st.st_dev, st.st_ino});
        }
        QDirIterator it(at("Autosave"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st;
            if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0 && seen.insert({st.st_dev, st.st_ino}).second)
                bytes += st.st_size;
        }
        return bytes;
    };

    // The save's Quick Look pictures are drawn without the photos, so that every decode counted is one an
    // autosave made.
    struct BlankPagesHost : TestDocumentHost {
        KXProject::PageRenderer pageRenderer() const override {
            return [](KXCanvas&, const kx::Size& size) {
                return kx::BitmapContext(std::max(1, int(size.width)), std::max(1, int(size.height))).makeImage();
            };
        }
    } blankPages;
    const auto photoPathsOf = [](const KXProject& project) {
        QStringList paths = photoPaths(project);
        paths.removeAll(QString());  // the shapes the edits added
        return paths;
    };
    auto document = open(package);
    KXProject& project = *windowOf(*document).project;
    const QStringList paths = photoPathsOf(project);
    ASSERT_EQ(paths.size(), kPhotos);
    ASSERT_EQ(decodedEntries(), 0) << "opening decodes nothing";
    edit(*document);
    ASSERT_TRUE(document->saveDocument());
    for (const char* step : {"first autosave after a save", "next autosave"}) {
        SCOPED_TRACE(step);
        edit(*document);
        const std::size_t saves = windowOf(*document).saves.size();
        advance(std::chrono::seconds(300));
        ASSERT_EQ(windowOf(*document).saves.size(), saves + 1);
        EXPECT_EQ(windowOf(*document).saves.back().second, KXSaveOperationAutosaveElsewhere);
        EXPECT_EQ(decodedEntries(), 0);
        EXPECT_EQ(photoPathsOf(project), paths);
        const QString copy = document->autosavedContentsFileURL();
        EXPECT_EQ(filesIn(copy + "/Data"), filesIn(package + "/Data"));
        EXPECT_LT(autosaveBytes(), QFileInfo(copy + "/info.xml").size() + 4096);
        EXPECT_GT(photoBytes, 8 * 4096);
        // The copy reads back whole, its photos from its own "Data".
        auto written = KXProject::initWithPath(copy);
        ASSERT_TRUE(written);
        QStringList own;
        for (const QString& path : paths)
            own << copy + "/Data/" + QFileInfo(path).fileName();
        EXPECT_EQ(photoPathsOf(*written), own);
        EXPECT_TRUE(written->missingPhotos().isEmpty()) << written->missingPhotos().join(", ").toStdString();
    }
}

TEST_F(DocumentTest, AnAutosaveCopiesOnlyTheImagesThatChangedSinceTheLastOne) {
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    const QString outside = writeImage(at("outside.png"), 30, 20, QColor(10, 200, 30));
    addPhoto(*windowOf(*document).project->currentCanvas(), outside, {0.5, 0.5, 0.2, 0.2});
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    const auto inode = [](const QString& path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_TRUE(document->autosave());
    const QString data = document->autosavedContentsFileURL() + "/Data/";
    // The photo the package holds is linked from there.
    ASSERT_EQ(filesIn(data), (QStringList{"P.vrtp3-photo.jpg", "outside.png"}));
    const ino_t photo = inode(package + "/Data/P.vrtp3-photo.jpg");
    const ino_t added = inode(data + "outside.png");
    ASSERT_NE(photo, ino_t(0));
    EXPECT_EQ(inode(data + "P.vrtp3-photo.jpg"), photo);

    edit(*document);
    ASSERT_TRUE(document->autosave());
    EXPECT_EQ(filesIn(data), (QStringList{"P.vrtp3-photo.jpg", "outside.png"}));
    EXPECT_EQ(inode(package + "/Data/P.vrtp3-photo.jpg"), photo);
    EXPECT_EQ(inode(data + "P.vrtp3-photo.jpg"), photo);
    EXPECT_EQ(inode(data + "outside.png"), added);

    // The outside image is painted over in place: the next autosave copies it again.
    QImage repainted(30, 20, QImage::Format_RGB32);
    repainted.fill(QColor(0, 0, 250));
    ASSERT_TRUE(repainted.save(outside));
    QFile touched(outside);  // a later time of change, however coarse the filesystem's clock
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    touched.close();
    edit(*document);
    ASSERT_TRUE(document->autosave());
    EXPECT_EQ(filesIn(data), (QStringList{"P.vrtp3-photo.jpg", "outside.png"}));
    EXPECT_NE(inode(data + "outside.png"), added);
    EXPECT_EQ(QImage(data + "outside.png").pixelColor(0, 0), QColor(0, 0, 250));
    EXPECT_EQ(inode(data + "P.vrtp3-photo.jpg"), photo);
    EXPECT_EQ(filesIn(package + "/Data"), QStringList{"P.vrtp3-photo.jpg"});  // the package waits for a save
}

// A second Save To into the same copy links the pictures it copied there the first time while their files are
// as they were, and copies again one rewritten in place since, even with its modification time put back (as
// "cp -p" or "rsync --inplace -t" leave it): the copy holds the picture as it is now.
TEST_F(DocumentTest, ASecondSaveToCopiesAPictureRewrittenWithItsTimePutBackAndLinksTheUnchanged) {
    const auto inode = [](const QString& path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    ASSERT_TRUE(document);
    const QString rewritten = writeImage(at("p.bmp"), 30, 20, QColor(250, 0, 0));
    const QString unchanged = writeImage(at("q.png"), 30, 20, QColor(0, 250, 0));
    addPhoto(*windowOf(*document).project->currentCanvas(), rewritten, {0.1, 0.5, 0.2, 0.2});
    addPhoto(*windowOf(*document).project->currentCanvas(), unchanged, {0.5, 0.5, 0.2, 0.2});
    const QString copy = at("Copy.vrtp3");
    QString error;
    ASSERT_TRUE(document->saveToURL(copy, kx::SaveToOperation, &error)) << error.toStdString();
    ASSERT_EQ(QImage(copy + "/Data/p.bmp").pixelColor(0, 0), QColor(250, 0, 0));
    const ino_t copied = inode(copy + "/Data/q.png");
    ASSERT_NE(copied, ino_t(0));

    // The same bytes' length, written in place, and both times of the file set back as they were.
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(rewritten).constData(), &before), 0);
    QImage blue(30, 20, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 250));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "BMP"));
    ASSERT_EQ(bytes.size(), qint64(before.st_size));
    QFile file(rewritten);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(rewritten).constData(), times, 0), 0);

    ASSERT_TRUE(document->saveToURL(copy, kx::SaveToOperation, &error)) << error.toStdString();
    EXPECT_EQ(QImage(copy + "/Data/p.bmp").pixelColor(0, 0), QColor(0, 0, 250));
    EXPECT_EQ(inode(copy + "/Data/q.png"), copied) << "an unchanged picture is linked from the earlier copy";
    // And once more, nothing changed: both are linked.
    const ino_t second = inode(copy + "/Data/p.bmp");
    ASSERT_TRUE(document->saveToURL(copy, kx::SaveToOperation, &error)) << error.toStdString();
    EXPECT_EQ(inode(copy + "/Data/p.bmp"), second);
    EXPECT_EQ(inode(copy + "/Data/q.png"), copied);
}

// A project is never written inside another package or template, nor inside its "Data": the save road refuses
// it with the reason whoever asks (a Save As, a Save To), the save panel's question gives the same reason, and
// the other package is left whole. A save of that package later would throw away what was written there.
TEST_F(DocumentTest, APackageIsNeverWrittenInsideAnotherPackage) {
    const QString package = savedPackage("P.vrtp3");
    const QString other = savedPackage("Other.vrtp3");
    QDir().mkpath(at("Bare/Data"));
    QFile(at("Bare/info.xml")).open(QIODevice::WriteOnly);
    QDir().mkpath(at("Mine.tpl"));
    QDir().mkpath(at("Linked"));
    ASSERT_TRUE(QFile::link(other + "/Data", at("Linked/Data")));
    auto document = open(package);
    ASSERT_TRUE(document);
    const QMap<QString, QByteArray> before = kxtest::folderDigest(other);
    struct Case {
        QString path;
        QString holder;
    };
    const QString otherPath = QFileInfo(other).canonicalFilePath();
    const Case cases[] = {{other + "/Data/Copy.vrtp3", otherPath},
                          {other + "/Deep/Er/Copy.vrtp3", otherPath},
                          {at("Bare/Data/Q.vrtp3"), QFileInfo(at("Bare")).canonicalFilePath()},
                          {at("Mine.tpl/Q.vrtp3"), QFileInfo(at("Mine.tpl")).canonicalFilePath()},
                          {at("Linked/Data/Q.vrtp3"), otherPath}};
    const std::optional<kx::FileChooser> chooser = shared().makeSaveChooser(*document);
    ASSERT_TRUE(chooser && chooser->refusal);
    for (const Case& c : cases)
        for (const kx::SaveOperationType operation : {kx::SaveAsOperation, kx::SaveToOperation}) {
            SCOPED_TRACE(testing::Message() << c.path.toStdString() << ", save kind " << operation);
            const QString reason = kx::Bundle::main().localizedString("SaveInsidePackage").arg(c.path, c.holder);
            QString error;
            EXPECT_FALSE(document->saveToURL(c.path, operation, &error));
            EXPECT_EQ(error, reason);
            EXPECT_EQ(chooser->refusal(c.path), reason);
            EXPECT_FALSE(QFileInfo::exists(c.path));
            EXPECT_EQ(document->fileURL(), QFileInfo(package).absoluteFilePath());
        }
    EXPECT_EQ(kxtest::folderDigest(other), before);
    QString error;
    EXPECT_TRUE(document->saveToURL(at("Beside.vrtp3"), kx::SaveToOperation, &error)) << error.toStdString();
}

// An image from outside comes into an autosaved copy as a clone where the filesystem can make one, else as a
// copy, never as a link: the person may change their photo in place later. An image the program wrote into the
// autosave folder itself (a duplicate's, here duplicated again) is hard-linked, or copied where links are
// refused; either way the copy reads back whole.
TEST_F(DocumentTest, AnAutosaveLinksOnlyTheProgramsOwnImagesAndClonesOrCopiesThePersons) {
    const auto entryOf = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair(dev_t(0), ino_t(0));
    };
    const auto dataFileOf = [](const QString& package) {
        const QStringList files = filesIn(package + "/Data");
        return files.size() == 1 ? package + "/Data/" + files.front() : QString();
    };
    for (const bool refuseLinks : {false, true}) {
        SCOPED_TRACE(refuseLinks ? "links refused" : "links allowed");
        int clones = 0;
        int links = 0;
        kx::setPackageShareCalls({[&](const QString& from, const QString& to) {
                                     ++links;
                                     if (refuseLinks) {
                                         errno = EXDEV;
                                         return -1;
                                     }
                                     return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
                                 },
                                 [&](int to, int from) {
                                     ++clones;
                                     return ::ioctl(to, FICLONE, from);
                                 }});
        const QString outside = writeImage(at(refuseLinks ? "mine-b.png" : "mine-a.png"), 30, 20, QColor(10, 200, 30));
        auto document = untitled();
        addPhoto(*windowOf(*document).project->currentCanvas(), outside, {0.5, 0.5, 0.2, 0.2});
        ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
        advance(std::chrono::seconds(300));
        const QString first = dataFileOf(document->autosavedContentsFileURL());
        ASSERT_FALSE(first.isEmpty());
        EXPECT_NE(entryOf(first), entryOf(outside)) << "a person's photo is never linked";
        EXPECT_GE(clones, 1);
        EXPECT_EQ(links, 0);

        // The duplicate's pages show the photo its slot holds; a duplicate of the duplicate takes it from there.
        document->duplicateDocument();
        auto copy = std::dynamic_pointer_cast<KXDocument>(shared().documents().back());
        ASSERT_TRUE(copy && copy != document);
        ASSERT_TRUE(processEventsUntil([&] { return !copy->windowControllers().empty(); }));
        const QString copied = dataFileOf(copy->autosavedContentsFileURL());
        ASSERT_FALSE(copied.isEmpty());
        ASSERT_EQ(photoPaths(*windowOf(*copy).project), QStringList{copied});
        links = 0;
        copy->duplicateDocument();
        auto second = std::dynamic_pointer_cast<KXDocument>(shared().documents().back());
        ASSERT_TRUE(second && second != copy);
        const QString linked = dataFileOf(second->autosavedContentsFileURL());
        ASSERT_FALSE(linked.isEmpty());
        EXPECT_GE(links, 1);
        if (refuseLinks)
            EXPECT_NE(entryOf(linked), entryOf(copied));
        else
            EXPECT_EQ(entryOf(linked), entryOf(copied));
        // What the slot holds reads back whole.
        auto written = KXProject::initWithPath(second->autosavedContentsFileURL());
        ASSERT_TRUE(written);
        EXPECT_EQ(photoPaths(*written), QStringList{linked});
        EXPECT_TRUE(written->missingPhotos().isEmpty());
        EXPECT_EQ(QImage(linked).pixelColor(0, 0), QColor(10, 200, 30));
        kx::setPackageShareCalls({});
        for (const auto& open : std::vector(shared().documents()))
            open->close();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
}

TEST_F(DocumentTest, WithAutosaveTurnedOffNothingIsAutosaved) {
    EXPECT_TRUE(KXDocument::autosavesInPlaceSetting());  // registered NO
    kx::UserDefaults::standard().setValue(KXDisableAutoSave, kx::Value(true));
    EXPECT_FALSE(KXDocument::autosavesInPlaceSetting());
    auto document = open(savedPackage("P.vrtp3"));
    EXPECT_FALSE(document->autosavesInPlace());
    edit(*document);
    advance(std::chrono::seconds(3000));
    EXPECT_FALSE(document->autosave());
    EXPECT_TRUE(windowOf(*document).saves.empty());
}

TEST_F(DocumentTest, AnAutosaveWaitsWhileTheProjectIsBeingRenderedOrSaved) {
    auto document = open(savedPackage("P.vrtp3"));
    auto& window = windowOf(*document);
    edit(*document);
    {
        kx::DocumentActivity rendering(*document);
        advance(std::chrono::seconds(300));
        EXPECT_TRUE(window.saves.empty());
        EXPECT_FALSE(document->autosave());
    }
    processEventsUntil([&] { return !window.saves.empty(); }, 2000);
    ASSERT_EQ(window.saves.size(), 1u);
    EXPECT_EQ(window.saves[0].second, KXSaveOperationAutosaveElsewhere);

    // The timer comes due while a save runs its own event loop: the autosave waits for the save's end.
    edit(*document);
    window.duringSave = [&] {
        if (window.saves.size() == 2) {
            advance(std::chrono::seconds(300));
            EXPECT_EQ(window.saves.size(), 2u);
        }
    };
    ASSERT_TRUE(document->saveToURL(at("Other.vrtp3"), kx::SaveToOperation));
    EXPECT_EQ(window.saves.size(), 2u);
    processEventsUntil([&] { return window.saves.size() > 2; }, 2000);
    ASSERT_EQ(window.saves.size(), 3u);
    EXPECT_EQ(window.saves[2].second, KXSaveOperationAutosaveElsewhere);
    // A save asked for while one runs is refused.
    window.duringSave = [&] { EXPECT_FALSE(document->saveToURL(document->fileURL(), kx::SaveOperation)); };
    ASSERT_TRUE(document->saveToURL(document->fileURL(), kx::SaveOperation));
    EXPECT_EQ(window.saves.size(), 4u);
}

// ---- save panel and duplicate ----

TEST_F(DocumentTest, TheSavePanelStartsInTheCloudContainerOnlyWhenThereIsOne) {
    KXDocument document;
    kx::FileChooser chooser;
    chooser.folder = at("");
    const QString chosen = chooser.folder;
    EXPECT_TRUE(document.prepareSaveChooser(chooser));  // no container
    EXPECT_EQ(chooser.folder, chosen);
    host.container = at("Cloud");
    QDir().mkpath(at("Cloud/Documents"));
    EXPECT_TRUE(document.prepareSaveChooser(chooser));
    EXPECT_EQ(QDir(chooser.folder).absolutePath(), at("Cloud/Documents"));
}

// The save panel starts beside the document's file (in the documents folder for an untitled one), offers the
// project packages and saves a project package even for a document started from a template.
TEST_F(DocumentTest, TheSavePanelStartsBesideTheDocumentAndOffersProjectPackages) {
    QDir().mkpath(at("Folder"));
    const QString package = savedPackage("Folder/P.vrtp3");
    auto titled = open(package);
    auto fromTemplate = std::make_shared<KXDocument>();
    ASSERT_TRUE(fromTemplate->readFromURL(at("T.vrtpkg"), {}, nullptr));
    KXDocument untitledDocument;
    QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documentsFolder.isEmpty() || !QFileInfo(documentsFolder).isDir())
        documentsFolder = QDir::homePath();
    struct Case {
        kx::Document* document;
        QString folder;
        QString name;
        QString savedPackage;
    };
    for (const Case& c : {Case{titled.get(), at("Folder"), "P", QFileInfo(package).absoluteFilePath()},
                          Case{fromTemplate.get(), documentsFolder, "Untitled", {}},
                          Case{&untitledDocument, documentsFolder, "Untitled", {}}}) {
        const std::optional<kx::FileChooser> chooser = shared().makeSaveChooser(*c.document);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(QDir(chooser->folder).absolutePath(), QDir(c.folder).absolutePath()) << c.name.toStdString();
        EXPECT_EQ(chooser->defaultSuffix, QStringLiteral("vrtp3"));
        ASSERT_EQ(chooser->nameFilters.size(), 1);
        EXPECT_TRUE(chooser->nameFilters.front().endsWith(QStringLiteral("(*.vrtp3 *.vrtplite3 *.vrtplite *.vrtp)")))
            << chooser->nameFilters.front().toStdString();
        EXPECT_EQ(chooser->packageSuffixes, KXDocument::readableTypes());
        EXPECT_EQ(chooser->name, c.name);
        ASSERT_TRUE(chooser->refusal);
        const QString inside = at("Folder/P.vrtp3/Data/x.vrtp3");
        // Inside the document's own package, or inside another one.
        EXPECT_EQ(chooser->refusal(inside),
                  c.savedPackage.isEmpty()
                      ? kx::Bundle::main().localizedString("SaveInsidePackage").arg(inside, QFileInfo(package).canonicalFilePath())
                      : kx::Bundle::main().localizedString("SaveInsideProject").arg(inside, c.savedPackage));
        EXPECT_EQ(chooser->refusal(at("Folder/Q.vrtp3")), QString());
        EXPECT_TRUE(chooser->confirmReplace);
    }
}

// A save that fails shows the alert with the reason the writer gave, or a plain one when it gave none; a
// cancelled save panel shows nothing.
TEST_F(DocumentTest, AFailedSaveShowsItsReason) {
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    auto document = open(savedPackage("P.vrtp3"));
    edit(*document);
    TestWindowController& window = windowOf(*document);
    window.failSaves = true;
    window.failReason = QStringLiteral("Cannot write \"P.vrtp3\": No space left on device");
    EXPECT_FALSE(document->saveDocumentPresentingError());
    window.failReason.clear();
    EXPECT_FALSE(document->saveDocumentPresentingError());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("The document “P” could not be saved."));
    EXPECT_EQ(reasons[0], QStringLiteral("Cannot write \"P.vrtp3\": No space left on device"));
    EXPECT_EQ(reasons[1], QStringLiteral("The project could not be written."));
    EXPECT_TRUE(document->isDocumentEdited());

    setSavePanel([](const kx::FileChooser&) { return QString(); });
    EXPECT_FALSE(document->saveDocumentPresentingError(true));
    setSavePanel({});
    EXPECT_EQ(errors.size(), 2);
    kx::Bundle::setMainResourcePath({});
}

// Closing a document with unsaved changes: Save saves first (asking for a name when untitled) and allows the
// close only when the save worked; Don't Save allows it; Cancel refuses it. An unchanged document never asks.
TEST_F(DocumentTest, ClosingAnEditedDocumentAsksSaveDontSaveOrCancel) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    struct Case {
        const char* name;
        bool titled;
        bool edited;
        Answer answer;
        bool failSave;
        bool panelCancelled;
        bool mayClose;
        int saves;
        int alerts;
    };
    const Case cases[] = {
        {"unchanged", true, false, Answer::Cancel, false, false, true, 0, 0},
        {"save", true, true, Answer::Save, false, false, true, 1, 0},
        {"save fails", true, true, Answer::Save, true, false, false, 1, 1},
        {"untitled save", false, true, Answer::Save, false, false, true, 1, 0},
        {"untitled panel cancelled", false, true, Answer::Save, false, true, false, 0, 0},
        {"dont save", true, true, Answer::DontSave, false, false, true, 0, 0},
        {"cancel", true, true, Answer::Cancel, false, false, false, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto document = c.titled ? open(savedPackage(QStringLiteral("C%1.vrtp3").arg(n++))) : untitled();
        if (c.edited)
            edit(*document);
        TestWindowController& window = windowOf(*document);
        window.failSaves = c.failSave;
        window.failReason = QStringLiteral("disk full");
        window.saves.clear();
        errors.clear();
        int asked = 0;
        setSaveChangesQuestion([&](const QString& name) {
            EXPECT_EQ(name, document->displayName());
            ++asked;
            return c.answer;
        });
        const QString target = at(QStringLiteral("Named%1.vrtp3").arg(n++));
        setSavePanel([&](const kx::FileChooser&) { return c.panelCancelled ? QString() : target; });
        EXPECT_EQ(document->canCloseDocument(), c.mayClose) << c.name;
        EXPECT_EQ(asked, c.edited ? 1 : 0) << c.name;
        EXPECT_EQ(int(window.saves.size()), c.saves) << c.name;
        EXPECT_EQ(errors.size(), c.alerts) << c.name;
        if (c.mayClose && c.answer == Answer::Save)
            EXPECT_FALSE(document->isDocumentEdited()) << c.name;
        if (!c.titled && c.saves)
            EXPECT_EQ(document->fileURL(), target) << c.name;
        document->close();
    }
    setSaveChangesQuestion({});
    setSavePanel({});
    kx::Bundle::setMainResourcePath({});
}

TEST_F(DocumentTest, ADuplicateIsANewUntitledDocumentAndTheOriginalStaysAsItWas) {
    const QString package = savedPackage("P.vrtp3");
    auto document = open(package);
    edit(*document);
    document->duplicateDocument();
    ASSERT_EQ(shared().documents().size(), 2u);
    auto copy = std::dynamic_pointer_cast<KXDocument>(shared().documents().back());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->fileURL().isEmpty());
    EXPECT_TRUE(copy->isDocumentEdited());
    EXPECT_TRUE(copy->projPath().startsWith(at("Autosave/")));
    ASSERT_TRUE(processEventsUntil([&] { return !copy->windowControllers().empty(); }));
    EXPECT_EQ(windowOf(*copy).project->currentCanvas()->graphCount(), 2);
    EXPECT_EQ(document->fileURL(), QFileInfo(package).absoluteFilePath());
    EXPECT_EQ(windowOf(*document).project->path(), QFileInfo(package).absoluteFilePath());
    EXPECT_TRUE(document->hasUnautosavedChanges());  // the duplicate's copy is no autosave of the original
    EXPECT_TRUE(errors.isEmpty());

    windowOf(*document).failSaves = true;
    document->duplicateDocument();
    EXPECT_EQ(shared().documents().size(), 2u);
    EXPECT_EQ(errors.size(), 1);
}

// ---- a real run ----

// A killed process leaves the person's package exactly as they saved it; its autosave waits in the autosave
// folder, the next start finds it, and the document opened on it shows the edit, unsaved, until the person
// saves it into the package or lets it go.
TEST_F(DocumentTest, AnAutosaveSurvivesAKilledProcessAndReopensWithThePackageUntouched) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    const QString added = writeImage(at("added.png"), 30, 20, QColor(10, 200, 30));
    for (const bool titled : {true, false}) {
        SCOPED_TRACE(titled ? "titled" : "untitled");
        QDir(at("Autosave")).removeRecursively();
        const QString package = titled ? savedPackage("P.vrtp3") : QString();
        const QMap<QString, QByteArray> packageBefore = titled ? folderDigest(package) : QMap<QString, QByteArray>();
        const auto entries = [&] {
            QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            names.removeAll("helper.conf");
            names.removeAll("settings.conf");
            names.sort();
            return names;
        };
        const QStringList folderBefore = entries();

        QProcess helper;
        helper.start(QStringLiteral(KX_AUTOSAVE_HELPER),
                     {titled ? package : QStringLiteral("-"), added, at("helper.conf"), at("Autosave")});
        ASSERT_TRUE(helper.waitForStarted(30000));
        QByteArray said;
        ASSERT_TRUE(processEventsUntil([&] {
            helper.waitForReadyRead(50);
            said += helper.readAllStandardOutput();
            return said.contains("autosaved") || said.contains("no autosave") || helper.state() == QProcess::NotRunning;
        }, 60000)) << said.toStdString();
        EXPECT_TRUE(said.contains("edited\nautosaved 3\n")) << said.toStdString() << helper.readAllStandardError().toStdString();
        EXPECT_TRUE(shared().recoveredAutosaves().empty()) << "the running process holds its autosave";
        helper.kill();  // SIGKILL
        ASSERT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

        // Nothing beside the autosave folder and the killed process's lock of the package (which the next
        // open takes over) was written, and the package is byte for byte as saved.
        QStringList expected = folderBefore + QStringList{"Autosave"};
        if (titled)
            expected << ".P.vrtp3.lock";
        expected.sort();
        EXPECT_EQ(entries(), expected);
        if (titled)
            EXPECT_EQ(folderDigest(package), packageBefore);

        const std::vector<kx::RecoveredAutosave> recovered = shared().recoveredAutosaves();
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(recovered[0].fileURL, package);
        QString error;
        auto document = std::dynamic_pointer_cast<KXDocument>(shared().reopenAutosave(recovered[0], &error));
        ASSERT_TRUE(document) << error.toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        EXPECT_EQ(document->fileURL(), package);
        EXPECT_EQ(document->displayName(), titled ? QStringLiteral("P") : QStringLiteral("Untitled"));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_FALSE(document->hasUnautosavedChanges());
        KXCanvas& page = *windowOf(*document).project->currentCanvas();
        ASSERT_EQ(page.graphCount(), titled ? 2 : 1);
        EXPECT_EQ(page.graphs().back()->relativeRect(), (kx::Rect{0.5, 0.5, 0.25, 0.25}));
        EXPECT_EQ(photoPaths(*windowOf(*document).project).back(), recovered[0].package + "/Data/added.png");
        if (titled) {
            // The copy holds the saved photo too, and the document reads it there.
            EXPECT_EQ(photoPaths(*windowOf(*document).project).front(), recovered[0].package + "/Data/P.vrtp3-photo.jpg");
            EXPECT_TRUE(windowOf(*document).project->missingPhotos().isEmpty());
            EXPECT_EQ(filesIn(recovered[0].package + "/Data"), (QStringList{"P.vrtp3-photo.jpg", "added.png"}));
        }
        EXPECT_FALSE(shared().reopenAutosave(recovered[0])) << "one document per autosave";
        EXPECT_TRUE(shared().recoveredAutosaves().empty());

        // Titled, Save writes the recovered edit into the package; untitled, Don't Save lets it go. Either
        // way the autosave goes.
        setSaveChangesQuestion([&](const QString&) { return titled ? Answer::Save : Answer::DontSave; });
        ASSERT_TRUE(document->canCloseDocument());
        document->close();
        setSaveChangesQuestion({});
        EXPECT_TRUE(QDir(at("Autosave")).isEmpty());
        if (titled) {
            auto back = KXProject::initWithPath(package);
            ASSERT_TRUE(back);
            EXPECT_EQ(photoPaths(*back), (QStringList{package + "/Data/P.vrtp3-photo.jpg", package + "/Data/added.png"}));
            EXPECT_EQ(filesIn(package + "/Data"), (QStringList{"P.vrtp3-photo.jpg", "added.png"}));
            QDir(package).removeRecursively();
        }
    }
}

// An autosaved copy may read the files of the package its record names, and nothing else outside itself: a
// record naming that package by another way (a "." or ".." step, a link), a package reached through a link
// inside it, a folder that is no package, or a slot outside the autosave folder reads nothing there.
TEST_F(DocumentTest, AnAutosavedCopyReadsOnlyThePackageItsRecordNamesAsItIs) {
    const QString package = savedPackage("P.vrtp3");
    const QString photo = package + "/Data/P.vrtp3-photo.jpg";
    ASSERT_TRUE(QFileInfo(photo).isFile());
    QDir().mkpath(at("sub"));
    QDir().mkpath(at("Plain/Data"));
    QFile::copy(package + "/info.xml", at("Plain/info.xml"));
    QFile::copy(photo, at("Plain/Data/P.vrtp3-photo.jpg"));
    QDir().mkpath(at("Outer.vrtp3"));
    QFile::copy(package + "/info.xml", at("Outer.vrtp3/info.xml"));
    ASSERT_TRUE(QFile::link(package + "/Data", at("Outer.vrtp3/Data")));
    ASSERT_TRUE(QFile::link(package, at("Link.vrtp3")));
    QDir().mkpath(at("Elsewhere"));

    struct Case {
        const char* name;
        QString record;  // the document's file the slot's record names
        QString stored;  // the photo's path the copy stores
        QString folder;  // where the slot lies
        bool read;
    };
    const Case cases[] = {
        {"the package as it is", package, photo, at("Autosave"), true},
        {"a .. step", at("sub/../P.vrtp3"), at("sub/../P.vrtp3/Data/P.vrtp3-photo.jpg"), at("Autosave"), false},
        {"a . step", at("./P.vrtp3"), at("./P.vrtp3/Data/P.vrtp3-photo.jpg"), at("Autosave"), false},
        {"a link to the package", at("Link.vrtp3"), at("Link.vrtp3/Data/P.vrtp3-photo.jpg"), at("Autosave"), false},
        {"a link inside the package", at("Outer.vrtp3"), at("Outer.vrtp3/Data/P.vrtp3-photo.jpg"), at("Autosave"), false},
        {"a folder that is no package", at("Plain"), at("Plain/Data/P.vrtp3-photo.jpg"), at("Autosave"), false},
        {"a path leaving the package", package, package + "/Data/../../P.vrtp3-photo.jpg", at("Autosave"), false},
        {"a slot outside the autosave folder", package, photo, at("Elsewhere"), false},
    };
    writeImage(at("P.vrtp3-photo.jpg"));  // what the path leaving the package leads to
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kx::AutosaveSlot> slot = kx::AutosaveSlot::create(c.folder);
        ASSERT_TRUE(slot);
        const QString copy = slot->packagePath("P", "vrtp3");
        ASSERT_TRUE(QDir().mkpath(copy + "/Data"));
        {
            KXProject written;
            addPhoto(*written.canvasAtIndex(0), c.stored);
            ASSERT_TRUE(written.saveDataToPath(copy + "/info.xml"));
        }
        ASSERT_TRUE(slot->record(copy, c.record));
        auto read = KXProject::initWithPath(copy);
        ASSERT_TRUE(read);
        const QStringList paths = photoPaths(*read);
        if (c.read) {
            EXPECT_EQ(paths, QStringList{photo});
            EXPECT_TRUE(read->missingPhotos().isEmpty());
        } else {
            EXPECT_NE(paths, QStringList{c.stored});
            EXPECT_EQ(read->missingPhotos(), QStringList{"P.vrtp3-photo.jpg"});
        }
        slot->remove();
    }
}

// Where the autosave folder cannot exchange two folders in one step, an autosave sets the last copy aside and
// moves the new one in. Killed at any step of that, the process leaves a slot that the next start offers,
// holding the first autosave or the second, never one it removes unoffered.
TEST_F(DocumentTest, AnAutosaveKilledAtAnyStepOfReplacingItsCopyIsStillOfferedAtTheNextStart) {
    const QString added = writeImage(at("added.png"), 30, 20, QColor(10, 200, 30));
    const QString package = savedPackage("P.vrtp3");
    for (const char* killAt : {"set-aside:before", "set-aside:after", "move-in:before", "move-in:after", "flush:after"}) {
        SCOPED_TRACE(killAt);
        QDir(at("Autosave")).removeRecursively();
        QProcess helper;
        helper.start(QStringLiteral(KX_AUTOSAVE_HELPER),
                     {package, added, at("helper.conf"), at("Autosave"), QString::fromLatin1(killAt)});
        ASSERT_TRUE(helper.waitForStarted(30000));
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray said = helper.readAllStandardOutput();
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit) << said.toStdString() << helper.readAllStandardError().toStdString();
        ASSERT_TRUE(said.contains("autosaved 3\n")) << said.toStdString();

        const std::vector<kx::RecoveredAutosave> recovered = shared().recoveredAutosaves();
        ASSERT_EQ(recovered.size(), 1u) << "the slot went unoffered";
        EXPECT_EQ(recovered[0].fileURL, package);
        QString error;
        auto document = std::dynamic_pointer_cast<KXDocument>(shared().reopenAutosave(recovered[0], &error));
        ASSERT_TRUE(document) << error.toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        // The package's photo and the first autosave's, and the second autosave's when it got in.
        const int graphs = windowOf(*document).project->currentCanvas()->graphCount();
        EXPECT_TRUE(graphs == 2 || graphs == 3) << graphs;
        for (const QString& photo : photoPaths(*windowOf(*document).project))
            EXPECT_FALSE(QImage(photo).isNull()) << photo.toStdString();
        setSaveChangesQuestion([](const QString&) { return kx::DocumentController::SaveChangesAnswer::DontSave; });
        ASSERT_TRUE(document->canCloseDocument());
        document->close();
        setSaveChangesQuestion({});
        EXPECT_TRUE(QDir(at("Autosave")).isEmpty());
    }
}

// Every document makes its slot while other processes of the application start and look for the autosaves
// that ended ones left: none of them ever takes a new slot for one left behind.
TEST_F(DocumentTest, ASlotIsNeverTakenByTheStartUpOfAnotherProcessWhileItIsMade) {
    QDir().mkpath(at("Autosave"));
    std::vector<std::unique_ptr<QProcess>> scanners;
    for (int i = 0; i < 2; ++i) {
        scanners.push_back(std::make_unique<QProcess>());
        scanners.back()->start(QStringLiteral(KX_AUTOSAVE_HELPER), {QStringLiteral("scan"), at("Autosave")});
        ASSERT_TRUE(scanners.back()->waitForStarted(30000));
    }
    int failed = 0;
    QString firstError;
    for (int round = 0; round < 1500; ++round) {
        QString error;
        std::unique_ptr<kx::AutosaveSlot> slot = kx::AutosaveSlot::create(at("Autosave"), &error);
        const bool whole = slot && QFileInfo(slot->folder()).isDir() && QFileInfo(slot->folder() + "/Autosave.plist").isFile();
        if (!whole && failed++ == 0)
            firstError = slot ? QStringLiteral("the slot is gone: ") + slot->folder() : error;
        if (slot)
            slot->remove();
    }
    for (const auto& scanner : scanners) {
        EXPECT_EQ(scanner->state(), QProcess::Running) << scanner->readAllStandardError().toStdString();
        scanner->kill();
        scanner->waitForFinished(30000);
    }
    EXPECT_EQ(failed, 0) << firstError.toStdString();
}

// A slot whose making was cut short by a kill is cleared by the next start-up's scan; one that a live
// process is still making is left to it.
TEST_F(DocumentTest, ASlotLeftHalfMadeByAKilledProcessIsClearedAndOneBeingMadeIsNot) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString dead = at("Autosave/.new-") + QString::number(qint64(INT_MAX) + 1) + "-" + uuid;
    const QString live = at("Autosave/.new-") + QString::number(::getpid()) + "-" + uuid;
    ASSERT_TRUE(QDir().mkpath(dead));
    ASSERT_TRUE(QDir().mkpath(live));
    EXPECT_TRUE(kx::recoveredAutosaves(at("Autosave")).empty());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
}

// A slot that cannot be made says why, with the reason of the step that failed.
TEST_F(DocumentTest, ASlotThatCannotBeMadeGivesTheReasonOfTheStepThatFailed) {
    ASSERT_TRUE(QFile(at("file")).open(QIODevice::WriteOnly));
    QString error;
    EXPECT_FALSE(kx::AutosaveSlot::create(at("file/Autosave"), &error));
    EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << error.toStdString();
}

TEST_F(DocumentTest, AKilledProcessWithAutosaveTurnedOffLeavesThePackageUntouched) {
    const QString package = savedPackage("P.vrtp3");
    const QString added = writeImage(at("added.png"));
    kx::UserDefaults settings(at("helper.conf"));
    settings.setValue(KXDisableAutoSave, kx::Value(true));
    ASSERT_TRUE(settings.synchronize());
    const QByteArray infoBefore = [&] {
        QFile file(package + "/info.xml");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    QProcess helper;
    helper.start(QStringLiteral(KX_AUTOSAVE_HELPER), {package, added, at("helper.conf"), at("Autosave")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    QByteArray said;
    ASSERT_TRUE(processEventsUntil([&] {
        helper.waitForReadyRead(50);
        said += helper.readAllStandardOutput();
        return said.contains("autosave") || helper.state() == QProcess::NotRunning;
    }, 60000));
    EXPECT_TRUE(said.contains("no autosave")) << said.toStdString();
    helper.kill();
    helper.waitForFinished(30000);
    QFile info(package + "/info.xml");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), infoBefore);
    auto back = KXProject::initWithPath(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->canvasAtIndex(0)->graphCount(), 1);
}

// ---- one project in two processes ----

QByteArray lockFileOf(const QString& package) {
    QFile file(kx::ProjectLock::lockPath(package));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another process has the package open (it holds the lock beside it): opening it here says who and lets the
// person choose; read-only never writes the package; once that process is killed, its lock is taken over
// without a question, and closing lets it go.
TEST_F(DocumentTest, AProjectOpenInAnotherProcessSaysWhoHasItAndAStaleLockIsTakenOver) {
    using Answer = kx::DocumentController::FileInUseAnswer;
    const QString added = writeImage(at("added.png"), 30, 20, QColor(10, 200, 30));
    const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
    QProcess helper;
    helper.start(QStringLiteral(KX_AUTOSAVE_HELPER), {package, added, at("helper.conf"), at("Autosave")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    QByteArray said;
    ASSERT_TRUE(processEventsUntil([&] {
        helper.waitForReadyRead(50);
        said += helper.readAllStandardOutput();
        return said.contains("autosave") || helper.state() == QProcess::NotRunning;
    }, 60000)) << said.toStdString();
    ASSERT_EQ(helper.state(), QProcess::Running) << helper.readAllStandardError().toStdString();
    const QByteArray helperPid = "pid=" + QByteArray::number(helper.processId()) + "\n";
    const QMap<QString, QByteArray> packageBefore = folderDigest(package);
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));  // the refusal's words

    std::vector<kx::ProjectLockOwner> asked;
    Answer answer = Answer::Cancel;
    setFileInUseQuestion([&](const QString& name, const kx::ProjectLockOwner& owner) {
        EXPECT_EQ(name, QFileInfo(package).completeBaseName());
        asked.push_back(owner);
        return answer;
    });
    int panels = 0;
    QString panelAnswer;
    setSavePanel([&](const kx::FileChooser&) {
        ++panels;
        return panelAnswer;
    });

    // Cancel: nothing opens, and nothing is said to have failed.
    QString error;
    bool cancelled = false;
    EXPECT_FALSE(shared().openDocumentWithContentsOfURL(package, &error, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(shared().documents().empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pid, helper.processId());
    EXPECT_EQ(asked[0].host, QSysInfo::machineHostName());
    EXPECT_EQ(asked[0].user, kx::ProjectLock::currentOwner().user);
    EXPECT_FALSE(asked[0].user.isEmpty());

    // Open Read-Only: Save asks for another name, a save into the package is refused, an autosave goes to
    // the autosave folder; the package stays as the other process has it.
    answer = Answer::OpenReadOnly;
    auto readOnly = open(package);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(readOnly->isReadOnly());
    EXPECT_FALSE(readOnly->holdsFileLock());
    edit(*readOnly);
    EXPECT_FALSE(readOnly->saveDocumentPresentingError());
    EXPECT_EQ(panels, 1) << "Save of a read-only project is Save As";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_FALSE(readOnly->saveToURL(package, kx::SaveOperation, &error));
    EXPECT_EQ(error, kx::Bundle::main().localizedString("ReadOnlyProject").arg("P"));
    EXPECT_FALSE(readOnly->saveToURL(package, kx::SaveAsOperation));
    advance(std::chrono::seconds(300));
    EXPECT_FALSE(readOnly->hasUnautosavedChanges());
    EXPECT_FALSE(readOnly->autosavedContentsFileURL().isEmpty());
    EXPECT_EQ(folderDigest(package), packageBefore);
    EXPECT_TRUE(lockFileOf(package).contains(helperPid));
    // Saved under another name, it is that project's, unlocked and writable, and holds its lock.
    panelAnswer = at("Mine.vrtp3");
    EXPECT_TRUE(readOnly->saveDocumentPresentingError());
    EXPECT_EQ(readOnly->fileURL(), panelAnswer);
    EXPECT_FALSE(readOnly->isReadOnly());
    EXPECT_TRUE(readOnly->holdsFileLock());
    EXPECT_TRUE(lockFileOf(panelAnswer).contains("pid=" + QByteArray::number(::getpid()) + "\n"));
    readOnly->close();
    EXPECT_FALSE(QFileInfo::exists(kx::ProjectLock::lockPath(panelAnswer))) << "closing lets the lock go";

    // Open Anyway: the document may save, without taking the other process's lock.
    answer = Answer::OpenAnyway;
    auto anyway = open(package);
    ASSERT_TRUE(anyway);
    EXPECT_FALSE(anyway->isReadOnly());
    EXPECT_FALSE(anyway->holdsFileLock());
    anyway->close();
    EXPECT_TRUE(lockFileOf(package).contains(helperPid));
    EXPECT_EQ(asked.size(), 3u);

    // The other process is killed: its lock stays behind, stale, and is taken over without a word.
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(30000));
    ASSERT_TRUE(lockFileOf(package).contains(helperPid));
    auto taken = open(package);
    ASSERT_TRUE(taken);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(taken->isReadOnly());
    EXPECT_TRUE(taken->holdsFileLock());
    EXPECT_TRUE(lockFileOf(package).contains("pid=" + QByteArray::number(::getpid()) + "\n"));
    taken->close();
    EXPECT_FALSE(QFileInfo::exists(kx::ProjectLock::lockPath(package)));
    setFileInUseQuestion({});
    setSavePanel({});
    kx::Bundle::setMainResourcePath({});
    for (const auto& slot : shared().recoveredAutosaves())
        kx::discardRecoveredAutosave(slot);
}

// Starts the autosave helper on the package (it opens it, adds a photo and autosaves into `autosaveFolder`)
// and waits until it has autosaved; it then runs until killed.
void startAutosavingHelper(QProcess& helper, const QString& package, const QString& image, const QString& settings,
                           const QString& autosaveFolder) {
    helper.start(QStringLiteral(KX_AUTOSAVE_HELPER), {package, image, settings, autosaveFolder});
    ASSERT_TRUE(helper.waitForStarted(30000));
    QByteArray said;
    ASSERT_TRUE(processEventsUntil([&] {
        helper.waitForReadyRead(50);
        said += helper.readAllStandardOutput();
        return said.contains("autosaved") || helper.state() == QProcess::NotRunning;
    }, 60000)) << said.toStdString();
    ASSERT_EQ(helper.state(), QProcess::Running) << said.toStdString() << helper.readAllStandardError().toStdString();
}

void killHelper(QProcess& helper) {
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(30000));
}

// A process autosaved its edit and was killed; meanwhile the project was opened here with Open Anyway and
// saved. Opening the autosave it left asks, as any opening does, while another process has the project open,
// and takes the lock once nobody holds it; its Save then sees that the project changed since the autosave
// and asks before replacing that work.
TEST_F(DocumentTest, ARecoveredProjectTakesTheLockAndAsksBeforeReplacingWorkSavedSinceItsAutosave) {
    using InUse = kx::DocumentController::FileInUseAnswer;
    using Changed = kx::DocumentController::FileChangedAnswer;
    const QString added = writeImage(at("added.png"), 30, 20, QColor(10, 200, 30));
    const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
    QProcess killed;
    startAutosavingHelper(killed, package, added, at("helper.conf"), at("Autosave"));
    if (HasFatalFailure())
        return;
    std::vector<qint64> asked;
    InUse inUse = InUse::OpenAnyway;
    setFileInUseQuestion([&](const QString&, const kx::ProjectLockOwner& owner) {
        asked.push_back(owner.pid);
        return inUse;
    });
    auto here = open(package);
    ASSERT_TRUE(here);
    edit(*here);
    ASSERT_TRUE(here->saveDocument());
    here->close();
    const QMap<QString, QByteArray> savedHere = folderDigest(package);
    killHelper(killed);
    const std::vector<kx::RecoveredAutosave> recovered = shared().recoveredAutosaves();
    ASSERT_EQ(recovered.size(), 1u);

    // Another process has the project open: the person is asked, and Cancel opens nothing and keeps the
    // autosave for later.
    QProcess holder;
    startAutosavingHelper(holder, package, added, at("holder.conf"), at("HolderAutosave"));
    if (HasFatalFailure())
        return;
    asked.clear();
    inUse = InUse::Cancel;
    QString error;
    bool cancelled = false;
    EXPECT_FALSE(shared().reopenAutosave(recovered[0], &error, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(asked, std::vector<qint64>{holder.processId()});
    EXPECT_EQ(shared().recoveredAutosaves().size(), 1u);
    killHelper(holder);

    // Nobody holds it now: the recovered document takes the lock without a question.
    asked.clear();
    auto document = std::dynamic_pointer_cast<KXDocument>(shared().reopenAutosave(recovered[0], &error));
    ASSERT_TRUE(document) << error.toStdString();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(document->holdsFileLock());
    EXPECT_TRUE(lockFileOf(package).contains("pid=" + QByteArray::number(::getpid()) + "\n"));
    ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));

    // Save: the project changed since the autosave, so the person is asked; Cancel leaves what was saved.
    int changedQuestions = 0;
    Changed changed = Changed::Cancel;
    setFileChangedQuestion([&](const QString& name) {
        EXPECT_EQ(name, "P");
        ++changedQuestions;
        return changed;
    });
    EXPECT_FALSE(document->saveDocument());
    EXPECT_EQ(changedQuestions, 1);
    EXPECT_EQ(folderDigest(package), savedHere);
    changed = Changed::SaveAnyway;
    EXPECT_TRUE(document->saveDocument());
    EXPECT_EQ(changedQuestions, 2);
    EXPECT_NE(folderDigest(package), savedHere);
    document->close();
    setFileChangedQuestion({});
    setFileInUseQuestion({});
}

// A project moved after its autosave: the document opened on the autosave shows every photo, read from the
// copy's own "Data", though the package its record names is gone from there.
TEST_F(DocumentTest, ARecoveredProjectThatWasMovedShowsEveryPhotoFromItsAutosave) {
    const QString added = writeImage(at("added.png"), 30, 20, QColor(10, 200, 30));
    const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
    QProcess killed;
    startAutosavingHelper(killed, package, added, at("helper.conf"), at("Autosave"));
    if (HasFatalFailure())
        return;
    killHelper(killed);
    ASSERT_TRUE(QDir().rename(package, at("Moved.vrtp3")));
    ASSERT_TRUE(QFile::remove(added));
    const std::vector<kx::RecoveredAutosave> recovered = shared().recoveredAutosaves();
    ASSERT_EQ(recovered.size(), 1u);
    QString error;
    auto document = std::dynamic_pointer_cast<KXDocument>(shared().reopenAutosave(recovered[0], &error));
    ASSERT_TRUE(document) << error.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
    const KXProject& project = *windowOf(*document).project;
    EXPECT_TRUE(project.missingPhotos().isEmpty()) << project.missingPhotos().join(", ").toStdString();
    EXPECT_EQ(photoPaths(project), (QStringList{recovered[0].package + "/Data/P.vrtp3-photo.jpg",
                                               recovered[0].package + "/Data/added.png"}));
    document->discardChanges();
    document->close();
}

// Something other than a lock file at the lock's name (left by a shared folder or an unpacked archive) is a
// lock nobody can take: the project opens read-only with the reason, at once, and what is there stays as it
// is. A pipe there must not hold the opening: a watchdog ends the test should it wait.
class OpeningWatchdog {
public:
    explicit OpeningWatchdog(unsigned seconds) {
        m_previous = std::signal(SIGALRM, &OpeningWatchdog::hung);
        ::alarm(seconds);
    }
    ~OpeningWatchdog() {
        ::alarm(0);
        std::signal(SIGALRM, m_previous);
    }

private:
    static void hung(int) {
        static const char message[] = "the opening waited on what is at the lock's name\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(3);
    }
    void (*m_previous)(int) = SIG_DFL;
};

TEST_F(DocumentTest, SomethingElseAtTheLocksNameOpensTheProjectReadOnlyAtOnce) {
    const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
    const QString lockPath = kx::ProjectLock::lockPath(package);
    const QByteArray lock = QFile::encodeName(lockPath);
    const QByteArray target = QFile::encodeName(at("other.lock"));
    const QMap<QString, QByteArray> before = folderDigest(package);
    struct Case {
        const char* name;
        mode_t type;
    };
    const Case cases[] = {{"a pipe", S_IFIFO}, {"a link to a lock nobody holds", S_IFLNK}, {"a folder", S_IFDIR}};
    QStringList asked;
    bool openReadOnly = true;
    answers.readOnlyQuestion = [&](const QString& name, const QString& reason) {
        asked << name << reason;
        return openReadOnly;
    };
    int panels = 0;
    setSavePanel([&](const kx::FileChooser&) {
        ++panels;
        return QString();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        panels = 0;
        switch (c.type) {
        case S_IFIFO: ASSERT_EQ(::mkfifo(lock.constData(), 0644), 0); break;
        case S_IFLNK: {
            QFile other(QString::fromLocal8Bit(target));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("host=elsewhere\nuser=someone\npid=1\n");
            other.close();
            ASSERT_EQ(::symlink(target.constData(), lock.constData()), 0);
            break;
        }
        default: ASSERT_EQ(::mkdir(lock.constData(), 0755), 0); break;
        }
        std::shared_ptr<KXDocument> document;
        {
            const OpeningWatchdog watchdog(10);
            document = open(package);
        }
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->isReadOnly());
        EXPECT_FALSE(document->holdsFileLock());
        EXPECT_EQ(asked, (QStringList{"P", QStringLiteral("The project's lock \"%1\" cannot be taken: it is not a regular file").arg(lockPath)}));
        // Save asks for another name; the package and what is at the lock's name stay as they were.
        edit(*document);
        EXPECT_FALSE(document->saveDocumentPresentingError());
        EXPECT_EQ(panels, 1);
        document->close();
        struct stat st;
        ASSERT_EQ(::lstat(lock.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(folderDigest(package), before);
        if (c.type == S_IFLNK) {
            QFile other(QString::fromLocal8Bit(target));
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), "host=elsewhere\nuser=someone\npid=1\n") << "the link is never followed";
        }
        ASSERT_EQ(c.type == S_IFDIR ? ::rmdir(lock.constData()) : ::unlink(lock.constData()), 0);
    }
    // Cancel opens nothing.
    ASSERT_EQ(::mkfifo(lock.constData(), 0644), 0);
    openReadOnly = false;
    bool cancelled = false;
    {
        const OpeningWatchdog watchdog(10);
        EXPECT_FALSE(shared().openDocumentWithContentsOfURL(package, nullptr, &cancelled));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(shared().documents().empty());
    answers.readOnlyQuestion = {};
    setSavePanel({});
}

// What a killed save left inside the package is cleared when the project opens; that clearing is the
// window's own doing, not a change behind its back, so the first Save asks nothing.
TEST_F(DocumentTest, LeftoversClearedAtOpenAreNoChangeBehindTheWindow) {
    int changeQuestions = 0;
    setFileChangedQuestion([&](const QString&) {
        ++changeQuestions;
        return kx::DocumentController::FileChangedAnswer::Cancel;
    });
    const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
    const QString leftover = kx::packageSideFolderPath(package, kx::PackageSideFolder::Inside, kx::newPackageSaveToken());
    ASSERT_TRUE(QDir().mkpath(leftover));
    auto document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    edit(*document);
    EXPECT_TRUE(document->saveDocumentPresentingError()) << errors.join('|').toStdString();
    EXPECT_EQ(changeQuestions, 0);
    EXPECT_FALSE(document->isDocumentEdited());
}

// The package changed since the window read or last wrote it (another process saved it, or wrote into its
// info.xml): Save asks first, and each answer keeps one version or both. Without a change it never asks.
TEST_F(DocumentTest, SaveAsksBeforeReplacingAPackageThatChangedBehindTheWindow) {
    using Answer = kx::DocumentController::FileChangedAnswer;
    enum class Change { None, SavedElsewhere, InfoTouched };
    struct Case {
        const char* name;
        Change change;
        Answer answer;
    };
    int changeQuestions = 0;
    Answer answer = Answer::Cancel;
    setFileChangedQuestion([&](const QString&) {
        ++changeQuestions;
        return answer;
    });
    QString panelAnswer;
    setSavePanel([&](const kx::FileChooser&) { return panelAnswer; });
    for (const Case& c : {Case{"nothing changed", Change::None, Answer::Cancel},
                          Case{"saved elsewhere, cancel", Change::SavedElsewhere, Answer::Cancel},
                          Case{"info touched, cancel", Change::InfoTouched, Answer::Cancel},
                          Case{"saved elsewhere, save as", Change::SavedElsewhere, Answer::SaveAs},
                          Case{"saved elsewhere, save anyway", Change::SavedElsewhere, Answer::SaveAnyway}}) {
        SCOPED_TRACE(c.name);
        changeQuestions = 0;
        answer = c.answer;
        errors.clear();
        const QString package = QFileInfo(savedPackage("P.vrtp3")).absoluteFilePath();
        auto document = open(package);
        ASSERT_TRUE(document);
        // The window's own saves are what it last wrote: they never count as a change.
        edit(*document);
        ASSERT_TRUE(document->saveDocumentPresentingError());
        edit(*document);
        edit(*document);
        const std::int64_t ours = windowOf(*document).project->canvasAtIndex(0)->graphCount();
        std::int64_t theirs = 2;
        switch (c.change) {
        case Change::None:
            break;
        case Change::SavedElsewhere: {
            auto other = KXProject::initWithPath(package);
            ASSERT_TRUE(other);
            other->canvasAtIndex(0)->removeGraph(other->canvasAtIndex(0)->graphs().back().get());
            theirs = other->canvasAtIndex(0)->graphCount();
            ASSERT_TRUE(other->saveAsProjectToPath(package, KXSaveOperationSave));
            break;
        }
        case Change::InfoTouched: {
            // Written again in place, a second later: same file, same bytes, a new modification time.
            const QByteArray info = (package + "/info.xml").toLocal8Bit();
            struct stat st;
            ASSERT_EQ(::stat(info.constData(), &st), 0);
            const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, info.constData(), times, 0), 0);
            break;
        }
        }
        const QMap<QString, QByteArray> changed = folderDigest(package);
        panelAnswer = at("Mine.vrtp3");
        QDir(panelAnswer).removeRecursively();
        const bool saved = document->saveDocumentPresentingError();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        if (c.change == Change::None) {
            EXPECT_EQ(changeQuestions, 0);
            EXPECT_TRUE(saved);
        } else {
            EXPECT_EQ(changeQuestions, 1);
            EXPECT_EQ(saved, c.answer != Answer::Cancel);
        }
        const auto graphsIn = [](const QString& path) -> std::int64_t {
            auto back = KXProject::initWithPath(path);
            return back ? back->canvasAtIndex(0)->graphCount() : -1;
        };
        if (c.change != Change::None && c.answer == Answer::Cancel) {
            EXPECT_EQ(folderDigest(package), changed) << "the other version is kept";
            EXPECT_TRUE(document->isDocumentEdited()) << "ours is still unsaved";
            // Closing with Save asks again and stays open on Cancel.
            setSaveChangesQuestion([](const QString&) { return kx::DocumentController::SaveChangesAnswer::Save; });
            EXPECT_FALSE(document->canCloseDocument());
            setSaveChangesQuestion({});
            EXPECT_EQ(changeQuestions, 2);
            EXPECT_EQ(folderDigest(package), changed);
        } else if (c.answer == Answer::SaveAs) {
            EXPECT_EQ(folderDigest(package), changed) << "the other version is kept";
            EXPECT_EQ(graphsIn(package), theirs);
            EXPECT_EQ(graphsIn(panelAnswer), ours);
            EXPECT_EQ(document->fileURL(), panelAnswer);
        } else {
            EXPECT_EQ(graphsIn(package), ours);
            // Written now, the package is this window's own again: the next save asks nothing.
            const int asked = changeQuestions;
            edit(*document);
            EXPECT_TRUE(document->saveDocumentPresentingError());
            EXPECT_EQ(changeQuestions, asked);
        }
        document->discardChanges();
        document->close();
        QDir(package).removeRecursively();
        QDir(panelAnswer).removeRecursively();
    }
    setFileChangedQuestion({});
    setSavePanel({});
}

// The lock file names host, user and process; a lock from another host counts as live whatever its process
// id, an unreadable or empty one nobody holds is stale, and a long package name still gets a lock file.
TEST_F(DocumentTest, ALockFromAnotherHostIsLiveAndOneNobodyHoldsIsStale) {
    struct Case {
        const char* name;
        QByteArray text;
        bool live;
    };
    const QString package = at("L.vrtp3");
    ASSERT_TRUE(QDir().mkpath(package));
    for (const Case& c : {Case{"other host", "host=elsewhere.invalid\nuser=someone\npid=1\n", true},
                          Case{"other host, no such process", "host=elsewhere.invalid\nuser=someone\npid=999999999\n", true},
                          Case{"this host, nobody holds it", "host=" + QSysInfo::machineHostName().toUtf8() + "\nuser=x\npid=1\n", false},
                          Case{"empty", "", false},
                          Case{"garbage", "\x01\x02=\n==\npid=abc", false}}) {
        SCOPED_TRACE(c.name);
        QFile file(kx::ProjectLock::lockPath(package));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        kx::ProjectLockOwner holder;
        auto lock = kx::ProjectLock::take(package, &holder);
        EXPECT_EQ(lock == nullptr, c.live);
        if (c.live) {
            EXPECT_EQ(holder.host, QStringLiteral("elsewhere.invalid"));
            EXPECT_EQ(holder.user, QStringLiteral("someone"));
            EXPECT_EQ(lockFileOf(package), c.text) << "a live lock is left alone";
        } else {
            EXPECT_TRUE(lockFileOf(package).contains("pid=" + QByteArray::number(::getpid()) + "\n"));
            // A second taker in this process finds it held, by this process.
            kx::ProjectLockOwner second;
            EXPECT_FALSE(kx::ProjectLock::take(package, &second));
            EXPECT_EQ(second.pid, ::getpid());
            lock.reset();
            EXPECT_FALSE(QFileInfo::exists(kx::ProjectLock::lockPath(package)));
        }
        QFile::remove(kx::ProjectLock::lockPath(package));
    }
    // A name as long as the filesystem takes: the lock's name is cut short and still unique to it.
    const QString longName = at(QString(250, QLatin1Char('n')) + ".vrtp");
    ASSERT_TRUE(QDir().mkpath(longName));
    auto lock = kx::ProjectLock::take(longName);
    ASSERT_TRUE(lock);
    EXPECT_LE(QFileInfo(kx::ProjectLock::lockPath(longName)).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo::exists(kx::ProjectLock::lockPath(longName)));
    EXPECT_NE(kx::ProjectLock::lockPath(longName), kx::ProjectLock::lockPath(at(QString(250, QLatin1Char('n')) + ".vrtp3")));
}

}  // namespace
