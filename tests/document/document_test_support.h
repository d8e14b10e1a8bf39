// A document window controller for tests: it owns a project like the real one does, opens what the document
// recorded, follows the page's undo manager and saves through the project, and notes what it was asked.
#pragma once

#include "document/document.h"
#include "document/project.h"
#include "model/canvas.h"
#include "platform/foundation/undo_manager.h"
#include "support/event_wait.h"


#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kxtest {

class TestWindowController : public KXMainWindowController {
public:
    void initWindowWidthDocument(KXDocument* doc, std::function<void()> block) override {
        document = doc;
        QString error;
        if (!doc->projPath().isEmpty())
            project = KXProject::initWithPath(doc->projPath(), &error);
        else if (!doc->templatePath().isEmpty())
            project = KXProject::initWithPath(doc->templatePath(), &error);
        if (!project)
            project = std::make_unique<KXProject>();
        project->setCurrentIndex(std::max<std::int64_t>(0, std::min(doc->pageIndex(), project->canvasCount() - 1)));
        kx::UndoManager& undo = project->currentCanvas()->undoManager();
        undo.removeAllActions();
        doc->setUndoManager(&undo);
        ++setUps;
        if (block)
            block();
    }
    bool saveProjectToPath(const QString& path, KXSaveOperation operation, QString* error) override {
        saves.emplace_back(path, operation);
        if (duringSave)
            duringSave();
        if (failSaves) {
            if (error)
                *error = failReason;
            return false;
        }
        const bool ok = saveProjectForOperation(*project, path, operation, &lastError);
        if (!ok && error)
            *error = lastError;
        if (ok && operation <= KXSaveOperationSaveTo)
            document->updateChangeCount(kx::ChangeCleared);
        return ok;
    }
    void showTemplates(bool ownWindow) override { templatesShown.push_back(ownWindow); }
    void showWindow() override { ++windowShown; }
    void close() override { ++closed; }

    KXDocument* document = nullptr;
    std::unique_ptr<KXProject> project;
    std::vector<std::pair<QString, KXSaveOperation>> saves;
    std::vector<bool> templatesShown;
    std::function<void()> duringSave;
    QString lastError;
    bool failSaves = false;
    // What a failed save reports (nothing when empty).
    QString failReason;
    int setUps = 0;
    int windowShown = 0;
    int closed = 0;
};

// The loading window as a test sees it: what it shows and whether it is on screen.
class TestLoadingWindow : public KXLoadingWindow {
public:
    void show(const QString& shownTip) override {
        tip = shownTip;
        visible = true;
    }
    void hide() override { visible = false; }

    QString tip;
    bool visible = false;
};

// The document's host for tests: it makes test window controllers (kept in `windows`) and recording loading
// windows, and answers the cloud container the test sets. Installed for its own lifetime.
class TestDocumentHost : public KXDocumentHost {
public:
    std::shared_ptr<KXMainWindowController> makeMainWindowController() override {
        windows.push_back(std::make_shared<TestWindowController>());
        return windows.back();
    }
    std::unique_ptr<KXLoadingWindow> makeLoadingWindow() override { return std::make_unique<TestLoadingWindow>(); }
    QString ubiquityContainer() const override { return container; }

    std::vector<std::shared_ptr<TestWindowController>> windows;
    QString container;

private:
    KXDocumentHostScope m_scope{*this};
};

}  // namespace kxtest
