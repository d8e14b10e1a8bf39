// Set-up of the tests that listen as a screen reader: the document-window set-up of the window tests, on a
// real X server under a window manager with the accessibility bridge on (desktop_session.sh), and a reader
// on the accessibility bus.
#pragma once

#include "app/app_test_support.h"
#include "app/document_host.h"
#include "key_walk.h"
#include "screen_reader.h"

#include "canvas/canvas_view.h"
#include "model/graph.h"
#include "support/qt_message_check.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <memory>
#include <optional>

namespace kxtest {

class ScreenReaderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_lateRegistry.emplace(
            QStringLiteral("^QSpiApplication::(keyEventError .*NoReply|notifyKeyboardListenerCallback with no queued "
                           "key)"),
            0);
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "run through tests/atspi/desktop_session.sh, which gives the test a desktop with a screen reader's bus";
        // The bridge to the accessibility bus is made on the first question about accessibility; it joins the
        // bus once the reader has started it.
        QAccessible::isActive();
        reader = &ScreenReader::censusOfTheRun();
        ASSERT_TRUE(reader->ready()) << reader->problem().toStdString();
        reader->startAfresh();
        listener = std::make_unique<ScreenReader>(ScreenReader::Kind::Listener);
        ASSERT_TRUE(listener->ready()) << listener->problem().toStdString();
    }
    void TearDown() override {
        handOnHeldKeys();
        closeDocumentsAndRestoreDefaults();
        listener.reset();
        m_lateRegistry.reset();
        WindowTest::TearDown();
    }

    // A document window shown and active, as a person finds it.
    std::unique_ptr<KXMainWindow> openActiveWindow() {
        auto window = openWindow();
        // Steps group by event as in the running program: the keys change values as a person's do.
        page(*window)->undoManager().setGroupsByEvent(true);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    // A document window of the application's own making on a new document that the document controller
    // holds, as File > New makes one (without the template chooser): it saves, and its title follows the
    // project. Shown and active.
    KXMainWindow* openDocumentWindow() {
        useDocumentControllerIn(dir);
        if (!m_documentHost)
            m_documentHost = std::make_unique<KXAppDocumentHost>(nullptr);
        auto document = std::make_shared<KXDocument>();
        kx::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        KXMainWindow* window = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<KXMainWindow*>(widget); shown && shown->isActiveWindow())
                    window = shown;
            return window != nullptr;
        }, 20'000)) << "no document window came";
        if (window)
            page(*window)->undoManager().setGroupsByEvent(true);
        return window;
    }
    // A photo file for the page, named as a person's photo would be.
    QString photoFile() {
        const QString path = dir.filePath(QStringLiteral("Beach.jpg"));
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        image.save(path, "JPEG");
        return path;
    }
    // A photo, a text, a calendar and a rectangle, each in a quarter of the page of its own.
    void fillPage(KXMainWindow& window) {
        KXCanvas* p = page(window);
        ASSERT_TRUE(window.addImageWithPath(photoFile()));
        window.addTextAction();
        window.addCalendarAction();
        window.chooseShapeAtIndex(3);
        QApplication::processEvents();
        const KXCanvas::GraphList graphs = p->graphs();
        ASSERT_EQ(graphs.size(), 4u);
        p->undoManager().beginUndoGrouping();
        for (std::size_t i = 0; i < graphs.size(); ++i)
            graphs[i]->setRelativeRect(kx::Rect(0.05 + 0.5 * double(i % 2), 0.05 + 0.5 * double(i / 2), 0.4, 0.4));
        p->undoManager().endUndoGrouping();
        window.preview()->deselectAllGraphs();
        QApplication::processEvents();
    }
    // The events the AT-SPI library refused while the test ran, and the children told as added at a wrong
    // index, as census faults.
    void countComplaints(Census& census) {
        census.badSignals << reader->complaints();
        census.misplaced << reader->misplacedChildren();
    }

    // The census of `window` (read afresh) and of what the listener heard of it.
    void censusOfWindowTree(const Heard& window, Census& census) {
        censusOfTree(window, census);
        censusOfHearing(*listener, window, census);
    }

    // Asks the application afresh; the census of trees and events.
    ScreenReader* reader = nullptr;
    // Listens as a running screen reader does, from its cache and the events; one for each test.
    std::unique_ptr<ScreenReader> listener;

private:
    // The bridge asks the accessibility registry about each key and waits a tenth of a second for its answer;
    // on a busy machine the registry answers later, and the bridge then hands the key on itself with a notice,
    // and another when the late answer comes. The key arrives once, as typed, either way: the notices tell of
    // the machine's load, not of a fault.
    std::optional<ExpectedQtWarning> m_lateRegistry;
    // Makes the document windows of openDocumentWindow().
    std::unique_ptr<KXAppDocumentHost> m_documentHost;
};

}  // namespace kxtest
