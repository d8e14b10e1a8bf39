// The project document: it records which package or template was opened, shows a loading window while the
// document window is built, hands every save to the document window controller (which owns the project),
// autosaves (into its slot of the autosave folder, never into its package) unless the user turned autosave
// off, and posts KXDocumentChanged for every change of its change count except the cleared and autosaved
// kinds.
//
// The document reaches the windows above it through KXDocumentHost, which the application implements and
// installs for its lifetime (tests install their own).
#pragma once

#include "document/document_base.h"
#include "document/project.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class KXDocument;
class KXTemplateChooser;

// Posted by the document (object: the document, no user info) for every counted change.
inline const QString KXDocumentChanged = QStringLiteral("KXDocumentChanged");
// User setting: YES turns autosave off.
inline const QString KXDisableAutoSave = QStringLiteral("KXDisableAutoSave");

// The controller of a document window; it owns the project of the window.
class KXMainWindowController : public kx::WindowController {
public:
    // Sets the window up for the document and loads its project (the document's projPath, else its
    // templatePath at its pageIndex, else an empty project), hands the current page's undo manager to the
    // document, then runs the block (when given). An untitled document's window may put its template chooser
    // on the screen first and be set up (running the block) from the event loop shortly after; a controller
    // closed before then never runs it.
    virtual void initWindowWidthDocument(KXDocument* document, std::function<void()> block) = 0;
    // Has the project write its package; after a successful save or save as it clears the document's change
    // count. A save to or an autosave writes a copy and leaves the count, so the document stays edited.
    // Returns the project's answer; on failure *error (when given) says why, with the system's reason.
    virtual bool saveProjectToPath(const QString& path, KXSaveOperation operation, QString* error) = 0;
    // Shows the template chooser: in its own window (YES) or as a sheet on the document window.
    virtual void showTemplates(bool ownWindow) = 0;
    // Whether the document's window is not on the screen yet because the template chooser it starts from
    // waits, in its own window, for the person's first choice.
    virtual bool waitsAtChooser() const { return false; }
    // Brings that chooser to the front.
    virtual void bringChooserToFront() {}
};

// The window that says a document is opening while its window is built.
class KXLoadingWindow {
public:
    virtual ~KXLoadingWindow() = default;
    // Shows the window with the tip under an indeterminate bar that cannot be cancelled.
    virtual void show(const QString& tip) = 0;
    virtual void hide() = 0;
};

// What the document asks of the application above it: the windows it shows and the folder of the cloud
// container. One host is installed at a time (KXDocumentHostScope); without one a document has no windows.
class KXDocumentHost {
public:
    virtual ~KXDocumentHost() = default;
    // Makes a new controller of a document window (the real one, or a test's); null when there is none.
    virtual std::shared_ptr<KXMainWindowController> makeMainWindowController() = 0;
    // Makes the loading window of a document being opened; null shows none.
    virtual std::unique_ptr<KXLoadingWindow> makeLoadingWindow() { return nullptr; }
    // The folder of the application's cloud container; empty when there is none.
    virtual QString ubiquityContainer() const { return {}; }
    // Makes a new template chooser, which a document window starts from; null when there is none. Every
    // call makes a new one: a document window keeps the chooser it made.
    virtual std::unique_ptr<KXTemplateChooser> makeTemplateChooser();

    // What a project asks of the application. An empty answer leaves the question to the host installed
    // before this one; with no host answering, the project uses its own (KXProject::pageRenderer(), no
    // sheet, the built-in reader of the XML project format).
    // The renderer of the pages' pictures in the Quick Look files.
    virtual KXProject::PageRenderer pageRenderer() const { return {}; }
    // Makes the sheet that lists the images a load could not find.
    virtual std::unique_ptr<KXMissingResourcesSheet> makeMissingResourcesSheet() { return nullptr; }
    // The reader of the files of the XML project format.
    virtual KXProject::XMLProjectReader xmlProjectReader() const { return {}; }

    // The host installed last; null when none is.
    static KXDocumentHost* shared();
    // Asks the installed hosts, the last installed first, until the question answers true.
    static void askInstalled(const std::function<bool(KXDocumentHost& host)>& question);
    // Counts the installations and removals of hosts, so that what was drawn through one host's renderer
    // is not taken for another's.
    static std::uint64_t installCount();
};

// Installs a host for its own lifetime and puts back the one before. Documents are made at any depth of the
// program (by the document controller, a duplicate, a reopened autosave), so their host is the one process-wide
// setting of the document: the application installs it once, a test for its own scope.
class KXDocumentHostScope {
public:
    explicit KXDocumentHostScope(KXDocumentHost& host);
    ~KXDocumentHostScope();
    KXDocumentHostScope(const KXDocumentHostScope&) = delete;
    KXDocumentHostScope& operator=(const KXDocumentHostScope&) = delete;

private:
    friend class KXDocumentHost;
    KXDocumentHost* m_host;
    KXDocumentHostScope* m_previous;
};

// Writes the project package for a kind of save, keeping the open project where it was for the kinds that
// write a copy: after a save to or an autosave elsewhere the project's path and the image paths of its
// pages are those it had before, untouched (the copy's archive names where the copy holds its images: its
// own "Data", or for an autosave the document's own package). No save leaves an undo
// step or counts as an edit of a page. The document window controller saves through it.
bool saveProjectForOperation(KXProject& project, const QString& path, KXSaveOperation operation,
                             QString* error = nullptr);

class KXDocument : public kx::Document {
public:
    KXDocument();
    ~KXDocument() override;

    // Registers the user settings the document reads (KXDisableAutoSave: NO).
    static void registerDefaults();
    // The accepted extensions, lower-case: four project packages and the template package "vrtpkg".
    static const QStringList& readableTypes();
    // Whether documents autosave: YES unless the user setting KXDisableAutoSave is YES.
    static bool autosavesInPlaceSetting();

    QString projPath() const { return m_projPath; }
    void setProjPath(const QString& path) { m_projPath = path; }
    QString templatePath() const { return m_templatePath; }
    void setTemplatePath(const QString& path) { m_templatePath = path; }
    std::int64_t pageIndex() const { return m_pageIndex; }
    void setPageIndex(std::int64_t index) { m_pageIndex = index; }
    std::shared_ptr<KXMainWindowController> mainWC() const { return m_mainWC; }
    // The loading window; present only while a document with a path is being opened.
    KXLoadingWindow* loadingWindow() const { return m_loadingWindow.get(); }

    // Records the path when its extension (in any letter case) is accepted; nothing is read here. The file
    // type is the extension, "vrtp3" for a template package (the document saves a project).
    bool readFromURL(const QString& path, const QString& type, QString* error) override;
    // A document opened from a template package stays untitled.
    bool isStartedFromTemplate() const override { return m_projPath.isEmpty() && !m_templatePath.isEmpty(); }
    // A new project still at its template chooser, untitled and unchanged.
    bool isUntouchedNew() const override;
    void makeWindowControllers() override;
    // Shows the loading window and builds the window controller a tenth of a second later.
    void loadMainWindowController();
    void showLoadingWindow();
    void _loadMainWindow();

    // The save road: other open documents of the same file are closed first (one with unsaved changes only
    // when the user agrees to discard them), then the window controller saves the project.
    bool writeSafelyToURL(const QString& path, const QString& type, kx::SaveOperationType operation,
                          QString* error) override;
    void updateChangeCount(kx::DocumentChangeType change) override;
    bool autosavesInPlace() const override { return autosavesInPlaceSetting(); }

    // Offers the project packages in the save chooser (a project package is saved, with the document's own
    // project extension, "vrtp3" for a document started from a template), treats every accepted extension
    // as a package, and starts in the cloud container's "Documents" folder when there is one; always true.
    bool prepareSaveChooser(kx::FileChooser& chooser) override;
    // Besides the document's own package, a place inside any other project package or template (its
    // "Data" too): a package is never written inside another, whose next save would throw it away.
    QString saveRefusal(const QString& path) const override;
    // Opens a duplicate of the document, or presents the error.
    void duplicateDocument();

    void close() override;

protected:
    std::shared_ptr<kx::Document> makeDocumentOfSameClass() const override;

private:
    QString m_projPath;
    QString m_templatePath;
    std::int64_t m_pageIndex = 0;
    std::shared_ptr<KXMainWindowController> m_mainWC;
    std::unique_ptr<KXLoadingWindow> m_loadingWindow;
    // Ends the delayed building of the window controller when the document goes away first.
    QObject m_context;
};
