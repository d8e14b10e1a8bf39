// The application: starts the delegate and the document framework, opens one document on the project or
// template given on the command line (an untitled one with an empty project otherwise), offers the changes
// an autosave kept when it last ended without closing its documents and, once no window is left on the
// screen, closes the open documents and cleans up.
#include "app/app_delegate.h"
#include "app/document_host.h"
#include "app/first_window.h"
#include "app/first_window_report.h"
#include "app/launch.h"
#include "app/last_window.h"
#include "app/launch_warm_up.h"
#include "app/main_window.h"
#include "app/recovered_documents.h"
#include "app/welcome_window.h"
#include "controls/control_accessibility.h"
#include "controls/control_style.h"
#include "controls/key_order.h"
#include "controls/widget_desktop.h"
#include "document/document.h"
#include "document/version_info.h"
#include "document/window_pause.h"
#include "library/template_window_controller.h"
#include "model/model_classes.h"
#include "net/remote_image_fetcher.h"
#include "platform/foundation/user_defaults.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

int main(int argc, char** argv) {
    // Web pictures reach the image cache and the canvas through the network library, until after the
    // application object has ended the fetches still waiting.
    kx::NetRemoteImageFetcher remoteImages;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kollage"));
    QApplication::setDesktopFileName(QStringLiteral("org.kollage.Kollage"));
    // Alerts, choosers, addresses and the clock go through the desktop of windows for the program's life.
    kx::WidgetDesktop widgetDesktop;
    const kx::DesktopScope desktopScope(widgetDesktop);
    // Start-up timing leaves out the pause before the document window, and reports it apart.
    installFirstWindowReportIfRequested(app, [] {
        const double pause = firstWindowControllerPauseMs();
        return pause < 0 ? std::vector<std::pair<std::string, double>>{}
                         : std::vector<std::pair<std::string, double>>{{"window_pause_ms", pause}};
    });
    // One look for the titles of check boxes, radio buttons and pop-ups in every form.
    kx::controls::installApplicationStyle();
    // What assistive technologies read of the program's controls, and the name changes Qt does not tell them.
    kx::controls::installControlAccessibility();
    // Shortcuts act in the order of the keys, also while a screen reader's bridge holds the keys.
    kx::controls::keepShortcutsInKeyOrder();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out photo collages, cards and calendars."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("A project package or template to open."));
    parser.process(app);

    registerModelClasses();
    registerDocumentClasses();

    AppDelegate delegate;
    delegate.awakeFromNib();

    // The font menu is built once the document's first window is on the screen (the welcome window shown
    // before it does not count), so that reading the system's fonts does not hold that window back.
    callWhenFirstWindowShown(app, [&delegate] { delegate.applicationDidShowFirstWindow(); },
                             KXWelcomeController::isWelcomeWindow);

    KXDocument::registerDefaults();
    kx::DocumentController& documents = kx::DocumentController::shared();
    documents.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    documents.setAutosavingDelay(AppDelegate::kAutosavingDelay);
    // A document window starts from the template chooser.
    KXAppDocumentHost documentHost(&delegate, [] { return KXTemplateWindowController::templateWC(); });
    delegate.applicationDidFinishLaunching();

    // Changes an autosave kept when the application last ended without closing its documents are offered
    // first, before a document window could cover the question.
    const int recovered = offerRecoveredDocuments();

    const QStringList arguments = parser.positionalArguments();
    const KXLaunchRequest request = launchRequestForPath(arguments.isEmpty() ? QString() : arguments.first());
    std::shared_ptr<kx::Document> opened;
    if (!request.projPath.isEmpty()) {
        QString error;
        bool cancelled = false;
        opened = documents.openDocumentWithContentsOfURL(request.projPath, &error, &cancelled);
        if (!opened && !cancelled)
            documents.presentError(error.isEmpty() ? QStringLiteral("\"%1\" could not be opened.").arg(request.projPath)
                                                   : error);
    }
    if (!opened && (recovered == 0 || !request.templatePath.isEmpty())) {
        // A template folder, or nothing: a new untitled document (a template stays untitled). Documents
        // opened on recovered changes stand in for the empty one.
        auto document = std::make_shared<KXDocument>();
        document->setTemplatePath(request.templatePath);
        documents.addDocument(document);
        document->makeWindowControllers();
    }

    // The document window comes a moment later; what it will load is loaded in that pause.
    scheduleLaunchWarmUp(app);

    // Once no window is left (the last document closed and the welcome window gone), the program ends.
    KXLastWindowQuit lastWindow;
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    const int status = app.exec();
    // The windows go with their documents while the application object still exists.
    for (const auto& document : std::vector(documents.documents()))
        document->close();
    // Settings changed in the last moments are written before the program ends.
    kx::UserDefaults::standard().synchronize();
    return status;
}
