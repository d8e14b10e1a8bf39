#include "document/document.h"

#include "document/project_image_paths.h"
#include "document/template_chooser.h"
#include "document/window_pause.h"
#include "model/canvas.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <vector>

static_assert(int(kx::SaveOperation) == int(KXSaveOperationSave) && int(kx::SaveAsOperation) == int(KXSaveOperationSaveAs) &&
              int(kx::SaveToOperation) == int(KXSaveOperationSaveTo) &&
              int(kx::AutosaveElsewhereOperation) == int(KXSaveOperationAutosaveElsewhere) &&
              int(kx::AutosaveInPlaceOperation) == int(KXSaveOperationAutosaveInPlace) &&
              int(kx::AutosaveAsVersionOperation) == int(KXSaveOperationAutosaveAsVersion));

namespace {

// The scope of the host installed last; each scope leads to the one installed before it.
KXDocumentHostScope*& hostScopeSlot() {
    static KXDocumentHostScope* scope = nullptr;
    return scope;
}

std::uint64_t& hostInstallCount() {
    static std::uint64_t count = 0;
    return count;
}

const QString kTemplateType = QStringLiteral("vrtpkg");

}  // namespace

// ---- services ----

// Defined here, where the chooser is a complete type: a unique_ptr's destructor needs it.
std::unique_ptr<KXTemplateChooser> KXDocumentHost::makeTemplateChooser() { return nullptr; }

KXDocumentHost* KXDocumentHost::shared() {
    const KXDocumentHostScope* scope = hostScopeSlot();
    return scope ? scope->m_host : nullptr;
}

void KXDocumentHost::askInstalled(const std::function<bool(KXDocumentHost& host)>& question) {
    for (const KXDocumentHostScope* scope = hostScopeSlot(); scope; scope = scope->m_previous)
        if (question(*scope->m_host))
            return;
}

std::uint64_t KXDocumentHost::installCount() {
    return hostInstallCount();
}

KXDocumentHostScope::KXDocumentHostScope(KXDocumentHost& host) : m_host(&host), m_previous(hostScopeSlot()) {
    hostScopeSlot() = this;
    ++hostInstallCount();
}

KXDocumentHostScope::~KXDocumentHostScope() {
    hostScopeSlot() = m_previous;
    ++hostInstallCount();
}

bool saveProjectForOperation(KXProject& project, const QString& path, KXSaveOperation operation, QString* error) {
    // Re-pointing images into the package is part of writing it, not an edit of the pages.
    std::vector<std::unique_ptr<kx::UndoDisabler>> noUndo;
    for (std::int64_t i = 0; i < project.canvasCount(); ++i)
        noUndo.push_back(std::make_unique<kx::UndoDisabler>(project.canvasAtIndex(i)->undoManager()));
    const bool writesCopy = operation == KXSaveOperationSaveTo || operation == KXSaveOperationAutosaveElsewhere ||
                            operation == KXSaveOperationAutosaveAsVersion;
    if (!writesCopy)
        return project.saveAsProjectToPath(path, operation, error);
    // The copy's archive stores where the copy holds the images; the pages keep theirs.
    const QString keptPath = project.path();
    const bool ok = project.saveAsProjectToPath(path, operation, error);
    project.setPath(keptPath);
    return ok;
}

// ---- KXDocument ----

KXDocument::KXDocument() {
    setFileType(QStringLiteral("vrtp3"));
}

KXDocument::~KXDocument() {
    m_projPath.clear();
    m_templatePath.clear();
    m_pageIndex = 0;
    m_mainWC.reset();
}

void KXDocument::registerDefaults() {
    kx::UserDefaults::standard().registerDefaults({{KXDisableAutoSave, kx::Value(false)}});
}

const QStringList& KXDocument::readableTypes() {
    static const QStringList types{QStringLiteral("vrtp3"), QStringLiteral("vrtplite3"), kTemplateType,
                                   QStringLiteral("vrtplite"), QStringLiteral("vrtp")};
    return types;
}

bool KXDocument::autosavesInPlaceSetting() {
    return !kx::UserDefaults::standard().boolValue(KXDisableAutoSave);
}

bool KXDocument::isUntouchedNew() const {
    return !isClosed() && fileURL().isEmpty() && !isDocumentEdited() && m_projPath.isEmpty() && m_templatePath.isEmpty() &&
           m_mainWC && m_mainWC->waitsAtChooser();
}

bool KXDocument::readFromURL(const QString& given, const QString&, QString*) {
    // A package is a folder: "P.vrtp3/" names the same package as "P.vrtp3".
    const QString path = given.size() > 1 && given.endsWith(QLatin1Char('/')) ? QDir::cleanPath(given) : given;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (!readableTypes().contains(extension))
        return false;
    // A document started from a template is a project: that is what it saves and autosaves as.
    if (extension == kTemplateType)
        m_templatePath = path;
    else
        m_projPath = path;
    setFileType(extension == kTemplateType ? QStringLiteral("vrtp3") : extension);
    return true;
}

void KXDocument::makeWindowControllers() {
    loadMainWindowController();
}

namespace {
double g_firstWindowControllerPauseMs = -1;
}  // namespace

double firstWindowControllerPauseMs() {
    return g_firstWindowControllerPauseMs;
}

void KXDocument::loadMainWindowController() {
    showLoadingWindow();
    const std::weak_ptr<kx::Document> weak = weak_from_this();
    QElapsedTimer pause;
    pause.start();
    QTimer::singleShot(kWindowControllerPauseMs, &m_context, [this, weak, pause] {
        if (g_firstWindowControllerPauseMs < 0)
            g_firstWindowControllerPauseMs = double(pause.nsecsElapsed()) / 1e6;
        if (!weak.expired() && !isClosed())
            _loadMainWindow();
    });
}

void KXDocument::showLoadingWindow() {
    if (m_projPath.isNull() && m_templatePath.isNull())
        return;
    if (!m_loadingWindow) {
        KXDocumentHost* host = KXDocumentHost::shared();
        m_loadingWindow = host ? host->makeLoadingWindow() : nullptr;
        if (!m_loadingWindow)
            return;
    }
    m_loadingWindow->show(kx::Bundle::main().localizedString(QStringLiteral("Opening...")));
}

void KXDocument::_loadMainWindow() {
    KXDocumentHost* host = KXDocumentHost::shared();
    m_mainWC = host ? host->makeMainWindowController() : nullptr;
    if (!m_mainWC)
        return;
    const std::weak_ptr<kx::Document> weak = weak_from_this();
    m_mainWC->initWindowWidthDocument(this, [this, weak] {
        if (weak.expired())
            return;
        if (m_loadingWindow) {
            m_loadingWindow->hide();
            m_loadingWindow.reset();
        }
        addWindowController(m_mainWC);
        if (m_projPath.isNull() && m_templatePath.isNull())
            m_mainWC->showTemplates(true);
        else
            m_mainWC->showWindow();
    });
}

bool KXDocument::writeSafelyToURL(const QString& path, const QString&, kx::SaveOperationType operation,
                                  QString* error) {
    const auto self = weak_from_this().lock();
    // Another window on the same file would go on showing what is no longer there: it closes. One with
    // unsaved changes closes only when the user agrees (an autosave never asks; it gives way instead).
    kx::DocumentController& controller = kx::DocumentController::shared();
    const auto documents = controller.documents();
    for (const auto& other : documents) {
        if (other.get() == this || other->isClosed() || !kx::isSameFile(other->fileURL(), path))
            continue;
        if (other->isDocumentEdited()) {
            if (kx::isAutosave(operation) || !controller.askToCloseEditedDocument(*other)) {
                if (error)
                    *error = QStringLiteral("\"%1\" is open with unsaved changes in another window").arg(path);
                return false;
            }
            other->discardChanges();  // the user let them go
        }
        other->close();
    }
    const auto& controllers = windowControllers();
    auto* main = controllers.empty() ? nullptr : dynamic_cast<KXMainWindowController*>(controllers.front().get());
    if (!main)
        return false;
    return main->saveProjectToPath(path, KXSaveOperation(operation), error);
}

void KXDocument::updateChangeCount(kx::DocumentChangeType change) {
    if (change == kx::ChangeAutosaved)
        return;
    // A save to, or an autosave, writes a copy: the document's own file still lacks the changes, so the
    // count that asks the user to save before closing stays.
    kx::SaveOperationType running;
    if (change == kx::ChangeCleared && isSaving(&running) && running != kx::SaveOperation && running != kx::SaveAsOperation)
        return;
    kx::Document::updateChangeCount(change);
    if (change != kx::ChangeCleared)
        kx::NotificationCenter::defaultCenter().post(KXDocumentChanged, this);
}

QString KXDocument::saveRefusal(const QString& path) const {
    if (QString refused = kx::Document::saveRefusal(path); !refused.isEmpty())
        return refused;
    // Asked of the folder the package would be written into as it is on the disk, links followed.
    const QFileInfo target(QFileInfo(path).absoluteFilePath());
    const QString folder = QFileInfo(target.path()).canonicalFilePath();
    const QString package =
        enclosingPackage((folder.isEmpty() ? QDir::cleanPath(target.path()) : folder) + QLatin1Char('/') + target.fileName());
    return package.isEmpty() ? QString()
                             : kx::Bundle::main().localizedString(QStringLiteral("SaveInsidePackage")).arg(path, package);
}

bool KXDocument::prepareSaveChooser(kx::FileChooser& chooser) {
    QStringList projectTypes = readableTypes();
    projectTypes.removeAll(kTemplateType);
    QStringList patterns;
    for (const QString& type : projectTypes)
        patterns << QStringLiteral("*.") + type;
    chooser.nameFilters = {QStringLiteral("%1 (%2)").arg(kx::Bundle::main().localizedString(QStringLiteral("ProjectFileType")),
                                                         patterns.join(QLatin1Char(' ')))};
    chooser.defaultSuffix = projectTypes.contains(fileType()) ? fileType() : projectTypes.front();
    chooser.packageSuffixes = readableTypes();
    const KXDocumentHost* host = KXDocumentHost::shared();
    const QString container = host ? host->ubiquityContainer() : QString();
    if (!container.isEmpty())
        chooser.folder = QDir(container).filePath(QStringLiteral("Documents"));
    return true;
}

void KXDocument::duplicateDocument() {
    QString error;
    std::shared_ptr<kx::Document> copy = duplicateAndReturnError(&error);
    kx::DocumentController& controller = kx::DocumentController::shared();
    if (!copy) {
        controller.presentError(error.isEmpty() ? kx::Bundle::main().localizedString(QStringLiteral("DuplicateFailed")) : error);
        return;
    }
    controller.addDocument(copy);
    copy->makeWindowControllers();
}

void KXDocument::close() {
    if (m_loadingWindow) {
        m_loadingWindow->hide();
        m_loadingWindow.reset();
    }
    // A window controller whose window is still to come (its chooser shown first) is not among the
    // window controllers yet: it closes with them, so that no window is built for a closed document.
    const auto& controllers = windowControllers();
    const bool settingUp = m_mainWC && std::find(controllers.begin(), controllers.end(), m_mainWC) == controllers.end();
    kx::Document::close();
    if (settingUp)
        m_mainWC->close();
}

std::shared_ptr<kx::Document> KXDocument::makeDocumentOfSameClass() const {
    return std::make_shared<KXDocument>();
}
