// The document window with its project document: opening through the document controller, editing a page,
// the save road with its progress sheet, closing and opening again, what a file that fails to open does, and
// saves that cannot be made (a full disk under an autosave, a save as into the project itself).
#include "app/main_window.h"
#include "app/recovered_documents.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "document/version_info.h"
#include "library/template_folders.h"
#include "library/template_name_sheets.h"
#include "images/image_cache.h"
#include "model/background.h"
#include "model/photo.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "app/document_host.h"
#include "controls/save_panel.h"
#include "controls/widget_desktop.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "platform/foundation/bundle.h"
#include "support/full_disk.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "support/environment_override.h"
#include "support/event_wait.h"
#include "support/folder_digest.h"
#include "support/outside_tools.h"
#include "support/small_disk.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace {

const kx::Color kPageColors[] = {kx::Color::srgb(1, 0, 0, 1), kx::Color::srgb(0, 0.5, 0, 1),
                                 kx::Color::srgb(0, 0, 1, 1)};

// The rectangle of the one shape on page i of the test projects.
kx::Rect shapeRect(int i) {
    return {0.1 + 0.1 * i, 0.2, 0.3, 0.25};
}

using kxtest::folderDigest;
using kxtest::processEventsUntil;


// The desktop double, with the notices shown on their windows as the program shows them (a test looks for
// them there).
class WindowNotices final : public kx::Desktop {
public:
    explicit WindowNotices(kxtest::DesktopDouble& recorded) : m_recorded(recorded) {}
    kx::AlertAnswer alert(QObject* window, const kx::Alert& alert) override { return m_recorded.alert(window, alert); }
    void notice(QObject* window, const kx::Alert& alert) override {
        m_recorded.notice(window, alert);
        m_widgets.notice(window, alert);
    }
    int runDialog(QObject* dialog) override { return m_recorded.runDialog(dialog); }
    QStringList chooseFilesToOpen(QObject* window, const kx::FileChooser& chooser) override {
        return m_recorded.chooseFilesToOpen(window, chooser);
    }
    QString chooseFileToSave(QObject* window, const kx::FileChooser& chooser) override {
        return m_recorded.chooseFileToSave(window, chooser);
    }
    bool openAddress(const QUrl& address) override { return m_recorded.openAddress(address); }
    bool revealFile(const QString& path) override { return m_recorded.revealFile(path); }
    std::chrono::milliseconds steadyNow() const override { return m_recorded.steadyNow(); }
    QDateTime currentDateTime() const override { return m_recorded.currentDateTime(); }

private:
    kxtest::DesktopDouble& m_recorded;
    kx::WidgetDesktop m_widgets;
    kx::DesktopScope m_scope{*this};
};

class DocumentWindowTest : public ::testing::Test {
protected:
    // Pages drawn flat grey into the Quick Look files.
    kxtest::ProjectHostDouble pages{kxtest::greyPageRendering};
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        kxtest::useDocumentControllerIn(dir);
        documents().setAutosavingDelay(300);
        answers.otherAlert = [this](const kx::Alert& alert) {
            alerts << alert.message;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), alert.checkboxChecked};
        };
        answers.errorPresenter = [this](const QString& message, const QString& informative) {
            errors << message;
            reasons << informative;
        };
        answers.savePanel = [this](const kx::FileChooser&) {
            ++panels;
            return savePanelAnswer;
        };
        answers.closeQuestion = [this](const QString&) {
            ++questions;
            return closeAnswer;
        };
        answers.saveChangesQuestion = [this](const QString& name) {
            askedToSave << name;
            if (saveAnswers.empty())
                return kx::DocumentController::SaveChangesAnswer::Cancel;
            const auto answer = saveAnswers.front();
            saveAnswers.erase(saveAnswers.begin());
            return answer;
        };
    }
    void TearDown() override { kxtest::closeDocumentsAndRestoreDefaults(); }

    static kx::DocumentController& documents() { return kx::DocumentController::shared(); }

    // A saved package of three 800 x 600 pages, each with its colour and one shape at shapeRect(i).
    QString threePageProject(const QString& name) {
        KXProject project;
        project.removeAllCanvasLayers();
        for (int i = 0; i < 3; ++i) {
            auto canvas = std::make_shared<KXCanvas>();
            const KXSize size(800, 600, KXSizeUnitPixel, 72);
            canvas->setPageSize(&size);
            canvas->setMarginRect({0, 0, 800, 600});
            canvas->background()->setColor1(kPageColors[i]);
            project.createNewLayerWithCanvas(canvas);
            auto shape = std::make_shared<KXShape>();
            canvas->addGraph(shape);
            shape->setRelativeRect(shapeRect(i));
        }
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
        return path;
    }

    // Opens a file through the document controller and waits until its window is set up.
    std::shared_ptr<KXDocument> open(const QString& path) {
        QString error;
        auto document = std::dynamic_pointer_cast<KXDocument>(documents().openDocumentWithContentsOfURL(path, &error));
        EXPECT_TRUE(document) << error.toStdString();
        if (document)
            EXPECT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        return document;
    }
    // An untitled document in its window, made as File > New makes one.
    std::shared_ptr<KXDocument> untitled() {
        auto document = std::make_shared<KXDocument>();
        documents().addDocument(document);
        document->makeWindowControllers();
        EXPECT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        return document;
    }
    static KXMainWindow* windowOf(const KXDocument& document) {
        auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
        return controller ? controller->window() : nullptr;
    }
    static QAction* action(KXMainWindow* window, const char* name) {
        return window->findChild<QAction*>(QLatin1String(name));
    }
    static std::vector<kx::Rect> shapeRects(const KXProject& project) {
        std::vector<kx::Rect> rects;
        for (std::int64_t i = 0; i < project.canvasCount(); ++i)
            for (const auto& graph : project.canvasAtIndex(i)->graphs())
                rects.push_back(graph->relativeRect());
        return rects;
    }

    QTemporaryDir dir;
    QStringList alerts;
    QStringList errors;
    QStringList reasons;
    QStringList askedToSave;
    std::vector<kx::DocumentController::SaveChangesAnswer> saveAnswers;
    QString savePanelAnswer;
    int panels = 0;
    int questions = 0;
    kxtest::DesktopDouble desktop;
    WindowNotices notices{desktop};
    kxtest::DocumentQuestions answers{desktop};
    KXAppDocumentHost host{nullptr};
    bool closeAnswer = false;
};

// A new window opens within the screen's available area: the offscreen screen (800 x 800) is smaller than the
// window's usual 1280 x 860, and narrower than its side panels and canvas need, so the window is as high as
// the screen leaves room for, as wide as it may be, and its title bar, page buttons and inspector's top are on
// the screen.
TEST_F(DocumentWindowTest, ANewWindowOpensWithinTheScreen) {
    KXMainWindow window;
    window.show();
    QApplication::processEvents();
    const QRect available = window.screen()->availableGeometry();
    ASSERT_LT(available.height(), 860);
    const QRect frame = window.frameGeometry();
    EXPECT_GE(frame.top(), available.top());
    EXPECT_LE(frame.bottom(), available.bottom());
    EXPECT_GE(frame.left(), available.left());
    EXPECT_LE(window.width(), std::max(available.width(), window.minimumSizeHint().width()));
    for (const char* name : {"settingView", "btNextPage"}) {
        const auto* part = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        const QRect shown(part->mapToGlobal(QPoint(0, 0)), part->size());
        EXPECT_TRUE(shown.top() >= available.top() && shown.bottom() <= available.bottom()) << name;
    }
}

TEST_F(DocumentWindowTest, TheInstalledFactoryGivesTheDocumentItsWindow) {
    const QString package = threePageProject(QStringLiteral("Album.vrtp3"));
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->document(), document.get());
    EXPECT_EQ(document->windowControllers().front(), document->mainWC());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(document->loadingWindow(), nullptr);  // the loading window is gone
    ASSERT_EQ(window->project()->canvasCount(), 3);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Album[*]"));
    EXPECT_EQ(window->tfPageTip()->text(), QStringLiteral("1/3"));
    // Each page switch hands the page's undo manager to the document.
    for (std::int64_t i : {1, 2, 0}) {
        ASSERT_TRUE(window->switchCanvasToIndex(i));
        EXPECT_EQ(document->undoManager(), &window->project()->canvasAtIndex(i)->undoManager());
    }
    // Opening the same file again brings the open document forward.
    EXPECT_EQ(documents().openDocumentWithContentsOfURL(package), document);
    EXPECT_EQ(documents().documents().size(), 1u);
    EXPECT_TRUE(alerts.isEmpty());
}

// File > Save as Template: the sheet names the template (suggesting the project's name), and the project is
// written among the person's own templates, where it opens again with every page; the project itself stays
// where it was.
TEST_F(DocumentWindowTest, SaveAsTemplateKeepsTheProjectAmongTheOwnTemplates) {
    const kxtest::EnvironmentOverride data("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    const QString package = threePageProject(QStringLiteral("Album.vrtp3"));
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    QAction* saveAsTemplate = action(window, "SaveAsTemplate");
    ASSERT_NE(saveAsTemplate, nullptr);
    int sheets = 0;
    // The sheet runs modally: it is answered from the event loop once it is up.
    std::function<void()> answer = [&] {
        auto* sheet = qobject_cast<KXSaveTemplateController*>(QApplication::activeModalWidget());
        if (!sheet) {
            QTimer::singleShot(10, answer);
            return;
        }
        ++sheets;
        // It suggests the project's own name.
        EXPECT_EQ(sheet->name(), QStringLiteral("Album"));
        sheet->tfName()->setText(QStringLiteral("Holiday"));
        sheet->OKClicked();
    };
    QTimer::singleShot(0, answer);
    saveAsTemplate->trigger();
    EXPECT_EQ(sheets, 1);
    const QString folder = kx::templates::userTemplateFolderPath() + QStringLiteral("/Holiday.tpl");
    ASSERT_TRUE(folder.startsWith(dir.filePath("data"))) << folder.toStdString();
    QString error;
    const std::unique_ptr<KXProject> saved = KXProject::initWithPath(folder + QStringLiteral("/info.xml"), &error);
    ASSERT_NE(saved, nullptr) << error.toStdString();
    EXPECT_EQ(saved->canvasCount(), 3);
    EXPECT_EQ(document->fileURL(), package);
    EXPECT_TRUE(alerts.isEmpty());
}

// Open, edit page 2, save through the window, close, open again: the pages are as they were, with the edit.
TEST_F(DocumentWindowTest, AThreePageProjectSurvivesEditSaveCloseAndReopen) {
    const QString package = threePageProject(QStringLiteral("Trip.vrtp3"));
    auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    const std::vector<kx::Rect> before = shapeRects(*window->project());
    ASSERT_EQ(before.size(), 3u);
    std::vector<kx::Color> colours;
    for (int i = 0; i < 3; ++i)
        colours.push_back(window->project()->canvasAtIndex(i)->background()->color1());

    // Page 2: its shape moves, one undo step that the document counts.
    ASSERT_TRUE(window->switchCanvasToIndex(1));
    KXCanvas& page = *window->project()->currentCanvas();
    const kx::Rect moved{0.5, 0.55, 0.3, 0.25};
    page.graphs().front()->setRelativeRect(moved);
    ASSERT_TRUE(processEventsUntil([&] { return document->changeCount() == 1; }));
    EXPECT_TRUE(page.undoManager().canUndo());
    EXPECT_TRUE(document->isDocumentEdited());

    // Save (Ctrl+S) through the window: the sheet shows while saving and the count is cleared.
    QAction* save = action(window, "Save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    save->trigger();
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(panels, 0);  // the document has its file
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_NE(window->pbCtl(), nullptr);
    EXPECT_EQ(window->pbCtl()->tip(), QStringLiteral("Saving..."));
    EXPECT_FALSE(window->pbCtl()->btCancel()->isVisible());
    EXPECT_FALSE(window->pbCtl()->window()->isVisible());
    // The save left no undo step of its own.
    page.undoManager().undo();
    EXPECT_EQ(page.graphs().front()->relativeRect(), before[1]);
    page.undoManager().redo();
    EXPECT_EQ(page.graphs().front()->relativeRect(), moved);
    ASSERT_TRUE(processEventsUntil([&] { return document->changeCount() == 0; }));

    const QMap<QString, QByteArray> saved = folderDigest(package);
    document->close();
    EXPECT_TRUE(documents().documents().empty());
    const std::weak_ptr<KXDocument> gone = document;
    document.reset();
    EXPECT_TRUE(gone.expired());

    // Opened again: three pages, the edit on page 2 only, the first page current, nothing to save.
    document = open(package);
    ASSERT_TRUE(document);
    window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->project()->canvasCount(), 3);
    EXPECT_EQ(window->project()->currentIndex(), 0);
    EXPECT_EQ(window->tfPageTip()->text(), QStringLiteral("1/3"));
    const std::vector<kx::Rect> after = shapeRects(*window->project());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], moved);
    EXPECT_EQ(after[2], before[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->project()->canvasAtIndex(i)->background()->color1(), colours[i]) << i;
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_FALSE(window->project()->currentCanvas()->undoManager().canUndo());
    // Opening wrote nothing.
    EXPECT_EQ(folderDigest(package), saved);
    EXPECT_TRUE(alerts.isEmpty());
}

// Save as asks for the package's name and the document then belongs to it; a save to writes a copy and
// leaves the count, so the user is still asked before closing.
TEST_F(DocumentWindowTest, SaveAsMovesTheDocumentAndSaveToKeepsTheCount) {
    const QString package = threePageProject(QStringLiteral("First.vrtp3"));
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    window->project()->currentCanvas()->graphs().front()->setRelativeRect({0.4, 0.4, 0.2, 0.2});
    ASSERT_TRUE(processEventsUntil([&] { return document->changeCount() == 1; }));

    const QString copy = dir.filePath(QStringLiteral("Copy.vrtp3"));
    ASSERT_TRUE(document->saveToURL(copy, kx::SaveToOperation));
    EXPECT_EQ(document->changeCount(), 1);
    EXPECT_EQ(document->fileURL(), package);
    ASSERT_TRUE(KXProject::initWithPath(copy));

    // Cancelling the panel saves nothing.
    action(window, "SaveAs")->trigger();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(document->changeCount(), 1);

    savePanelAnswer = dir.filePath(QStringLiteral("Second.vrtp3"));
    action(window, "SaveAs")->trigger();
    EXPECT_EQ(panels, 2);
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_EQ(document->fileURL(), savePanelAnswer);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Second[*]"));
    const auto reread = KXProject::initWithPath(savePanelAnswer);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->canvasCount(), 3);
    EXPECT_EQ(reread->canvasAtIndex(0)->graphs().front()->relativeRect(), (kx::Rect{0.4, 0.4, 0.2, 0.2}));
}

// A file that fails to open leaves an untitled document with an empty project: saving asks for a new name
// and never writes over the file; and in an open window such a file never replaces the project.
TEST_F(DocumentWindowTest, AFileThatFailsToOpenIsNeverOverwrittenNorReplacesTheProject) {
    const QString broken = dir.filePath(QStringLiteral("Broken.vrtp3"));
    QDir().mkpath(broken);
    QFile info(broken + QStringLiteral("/info.xml"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("bplist00 this is not an archive");
    info.close();
    KXProject pageless;
    pageless.removeAllCanvasLayers();
    const QString empty = dir.filePath(QStringLiteral("Empty.vrtp3"));
    QDir().mkpath(empty);
    pageless.saveDataToPath(empty + QStringLiteral("/info.xml"));

    for (const QString& path : {broken, empty}) {
        const QMap<QString, QByteArray> bytes = folderDigest(path);
        const auto document = open(path);
        ASSERT_TRUE(document);
        KXMainWindow* window = windowOf(*document);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->project()->canvasCount(), 1);
        EXPECT_TRUE(document->fileURL().isEmpty()) << path.toStdString();
        EXPECT_TRUE(document->projPath().isEmpty());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
        window->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
        ASSERT_TRUE(processEventsUntil([&] { return document->changeCount() == 1; }));
        const int panelsBefore = panels;
        action(window, "Save")->trigger();
        EXPECT_EQ(panels, panelsBefore + 1);  // save asks where, as for any untitled document
        EXPECT_EQ(document->changeCount(), 1);
        EXPECT_FALSE(document->autosave() && document->fileURL() == path);
        EXPECT_EQ(folderDigest(path), bytes) << path.toStdString();
        document->close();
    }
    EXPECT_EQ(alerts.size(), 2);

    // In an open window, neither file takes the place of the project.
    const auto document = open(threePageProject(QStringLiteral("Kept.vrtp3")));
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    window->switchCanvasToIndex(2);
    KXProject* kept = window->project();
    for (const QString& path : {broken, empty}) {
        EXPECT_FALSE(window->openProjectWithPath(path));
        EXPECT_EQ(window->project(), kept);
        EXPECT_EQ(window->project()->currentIndex(), 2);
        EXPECT_EQ(document->undoManager(), &kept->canvasAtIndex(2)->undoManager());
    }
}

// Closing an edited window asks Save / Don't Save / Cancel: Cancel keeps it, Don't Save closes it without
// writing, so the package stays byte for byte as it was saved even after an autosave, Save writes the
// package and then closes it. Once closed, no autosave is left behind.
TEST_F(DocumentWindowTest, ClosingAnEditedWindowAsksToSaveItFirst) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    const QString package = threePageProject(QStringLiteral("Closing.vrtp3"));
    const kx::Rect moved{0.6, 0.6, 0.2, 0.2};
    for (const Answer answer : {Answer::Cancel, Answer::DontSave, Answer::Save}) {
        const auto document = open(package);
        ASSERT_TRUE(document);
        KXMainWindow* window = windowOf(*document);
        const kx::Rect before = window->project()->currentCanvas()->graphs().front()->relativeRect();
        const QMap<QString, QByteArray> bytes = folderDigest(package);
        window->project()->currentCanvas()->graphs().front()->setRelativeRect(moved);
        ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
        ASSERT_TRUE(document->autosave());
        const QString autosaveSlot = QFileInfo(document->autosavedContentsFileURL()).path();
        ASSERT_TRUE(QFileInfo(autosaveSlot).isDir());
        EXPECT_EQ(folderDigest(package), bytes);
        askedToSave.clear();
        saveAnswers = {answer};
        EXPECT_EQ(window->close(), answer != Answer::Cancel);
        EXPECT_EQ(askedToSave, QStringList{QStringLiteral("Closing")});
        EXPECT_EQ(questions, 0);  // not the question about another window's file
        if (answer == Answer::Cancel) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(document->isClosed());
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_EQ(folderDigest(package), bytes);
            document->close();
            continue;
        }
        ASSERT_TRUE(processEventsUntil([&] { return document->isClosed(); }));
        EXPECT_TRUE(documents().documents().empty());
        const auto reread = KXProject::initWithPath(package);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->canvasAtIndex(0)->graphs().front()->relativeRect(), answer == Answer::Save ? moved : before);
        if (answer == Answer::DontSave)
            EXPECT_EQ(folderDigest(package), bytes);
        EXPECT_FALSE(QFileInfo::exists(autosaveSlot));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// What autosaves kept of documents the application never closed is offered at the next start, one message box
// each: Open shows the document in its window with those changes unsaved (its package untouched until a save),
// Discard throws them away, Not Now keeps them for another start.
TEST_F(DocumentWindowTest, TheNextStartOffersTheChangesAnAutosaveKept) {
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    const kx::Rect moved{0.6, 0.6, 0.2, 0.2};
    const QStringList names{QStringLiteral("Opened"), QStringLiteral("Discarded"), QStringLiteral("Later")};
    QMap<QString, QMap<QString, QByteArray>> saved;
    for (const QString& name : names) {
        const QString package = threePageProject(name + QStringLiteral(".vrtp3"));
        saved[name] = folderDigest(package);
        const auto document = open(package);
        ASSERT_TRUE(document);
        windowOf(*document)->project()->currentCanvas()->graphs().front()->setRelativeRect(moved);
        ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
        ASSERT_TRUE(document->autosave());
        document->close();  // as the end of a process that never asked: the autosave stays
    }
    ASSERT_EQ(documents().recoveredAutosaves().size(), 3u);

    // The boxes are answered from the event loop as they come up, by the document they name.
    QStringList asked;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        const QMessageBox::ButtonRole role = box->text().contains(QStringLiteral("“Opened”"))      ? QMessageBox::AcceptRole
                                             : box->text().contains(QStringLiteral("“Discarded”")) ? QMessageBox::DestructiveRole
                                                                                                     : QMessageBox::RejectRole;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role) {
                button->click();
                return;
            }
    });
    answering.start();
    EXPECT_EQ(offerRecoveredDocuments(), 1);
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("“Discarded” has changes that were never saved."),
                                  QStringLiteral("“Later” has changes that were never saved."),
                                  QStringLiteral("“Opened” has changes that were never saved.")}));

    ASSERT_EQ(documents().documents().size(), 1u);
    const auto document = std::dynamic_pointer_cast<KXDocument>(documents().documents().front());
    ASSERT_TRUE(document);
    ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Opened[*]"));
    EXPECT_EQ(document->fileURL(), dir.filePath(QStringLiteral("Opened.vrtp3")));
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_EQ(window->project()->canvasCount(), 3);
    EXPECT_EQ(window->project()->currentCanvas()->graphs().front()->relativeRect(), moved);
    const std::vector<kx::RecoveredAutosave> left = documents().recoveredAutosaves();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].fileURL, dir.filePath(QStringLiteral("Later.vrtp3")));
    for (const QString& name : names)
        EXPECT_EQ(folderDigest(dir.filePath(name + QStringLiteral(".vrtp3"))), saved[name]) << name.toStdString();

    // Don't Save lets the recovered changes go and leaves the package as it was saved.
    saveAnswers = {kx::DocumentController::SaveChangesAnswer::DontSave};
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(processEventsUntil([&] { return document->isClosed(); }));
    EXPECT_EQ(folderDigest(dir.filePath(QStringLiteral("Opened.vrtp3"))), saved[QStringLiteral("Opened")]);
    EXPECT_EQ(documents().recoveredAutosaves().size(), 1u);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Autosave"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // Not Now asks again at the next start.
    asked.clear();
    EXPECT_EQ(offerRecoveredDocuments(), 0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("“Later” has changes that were never saved.")});
    EXPECT_EQ(documents().recoveredAutosaves().size(), 1u);
    answering.stop();
    kx::Bundle::setMainResourcePath({});
}

// Save on an untitled window asks for a name; cancelling that keeps the window open with its changes.
TEST_F(DocumentWindowTest, SavingAnUntitledWindowOnCloseAsksForItsName) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    const auto document = untitled();
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    window->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));

    saveAnswers = {Answer::Save};
    EXPECT_FALSE(window->close());  // the name was not given
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(document->isClosed());

    savePanelAnswer = dir.filePath(QStringLiteral("Named.vrtp3"));
    saveAnswers = {Answer::Save};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(panels, 2);
    ASSERT_TRUE(processEventsUntil([&] { return document->isClosed(); }));
    const auto reread = KXProject::initWithPath(savePanelAnswer);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->canvasAtIndex(0)->graphCount(), 1);
}

// The template chooser of an untitled window picks a project another window has open: that window comes
// forward, as File > Open does, and no second window takes the same file.
// A chooser with a window of its own that the test answers as the person would, through the delegate the
// chooser was given.
class ShownChooser final : public KXTemplateChooser {
public:
    struct Log {
        int made = 0;
        int shown = 0;
        QWidget window;
        KXTemplateWindowControllerDelegate* delegate = nullptr;
        KXTemplateChooser* chooser = nullptr;
        // A project the person picks as soon as the chooser comes up, before anything else happens.
        QString pickedAtOnce;
    };
    explicit ShownChooser(Log& log) : m_log(log) {
        ++m_log.made;
        m_log.chooser = this;
    }
    ~ShownChooser() override { m_log.chooser = nullptr; }
    void setDelegate(KXTemplateWindowControllerDelegate* delegate) override { m_log.delegate = delegate; }
    void setCanOpenProject(bool) override {}
    void showWindow() override {
        ++m_log.shown;
        m_log.window.resize(400, 300);
        m_log.window.show();
        if (!m_log.pickedAtOnce.isEmpty())
            choose(m_log.pickedAtOnce);
    }
    void beginSheet(QWidget*) override {}
    // The person picks a project: the chooser closes, then tells its delegate.
    void choose(const QString& path) {
        m_log.window.hide();
        m_log.delegate->templateWindowControllerOpenPorject(this, path);
    }

private:
    Log& m_log;
};

// Calls `action` at the first paint of the watched widget.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& widget, std::function<void()> action) : m_action(std::move(action)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_action)
            std::exchange(m_action, {})();
        return false;
    }

private:
    std::function<void()> m_action;
};

// A new untitled document shows its template chooser before its window is built; the window follows, hidden
// behind the chooser, and takes the chooser shown as its own: the project chosen there opens in that window,
// whether the choice comes before or after the window was built, and the chooser is never shown twice.
TEST_F(DocumentWindowTest, TheChooserIsOnTheScreenBeforeTheNewDocumentsWindowIsBuilt) {
    const QString package = threePageProject(QStringLiteral("Chosen.vrtp3"));
    for (const bool chooseAtOnce : {false, true}) {
        SCOPED_TRACE(chooseAtOnce ? "chosen before the window was built" : "chosen after the window was built");
        ShownChooser::Log log;
        KXAppDocumentHost chooserHost(nullptr, [&log] { return std::make_unique<ShownChooser>(log); });
        std::optional<bool> windowBuiltAtFirstPaint;
        auto document = std::make_shared<KXDocument>();
        FirstPaint paint(log.window, [&] { windowBuiltAtFirstPaint = windowOf(*document) != nullptr; });
        if (chooseAtOnce)
            log.pickedAtOnce = package;
        documents().addDocument(document);
        document->makeWindowControllers();
        if (!chooseAtOnce) {
            ASSERT_TRUE(processEventsUntil([&] { return windowBuiltAtFirstPaint.has_value(); }));
            EXPECT_FALSE(*windowBuiltAtFirstPaint);
            ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
            KXMainWindow* window = windowOf(*document);
            ASSERT_NE(window, nullptr);
            // The window waits behind the chooser for the person's choice.
            EXPECT_FALSE(window->isVisible());
            EXPECT_TRUE(log.window.isVisible());
            EXPECT_EQ(window->templateWC(), log.chooser);
            ASSERT_NE(log.chooser, nullptr);
            static_cast<ShownChooser*>(log.chooser)->choose(package);
        }
        ASSERT_TRUE(processEventsUntil([&] { return !document->windowControllers().empty(); }));
        KXMainWindow* window = windowOf(*document);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(document->windowControllers().front(), document->mainWC());
        EXPECT_TRUE(processEventsUntil([&] { return window->project()->canvasCount() == 3; }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(document->fileURL(), package);
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(log.shown, 1);
        EXPECT_FALSE(log.window.isVisible());
        document->close();
    }
    // A document closed while its window is still to come takes its chooser along, and no window is built.
    ShownChooser::Log log;
    KXAppDocumentHost chooserHost(nullptr, [&log] { return std::make_unique<ShownChooser>(log); });
    auto document = std::make_shared<KXDocument>();
    // The document goes as the chooser first paints, before its window is built.
    std::optional<bool> windowBuiltAtClose;
    FirstPaint paint(log.window, [&] {
        windowBuiltAtClose = windowOf(*document) != nullptr;
        document->close();
    });
    documents().addDocument(document);
    document->makeWindowControllers();
    ASSERT_TRUE(processEventsUntil([&] { return windowBuiltAtClose.has_value(); }));
    EXPECT_FALSE(*windowBuiltAtClose);
    EXPECT_EQ(log.chooser, nullptr);
    // Past the moment the window would have been built at the latest.
    QTest::qWait(1500);
    EXPECT_EQ(windowOf(*document), nullptr);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(DocumentWindowTest, TheChoosersOpenShowsAProjectAlreadyOpenInItsWindow) {
    const QString package = threePageProject(QStringLiteral("Shared.vrtp3"));
    const auto first = open(package);
    ASSERT_TRUE(first);
    KXMainWindow* firstWindow = windowOf(*first);
    const auto second = untitled();
    KXMainWindow* secondWindow = windowOf(*second);
    ASSERT_NE(secondWindow, nullptr);
    QApplication::setActiveWindow(secondWindow);
    ASSERT_FALSE(firstWindow->isActiveWindow());
    KXProject* before = secondWindow->project();

    secondWindow->templateWindowControllerOpenPorject(nullptr, package);
    EXPECT_TRUE(processEventsUntil([&] { return firstWindow->isActiveWindow(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(secondWindow->project(), before);
    EXPECT_TRUE(second->fileURL().isEmpty());
    EXPECT_EQ(documents().documentForURL(package), first);
    EXPECT_FALSE(secondWindow->pbCtl() && secondWindow->pbCtl()->window()->isVisible());
}

// The chooser's answers that replace an untitled window's project ask first about its unsaved edits, as
// closing does: Cancel keeps them, Don't Save throws them away, Save writes them to a file of their own,
// which the new project never replaces.
TEST_F(DocumentWindowTest, TheChooserAsksBeforeItsChoiceReplacesUnsavedEdits) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    const QString package = threePageProject(QStringLiteral("Chosen.vrtp3"));
    const QString folder = dir.filePath(QStringLiteral("Cards/Birthday.tpl"));
    QDir().mkpath(dir.filePath(QStringLiteral("Cards")));
    {
        KXProject project;
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(folder, KXSaveOperationSave, &error)) << error.toStdString();
    }
    int saved = 0;
    for (const bool chooseTemplate : {false, true}) {
        for (const Answer answer : {Answer::Cancel, Answer::DontSave, Answer::Save}) {
            SCOPED_TRACE(std::string(chooseTemplate ? "template" : "project") + " " + std::to_string(int(answer)));
            const auto document = untitled();
            KXMainWindow* window = windowOf(*document);
            ASSERT_NE(window, nullptr);
            window->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
            ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
            KXProject* before = window->project();
            askedToSave.clear();
            saveAnswers = {answer};
            savePanelAnswer = dir.filePath(QStringLiteral("Kept%1.vrtp3").arg(++saved));

            if (chooseTemplate)
                window->templateWindowControllerOpenTemplate(nullptr, folder, 0);
            else
                window->templateWindowControllerOpenPorject(nullptr, package);
            EXPECT_EQ(askedToSave.size(), 1);
            if (answer == Answer::Cancel) {
                QCoreApplication::processEvents();
                EXPECT_EQ(window->project(), before);
                EXPECT_TRUE(document->isDocumentEdited());
                EXPECT_FALSE(window->pbCtl() && window->pbCtl()->window()->isVisible());
            } else {
                ASSERT_TRUE(processEventsUntil([&] { return window->project() != before; }));
                EXPECT_FALSE(document->isDocumentEdited());
                EXPECT_EQ(document->fileURL(), chooseTemplate ? QString() : package);
                if (answer == Answer::Save) {
                    const auto reread = KXProject::initWithPath(savePanelAnswer);
                    ASSERT_TRUE(reread);
                    EXPECT_EQ(reread->canvasAtIndex(0)->graphCount(), 1);
                }
            }
            document->close();
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Quitting asks about every edited window in turn; a Cancel stops the quit with the rest left open.
TEST_F(DocumentWindowTest, QuittingAsksAboutEveryEditedWindowAndCancelStopsIt) {
    using Answer = kx::DocumentController::SaveChangesAnswer;
    std::vector<std::shared_ptr<KXDocument>> opened;
    for (const char* name : {"One.vrtp3", "Two.vrtp3"}) {
        opened.push_back(open(threePageProject(QLatin1String(name))));
        ASSERT_TRUE(opened.back());
        windowOf(*opened.back())->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
        const auto& document = opened.back();
        ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    }
    QAction* quit = action(windowOf(*opened[0]), "Quit");
    ASSERT_NE(quit, nullptr);

    saveAnswers = {Answer::Cancel};
    quit->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(askedToSave.size(), 1);
    for (const auto& document : opened) {
        EXPECT_FALSE(document->isClosed());
        EXPECT_TRUE(windowOf(*document)->isVisible());
    }

    askedToSave.clear();
    saveAnswers = {Answer::DontSave, Answer::Save};
    quit->trigger();
    EXPECT_EQ(askedToSave.size(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return documents().documents().empty(); }));
    // The one saved holds its new shape; the other does not.
    int saved = 0;
    for (const char* name : {"One.vrtp3", "Two.vrtp3"}) {
        const auto reread = KXProject::initWithPath(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(reread);
        saved += reread->canvasAtIndex(0)->graphCount() == 2;
    }
    EXPECT_EQ(saved, 1);
}

// A save that fails shows an alert with the writer's reason, and the document stays edited.
TEST_F(DocumentWindowTest, AFailedSaveShowsTheWritersReason) {
    const auto document = open(threePageProject(QStringLiteral("Failing.vrtp3")));
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    window->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    // A package inside a plain file cannot be written.
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    savePanelAnswer = blocker.fileName() + QStringLiteral("/Inside.vrtp3");
    QString expected;
    EXPECT_FALSE(window->project()->saveAsProjectToPath(savePanelAnswer, KXSaveOperationSaveTo, &expected));
    ASSERT_FALSE(expected.isEmpty());

    action(window, "SaveAs")->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("The document “Failing” could not be saved."));
    EXPECT_EQ(reasons[0], expected);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->fileURL(), dir.filePath(QStringLiteral("Failing.vrtp3")));
    EXPECT_FALSE(window->pbCtl()->window()->isVisible());
}

// The buttons of the last alert the desktop was asked to show.
QStringList buttonsOfLastAlert(const kxtest::DesktopDouble& desktop) {
    QStringList titles;
    if (!desktop.alerts.empty())
        for (const kx::AlertButton& button : desktop.alerts.back().buttons)
            titles << button.title;
    return titles;
}

// A project on a read-only disk says at opening that it opens read-only, and why; its Save is Save As. A Save
// that cannot write (a disk that filled up since the project was opened) says why and offers Save As, which
// saves the work elsewhere. Both on a real disk mounted for the test.
TEST_F(DocumentWindowTest, AProjectThatCannotBeWrittenOpensReadOnlyOrOffersSaveAs) {
    const QString disk = dir.filePath(QStringLiteral("disk"));
    kxtest::SmallDisk mount(disk, "size=4m,mode=0755");
    if (!mount.mounted()) {
        if (kxtest::outsideToolsRequired())
            FAIL() << "no tmpfs can be mounted: " << mount.error().toStdString();
        GTEST_SKIP() << "no tmpfs can be mounted: " << mount.error().toStdString();
    }
    const kx::Bundle& bundle = kx::Bundle::main();
    const QString package = threePageProject(QStringLiteral("disk/Trip.vrtp3"));
    const QMap<QString, QByteArray> before = folderDigest(package);
    const auto editAndSave = [&](const std::shared_ptr<KXDocument>& document) {
        KXMainWindow* window = windowOf(*document);
        window->project()->currentCanvas()->addGraph(std::make_shared<KXShape>());
        ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
        action(window, "Save")->trigger();
    };
    const auto savedElsewhere = [&](const std::shared_ptr<KXDocument>& document, const QString& elsewhere) {
        EXPECT_EQ(document->fileURL(), elsewhere);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(document->isReadOnly());
        const auto copy = KXProject::initWithPath(elsewhere);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->canvasAtIndex(0)->graphCount(), 2);
        EXPECT_EQ(folderDigest(package), before);
    };

    // Read-only disk: asked at opening, in the words of a project open elsewhere; Save asks for a name.
    ASSERT_TRUE(mount.setReadOnly(true)) << mount.error().toStdString();
    QStringList askedReadOnly;
    answers.readOnlyQuestion = [&](const QString& name, const QString& reason) {
        askedReadOnly << name << reason;
        return true;
    };
    auto document = open(package);
    ASSERT_TRUE(document);
    EXPECT_EQ(askedReadOnly, (QStringList{QStringLiteral("Trip"),
                                          QStringLiteral("Cannot write in \"%1\": %2").arg(disk, QString::fromLocal8Bit(std::strerror(EROFS)))}));
    ASSERT_FALSE(desktop.alerts.empty());
    EXPECT_EQ(desktop.alerts.back().message, bundle.localizedString("ReadOnlyProject").arg("Trip"));
    EXPECT_EQ(buttonsOfLastAlert(desktop), (QStringList{bundle.localizedString("Open Read-Only"), bundle.localizedString("Cancel")}));
    EXPECT_TRUE(document->isReadOnly());
    savePanelAnswer = dir.filePath(QStringLiteral("Copy.vrtp3"));
    editAndSave(document);
    EXPECT_EQ(panels, 1) << "Save of a read-only project is Save As";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    savedElsewhere(document, savePanelAnswer);
    document->close();

    // A disk that filled up: Save fails with the disk's reason and offers Save As besides OK.
    ASSERT_TRUE(mount.setReadOnly(false)) << mount.error().toStdString();
    document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isReadOnly());
    ASSERT_TRUE(mount.fill(disk + QStringLiteral("/filler"), 0));
    QStringList failed;
    answers.saveFailedQuestion = [&](const QString& name, const QString& reason) {
        failed << name << reason;
        return true;
    };
    savePanelAnswer = dir.filePath(QStringLiteral("Rescued.vrtp3"));
    panels = 0;
    editAndSave(document);
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0], QStringLiteral("Trip"));
    EXPECT_TRUE(failed[1].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << failed[1].toStdString();
    EXPECT_EQ(buttonsOfLastAlert(desktop), (QStringList{bundle.localizedString("SaveAs"), bundle.localizedString("OK")}));
    EXPECT_EQ(panels, 1);
    savedElsewhere(document, savePanelAnswer);
    answers.readOnlyQuestion = {};
    answers.saveFailedQuestion = {};
}

// File > Save of a project whose photo files went missing or stopped holding pictures while it was open keeps
// the largest picture it holds of each, or the photo's name, and once the package is written an alert names each
// photo with the size it was kept at and why.
TEST_F(DocumentWindowTest, ASaveNamesThePhotosItCouldNotSaveFromTheirFiles) {
    const auto writePicture = [&](const QString& name, const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = dir.filePath(QStringLiteral("photos/") + name);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(image.save(file));
        return file;
    };
    const auto place = [](KXCanvas& page, const QString& file) {
        auto shape = std::make_shared<KXShape>();
        page.addGraph(shape);
        shape->setRelativeRect({0.1, 0.1, 0.4, 0.4});
        auto photo = std::make_shared<KXPhoto>();
        shape->setPhoto(photo);
        photo->setImagePath(file);
    };
    const QString package = dir.filePath(QStringLiteral("Album.vrtp3"));
    {
        KXProject project;
        auto second = std::make_shared<KXCanvas>();
        project.createNewLayerWithCanvas(second);
        place(*project.canvasAtIndex(0), writePicture(QStringLiteral("big.jpg"), {2000, 1500}));
        place(*second, writePicture(QStringLiteral("gone.jpg"), {800, 600}));
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    // The first page's photo is shown large, a small photo is placed beside it; the second page is never shown.
    const QString big = package + QStringLiteral("/Data/big.jpg");
    ASSERT_FALSE(KXCacheManager::cacheManager().cacheWithPath(big)->largeImage().isNull());
    const QString small = writePicture(QStringLiteral("small.png"), {300, 200});
    place(*window->project()->currentCanvas(), small);
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    ASSERT_TRUE(QFile::remove(big));
    ASSERT_TRUE(QFile::remove(package + QStringLiteral("/Data/gone.jpg")));
    QFile overwritten(small);
    ASSERT_TRUE(overwritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    overwritten.write("not a picture");
    overwritten.close();

    std::vector<kx::Alert> shown;
    QSize writtenWhenShown;
    answers.otherAlert = [&](const kx::Alert& alert) {
        shown.push_back(alert);
        writtenWhenShown = QImageReader(big).size();
        return kx::AlertAnswer{0, false};
    };
    action(window, "Save")->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].style, kx::Alert::Style::Warning);
    EXPECT_EQ(shown[0].message, QStringLiteral("The project was saved, but some photos could not be saved from their files "
                                               "because the files are missing or hold no picture that can be read."));
    EXPECT_EQ(shown[0].informative,
              QStringLiteral("“big.jpg” was saved at 1200 × 900 pixels instead of 2000 × 1500 because its file is missing.\n"
                             "“small.png” was saved whole at 300 × 200 pixels from the picture in memory because its file "
                             "holds no picture that can be read.\n"
                             "“gone.jpg” was saved without its picture because its file is missing. "
                             "Put the file into the project’s Data folder as “gone.jpg” and it shows again."));
    EXPECT_EQ(writtenWhenShown, QSize(1200, 900)) << "the alert comes once the package is written";

    // A save that finds every file says nothing.
    shown.clear();
    window->project()->currentCanvas()->graphs().front()->setRelativeRect({0.2, 0.2, 0.4, 0.4});
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("photos/gone.jpg")), package + QStringLiteral("/Data/gone.jpg")));
    action(window, "Save")->trigger();
    EXPECT_TRUE(shown.empty());
}

// A photo of the package whose file another program spoilt while the project was open: an autosave, File > Save
// and File > Save As each write the picture the window holds of it in its place, and each save the person asked
// for names it.
TEST_F(DocumentWindowTest, EverySaveKeepsTheHeldPictureOfAPackagePhotoThatNoLongerReads) {
    const QString package = dir.filePath(QStringLiteral("Album.vrtp3"));
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = dir.filePath(QStringLiteral("photos/photo1.jpg"));
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(image.save(file));
        KXProject project;
        for (const double x : {0.05, 0.35, 0.65}) {
            auto shape = std::make_shared<KXShape>();
            project.canvasAtIndex(0)->addGraph(shape);
            shape->setRelativeRect({x, 0.3, 0.3, 0.3});
            auto photo = std::make_shared<KXPhoto>();
            shape->setPhoto(photo);
            photo->setImagePath(file);
        }
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    const QString inData = package + QStringLiteral("/Data/photo1.jpg");
    ASSERT_TRUE(processEventsUntil([&] { return !KXCacheManager::cacheManager().cacheWithPath(inData)->largeImage().isNull(); }));
    const auto spoil = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("sync: not downloaded\n");
    };
    spoil(inData);
    window->project()->currentCanvas()->graphs().front()->setRelativeRect({0.1, 0.1, 0.3, 0.3});
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));

    ASSERT_TRUE(document->autosave());
    const QString autosaved = document->autosavedContentsFileURL() + QStringLiteral("/Data/photo1.jpg");
    EXPECT_TRUE(processEventsUntil([&] { return QImageReader(autosaved).size() == QSize(640, 480); }));

    std::vector<kx::Alert> shown;
    answers.otherAlert = [&](const kx::Alert& alert) {
        shown.push_back(alert);
        return kx::AlertAnswer{0, false};
    };
    const QString told = QStringLiteral("“photo1.jpg” was saved whole at 640 × 480 pixels from the picture in memory because "
                                        "its file holds no picture that can be read.");
    action(window, "Save")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].informative, told);
    EXPECT_EQ(QImageReader(inData).size(), QSize(640, 480));

    spoil(inData);
    savePanelAnswer = dir.filePath(QStringLiteral("Second.vrtp3"));
    action(window, "SaveAs")->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].informative, told);
    EXPECT_EQ(QImageReader(savePanelAnswer + QStringLiteral("/Data/photo1.jpg")).size(), QSize(640, 480));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Edit > Undo and Redo act on the current page's undo manager, are enabled exactly when they can act and
// carry the step's name in their titles.
TEST_F(DocumentWindowTest, UndoAndRedoFollowTheCurrentPage) {
    const auto document = open(threePageProject(QStringLiteral("Undo.vrtp3")));
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    QAction* undo = action(window, "Undo");
    QAction* redo = action(window, "Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                     QKeySequence(QStringLiteral("Ctrl+Y"))}));
    const auto state = [&] { return std::make_tuple(undo->isEnabled(), undo->text(), redo->isEnabled(), redo->text()); };
    using State = std::tuple<bool, QString, bool, QString>;
    EXPECT_EQ(state(), (State{false, "&Undo", false, "&Redo"}));

    KXCanvas& page = *window->project()->currentCanvas();
    KXGraph& shape = *page.graphs().front();
    const kx::Rect before = shape.relativeRect();
    const kx::Rect moved{0.5, 0.5, 0.3, 0.25};
    shape.setRelativeRect(moved);
    ASSERT_TRUE(processEventsUntil([&] { return document->changeCount() == 1; }));
    EXPECT_EQ(state(), (State{true, "&Undo", false, "&Redo"}));
    page.undoManager().setActionName(QStringLiteral("Move"));
    window->validateUndoItems();
    EXPECT_EQ(state(), (State{true, "&Undo Move", false, "&Redo"}));

    // Another page has nothing to undo; coming back shows this page's step again.
    window->switchCanvasToIndex(1);
    EXPECT_EQ(state(), (State{false, "&Undo", false, "&Redo"}));
    window->switchCanvasToIndex(0);
    EXPECT_EQ(state(), (State{true, "&Undo Move", false, "&Redo"}));

    undo->trigger();
    EXPECT_EQ(shape.relativeRect(), before);
    EXPECT_EQ(state(), (State{false, "&Undo", true, "&Redo Move"}));
    EXPECT_EQ(document->changeCount(), 0);
    undo->trigger();  // nothing left: nothing happens
    EXPECT_EQ(shape.relativeRect(), before);
    redo->trigger();
    EXPECT_EQ(shape.relativeRect(), moved);
    EXPECT_EQ(state(), (State{true, "&Undo Move", false, "&Redo"}));
    EXPECT_EQ(document->changeCount(), 1);
}

// The title marks unsaved changes the desktop's way: the window is modified while the document has changes,
// and no longer once they are undone or saved.
TEST_F(DocumentWindowTest, TheTitleMarksUnsavedChangesUntilTheyAreUndoneOrSaved) {
    const auto document = open(threePageProject(QStringLiteral("Marked.vrtp3")));
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_TRUE(processEventsUntil([&] { return window->isVisible() && window->windowHandle(); }));
    // What the window system shows as the title.
    const auto shown = [&] { return window->windowHandle()->title(); };
    EXPECT_EQ(shown(), QStringLiteral("Marked"));
    EXPECT_FALSE(window->isWindowModified());

    window->project()->currentCanvas()->graphs().front()->setRelativeRect({0.5, 0.5, 0.3, 0.25});
    ASSERT_TRUE(processEventsUntil([&] { return document->isDocumentEdited(); }));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(shown(), QStringLiteral("Marked*"));
    action(window, "Undo")->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(shown(), QStringLiteral("Marked"));
    action(window, "Redo")->trigger();
    EXPECT_EQ(shown(), QStringLiteral("Marked*"));
    action(window, "Save")->trigger();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(shown(), QStringLiteral("Marked"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// ---- saves that cannot be made ----

// Runs the document controller's autosaves on a clock of the test's own for the life of the object.
class AutosaveClock {
public:
    explicit AutosaveClock(kxtest::DesktopDouble& desktop) : m_desktop(desktop) {
        m_desktop.steadyClock = [this] { return m_now; };
        kx::DocumentController::shared().clockDidChange();
    }
    ~AutosaveClock() {
        m_desktop.steadyClock = {};
        kx::DocumentController::shared().clockDidChange();
    }
    // Moves the clock past the autosave delay and lets the autosave that is due run, to the end of its writing.
    void passTheDelay() {
        m_now += std::chrono::seconds(301);
        kx::DocumentController::shared().clockDidChange();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(processEventsUntil([] {
            const auto& documents = kx::DocumentController::shared().documents();
            return std::none_of(documents.begin(), documents.end(), [](const auto& d) { return d->isAutosaving(); });
        }));
    }

private:
    kxtest::DesktopDouble& m_desktop;
    std::chrono::milliseconds m_now{1'000'000};
};

// One edit of the document's current page, as one undo step.
void editPage(KXDocument& document, KXMainWindow& window) {
    KXCanvas* page = window.project()->currentCanvas();
    const std::int64_t before = document.changeCount();
    page->undoManager().beginUndoGrouping();
    page->addGraph(std::make_shared<KXShape>());
    page->undoManager().endUndoGrouping();
    EXPECT_TRUE(processEventsUntil([&] { return document.changeCount() != before; }));
}

QList<QMessageBox*> autosaveAlerts(QWidget* window) {
    return window->findChildren<QMessageBox*>(QStringLiteral("AutosaveFailedAlert"));
}

TEST_F(DocumentWindowTest, AnAutosaveThatFailsIsShownOnceOnItsWindowWithTheReasonAndLeavesThePackage) {
    const QString autosaveFolder = dir.filePath(QStringLiteral("Autosave"));
    // The files of the autosaved packages, relative to their slots.
    const auto autosavedFiles = [&] {
        QStringList files;
        for (const QString& path : folderDigest(autosaveFolder).keys())
            if (path.contains(QStringLiteral(".vrtp3/")))
                files << path.section(QLatin1Char('/'), 1);
        return files;
    };
    AutosaveClock clock(desktop);
    const QString package = threePageProject(QStringLiteral("Trip.vrtp3"));
    const QMap<QString, QByteArray> before = folderDigest(package);
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);

    auto disk = std::make_unique<kxtest::FullDisk>(0);
    editPage(*document, *window);
    clock.passTheDelay();
    QList<QMessageBox*> shown = autosaveAlerts(window);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_EQ(shown[0]->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown[0]->text(), kx::localized(QStringLiteral("AutosaveFailed")).arg(QStringLiteral("Trip")));
    EXPECT_TRUE(shown[0]->informativeText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << shown[0]->informativeText().toStdString();
    EXPECT_EQ(folderDigest(package), before);
    EXPECT_EQ(autosavedFiles(), QStringList());
    EXPECT_TRUE(document->isDocumentEdited());

    // It keeps failing, and the person is not told again, whether or not they closed the message.
    shown[0]->close();
    QCoreApplication::processEvents();
    for (int round = 0; round < 2; ++round) {
        editPage(*document, *window);
        clock.passTheDelay();
    }
    EXPECT_TRUE(autosaveAlerts(window).isEmpty());
    EXPECT_EQ(folderDigest(package), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();

    // With room again, the autosave goes through; a later failure is told again and leaves that autosave.
    disk.reset();
    clock.passTheDelay();
    EXPECT_TRUE(autosaveAlerts(window).isEmpty());
    EXPECT_TRUE(autosavedFiles().contains(QStringLiteral("Trip.vrtp3/info.xml"))) << autosavedFiles().join(", ").toStdString();
    const QMap<QString, QByteArray> autosaved = folderDigest(autosaveFolder);
    disk = std::make_unique<kxtest::FullDisk>(0);
    editPage(*document, *window);
    clock.passTheDelay();
    EXPECT_EQ(autosaveAlerts(window).size(), 1);
    EXPECT_EQ(folderDigest(autosaveFolder), autosaved);
    EXPECT_EQ(folderDigest(package), before);
}

// A save as (or save to) into the project being saved is refused with a message, on the save road whoever
// asks for it, and in File > Save As's panel, which stays open for another name; the package is left whole.
TEST_F(DocumentWindowTest, ASaveAsIntoTheProjectBeingSavedIsRefusedWithAMessage) {
    const QString package = threePageProject(QStringLiteral("In.vrtp3"));
    const auto document = open(package);
    ASSERT_TRUE(document);
    KXMainWindow* window = windowOf(*document);
    ASSERT_NE(window, nullptr);
    editPage(*document, *window);
    const QMap<QString, QByteArray> before = folderDigest(package);
    for (const kx::SaveOperationType operation : {kx::SaveAsOperation, kx::SaveToOperation})
        for (const QString& inside : {package + QStringLiteral("/info.xml"), package + QStringLiteral("/Data/x.vrtp3"),
                                      package + QStringLiteral("/QuickLook")}) {
            SCOPED_TRACE(testing::Message() << inside.toStdString() << ", save kind " << operation);
            QString error;
            EXPECT_FALSE(document->saveToURL(inside, operation, &error));
            EXPECT_EQ(error, kx::localized(QStringLiteral("SaveInsideProject")).arg(inside, package));
            EXPECT_EQ(folderDigest(package), before);
            EXPECT_EQ(document->fileURL(), package);
        }

    // The names typed in the panel, one after the other, and the messages it showed. A place inside another
    // project is refused as well, with the reason the save gives.
    const QString outside = dir.filePath(QStringLiteral("Out.vrtp3"));
    const QString other = threePageProject(QStringLiteral("Other.vrtp3"));
    const QMap<QString, QByteArray> otherBefore = folderDigest(other);
    QStringList typed{package + QStringLiteral("/Data/x.vrtp3"), QStringLiteral("In.vrtp3/Data/y"), QStringLiteral("In.vrtp3/Copy"),
                      QStringLiteral("Other.vrtp3/Data/Copy"), outside};
    QStringList messages;
    QObject answering;  // answers still due when the test ends go with it
    std::function<void()> answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (typed.isEmpty() && !box)
            return;
        // The next answer is due before this one opens a message that runs its own event loop.
        QTimer::singleShot(10, &answering, answer);
        if (box) {
            messages << box->text();
            box->accept();
        } else if (auto* panel = qobject_cast<kx::SavePanel*>(modal)) {
            panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed.takeFirst());
            panel->accept();
        }
    };
    QTimer::singleShot(10, &answering, answer);
    kx::WidgetDesktop widgets;  // the real panel and message boxes
    const kx::DesktopScope realPanel(widgets);
    action(window, "SaveAs")->trigger();

    ASSERT_EQ(messages.size(), 4) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], kx::localized(QStringLiteral("SaveInsideProject")).arg(package + QStringLiteral("/Data/x.vrtp3"), package));
    EXPECT_EQ(messages[1], kx::localized(QStringLiteral("SaveInsideProject")).arg(package + QStringLiteral("/Data/y.vrtp3"), package));
    EXPECT_EQ(messages[2], kx::localized(QStringLiteral("SaveInsideProject")).arg(package + QStringLiteral("/Copy.vrtp3"), package));
    EXPECT_EQ(messages[3], kx::localized(QStringLiteral("SaveInsidePackage"))
                               .arg(QFileInfo(other).absolutePath() + QStringLiteral("/Other.vrtp3/Data/Copy.vrtp3"),
                                    QFileInfo(other).canonicalFilePath()));
    EXPECT_EQ(folderDigest(other), otherBefore);
    EXPECT_EQ(folderDigest(package), before);
    EXPECT_EQ(document->fileURL(), outside);
    EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/info.xml")).isFile());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    QString error;
    EXPECT_TRUE(KXProject::initWithPath(package, &error)) << error.toStdString();
}

}  // namespace
