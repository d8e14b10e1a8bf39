// A small document framework: open documents, their change count, the kinds of save, autosave and duplicate.
//
// A document knows the file it belongs to (a local path), counts its unsaved changes and follows an undo
// manager whose steps count as changes. Every save goes through one road, saveToURL(), which marks the
// document busy while it runs and hands the writing to writeSafelyToURL(), implemented by the document class.
//
// Autosave: after the first change that has not been autosaved, the document controller autosaves the
// document once the autosaving delay has passed (300 seconds in the application; 0 turns autosave off).
// Every autosave goes elsewhere, into the document's own slot of the autosave folder (document_autosave.h),
// never into the document's file: that file changes only when the person saves, so closing without saving
// leaves it exactly as it was. The slot goes when the document is saved, when its changes are discarded or
// when it closes with nothing unsaved; after a crash it stays, and the next start can open it again
// (DocumentController::reopenAutosave). An autosave never runs while the document is busy (a save, or a
// render marked with DocumentActivity): it waits until the document is idle again. Time comes from a clock
// that tests may set through the desktop.
//
// Open documents are told apart by their files: two paths name the same file exactly when their canonical
// forms are equal (letter case counts, as it does on Linux file systems).
//
// Across processes, a document that belongs to a file holds the file's lock (project_lock.h) from open to
// close. When another live process holds it, opening asks whether to open read-only, open anyway or not at
// all; when nobody can take it (a read-only disk, something else at the lock's name), whether to open
// read-only or not at all. A read-only document never writes its file (Save asks for another name). Before every save into its
// own file, a document compares the file's stamp with the one it recorded when it last read or wrote it, and
// asks before it replaces what someone else saved meanwhile.
//
// Main thread only.
#pragma once

#include "document/background_write.h"
#include "document/document_autosave.h"
#include "document/project_lock.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/same_file.h"

#include <QObject>

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class DocumentController;
class UndoManager;

// What happened to a document's content.
enum DocumentChangeType : int {
    ChangeDone = 0,
    ChangeUndone = 1,
    ChangeCleared = 2,
    ChangeAutosaved = 4,
    ChangeRedone = 5,
};

// Kinds of save: the first three are asked for by the user; the others are autosaves.
enum SaveOperationType : int {
    SaveOperation = 0,
    SaveAsOperation = 1,
    SaveToOperation = 2,
    AutosaveElsewhereOperation = 3,
    AutosaveInPlaceOperation = 4,
    AutosaveAsVersionOperation = 5,
};

inline bool isAutosave(SaveOperationType operation) {
    return operation >= AutosaveElsewhereOperation;
}

// How a document may use the file it opens: under the file's lock (null when another process holds it, or
// none can be made), and whether it must leave the file as it is.
struct FileAccess {
    std::shared_ptr<ProjectLock> lock;
    bool readOnly = false;
};

// Something that shows a document's window; the document keeps its window controllers.
class WindowController {
public:
    virtual ~WindowController() = default;
    // Brings the window to the front as the key window.
    virtual void showWindow() {}
    // Closes the window (the document is closing).
    virtual void close() {}
    // The window itself, on which messages about the document are shown; null when there is none.
    virtual QObject* documentWindow() const { return nullptr; }
    // The document has unsaved changes now, or no longer has any; also told once when the controller is added.
    virtual void documentEditedChanged(bool edited) { (void)edited; }
};

class Document : public std::enable_shared_from_this<Document> {
public:
    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- file ----
    // The file the document belongs to; empty for an untitled document.
    QString fileURL() const { return m_fileURL; }
    // A file other than the document's own lets go of its lock and its read-only state.
    void setFileURL(const QString& path);
    // The document belongs to the file as the access says, and records the file's stamp (what it reads
    // from the file is what the file holds now).
    void setFileURL(const QString& path, FileAccess access);
    // Whether the document was opened read-only: no save writes its file.
    bool isReadOnly() const { return m_readOnly; }
    // Whether the document holds its file's lock.
    bool holdsFileLock() const { return m_fileLock != nullptr; }
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    // Where the last autosave wrote the document; empty when none.
    QString autosavedContentsFileURL() const { return m_autosavedContentsFileURL; }
    void setAutosavedContentsFileURL(const QString& path) { m_autosavedContentsFileURL = path; }
    // The file's name without its extension, or the localised "Untitled".
    QString displayName() const;

    // Reads (or records) the document's content from a file; false with *error when it cannot.
    virtual bool readFromURL(const QString& path, const QString& type, QString* error) = 0;
    // Whether the file just read is only a starting point (a template): the document then stays untitled,
    // so no save or autosave ever writes over that file.
    virtual bool isStartedFromTemplate() const { return false; }
    // Whether the document is a new one the person has not begun: untitled, unchanged, and none of its
    // windows on the screen but the way it starts (a chooser it waits at). Another document opened then
    // takes its place.
    virtual bool isUntouchedNew() const { return false; }

    // ---- changes ----
    // Done and redone add one change, undone takes one away, cleared empties the count (the content is what
    // the document's file holds, so what an autosave kept is no longer needed and goes); autosaved changes
    // nothing here (the autosave bookkeeping is the controller's). Subclasses that override it pass the kinds
    // they want counted on to this implementation.
    virtual void updateChangeCount(DocumentChangeType change);
    std::int64_t changeCount() const { return m_changeCount; }
    bool isDocumentEdited() const { return m_changeCount != 0; }
    // Whether the content changed since it was last written to the document's file (or, for an untitled
    // document, to its autosaved copy); an undo back to the saved state after an autosave counts too, since
    // the file then holds the undone change.
    bool hasUnautosavedChanges() const;

    // The undo manager whose steps count as changes: a closed group counts as done, an undo as undone and a
    // redo as redone. Not owned; null follows nothing.
    void setUndoManager(UndoManager* undoManager);
    UndoManager* undoManager() const { return m_undoManager; }

    // ---- windows ----
    virtual void makeWindowControllers() {}
    void addWindowController(std::shared_ptr<WindowController> controller);
    const std::vector<std::shared_ptr<WindowController>>& windowControllers() const { return m_windowControllers; }
    void showWindows();

    // ---- saving ----
    // The save road of every kind of save. The document is busy while it runs; a save asked for while
    // another one of this document runs is refused, and so is a save (not an autosave) to a place that
    // saveRefusal refuses. After a successful save, save as or autosave in place the
    // document belongs to the path; save to and autosave elsewhere leave its file as it was. A successful
    // autosave records that the current changes are autosaved and reports ChangeAutosaved.
    bool saveToURL(const QString& path, SaveOperationType operation, QString* error = nullptr);
    // The kind of the save under way; false when none runs.
    bool isSaving(SaveOperationType* operation = nullptr) const {
        if (operation)
            *operation = m_saveOperation;
        return m_saving;
    }
    // Writes the document to the path for the kind of save; no inherited writing machinery is offered.
    virtual bool writeSafelyToURL(const QString& path, const QString& type, SaveOperationType operation,
                                  QString* error) = 0;
    // Saves to the document's own file, or asks for one (save as) when it has none or is read-only. When the
    // file changed since the document last read or wrote it, the user chooses first: Save Anyway, Save As
    // or Cancel (false, with no error).
    bool saveDocument(QString* error = nullptr);
    // Asks for a new path with the save panel and saves there (save as); false when the panel is cancelled.
    bool saveDocumentAs(QString* error = nullptr);
    // A save (or save as) the user asked for: a failure is shown in an alert that gives its reason, and a
    // failed Save offers Save As there; a cancelled save panel is no failure and shows nothing. Returns
    // whether the document was saved.
    bool saveDocumentPresentingError(bool saveAs = false);
    // Whether the document may close now. One with unsaved changes asks the user: Save saves it (asking
    // for a name when it is untitled) and allows the close only when that save succeeded; Don't Save
    // discards the changes (discardChanges) and allows it; Cancel refuses it.
    bool canCloseDocument();
    // The person threw the unsaved changes away: nothing autosaves them any more, and closing removes what
    // an autosave kept. The document's file is left as it is.
    void discardChanges() { m_changesDiscarded = true; }

    // Why the document may not be saved to the path, said to the person; empty when it may. Here: a place
    // inside the document's own file (a package), which the next save of that file would overwrite or throw
    // away. The save road and the save panel both ask this.
    virtual QString saveRefusal(const QString& path) const;
    // Sets up the chooser of a save as before it is shown (its folder, file types and packages); false
    // cancels the save as.
    virtual bool prepareSaveChooser(FileChooser& chooser) {
        (void)chooser;
        return true;
    }
    // Whether this document autosaves at all (into its slot of the autosave folder).
    virtual bool autosavesInPlace() const { return true; }
    // Autosaves now when there are unautosaved changes, autosave is on and the document is idle; when it is
    // busy the autosave waits for the end of the activity. Returns whether an autosave was written. An
    // autosave that the controller's schedule runs and that fails is shown on the document's window, once
    // until a save or autosave of the document succeeds again.
    bool autosave(QString* error = nullptr);
    // Whether an autosave that the controller's schedule began still writes its files off the window's
    // thread. The copy it replaces stays whole meanwhile; it is done with before the document saves,
    // autosaves again, duplicates, lets its slot go or closes.
    bool isAutosaving() const { return m_pendingAutosave != nullptr; }
    // Waits for that autosave, if any, and takes its outcome as an autosave's (a failure is shown as the
    // schedule's failures are).
    void finishPendingAutosave();

    // Marks the document busy (a save or a render of its content); autosaves wait while it is.
    void beginActivity();
    void endActivity();
    bool isBusy() const { return m_activityCount > 0; }

    // A new untitled document with the same content: this document is written elsewhere (an autosave
    // elsewhere into a new slot of the autosave folder) and a new document of the same class reads that copy
    // and keeps the slot as its own. Null with *error when it fails. The copy counts one change. This
    // document's file and content are untouched.
    std::shared_ptr<Document> duplicateAndReturnError(QString* error);

    // Closes the windows and leaves the document controller, without saving. What an autosave kept goes
    // with it when nothing is unsaved or the changes were discarded; otherwise it stays for the next start.
    virtual void close();
    bool isClosed() const { return m_closed; }

protected:
    // A new, empty document of the same class, for duplicate; null when the class cannot be duplicated.
    virtual std::shared_ptr<Document> makeDocumentOfSameClass() const { return nullptr; }

private:
    friend class DocumentController;
    // The count and the autosave bookkeeping of updateChangeCount, without telling the windows.
    void updateChangeCountOnly(DocumentChangeType change);
    void changeArrived();
    // The autosave itself; `background` lets its files be written off the window's thread.
    bool autosave(QString* error, bool background);
    // Waits for the autosave still writing and forgets its outcome (its slot is about to go).
    void dropPendingAutosave();
    // The package of the next autosave, in the document's slot (made on first use); empty with *error when
    // no slot can be made.
    QString autosaveTarget(QString* error);
    // The extension of the autosaved package: the file's, else the document's type.
    QString autosaveExtension() const;
    // Removes the slot and what it holds.
    void removeAutosave();

    QString m_fileURL;
    QString m_fileType;
    QString m_autosavedContentsFileURL;
    std::int64_t m_changeCount = 0;
    // Counts every change of the content (done, undone, redone); a save or autosave records the value it
    // wrote, so an undo after an autosave is written by the next autosave too.
    std::uint64_t m_changeGeneration = 0;
    std::uint64_t m_writtenGeneration = 0;
    UndoManager* m_undoManager = nullptr;
    NotificationToken m_undoTokens[3];
    std::vector<std::shared_ptr<WindowController>> m_windowControllers;
    int m_activityCount = 0;
    bool m_saving = false;
    SaveOperationType m_saveOperation = SaveOperation;
    bool m_closed = false;
    bool m_changesDiscarded = false;
    std::unique_ptr<AutosaveSlot> m_autosaveSlot;
    std::shared_ptr<ProjectLock> m_fileLock;
    bool m_readOnly = false;
    // The file's stamp when the document last read or wrote it; none for an untitled document.
    std::optional<PackageStamp> m_fileStamp;
    // When the next autosave is due (controller clock, milliseconds); negative when none is scheduled.
    std::int64_t m_autosaveDue = -1;
    bool m_autosaveWaiting = false;
    bool m_autosaveFailureShown = false;
    // The autosave whose files are being written off the window's thread: where, and the change it holds.
    struct PendingAutosave {
        std::unique_ptr<BackgroundWrite> write;
        QString path;
        std::uint64_t generation = 0;
    };
    std::unique_ptr<PendingAutosave> m_pendingAutosave;
    bool m_autosavesInBackground = false;
};

// Marks a document busy for its lifetime (a save or a render of its content).
class DocumentActivity {
public:
    explicit DocumentActivity(Document& document)
        : m_document(document.weak_from_this()), m_raw(&document), m_shared(!m_document.expired()) {
        m_raw->beginActivity();
    }
    ~DocumentActivity() {
        if (!m_shared || !m_document.expired())
            m_raw->endActivity();
    }
    DocumentActivity(const DocumentActivity&) = delete;
    DocumentActivity& operator=(const DocumentActivity&) = delete;

private:
    std::weak_ptr<Document> m_document;
    Document* m_raw;
    bool m_shared;  // a document held by shared pointers may go away during the activity
};

// The open documents of the application, and their autosaving.
class DocumentController : public QObject {
    Q_OBJECT
public:
    using DocumentFactory = std::function<std::shared_ptr<Document>()>;

    DocumentController();
    ~DocumentController() override;
    static DocumentController& shared();

    const std::vector<std::shared_ptr<Document>>& documents() const { return m_documents; }
    void addDocument(std::shared_ptr<Document> document);
    void removeDocument(Document* document);
    // The open document of the file (see isSameFile); null when none.
    std::shared_ptr<Document> documentForURL(const QString& path) const;

    // Makes the documents that files are opened in.
    void setDocumentFactory(DocumentFactory factory) { m_factory = std::move(factory); }
    // Opens a file: the document already open for it, or a new one that reads it, belongs to it (see
    // accessFile), joins the open documents and makes its windows. Null with *error when it cannot be
    // read; null with *cancelled set when the user chose not to open a file another process has open.
    std::shared_ptr<Document> openDocumentWithContentsOfURL(const QString& path, QString* error = nullptr,
                                                            bool* cancelled = nullptr);
    // How a document about to open the file may use it: the file's lock when it is free or stale; when
    // another live process holds it, the user chooses (askAboutFileInUse); when nobody can take it (a
    // read-only disk, something else at the lock's name), the file opens read-only as the user agrees
    // (askToOpenReadOnly). Nothing when they cancel.
    std::optional<FileAccess> accessFile(const QString& path);

    // Seconds from the first unautosaved change to the autosave; 0 turns autosaving off.
    double autosavingDelay() const { return m_autosavingDelay; }
    void setAutosavingDelay(double seconds);
    // The clock of the autosave schedule: the desktop's steady clock. After a test's clock jumps,
    // clockDidChange() lets the due autosaves run on the next turn of the event loop.
    std::chrono::milliseconds now() const;
    void clockDidChange();
    // Runs the autosaves that are due now; the timer calls it.
    void autosaveDueDocuments();

    // The folder of the documents' autosave slots (defaultAutosaveFolder() unless set).
    QString autosaveFolder() const;
    void setAutosaveFolder(const QString& folder) { m_autosaveFolder = folder; }
    // The autosaves that processes which ended without closing their documents left in the autosave folder.
    std::vector<RecoveredAutosave> recoveredAutosaves() const;
    // Opens a document on what an autosave left: it belongs to the document's own file (or stays untitled),
    // shows the autosaved content with its changes unsaved, and keeps the slot as its own, so that saving
    // writes the file and Don't Save leaves the file as it is. A document already open on that file gives
    // way when it holds no unsaved changes. The file is opened as accessFile says, and a save compares it
    // with its stamp as the autosave's record keeps it. Null with *error when the slot is taken or cannot be
    // read; null with *cancelled set when the person chose not to open the file (the slot stays).
    std::shared_ptr<Document> reopenAutosave(const RecoveredAutosave& recovered, QString* error = nullptr,
                                             bool* cancelled = nullptr);

    // The questions below are asked, and the errors shown, through the desktop (platform/foundation/desktop.h).
    // Asks the user whether another window's document with unsaved changes may be closed without saving,
    // because a save replaces its file ("Replace" or "Cancel").
    bool askToCloseEditedDocument(Document& document);
    // Asks the user, before a document with unsaved changes closes, whether to save it first; the default
    // button is Save.
    enum class SaveChangesAnswer { Save, DontSave, Cancel };
    SaveChangesAnswer askToSaveChanges(Document& document);
    // Asks the user what to do with a file that another process has open (the owner names it): open it
    // read-only, open it anyway or cancel.
    enum class FileInUseAnswer { OpenReadOnly, OpenAnyway, Cancel };
    FileInUseAnswer askAboutFileInUse(const QString& path, const ProjectLockOwner& owner);
    // Tells the user that the file can be opened read-only only, and why: open it read-only (true) or cancel.
    bool askToOpenReadOnly(const QString& path, const QString& reason);
    // Tells the user that a save of the document failed, and why, and offers Save As (true) besides OK.
    bool askToSaveElsewhere(Document& document, const QString& reason);
    // Asks the user, before a save, what to do with a document's file that changed since the document last
    // read or wrote it: save anyway, save as or cancel.
    enum class FileChangedAnswer { SaveAnyway, SaveAs, Cancel };
    FileChangedAnswer askAboutChangedFile(Document& document);
    // Shows an error to the user: the message, and below it the informative text (the reason).
    void presentError(const QString& message, const QString& informative = {});
    // Tells the user on the document's window, without stopping them, that its autosave failed and why; a
    // document without a window goes through presentError().
    void presentAutosaveError(Document& document, const QString& reason);
    // Asks for the path of a save as with the chooser that makeSaveChooser() describes; empty when
    // cancelled.
    QString runSavePanel(Document& document);
    // The chooser of a save as: it starts in the document's folder (the user's documents folder for an
    // untitled document) with the document's name; the document then sets its file types
    // (prepareSaveChooser). None when the document cancels the save as.
    std::optional<FileChooser> makeSaveChooser(Document& document);

private:
    friend class Document;
    void scheduleAutosave(Document& document);
    void armTimer();

    std::vector<std::shared_ptr<Document>> m_documents;
    DocumentFactory m_factory;
    double m_autosavingDelay = 0;
    QTimer m_timer;
    QString m_autosaveFolder;
};

}  // namespace kx
