// The application's side of the document: document windows of the application's kind, the loading window
// shown while one is built, the delegate's cloud container and the missing-resources sheet. Installed for
// its own lifetime.
#pragma once

#include "document/document.h"

class AppDelegate;

class KXAppDocumentHost final : public KXDocumentHost {
public:
    // The delegate (not owned, may be null) must outlive the windows made.
    explicit KXAppDocumentHost(AppDelegate* delegate);

    std::shared_ptr<KXMainWindowController> makeMainWindowController() override;
    std::unique_ptr<KXLoadingWindow> makeLoadingWindow() override;
    QString ubiquityContainer() const override;
    // The sheet of the content library that lists what a load could not find.
    std::unique_ptr<KXMissingResourcesSheet> makeMissingResourcesSheet() override;

private:
    AppDelegate* m_delegate;
    KXDocumentHostScope m_scope{*this};
};
