// File > New… of a document window starts a new project as the welcome window's New Project… does: the
// template chooser comes up for a new document, and the template chosen there opens in a new window, while
// the window the command came from keeps its project.
#include "app/document_host.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "document/document.h"
#include "document/project.h"
#include "document/template_chooser.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kxtest::processEventsUntil;

// A chooser with a window of its own, which the test answers as the person would: the chooser closes, then
// tells its delegate the template picked.
class TemplatePicker final : public KXTemplateChooser {
public:
    // Shared by the test and every picker the host makes: shown counts showWindow calls, delegate
    // is the last one set, and chooser is the latest picker still alive.
    struct Log {
        int shown = 0;
        QWidget window;
        KXTemplateWindowControllerDelegate* delegate = nullptr;
        TemplatePicker* chooser = nullptr;
    };
    explicit TemplatePicker(Log& log) : m_log(log) { m_log.chooser = this; }
    // Clears the pointer only if no newer picker has taken it, so destroying an older chooser
    // never hides a newer one.
    ~TemplatePicker() override {
        if (m_log.chooser == this)
            m_log.chooser = nullptr;
    }
    void setDelegate(KXTemplateWindowControllerDelegate* delegate) override { m_log.delegate = delegate; }
    void setCanOpenProject(bool) override {}
    // Shows the log's own 400 x 300 window, so the test can check that a chooser came up.
    void showWindow() override {
        ++m_log.shown;
        m_log.window.resize(400, 300);
        m_log.window.show();
    }
    void beginSheet(QWidget*) override {}
    // Closes first and then calls the delegate, in the order the person's choice takes; the host
    // must have set a delegate before this is called.
    void pick(const QString& folder, std::int64_t page) {
        m_log.window.hide();
        m_log.delegate->templateWindowControllerOpenTemplate(this, folder, page);
    }

private:
    Log& m_log;
};

class NewProjectCommandTest : public ::testing::Test {
protected:
    kxtest::ProjectHostDouble pages{kxtest::greyPageRendering};
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        kxtest::useDocumentControllerIn(dir);
        // Every alert not otherwise answered is recorded and answered with its escape button,
        // keeping its checkbox state; the test expects none at its end.
        answers.otherAlert = [this](const kx::Alert& alert) {
            alerts << alert.message;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), alert.checkboxChecked};
        };
    }
    void TearDown() override { kxtest::closeDocumentsAndRestoreDefaults(); }

    // A project package (or template folder) of `count` pages of 400 x 300 pixels.
    QString saved(const QString& name, int count) {
        // Drops the layers a new project starts with, so the package has exactly count pages (2
        // and 3 below, which the canvasCount checks tell apart).
        KXProject project;
        project.removeAllCanvasLayers();
        for (int i = 0; i < count; ++i) {
            auto canvas = std::make_shared<KXCanvas>();
            const KXSize size(400, 300, KXSizeUnitPixel, 72);
            canvas->setPageSize(&size);
            project.createNewLayerWithCanvas(canvas);
        }
        const QString path = dir.filePath(name);
        // Makes the parent folders, so that a nested name such as Cards/Birthday.tpl can be saved.
        QDir().mkpath(QFileInfo(path).path());
        QString error;
        EXPECT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
        return path;
    }
    // Null until the document has a window controller of this class, which the wait loops poll
    // for.
    static KXMainWindow* windowOf(const KXDocument& document) {
        auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
        return controller ? controller->window() : nullptr;
    }
    // The documents other than those listed.
    static std::vector<std::shared_ptr<KXDocument>> documentsBut(const std::vector<std::shared_ptr<KXDocument>>& known) {
        std::vector<std::shared_ptr<KXDocument>> others;
        for (const auto& document : kx::DocumentController::shared().documents()) {
            auto ours = std::dynamic_pointer_cast<KXDocument>(document);
            // Documents of other classes and those already known are left out, so after each way
            // exactly one new document is expected.
            if (ours && std::find(known.begin(), known.end(), ours) == known.end())
                others.push_back(ours);
        }
        return others;
    }

    QTemporaryDir dir;
    QStringList alerts;
    kxtest::DesktopDouble desktop;
    kxtest::DocumentQuestions answers{desktop};
    TemplatePicker::Log choosers;
    // choosers is declared before host, so it is built before the factory can use it and outlives
    // host.
    KXAppDocumentHost host{nullptr, [this] { return std::make_unique<TemplatePicker>(choosers); }};
};

TEST_F(NewProjectCommandTest, FileNewOpensTheChooserAndItsTemplateInANewWindow) {
    const QString package = saved(QStringLiteral("Mine.vrtp3"), 2);
    const QString folder = saved(QStringLiteral("Cards/Birthday.tpl"), 3);
    QString error;
    auto mine = std::dynamic_pointer_cast<KXDocument>(
        kx::DocumentController::shared().openDocumentWithContentsOfURL(package, &error));
    ASSERT_TRUE(mine) << error.toStdString();
    // The document opens its window asynchronously, so events are processed until that window is
    // visible.
    ASSERT_TRUE(processEventsUntil([&] { return windowOf(*mine) && windowOf(*mine)->isVisible(); }));
    KXMainWindow* window = windowOf(*mine);
    KXProject* project = window->project();
    ASSERT_EQ(project->canvasCount(), 2);

    // The command is found by object name, then checked as listed in File, titled New…, with a
    // mnemonic and the platform's standard New shortcut.
    QMenu* file = window->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
    ASSERT_TRUE(file);
    QAction* item = file->findChild<QAction*>(QStringLiteral("NewProject"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(file->actions().contains(item));
    EXPECT_EQ(kxtest::shownText(item), QStringLiteral("New…"));
    EXPECT_FALSE(QKeySequence::mnemonic(item->text()).isEmpty());
    EXPECT_EQ(item->shortcut(), QKeySequence(QKeySequence::New));

    struct Way {
        const char* name;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"Ctrl+N",
         [&] {
             window->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(window));
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : window, Qt::Key_N, Qt::ControlModifier);
         }},
        {"File > New…", [&] { item->trigger(); }},
    };
    // Grows by each document a way makes, so the second way finds only its own.
    std::vector<std::shared_ptr<KXDocument>> known{mine};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Taken before running, so the wait asks for exactly one more showWindow and a picker
        // still alive.
        const int shown = choosers.shown;
        way.run();
        ASSERT_TRUE(processEventsUntil([&] { return choosers.shown == shown + 1 && choosers.chooser; }));
        EXPECT_TRUE(choosers.window.isVisible());
        const auto made = documentsBut(known);
        ASSERT_EQ(made.size(), 1u);
        const std::shared_ptr<KXDocument> fresh = made.front();
        known.push_back(fresh);

        // Picks page 1 of the 3-page template; the wait ends once the new document's window shows
        // all 3 pages.
        choosers.chooser->pick(folder, 1);
        ASSERT_TRUE(processEventsUntil([&] {
            KXMainWindow* shownWindow = windowOf(*fresh);
            return shownWindow && shownWindow->isVisible() && shownWindow->project()->canvasCount() == 3;
        }));
        KXMainWindow* newWindow = windowOf(*fresh);
        EXPECT_NE(newWindow, window);
        // The new window opens at the page picked, and its document has no file URL, while mine
        // keeps package.
        EXPECT_EQ(newWindow->project()->currentIndex(), 1);
        EXPECT_TRUE(fresh->fileURL().isEmpty());
        // The window the command came from keeps its project.
        EXPECT_EQ(window->project(), project);
        EXPECT_EQ(project->canvasCount(), 2);
        EXPECT_EQ(mine->fileURL(), package);
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
}

}  // namespace
