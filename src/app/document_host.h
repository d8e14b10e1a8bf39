// The application's side of the document: document windows of the application's kind, the loading window
// shown while one is built, the delegate's cloud container and the missing-resources sheet. Installed for
// its own lifetime.
#pragma once

#include "document/document.h"

#include <functional>
#include <memory>

class AppDelegate;

class KXAppDocumentHost final : public KXDocumentHost {
public:
    using TemplateChooserFactory = std::function<std::unique_ptr<KXTemplateChooser>()>;
    // The delegate (not owned, may be null) must outlive the windows made. A document window starts from
    // the template chooser the factory makes (the application's chooser window); without one from none.
    explicit KXAppDocumentHost(AppDelegate* delegate, TemplateChooserFactory templateChooser = {});

    std::shared_ptr<KXMainWindowController> makeMainWindowController() override;
    std::unique_ptr<KXLoadingWindow> makeLoadingWindow() override;
    QString ubiquityContainer() const override;
    std::unique_ptr<KXTemplateChooser> makeTemplateChooser() override;
    // The sheet of the content library that lists what a load could not find.
    std::unique_ptr<KXMissingResourcesSheet> makeMissingResourcesSheet() override;

private:
    AppDelegate* m_delegate;
    TemplateChooserFactory m_templateChooser;
    KXDocumentHostScope m_scope{*this};
};
