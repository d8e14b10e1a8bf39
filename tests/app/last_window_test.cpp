// The program ends once no window is left on the screen: the last document closed and the welcome window
// gone, in either order; tool windows such as the colour dialog do not keep it running. Until then the
// welcome window still starts or opens a project.
#include "app/app_delegate.h"
#include "app/document_host.h"
#include "app/last_window.h"
#include "app/main_window.h"
#include "app/welcome_window.h"
#include "app_test_support.h"
#include "controls/color_panel.h"
#include "document/project.h"
#include "library/project_open_panel.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class LastWindowTest : public kxtest::WindowTest {
protected:
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        kx::UserDefaults::setStandardFilePath(dir.filePath(QStringLiteral("settings.conf")));
        kx::DocumentController& controller = kx::DocumentController::shared();
        controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
        answers.saveChangesQuestion = [](const QString&) { return kx::DocumentController::SaveChangesAnswer::DontSave; };
        // Windows other tests of this program left on the screen are no part of this one.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        delete KXWelcomeController::sharedController();
        kx::controls::KXColorPanel::shared().close();
        kxtest::closeDocumentsAndRestoreDefaults();
        kxtest::WindowTest::TearDown();
    }

    // An untitled document with unsaved changes, in its shown window.
    std::shared_ptr<KXDocument> editedDocument() {
        auto document = std::make_shared<KXDocument>();
        kx::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        EXPECT_TRUE(kxtest::processEventsUntil([&] { return windowOf(*document) && windowOf(*document)->isVisible(); }));
        document->updateChangeCount(kx::ChangeDone);
        return document;
    }
    static KXMainWindow* windowOf(const KXDocument& document) {
        auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
        return controller ? controller->window() : nullptr;
    }

    kxtest::DesktopDouble desktop;
    kxtest::DocumentQuestions answers{desktop};
    KXAppDocumentHost host{nullptr};
};

TEST_F(LastWindowTest, TheProgramEndsOnceTheLastDocumentAndTheWelcomeWindowHaveGone) {
    for (const bool welcomeFirst : {false, true}) {
        SCOPED_TRACE(welcomeFirst ? "welcome window closed first" : "document closed first");
        int quits = 0;
        KXLastWindowQuit watcher([&] { ++quits; });
        KXWelcomeController::showWelcomeWindow();
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        const std::shared_ptr<KXDocument> document = editedDocument();
        // The colour dialog is a tool window: it keeps nothing running.
        kx::controls::KXColorPanel::shared().orderFront();
        ASSERT_TRUE(kx::controls::KXColorPanel::shared().isVisible());

        const auto closeDocument = [&] {
            // The window's close box; the question before it is answered Don't Save.
            windowOf(*document)->close();
            ASSERT_TRUE(kxtest::processEventsUntil([&] { return document->isClosed(); }));
        };
        const auto closeWelcome = [&] {
            welcome->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
            ASSERT_FALSE(welcome->isVisible());
        };
        if (welcomeFirst)
            closeWelcome();
        else
            closeDocument();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, 0);
        if (welcomeFirst)
            closeDocument();
        else
            closeWelcome();
        EXPECT_TRUE(kxtest::processEventsUntil([&] { return quits == 1; }, 5000));
        kx::controls::KXColorPanel::shared().close();
    }
}

// Once the last document window has closed, the welcome window left on the screen still starts a new project
// (a new document, which begins at the template chooser) or opens one chosen in the open panel.
TEST_F(LastWindowTest, WithTheLastDocumentClosedTheWelcomeWindowStartsOrOpensAProject) {
    AppDelegate delegate;
    delegate.welcomeAction();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    kx::DocumentController& documents = kx::DocumentController::shared();
    {
        const std::shared_ptr<KXDocument> document = editedDocument();
        windowOf(*document)->close();
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return document->isClosed(); }));
    }
    ASSERT_TRUE(welcome->isVisible());
    ASSERT_TRUE(documents.documents().empty());
    const auto shownDocument = [&]() -> KXDocument* {
        if (documents.documents().size() != 1)
            return nullptr;
        auto* document = dynamic_cast<KXDocument*>(documents.documents().front().get());
        return document && windowOf(*document) && windowOf(*document)->isVisible() ? document : nullptr;
    };

    ASSERT_TRUE(welcome->newProjectButton()->isVisible());
    welcome->newProjectButton()->click();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return shownDocument() != nullptr; }));
    EXPECT_TRUE(shownDocument()->fileURL().isEmpty());
    shownDocument()->close();

    const QString package = dir.filePath(QStringLiteral("Chosen.vrtp3"));
    {
        KXProject project;
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    }
    desktop.answerDialog = [&](QObject* dialog) {
        auto* panel = qobject_cast<KXProjectOpenPanel*>(dialog);
        if (!panel)
            return int(QDialog::Rejected);
        panel->setChosenPath(package);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(welcome->openProjectButton()->isVisible());
    const std::size_t alerts = desktop.alerts.size();  // the question when the first window closed
    welcome->openProjectButton()->click();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return shownDocument() != nullptr; }, 5000))
        << documents.documents().size() << " documents; alerts: " << desktop.alertMessages().join(u'\n').toStdString();
    EXPECT_EQ(shownDocument()->fileURL(), package);
    EXPECT_EQ(desktop.alerts.size(), alerts) << desktop.alertMessages().join(u'\n').toStdString();
}

}  // namespace
