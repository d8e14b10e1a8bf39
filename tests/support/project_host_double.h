// A host of the document for tests that set what a project asks of the application: the renderer of its
// Quick Look pictures, the missing-resources sheet and the reader of the XML project format. What it leaves
// empty, and the windows of documents, are left to the host installed before it. It installs itself for its
// own lifetime and puts back the host that was there before.
#pragma once

#include "document/document.h"

#include <functional>
#include <memory>
#include <utility>

namespace kxtest {

class ProjectHostDouble final : public KXDocumentHost {
public:
    ProjectHostDouble() = default;
    explicit ProjectHostDouble(KXProject::PageRenderer pages) : renderer(std::move(pages)) {}
    ProjectHostDouble(const ProjectHostDouble&) = delete;
    ProjectHostDouble& operator=(const ProjectHostDouble&) = delete;

    KXProject::PageRenderer renderer;
    std::function<std::unique_ptr<KXMissingResourcesSheet>()> makeSheet;
    KXProject::XMLProjectReader xmlReader;

    KXProject::PageRenderer pageRenderer() const override { return renderer; }
    std::unique_ptr<KXMissingResourcesSheet> makeMissingResourcesSheet() override {
        return makeSheet ? makeSheet() : nullptr;
    }
    KXProject::XMLProjectReader xmlProjectReader() const override { return xmlReader; }

    std::shared_ptr<KXMainWindowController> makeMainWindowController() override {
        return m_below ? m_below->makeMainWindowController() : nullptr;
    }
    std::unique_ptr<KXLoadingWindow> makeLoadingWindow() override {
        return m_below ? m_below->makeLoadingWindow() : nullptr;
    }
    QString ubiquityContainer() const override { return m_below ? m_below->ubiquityContainer() : QString(); }

private:
    KXDocumentHost* m_below = KXDocumentHost::shared();
    KXDocumentHostScope m_scope{*this};
};

}  // namespace kxtest
