#include "document/document_base.h"

#include "document/package_leftovers.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/undo_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <limits>

namespace kx {

// ---- Document ----

Document::Document() = default;

Document::~Document() {
    // An autosave still writing finishes before what it writes for goes.
    if (m_pendingAutosave)
        m_pendingAutosave->write->wait(nullptr);
}

void Document::setFileURL(const QString& path) {
    const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!isSameFile(cleaned, m_fileURL)) {
        m_fileLock.reset();
        m_readOnly = false;
        m_fileStamp.reset();
    }
    m_fileURL = cleaned;
}

void Document::setFileURL(const QString& path, FileAccess access) {
    setFileURL(path);
    m_fileLock = std::move(access.lock);
    m_readOnly = access.readOnly && !m_fileURL.isEmpty();
    m_fileStamp.reset();
    if (!m_fileURL.isEmpty()) {
        // What a killed save left is cleared when the project is read; cleared now, that clearing is not
        // taken for a change made behind the window at its first save.
        tidyPackageLeftovers(m_fileURL);
        m_fileStamp = packageStamp(m_fileURL);
    }
}

QString Document::displayName() const {
    if (m_fileURL.isEmpty())
        return Bundle::main().localizedString(QStringLiteral("Untitled"));
    return QFileInfo(m_fileURL).completeBaseName();
}

void Document::updateChangeCount(DocumentChangeType change) {
    const bool wasEdited = isDocumentEdited();
    updateChangeCountOnly(change);
    if (isDocumentEdited() != wasEdited) {
        for (const auto& controller : std::vector(m_windowControllers))
            controller->documentEditedChanged(isDocumentEdited());
    }
}

void Document::updateChangeCountOnly(DocumentChangeType change) {
    switch (change) {
    case ChangeDone:
    case ChangeRedone:
        ++m_changeCount;
        break;
    case ChangeUndone:
        --m_changeCount;
        break;
    case ChangeCleared:
        // The content is what the document's file holds (just saved, or just opened in place of what was
        // shown): nothing new to write, so an autosave still pending for older edits must not run.
        m_changeCount = 0;
        m_writtenGeneration = m_changeGeneration;
        removeAutosave();
        return;
    case ChangeAutosaved:
        return;
    }
    ++m_changeGeneration;
    changeArrived();
}

bool Document::hasUnautosavedChanges() const {
    return m_changeGeneration != m_writtenGeneration;
}

void Document::changeArrived() {
    if (hasUnautosavedChanges() && !m_closed)
        DocumentController::shared().scheduleAutosave(*this);
}

void Document::setUndoManager(UndoManager* undoManager) {
    if (m_undoManager == undoManager)
        return;
    for (NotificationToken& token : m_undoTokens)
        token.reset();
    m_undoManager = undoManager;
    if (!undoManager)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only a step that the user made counts: the groups that undo and redo close belong to their own kinds,
    // and a group that closes empty recorded nothing.
    m_undoTokens[0] = center.addObserver(UndoManagerDidCloseUndoGroupNotification, undoManager, [this](const Notification&) {
        if (m_undoManager && m_undoManager->groupingLevel() == 0 && !m_undoManager->isUndoing() &&
            !m_undoManager->isRedoing() && m_undoManager->lastClosedGroupWasKept())
            updateChangeCount(ChangeDone);
    });
    m_undoTokens[1] = center.addObserver(UndoManagerDidUndoChangeNotification, undoManager,
                                         [this](const Notification&) { updateChangeCount(ChangeUndone); });
    m_undoTokens[2] = center.addObserver(UndoManagerDidRedoChangeNotification, undoManager,
                                         [this](const Notification&) { updateChangeCount(ChangeRedone); });
}

void Document::addWindowController(std::shared_ptr<WindowController> controller) {
    if (controller && std::find(m_windowControllers.begin(), m_windowControllers.end(), controller) == m_windowControllers.end())
    {
        m_windowControllers.push_back(controller);
        controller->documentEditedChanged(isDocumentEdited());
    }
}

void Document::showWindows() {
    for (const auto& controller : m_windowControllers)
        controller->showWindow();
}

QString Document::saveRefusal(const QString& path) const {
    return isInsideFile(path, m_fileURL) ? Bundle::main().localizedString(QStringLiteral("SaveInsideProject")).arg(path, m_fileURL)
                                         : QString();
}

bool Document::saveToURL(const QString& path, SaveOperationType operation, QString* error) {
    // One writer at a time: an autosave still writing is done with first.
    finishPendingAutosave();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file to save to");
        return false;
    }
    if (m_saving) {
        if (error)
            *error = QStringLiteral("The document is being saved already");
        return false;
    }
    if (const QString refused = isAutosave(operation) ? QString() : saveRefusal(path); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    if (m_readOnly && isSameFile(path, m_fileURL)) {
        if (error)
            *error = Bundle::main().localizedString(QStringLiteral("ReadOnlyProject")).arg(displayName());
        return false;
    }
    const auto self = weak_from_this().lock();  // a save may close windows; the document lives to its end
    const std::uint64_t generation = m_changeGeneration;
    m_saving = true;
    m_saveOperation = operation;
    bool ok;
    std::unique_ptr<BackgroundWrite> background;
    {
        DocumentActivity activity(*this);
        std::optional<BackgroundWriteScope> scope;
        if (m_autosavesInBackground && operation == AutosaveElsewhereOperation)
            scope.emplace();
        ok = writeSafelyToURL(QFileInfo(path).absoluteFilePath(), m_fileType, operation, error);
        if (scope)
            background = scope->release();
    }
    m_saving = false;
    if (ok && background) {
        // The files are being written: the outcome counts once they are (finishPendingAutosave).
        m_pendingAutosave = std::make_unique<PendingAutosave>(
            PendingAutosave{std::move(background), QFileInfo(path).absoluteFilePath(), generation});
        m_pendingAutosave->write->whenDone([weak = weak_from_this(), controller = &DocumentController::shared()] {
            QMetaObject::invokeMethod(
                controller,
                [weak] {
                    // By now a save or close may have taken this write's outcome and another autosave may
                    // be writing: only a write that is over is finished here, so the window never waits.
                    const auto document = weak.lock();
                    if (document && document->m_pendingAutosave && document->m_pendingAutosave->write->isDone())
                        document->finishPendingAutosave();
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    if (!ok) {
        // A failed save always says so, even when the writer gave no reason.
        if (error && error->isEmpty())
            *error = Bundle::main().localizedString(QStringLiteral("SaveFailedNoReason"));
        return false;
    }
    switch (operation) {
    case SaveOperation:
    case SaveAsOperation:
        // The document's own file holds everything now: what an autosave kept is spent.
        removeAutosave();
        [[fallthrough]];
    case AutosaveInPlaceOperation: {
        // A new file's lock is taken when no other process holds it; what the file holds now is this
        // document's own writing.
        const bool newFile = !isSameFile(path, m_fileURL);
        setFileURL(path);
        if (newFile)
            m_fileLock = ProjectLock::take(m_fileURL);
        m_fileStamp = packageStamp(m_fileURL);
        break;
    }
    case AutosaveElsewhereOperation:
        m_autosavedContentsFileURL = QFileInfo(path).absoluteFilePath();
        break;
    default:
        break;
    }
    if (operation != SaveToOperation && operation != AutosaveAsVersionOperation)
        m_writtenGeneration = generation;
    m_autosaveFailureShown = false;
    if (isAutosave(operation))
        updateChangeCount(ChangeAutosaved);
    return true;
}

bool Document::saveDocument(QString* error) {
    if (m_fileURL.isEmpty() || m_readOnly)
        return saveDocumentAs(error);
    // Someone else saved the file since this document read or wrote it: a save would replace their work
    // without a word. A file that is gone holds nothing to lose.
    if (m_fileStamp) {
        const PackageStamp now = packageStamp(m_fileURL);
        if (now.package.exists && !(now == *m_fileStamp)) {
            const auto self = weak_from_this().lock();  // the question runs an event loop
            switch (DocumentController::shared().askAboutChangedFile(*this)) {
            case DocumentController::FileChangedAnswer::SaveAnyway:
                break;
            case DocumentController::FileChangedAnswer::SaveAs:
                return saveDocumentAs(error);
            case DocumentController::FileChangedAnswer::Cancel:
                return false;
            }
        }
    }
    return saveToURL(m_fileURL, SaveOperation, error);
}

bool Document::saveDocumentAs(QString* error) {
    const QString path = DocumentController::shared().runSavePanel(*this);
    if (path.isEmpty())
        return false;
    return saveToURL(path, SaveAsOperation, error);
}

bool Document::saveDocumentPresentingError(bool saveAs) {
    const auto self = weak_from_this().lock();  // the alert runs an event loop
    QString error;
    if (saveAs ? saveDocumentAs(&error) : saveDocument(&error))
        return true;
    // An empty error is a save panel that was cancelled.
    if (error.isEmpty())
        return false;
    // A Save that could not write the file (a read-only disk, a folder one may not write in) offers to
    // save the work elsewhere.
    if (!saveAs && DocumentController::shared().askToSaveElsewhere(*this, error))
        return saveDocumentPresentingError(true);
    if (saveAs)
        DocumentController::shared().presentError(
            Bundle::main().localizedString(QStringLiteral("SaveFailed")).arg(displayName()), error);
    return false;
}

bool Document::canCloseDocument() {
    if (m_closed || !isDocumentEdited())
        return true;
    const auto self = weak_from_this().lock();
    switch (DocumentController::shared().askToSaveChanges(*this)) {
    case DocumentController::SaveChangesAnswer::Save:
        return saveDocumentPresentingError() && !isDocumentEdited();
    case DocumentController::SaveChangesAnswer::DontSave:
        discardChanges();
        return true;
    case DocumentController::SaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

bool Document::autosave(QString* error) {
    return autosave(error, false);
}

bool Document::autosave(QString* error, bool background) {
    finishPendingAutosave();
    m_autosaveDue = -1;
    if (m_closed || m_changesDiscarded || !hasUnautosavedChanges() || !autosavesInPlace() ||
        DocumentController::shared().autosavingDelay() <= 0)
        return false;
    if (isBusy()) {
        m_autosaveWaiting = true;  // runs when the activity ends
        return false;
    }
    m_autosaveWaiting = false;
    // The record goes first: an autosave that could not be offered after a crash is no autosave. A record
    // naming a package that a killed autosave never wrote is passed over at the next start.
    const QString target = autosaveTarget(error);
    m_autosavesInBackground = background;
    const bool ok = !target.isEmpty() && m_autosaveSlot->record(target, m_fileURL, m_fileStamp, error) &&
                    saveToURL(target, AutosaveElsewhereOperation, error);
    m_autosavesInBackground = false;
    return ok;
}

void Document::finishPendingAutosave() {
    if (!m_pendingAutosave)
        return;
    const std::unique_ptr<PendingAutosave> pending = std::move(m_pendingAutosave);
    const auto self = weak_from_this().lock();  // showing the failure may run an event loop
    QString error;
    if (pending->write->wait(&error)) {
        m_autosavedContentsFileURL = pending->path;
        m_writtenGeneration = pending->generation;
        m_autosaveFailureShown = false;
        updateChangeCount(ChangeAutosaved);
        return;
    }
    if (error.isEmpty())
        error = Bundle::main().localizedString(QStringLiteral("SaveFailedNoReason"));
    DocumentController& controller = DocumentController::shared();
    if (!m_autosaveFailureShown && !m_closed) {
        m_autosaveFailureShown = true;
        controller.presentAutosaveError(*this, error);
    }
    // A failed autosave is tried again after another delay while the changes are still unautosaved.
    if (!m_closed && hasUnautosavedChanges())
        controller.scheduleAutosave(*this);
}

void Document::dropPendingAutosave() {
    if (const std::unique_ptr<PendingAutosave> pending = std::move(m_pendingAutosave))
        pending->write->wait(nullptr);
}

QString Document::autosaveTarget(QString* error) {
    if (!m_autosaveSlot) {
        m_autosaveSlot = AutosaveSlot::create(DocumentController::shared().autosaveFolder(), error);
        if (!m_autosaveSlot)
            return {};
        m_autosavedContentsFileURL.clear();
    }
    if (!m_autosavedContentsFileURL.isEmpty() &&
        QDir::cleanPath(QFileInfo(m_autosavedContentsFileURL).absolutePath()) == m_autosaveSlot->folder())
        return m_autosavedContentsFileURL;
    return m_autosaveSlot->packagePath(displayName(), autosaveExtension());
}

QString Document::autosaveExtension() const {
    const QString extension = QFileInfo(m_fileURL).suffix();
    return extension.isEmpty() ? m_fileType : extension;
}

void Document::removeAutosave() {
    dropPendingAutosave();
    if (m_autosaveSlot) {
        m_autosaveSlot->remove();
        m_autosaveSlot.reset();
    }
    m_autosavedContentsFileURL.clear();
}

void Document::beginActivity() {
    ++m_activityCount;
}

void Document::endActivity() {
    if (m_activityCount == 0)
        return;
    if (--m_activityCount == 0 && m_autosaveWaiting && !m_closed) {
        // The autosave that waited runs on the next turn of the event loop, outside the ending activity.
        m_autosaveWaiting = false;
        m_autosaveDue = DocumentController::shared().now().count();
        DocumentController::shared().armTimer();
    }
}

std::shared_ptr<Document> Document::duplicateAndReturnError(QString* error) {
    std::shared_ptr<Document> copy = makeDocumentOfSameClass();
    if (!copy) {
        if (error)
            *error = QStringLiteral("This document cannot be duplicated");
        return nullptr;
    }
    finishPendingAutosave();  // its outcome is this document's own, kept below
    // The copy's content lives in a slot of its own, which the copy keeps as its autosave.
    std::unique_ptr<AutosaveSlot> slot = AutosaveSlot::create(DocumentController::shared().autosaveFolder(), error);
    if (!slot)
        return nullptr;
    const QString target = slot->packagePath(copy->displayName(), autosaveExtension());
    const QString keptAutosave = m_autosavedContentsFileURL;
    const std::uint64_t keptWritten = m_writtenGeneration;
    const bool written = slot->record(target, QString(), std::nullopt, error) && saveToURL(target, AutosaveElsewhereOperation, error);
    // The copy written for the duplicate is not this document's autosave.
    m_autosavedContentsFileURL = keptAutosave;
    m_writtenGeneration = keptWritten;
    if (!written || !copy->readFromURL(target, m_fileType, error)) {
        slot->remove();
        return nullptr;
    }
    copy->setFileType(m_fileType);
    copy->m_autosaveSlot = std::move(slot);
    copy->setAutosavedContentsFileURL(target);
    copy->updateChangeCount(ChangeDone);
    copy->m_writtenGeneration = copy->m_changeGeneration;  // its content is what the slot holds
    return copy;
}

void Document::close() {
    if (m_closed)
        return;
    finishPendingAutosave();
    m_closed = true;
    m_autosaveDue = -1;
    const auto self = weak_from_this().lock();
    setUndoManager(nullptr);
    const auto controllers = std::move(m_windowControllers);
    m_windowControllers.clear();
    for (const auto& controller : controllers)
        controller->close();
    // Changes nobody chose to discard stay in the slot for the next start; the slot's lock goes either way.
    if (!isDocumentEdited() || m_changesDiscarded)
        removeAutosave();
    m_autosaveSlot.reset();
    m_fileLock.reset();
    DocumentController::shared().removeDocument(this);
}

// ---- DocumentController ----

DocumentController::DocumentController() {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentController::autosaveDueDocuments);
}

DocumentController::~DocumentController() = default;

DocumentController& DocumentController::shared() {
    static DocumentController* controller = new DocumentController;  // lives as long as the process
    return *controller;
}

void DocumentController::addDocument(std::shared_ptr<Document> document) {
    if (!document || std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
        return;
    m_documents.push_back(std::move(document));
    if (m_documents.back()->hasUnautosavedChanges())
        scheduleAutosave(*m_documents.back());
}

void DocumentController::removeDocument(Document* document) {
    const auto it = std::find_if(m_documents.begin(), m_documents.end(), [&](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return;
    const std::shared_ptr<Document> kept = *it;  // destroyed after the list is consistent again
    m_documents.erase(it);
    armTimer();
}

std::shared_ptr<Document> DocumentController::documentForURL(const QString& path) const {
    for (const auto& document : m_documents)
        if (isSameFile(document->fileURL(), path))
            return document;
    return nullptr;
}

std::shared_ptr<Document> DocumentController::openDocumentWithContentsOfURL(const QString& path, QString* error,
                                                                           bool* cancelled) {
    if (cancelled)
        *cancelled = false;
    if (auto open = documentForURL(path)) {
        open->showWindows();
        return open;
    }
    std::shared_ptr<Document> document = m_factory ? m_factory() : nullptr;
    if (!document) {
        if (error)
            *error = QStringLiteral("No document can open \"%1\"").arg(path);
        return nullptr;
    }
    if (!document->readFromURL(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), {}, error))
        return nullptr;
    if (!document->isStartedFromTemplate()) {
        std::optional<FileAccess> access = accessFile(path);
        if (!access) {
            if (cancelled)
                *cancelled = true;
            return nullptr;
        }
        document->setFileURL(path, std::move(*access));
    }
    addDocument(document);
    document->makeWindowControllers();
    // A new document the person had not begun would wait behind the one opened for good: it goes.
    for (const std::shared_ptr<Document>& other : std::vector(m_documents))
        if (other != document && other->isUntouchedNew())
            other->close();
    return document;
}

std::optional<FileAccess> DocumentController::accessFile(const QString& path) {
    FileAccess access;
    ProjectLockOwner holder;
    QString blocked;
    access.lock = ProjectLock::take(path, &holder, &blocked);
    if (access.lock)
        return access;
    // A lock nobody can take (a read-only disk, something else at its name): the file opens read-only.
    if (!blocked.isEmpty()) {
        if (!askToOpenReadOnly(path, blocked))
            return std::nullopt;
        access.readOnly = true;
        return access;
    }
    // Without a live holder the file opens as always, also where no lock can be made beside it.
    if (holder.pid == 0)
        return access;
    switch (askAboutFileInUse(path, holder)) {
    case FileInUseAnswer::OpenReadOnly:
        access.readOnly = true;
        return access;
    case FileInUseAnswer::OpenAnyway:
        return access;
    case FileInUseAnswer::Cancel:
        break;
    }
    return std::nullopt;
}

void DocumentController::setAutosavingDelay(double seconds) {
    m_autosavingDelay = seconds > 0 ? seconds : 0;
    for (const auto& document : m_documents) {
        document->m_autosaveDue = -1;
        if (document->hasUnautosavedChanges())
            scheduleAutosave(*document);
    }
    armTimer();
}

std::chrono::milliseconds DocumentController::now() const {
    return desktop().steadyNow();
}

void DocumentController::clockDidChange() {
    armTimer();
}

void DocumentController::scheduleAutosave(Document& document) {
    if (m_autosavingDelay <= 0 || document.m_autosaveDue >= 0)
        return;
    document.m_autosaveDue = now().count() + std::int64_t(m_autosavingDelay * 1000);
    armTimer();
}

void DocumentController::armTimer() {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto& document : m_documents)
        if (document->m_autosaveDue >= 0)
            earliest = std::min(earliest, document->m_autosaveDue);
    if (earliest == std::numeric_limits<std::int64_t>::max()) {
        m_timer.stop();
        return;
    }
    const std::int64_t wait = std::max<std::int64_t>(0, earliest - now().count());
    m_timer.start(int(std::min<std::int64_t>(wait, std::numeric_limits<int>::max())));
}

void DocumentController::autosaveDueDocuments() {
    const std::int64_t current = now().count();
    const auto documents = m_documents;  // an autosave may close other documents
    for (const auto& document : documents)
        if (document->m_autosaveDue >= 0 && document->m_autosaveDue <= current && !document->isClosed()) {
            QString error;
            if (!document->autosave(&error, true) && !error.isEmpty() && !document->m_autosaveFailureShown) {
                document->m_autosaveFailureShown = true;
                presentAutosaveError(*document, error);
            }
            // A failed autosave is tried again after another delay while the changes are still unautosaved.
            if (!document->m_autosaveWaiting && document->hasUnautosavedChanges())
                scheduleAutosave(*document);
        }
    armTimer();
}

QString DocumentController::autosaveFolder() const {
    return m_autosaveFolder.isEmpty() ? defaultAutosaveFolder() : m_autosaveFolder;
}

std::vector<RecoveredAutosave> DocumentController::recoveredAutosaves() const {
    return kx::recoveredAutosaves(autosaveFolder());
}

std::shared_ptr<Document> DocumentController::reopenAutosave(const RecoveredAutosave& recovered, QString* error,
                                                             bool* cancelled) {
    if (cancelled)
        *cancelled = false;
    const auto fail = [&](const QString& message) -> std::shared_ptr<Document> {
        if (error)
            *error = message;
        return nullptr;
    };
    std::unique_ptr<AutosaveSlot> slot = AutosaveSlot::adopt(recovered);
    if (!slot)
        return fail(QStringLiteral("The autosaved copy \"%1\" is in use").arg(recovered.package));
    if (const auto open = documentForURL(recovered.fileURL)) {
        if (open->isDocumentEdited())
            return fail(QStringLiteral("\"%1\" is open with unsaved changes").arg(recovered.fileURL));
        open->close();
    }
    // The document's file is opened as any opening does: under its lock, or as the person chooses when
    // another process has it open or nobody can take its lock.
    FileAccess access;
    if (!recovered.fileURL.isEmpty()) {
        std::optional<FileAccess> granted = accessFile(recovered.fileURL);
        if (!granted) {
            if (cancelled)
                *cancelled = true;
            return nullptr;
        }
        access = std::move(*granted);
    }
    std::shared_ptr<Document> document = m_factory ? m_factory() : nullptr;
    if (!document)
        return fail(QStringLiteral("No document can open \"%1\"").arg(recovered.package));
    if (!document->readFromURL(recovered.package, {}, error))
        return nullptr;
    document->setFileURL(recovered.fileURL, std::move(access));
    // A save compares the file with what it was when the autosaved changes were made, so that whatever
    // another process saved into it since is not replaced without a question.
    if (recovered.fileStamp && !document->m_fileURL.isEmpty())
        document->m_fileStamp = *recovered.fileStamp;
    document->m_autosaveSlot = std::move(slot);
    document->m_autosavedContentsFileURL = recovered.package;
    // Edited, since its file lacks the changes, and autosaved, since the slot holds them.
    document->updateChangeCount(ChangeDone);
    document->m_writtenGeneration = document->m_changeGeneration;
    addDocument(document);
    document->makeWindowControllers();
    return document;
}

namespace {

QString text(const char* key) {
    return Bundle::main().localizedString(QString::fromLatin1(key));
}

AlertButton button(const char* key, AlertButton::Role role) {
    return {text(key), role};
}

}  // namespace

bool DocumentController::askToCloseEditedDocument(Document& document) {
    Alert alert;
    alert.title = document.displayName();
    alert.message = text("CloseEditedDocument");
    alert.informative = text("CloseEditedDocumentTip");
    alert.buttons = {button("Replace", AlertButton::Role::Destructive), button("Cancel", AlertButton::Role::Reject)};
    return desktop().alert(nullptr, alert).button == 0;
}

DocumentController::SaveChangesAnswer DocumentController::askToSaveChanges(Document& document) {
    Alert alert;
    alert.message = text("SaveChangesQuestion").arg(document.displayName());
    alert.informative = text("SaveChangesTip");
    alert.buttons = {button("Save", AlertButton::Role::Accept), button("DontSave", AlertButton::Role::Destructive),
                     button("Cancel", AlertButton::Role::Reject)};
    alert.defaultButton = 0;
    alert.escapeButton = 2;
    switch (desktop().alert(nullptr, alert).button) {
    case 0:
        return SaveChangesAnswer::Save;
    case 1:
        return SaveChangesAnswer::DontSave;
    default:
        return SaveChangesAnswer::Cancel;
    }
}

DocumentController::FileInUseAnswer DocumentController::askAboutFileInUse(const QString& path,
                                                                          const ProjectLockOwner& owner) {
    Alert alert;
    alert.message = text("FileInUse").arg(QFileInfo(path).completeBaseName());
    alert.informative = text("FileInUseTip").arg(owner.user.isEmpty() ? QStringLiteral("?") : owner.user,
                                                 owner.host.isEmpty() ? QStringLiteral("?") : owner.host,
                                                 QString::number(owner.pid));
    alert.buttons = {button("Open Read-Only", AlertButton::Role::Accept),
                     button("Open Anyway", AlertButton::Role::Destructive), button("Cancel", AlertButton::Role::Reject)};
    alert.defaultButton = 0;
    alert.escapeButton = 2;
    switch (desktop().alert(nullptr, alert).button) {
    case 0:
        return FileInUseAnswer::OpenReadOnly;
    case 1:
        return FileInUseAnswer::OpenAnyway;
    default:
        return FileInUseAnswer::Cancel;
    }
}

bool DocumentController::askToOpenReadOnly(const QString& path, const QString& reason) {
    Alert alert;
    alert.message = text("ReadOnlyProject").arg(QFileInfo(path).completeBaseName());
    alert.informative = reason;
    alert.buttons = {button("Open Read-Only", AlertButton::Role::Accept), button("Cancel", AlertButton::Role::Reject)};
    alert.defaultButton = 0;
    alert.escapeButton = 1;
    return desktop().alert(nullptr, alert).button == 0;
}

bool DocumentController::askToSaveElsewhere(Document& document, const QString& reason) {
    Alert alert;
    alert.message = text("SaveFailed").arg(document.displayName());
    alert.informative = reason;
    alert.buttons = {button("SaveAs", AlertButton::Role::Accept), button("OK", AlertButton::Role::Reject)};
    alert.defaultButton = 0;
    alert.escapeButton = 1;
    return desktop().alert(nullptr, alert).button == 0;
}

DocumentController::FileChangedAnswer DocumentController::askAboutChangedFile(Document& document) {
    Alert alert;
    alert.message = text("FileChanged").arg(document.displayName());
    alert.informative = text("FileChangedTip");
    alert.buttons = {button("Save Anyway", AlertButton::Role::Destructive), button("SaveAs", AlertButton::Role::Accept),
                     button("Cancel", AlertButton::Role::Reject)};
    alert.defaultButton = 1;
    alert.escapeButton = 2;
    switch (desktop().alert(nullptr, alert).button) {
    case 0:
        return FileChangedAnswer::SaveAnyway;
    case 1:
        return FileChangedAnswer::SaveAs;
    default:
        return FileChangedAnswer::Cancel;
    }
}

void DocumentController::presentError(const QString& message, const QString& informative) {
    Alert alert;
    alert.message = message;
    alert.informative = informative;
    desktop().alert(nullptr, alert);
}

void DocumentController::presentAutosaveError(Document& document, const QString& reason) {
    Alert alert;
    alert.message = text("AutosaveFailed").arg(document.displayName());
    alert.informative = reason;
    QObject* window = nullptr;
    for (const auto& controller : document.windowControllers())
        if ((window = controller->documentWindow()))
            break;
    if (!window) {
        presentError(alert.message, reason);
        return;
    }
    // Said on the window without stopping the person: the autosave ran from a timer.
    desktop().notice(window, alert);
}

std::optional<FileChooser> DocumentController::makeSaveChooser(Document& document) {
    FileChooser chooser;
    chooser.defaultSuffix = document.fileType();
    // Beside the document's file; an untitled document starts in the user's documents folder.
    QString folder = document.fileURL().isEmpty() ? QString() : QFileInfo(document.fileURL()).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    chooser.folder = folder;
    chooser.name = document.displayName();
    // The panel refuses what the save would refuse, and says why while it stays open.
    chooser.refusal = [&document](const QString& path) { return document.saveRefusal(path); };
    if (!document.prepareSaveChooser(chooser))
        return std::nullopt;
    return chooser;
}

QString DocumentController::runSavePanel(Document& document) {
    const std::optional<FileChooser> chooser = makeSaveChooser(document);
    if (!chooser)
        return {};
    return desktop().chooseFileToSave(nullptr, *chooser);
}

}  // namespace kx
