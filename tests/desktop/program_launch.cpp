/*
 * Starts the program in the test's own process the way a person does and hands back its windows.
 * The constructor registers the classes, loads the page sizes and installs the document factory
 * and host; launch() shows the welcome window and opens a new document whose window controllers
 * bring up the template chooser. shownChooseButton polls the top-level widgets for the chooser's
 * Choose button, and chooseAndWaitForDocumentWindow presses it through outside input and then
 * polls for a document window. launchDocumentWindow chains these three steps, and the destructor
 * undoes the setup before it drops the host.
 */
#include "desktop/program_launch.h"

#include "desktop/desktop_session.h"

#include "app/main_window.h"
#include "app/welcome_window.h"
#include "document/document.h"
#include "document/document_base.h"
#include "document/version_info.h"
#include "library/template_window_controller.h"
#include "model/model_classes.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace kxtest {

ProgramLaunch::ProgramLaunch() {
    registerModelClasses();
    registerDocumentClasses();
    // The page size catalogue, as the program loads it before its documents.
    m_delegate.awakeFromNib();
    KXDocument::registerDefaults();
    kx::DocumentController::shared().setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    m_host = std::make_unique<KXAppDocumentHost>(&m_delegate, [] { return KXTemplateWindowController::templateWC(); });
}

ProgramLaunch::~ProgramLaunch() {
    kx::DocumentController& documents = kx::DocumentController::shared();
    // Loops over a copy, so that close() changing the controller's list cannot disturb the loop.
    for (const auto& document : std::vector(documents.documents()))
        document->close();
    documents.setDocumentFactory({});
    if (KXWelcomeController* welcome = KXWelcomeController::sharedController())
        welcome->hide();
    // Lets the closing and hiding run their queued events while the host they may use still
    // exists.
    QApplication::processEvents();
    m_host.reset();
}

std::shared_ptr<KXDocument> ProgramLaunch::launch() {
    m_delegate.applicationDidFinishLaunching();
    auto document = std::make_shared<KXDocument>();
    kx::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    return document;
}

QPushButton* ProgramLaunch::shownChooseButton(int limitMs) {
    QPushButton* choose = nullptr;
    const bool shown = waitFor([&] {
        // Cleared on each poll, so a chooser hidden since the last poll leaves no stale button; if
        // several are visible, the last one found wins.
        choose = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("TemplateWindow") && widget->isVisible())
                choose = widget->findChild<QPushButton*>(QStringLiteral("btChoose"));
        // Ready only once the button is enabled and its window is exposed, because input sent
        // earlier would not reach it.
        return choose && choose->isEnabled() && choose->window()->windowHandle() &&
               choose->window()->windowHandle()->isExposed();
    }, limitMs);
    // Null on timeout even if the last poll found a button.
    return shown ? choose : nullptr;
}

KXMainWindow* ProgramLaunch::chooseAndWaitForDocumentWindow(QPushButton& choose, ChooseBy by, std::string* fault,
                                                            const KXMainWindow* existing) {
    if (by == ChooseBy::Pointer) {
        // The window manager places and stacks the new window before the click lands where a person aims.
        QTest::qWait(300);
        const QStringList at = screenPoint(choose, choose.rect().center());
        if (!playInput({QStringLiteral("mousemove"), at[0], at[1], QStringLiteral("click"), QStringLiteral("1")})) {
            *fault = "xdotool could not click Choose";
            return nullptr;
        }
    } else {
        // A person presses Return once the chooser has the keyboard.
        QWidget* chooser = choose.window();
        // Waits until Qt and the window manager both see the chooser as active; otherwise Return
        // could go to another window.
        if (!waitFor([&] { return chooser->isActiveWindow() && activeWindowOfWindowManager() == chooser->winId(); }, 5000)) {
            *fault = "the template chooser did not take the keyboard";
            return nullptr;
        }
        if (!playInput({QStringLiteral("key"), QStringLiteral("Return")})) {
            *fault = "xdotool could not press Return";
            return nullptr;
        }
    }
    KXMainWindow* window = nullptr;
    // The assignment inside the condition keeps the window the successful poll found.
    if (!waitFor([&] { return (window = shownDocumentWindow(existing)) && window->windowHandle()->isExposed(); }, 20000)) {
        *fault = "no document window came after Choose";
        return nullptr;
    }
    return window;
}

KXMainWindow* ProgramLaunch::launchDocumentWindow(std::shared_ptr<KXDocument>* document, std::string* fault) {
    *document = launch();
    QPushButton* choose = shownChooseButton();
    if (!choose) {
        *fault = "the template chooser did not come up with a template chosen";
        return nullptr;
    }
    return chooseAndWaitForDocumentWindow(*choose, ChooseBy::Pointer, fault);
}

KXMainWindow* ProgramLaunch::shownDocumentWindow(const KXMainWindow* existing) {
    // Answers the first visible match in top-level order; `existing` is skipped so a caller can
    // wait for a second window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<KXMainWindow*>(widget); window && window != existing && window->isVisible())
            return window;
    return nullptr;
}

}  // namespace kxtest
