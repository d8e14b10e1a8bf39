// The program as a person starts it, in the test's own process: the application delegate and its welcome
// window, the document framework with the application's document host, and a new document that starts from
// the template chooser, whose Choose button the person clicks or takes with Return. The desktop tests drive the windows this
// makes, so that they see what the start-up adds around a document window (the welcome window beside it,
// the delegate's filters, the template's page layout).
#pragma once

#include "app/app_delegate.h"
#include "app/document_host.h"
#include "controls/widget_desktop.h"

#include <memory>
#include <string>

class KXDocument;
class KXMainWindow;
class QPushButton;

namespace kxtest {

class ProgramLaunch {
public:
    // Registers the model and document classes, loads the page sizes and sets the document factory; the
    // windows come later.
    ProgramLaunch();
    // Closes the documents left open and hides the welcome window.
    ~ProgramLaunch();
    ProgramLaunch(const ProgramLaunch&) = delete;
    ProgramLaunch& operator=(const ProgramLaunch&) = delete;

    // The launch: the welcome window (as the delegate shows it when the program starts), then a new
    // untitled document, which starts from the template chooser.
    std::shared_ptr<KXDocument> launch();
    // The Choose button of the template chooser once it is on the screen and can be clicked, null when it
    // did not come within the time allowed.
    static QPushButton* shownChooseButton(int limitMs = 20000);
    // How a person takes the chooser's Choose button: a click of the pointer, or Return (the default
    // button) once the chooser has the keyboard.
    enum class ChooseBy { Pointer, Keys };
    // Takes the button; answers the document window (other than `existing`) once it is exposed, null when
    // none came (then `fault` says what was seen).
    static KXMainWindow* chooseAndWaitForDocumentWindow(QPushButton& choose, ChooseBy by, std::string* fault,
                                                        const KXMainWindow* existing = nullptr);
    // Both in one: a launch up to the document window of its template.
    KXMainWindow* launchDocumentWindow(std::shared_ptr<KXDocument>* document, std::string* fault);

    // A document window on the screen other than `existing`, if any.
    static KXMainWindow* shownDocumentWindow(const KXMainWindow* existing = nullptr);

    AppDelegate& delegate() { return m_delegate; }

private:
    kx::WidgetDesktop m_desktop;
    kx::DesktopScope m_desktopScope{m_desktop};
    AppDelegate m_delegate;
    std::unique_ptr<KXAppDocumentHost> m_host;
};

}  // namespace kxtest
