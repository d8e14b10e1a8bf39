// The program ends once no window is left on the screen: the last document closed and the welcome window
// gone, in either order; tool windows such as the colour dialog do not keep it running.
#include "app/document_host.h"
#include "app/last_window.h"
#include "app/main_window.h"
#include "app/welcome_window.h"
#include "app_test_support.h"
#include "controls/color_panel.h"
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

}  // namespace
