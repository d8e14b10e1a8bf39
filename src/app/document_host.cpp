/*
 * Supplies the document layer with the application's own window types. It builds main window
 * controllers bound to the delegate, a loading window made from the progress sheet, template
 * choosers from an injected factory, and the missing-resources sheet. Each call builds a fresh
 * object; only the main window controller is returned as a shared pointer, and the rest are handed
 * over as unique pointers.
 */
#include "app/document_host.h"

#include "app/app_delegate.h"
#include "app/main_window.h"
#include "controls/progress_sheet.h"
#include "document/template_chooser.h"
#include "library/missing_resources_sheet.h"

#include <QDialog>

namespace {

// The progress sheet as a window of its own, with an indeterminate bar and no Cancel.
class ProgressLoadingWindow final : public KXLoadingWindow {
public:
    // Loads the sheet at construction so that window() is ready before the first show.
    ProgressLoadingWindow() { m_sheet.loadWindow(); }
    void show(const QString& tip) override {
        // The state is reset on every show because the same sheet serves each show and hide.
        m_sheet.setIndeterminate(true);
        m_sheet.setIsCancelled(false);
        m_sheet.setCanCancel(false);
        m_sheet.setTip(tip);
        QDialog* window = m_sheet.window();
        window->show();
        window->raise();
        window->activateWindow();
    }
    void hide() override { m_sheet.window()->hide(); }

private:
    KXProgressBarController m_sheet;
};

}  // namespace

KXAppDocumentHost::KXAppDocumentHost(AppDelegate* delegate, TemplateChooserFactory templateChooser)
    : m_delegate(delegate), m_templateChooser(std::move(templateChooser)) {}

std::shared_ptr<KXMainWindowController> KXAppDocumentHost::makeMainWindowController() {
    return std::make_shared<KXDocumentWindowController>(m_delegate);
}

std::unique_ptr<KXLoadingWindow> KXAppDocumentHost::makeLoadingWindow() {
    return std::make_unique<ProgressLoadingWindow>();
}

QString KXAppDocumentHost::ubiquityContainer() const {
    // Without a delegate, the container is an empty string.
    return m_delegate ? m_delegate->ubiquityContainer() : QString();
}

std::unique_ptr<KXTemplateChooser> KXAppDocumentHost::makeTemplateChooser() {
    // Without a factory, no chooser is made and null is returned.
    return m_templateChooser ? m_templateChooser() : nullptr;
}

std::unique_ptr<KXMissingResourcesSheet> KXAppDocumentHost::makeMissingResourcesSheet() {
    return std::make_unique<KXMissingResWindowController>();
}
