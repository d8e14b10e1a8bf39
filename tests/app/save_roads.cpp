/*
 * Runs seeded, repeatable sequences of work ("roads") against a real document window and checks
 * every save by opening the written package again on its own. Engine implements Road. run first
 * builds an isolated world under the options folder: environment overrides, the person's pictures,
 * frames and masks, settings, and doubles that answer every dialog. Then, for each road, it
 * restores the files to their first bytes, writes and opens a start package, runs the weight-0
 * steps, and takes weighted random steps, running checks after each one. save drives one SaveKind
 * through the window or the document framework and records what the save left. runChecksAfterSave
 * then reopens that package on its own and runs the afterSave checks. The dialog doubles feed
 * m_failures and read m_answerSavePanel, which save and run read and set around each command.
 */
#include "save_roads.h"

#include "app/document_host.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "document/document.h"
#include "document/package_images.h"
#include "document/project.h"
#include "images/image_cache.h"
#include "library/template_name_sheets.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "opened_files.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/document_questions.h"
#include "support/environment_override.h"
#include "support/event_wait.h"
#include "support/file_bytes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <map>
#include <optional>

namespace kxroads {

// Gives the text used in failure messages; the empty return after the switch is reached only for a
// value outside the enum.
const char* saveKindName(SaveKind kind) {
    switch (kind) {
    case SaveKind::Save: return "save";
    case SaveKind::SaveAs: return "save as";
    case SaveKind::SaveAsOverOther: return "save as over another package";
    case SaveKind::SaveTo: return "save to";
    case SaveKind::SaveToOverOther: return "save to over another package";
    case SaveKind::Autosave: return "autosave";
    case SaveKind::Template: return "user template";
    }
    return "";
}

// Null whenever no window is open, as between closeDocument and the next openDocument; page() is
// null in the same cases.
KXProject* Road::project() const {
    return window() ? window()->project() : nullptr;
}

KXCanvas* Road::page() const {
    return project() ? project()->currentCanvas() : nullptr;
}

// Draws each canvas into a 160x120 box and converts it to ARGB32, so pages drawn at a save and at
// a later opening share one format and compare pixel by pixel. Index i of the result is page i.
std::vector<QImage> drawPages(KXProject& project) {
    std::vector<QImage> pages;
    for (std::int64_t i = 0; i < project.canvasCount(); ++i)
        pages.push_back(project.canvasAtIndex(i)->outputImageWithSize({160, 120}).qimage().convertToFormat(QImage::Format_ARGB32));
    return pages;
}

// For each page, gathers the custom and standard image of every fill, and the image, mask name and
// frame name of every photo. Empty strings are dropped, so a page naming no picture gives an empty
// list rather than a list of blanks.
std::vector<QStringList> picturesOfPages(KXProject& project) {
    std::vector<QStringList> pictures;
    for (std::int64_t i = 0; i < project.canvasCount(); ++i) {
        KXCanvas& page = *project.canvasAtIndex(i);
        QStringList paths;
        for (KXBackground* fill : fillsOfPage(page))
            paths << fill->customImagePath() << fill->imagePath();
        for (KXPhoto* photo : photosOfPage(page))
            paths << photo->imagePath() << photo->maskName() << (photo->frame() ? photo->frame()->name() : QString());
        paths.removeAll(QString());
        pictures.push_back(paths);
    }
    return pictures;
}

namespace engine {

// A picture of one flat colour: drawn from a decode of any size, at any scale, its pixels are the same, so
// that a page drawn from the person's file and from the package's copy of it compare pixel by pixel.
QImage flatPicture(int width, int height, QColor colour) {
    // RGB32 has no alpha channel, so every pixel is the one opaque colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Creates the parent folders first and saves at quality 100; returns false when the image cannot
// be written.
bool writeImageFile(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, nullptr, 100);
}

// Truncate lets shorter contents replace longer ones; success needs the open and a write of every
// byte.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The files of the resources below a category whose names end as asked.
QStringList resourceFiles(const QString& category, const QStringList& patterns) {
    // Walks subfolders too; the sort fixes the order, so a pick with the same seed takes the same
    // resource file on every run.
    QStringList found;
    QDirIterator it(kx::Bundle::main().resourcePath() + QLatin1Char('/') + category, patterns, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

// The one Road implementation, owning the world, the dialog doubles and each road's state. Member
// order matters: m_answers is built from m_desktop, which is declared before it.
class Engine final : public Road {
public:
    // m_random is seeded here from the options' seed alone; run reseeds it at the start of every
    // road.
    explicit Engine(const Options& options)
        : m_options(options), m_random(options.seed), m_files(options.folder) {}

    Result run();

    const World& world() const override { return m_world; }
    std::mt19937& random() override { return m_random; }
    KXDocument* document() const override { return m_document.get(); }
    KXMainWindow* window() const override { return m_window; }
    QString documentFile() const override { return m_document ? m_document->fileURL() : QString(); }
    void settle() override;
    QString save(SaveKind kind) override;
    QString closeAndOpen() override;
    OpenRecord openOnItsOwn(const QString& package) override;
    // Keyed by QDir::cleanPath, so "a//b/" and "a/b" find the same record. The pointer stays valid
    // only until m_lastSaves changes, and the map is cleared after each road.
    const SaveRecord* lastSaveOf(const QString& package) const override {
        const auto it = m_lastSaves.find(QDir::cleanPath(package));
        return it == m_lastSaves.end() ? nullptr : &it->second;
    }
    QString lastSaved() const override { return m_lastSaved; }
    void noteFilesChanged() override { ++m_filesGeneration; }
    int filesGeneration() const override { return m_filesGeneration; }

private:
    bool setUpWorld(QString* error);
    QString openDocument(const QString& path);
    QString closeDocument();
    QString runChecksAfterSave(const SaveRecord& record);
    QString newPackagePath(const QString& stem);
    // Runs `command` with the save panel answering `path`.
    void answeringSavePanel(const QString& path, const std::function<void()>& command);

    Options m_options;
    std::mt19937 m_random;
    World m_world;
    OpenedFiles m_files;
    std::vector<Step> m_steps;
    std::vector<Checks> m_checks;
    Result m_result;
    // Filled only after all checks of a save pass; emptied at the end of each road.
    std::map<QString, SaveRecord> m_lastSaves;
    std::shared_ptr<KXDocument> m_document;
    KXMainWindow* m_window = nullptr;
    // Read once by the save panel double through std::exchange, so a second panel in the same
    // command gets an empty answer.
    QString m_answerSavePanel;
    QStringList m_failures;  // what the person was shown as an error
    int m_roadNumber = 0;
    // Reset to 0 at the start of each road and advanced by newPackagePath and by template names,
    // so paths are unique within a road.
    int m_packages = 0;
    int m_filesGeneration = 0;
    // The bytes each spoilable file, mask image and margins file had after setUpWorld, written
    // back at every road's start.
    std::map<QString, QByteArray> m_pristine;
    QString m_lastSaved;
    kxtest::DesktopDouble m_desktop;
    kxtest::DocumentQuestions m_answers{m_desktop};
    KXAppDocumentHost m_host{nullptr};
    kxtest::ProjectHostDouble m_pages{kxtest::greyPageRendering};
    // Dropped at the end of run; until then HOME and the XDG folders point into the run's folder.
    std::vector<std::unique_ptr<kxtest::EnvironmentOverride>> m_environment;
};

// Three rounds let events posted by handlers run. The pools are then drained, and a last round
// delivers what finished decodes posted.
void Engine::settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Pictures decoded for the screen are opened on the decode pool; none is under way when a step is done.
    KXCache::decodePool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

QString Engine::newPackagePath(const QString& stem) {
    // For example, the third package of road 2 with stem "Road" is <projects>/Road-2-3.vrtp3.
    return QStringLiteral("%1/%2-%3-%4.vrtp3").arg(m_world.projects, stem).arg(m_roadNumber).arg(++m_packages);
}

// Returns false with *error set at the first file it cannot write. Everything it creates lies
// below m_options.folder.
bool Engine::setUpWorld(QString* error) {
    const QDir root(m_options.folder);
    m_world.root = root.path();
    m_world.home = root.filePath(QStringLiteral("home"));
    m_world.projects = root.filePath(QStringLiteral("Projects"));
    m_world.backup = root.filePath(QStringLiteral("backup"));
    m_world.other = root.filePath(QStringLiteral("Other/Theirs.vrtp3"));
    for (const QString& folder : {m_world.home, m_world.projects, m_world.backup, root.filePath(QStringLiteral("data")),
                                  root.filePath(QStringLiteral("cache")), root.filePath(QStringLiteral("Other"))})
        QDir().mkpath(folder);
    // Pointing HOME and the XDG data and cache folders into the run's folder keeps the person's
    // files, user templates and caches of the run inside it.
    m_environment.push_back(std::make_unique<kxtest::EnvironmentOverride>("HOME", QFile::encodeName(m_world.home)));
    m_environment.push_back(
        std::make_unique<kxtest::EnvironmentOverride>("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data")))));
    m_environment.push_back(
        std::make_unique<kxtest::EnvironmentOverride>("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache")))));

    // The person's pictures: two of them share a name in different folders, and the other package holds
    // files of their names. None in the pictures folder, which the window's Photos tab reads on its own.
    const struct {
        const char* path;
        QColor colour;
        QSize size;
    } pictures[] = {
        {"Photos/red.jpg", QColor(220, 40, 40), {120, 90}},
        {"Photos/trip/red.jpg", QColor(40, 160, 60), {90, 120}},
        {"Photos/sea.png", QColor(40, 80, 220), {160, 100}},
        {"Desktop/orange.jpg", QColor(240, 150, 30), {100, 100}},
        {"Photos/own.jpg", QColor(120, 60, 160), {80, 120}},
        {"Photos/a.jpg", QColor(200, 200, 40), {70, 50}},
        {"Desktop/a.jpg", QColor(40, 200, 200), {50, 70}},
        {"Photos/trip/leaf.png", QColor(90, 140, 40), {64, 64}},
    };
    // Each picture is written as a flat colour, so a decode at any scale gives the same pixels;
    // the first failed write stops setup with its path.
    for (const auto& p : pictures) {
        const QString path = m_world.home + QLatin1Char('/') + QLatin1String(p.path);
        if (!writeImageFile(path, flatPicture(p.size.width(), p.size.height(), p.colour))) {
            *error = QStringLiteral("cannot write ") + path;
            return false;
        }
        m_world.pictures << path;
    }
    // A frame with its grey mask beside it, and one with its margins.
    QImage frame(100, 100, QImage::Format_ARGB32);
    frame.fill(QColor(160, 110, 60));
    // The grey mask for myframe.png is black with a white 70x70 square inset 15 pixels on each
    // side; it is saved beside the frame as myframe.jpg.
    QImage mask(100, 100, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(15, 15, 70, 70, Qt::white);
    const QString myframe = m_world.home + QStringLiteral("/Frames/myframe.png");
    const QString wood = m_world.home + QStringLiteral("/Frames/wood.png");
    const QString heart = m_world.home + QStringLiteral("/Masks/heart.png");
    // A 60x60 grayscale mask: black with a white circle of diameter 50 inset 5 pixels.
    QImage heartMask(60, 60, QImage::Format_Grayscale8);
    heartMask.fill(Qt::black);
    {
        QPainter painter(&heartMask);
        painter.setBrush(Qt::white);
        painter.drawEllipse(5, 5, 50, 50);
    }
    // wood.png shares the frame image, and its margins come from wood.frm beside it.
    if (!writeImageFile(myframe, frame) || !writeImageFile(m_world.home + QStringLiteral("/Frames/myframe.jpg"), mask) ||
        !writeImageFile(wood, frame) ||
        !writeBytes(m_world.home + QStringLiteral("/Frames/wood.frm"),
                    R"(<Frame MarginLeft="12" MarginRight="12" MarginTop="14" MarginBottom="14"/>)") ||
        !writeImageFile(heart, heartMask)) {
        *error = QStringLiteral("cannot write the frames and masks");
        return false;
    }
    m_world.frames = {myframe, wood};
    m_world.masks = {heart};
    // The list steps may delete or spoil; myframe.jpg and wood.frm are restored each road but are
    // not in this list.
    m_world.spoilable = m_world.pictures + m_world.frames + m_world.masks;
    // As they were first written, to start every road from.
    for (const QString& path : m_world.spoilable + QStringList{m_world.home + QStringLiteral("/Frames/myframe.jpg"),
                                                                 m_world.home + QStringLiteral("/Frames/wood.frm")})
        m_pristine[path] = kxtest::readFile(path);
    m_world.resourceFrames = resourceFiles(QStringLiteral("Frame/Classic"), {QStringLiteral("*.png")});
    // Sorted resource masks and clip-art, keeping the first three at most (fewer if the resources
    // hold fewer); frames are all kept.
    m_world.resourceMasks = resourceFiles(QStringLiteral("Mask"), {QStringLiteral("*.jpg")}).mid(0, 3);
    m_world.clipart = resourceFiles(QStringLiteral("Clipart"), {QStringLiteral("*.png")}).mid(0, 3);

    // Settings, documents and their autosaves in the run's folder; autosaves run when a step asks.
    kx::UserDefaults::setStandardFilePath(root.filePath(QStringLiteral("settings.conf")));
    KXDocument::registerDefaults();
    kx::DocumentController& controller = kx::DocumentController::shared();
    controller.setDocumentFactory([] { return std::make_shared<KXDocument>(); });
    controller.setAutosaveFolder(root.filePath(QStringLiteral("Autosave")));
    controller.setAutosavingDelay(1e6);
    // Every error dialog becomes a line in m_failures; save and run treat any line there after
    // settle as a failure.
    m_answers.errorPresenter = [this](const QString& message, const QString& informative) {
        m_failures << message + QStringLiteral(" (") + informative + QLatin1Char(')');
    };
    // The panel answers with the path save set, then empties it.
    m_answers.savePanel = [this](const kx::FileChooser&) { return std::exchange(m_answerSavePanel, QString()); };
    // Every save-changes and close question is answered yes, so closing an edited document saves
    // it instead of blocking.
    m_answers.saveChangesQuestion = [](const QString&) { return kx::DocumentController::SaveChangesAnswer::Save; };
    // The steps change files inside the package (put back into "Data"): the person saves all the same.
    m_answers.fileChangedQuestion = [](const QString&) { return kx::DocumentController::FileChangedAnswer::SaveAnyway; };
    m_answers.closeQuestion = [](const QString&) { return true; };
    // Every alert is dismissed with its escape button; only the two expected "not stored" alerts
    // are kept out of m_failures.
    m_answers.otherAlert = [this](const kx::Alert& alert) {
        // The alert that names what a save did not store is expected; the checks read the project's list.
        if (alert.message != kx::Bundle::main().localizedString(QStringLiteral("PhotosNotStored")) &&
            alert.message != kx::Bundle::main().localizedString(QStringLiteral("PicturesNotStoredInTemplate")))
            m_failures << QStringLiteral("alert \"%1\" (%2)").arg(alert.message, alert.informative);
        kx::AlertAnswer answer;
        answer.button = kx::escapeButtonIndex(alert);
        return answer;
    };
    return true;
}

// Recording starts before the open, so record.opened covers the files read by opening, showing and
// drawing the pages. It waits for a window controller, takes its window, and runs each
// afterDocumentOpen check; the first failure is returned with the check's name.
QString Engine::openDocument(const QString& path) {
    m_files.start();
    QString error;
    m_document = std::dynamic_pointer_cast<KXDocument>(kx::DocumentController::shared().openDocumentWithContentsOfURL(path, &error));
    if (!m_document)
        return QStringLiteral("cannot open %1: %2").arg(path, error);
    if (!kxtest::processEventsUntil([&] { return !m_document->windowControllers().empty(); }))
        return QStringLiteral("the window of %1 never came").arg(path);
    auto* controller = dynamic_cast<KXDocumentWindowController*>(m_document->windowControllers().front().get());
    m_window = controller ? controller->window() : nullptr;
    if (!m_window || !m_window->project())
        return QStringLiteral("%1 opened without a window").arg(path);
    m_window->resize(1200, 800);
    m_window->show();
    settle();
    OpenRecord record;
    record.package = path;
    // The deleter does nothing: the window keeps ownership of its project, and the record only
    // points at it.
    record.project = std::shared_ptr<KXProject>(m_window->project(), [](KXProject*) {});
    record.pages = drawPages(*m_window->project());
    settle();
    // Ends the recording started above.
    record.opened = m_files.take();
    ++m_result.openings;
    for (const Checks& checks : m_checks)
        if (checks.afterDocumentOpen)
            if (QString failure = checks.afterDocumentOpen(*this, record); !failure.isEmpty())
                return checks.name + QStringLiteral(": ") + failure;
    return {};
}

// Does nothing without a document. m_window is cleared before close, and the result is a failure
// if the controller still lists any document after settling.
QString Engine::closeDocument() {
    if (!m_document)
        return {};
    m_window = nullptr;
    m_document->close();
    m_document.reset();
    settle();
    return kx::DocumentController::shared().documents().empty() ? QString() : QStringLiteral("the closed document is still listed");
}

// An untitled document is first given a file with Save As, and an edited one is saved; both go
// through save and its checks. The path is read before closing, because documentFile() is empty
// once m_document is reset.
QString Engine::closeAndOpen() {
    if (documentFile().isEmpty())
        if (QString failure = save(SaveKind::SaveAs); !failure.isEmpty())
            return failure;
    if (m_document->isDocumentEdited())
        if (QString failure = save(SaveKind::Save); !failure.isEmpty())
            return failure;
    const QString path = documentFile();
    if (QString failure = closeDocument(); !failure.isEmpty())
        return failure;
    return openDocument(path);
}

// The answer is cleared after the command, so a panel the command never showed leaves nothing for
// a later one.
void Engine::answeringSavePanel(const QString& path, const std::function<void()>& command) {
    m_answerSavePanel = path;
    command();
    m_answerSavePanel.clear();
}

// Settles first, so decodes still pending from the window are not recorded as this opening's
// files. A template is read through the info.xml inside its .tpl folder. When reading fails,
// project stays null and pages stay empty, and the error text is dropped.
OpenRecord Engine::openOnItsOwn(const QString& package) {
    OpenRecord record;
    record.package = package;
    settle();
    m_files.start();
    QString error;
    const bool isTemplate = package.endsWith(QLatin1String(".tpl"));
    std::unique_ptr<KXProject> project = KXProject::initWithPath(isTemplate ? package + QStringLiteral("/info.xml") : package, &error);
    if (project) {
        record.pages = drawPages(*project);
        record.project = std::move(project);
    }
    record.opened = m_files.take();
    ++m_result.openings;
    return record;
}

// Counts the save before checking. The record becomes the package's last save, and lastSaved, only
// when the package reopens and every afterSave check passes.
QString Engine::runChecksAfterSave(const SaveRecord& record) {
    ++m_result.saves;
    const OpenRecord opened = openOnItsOwn(record.package);
    if (!opened.project)
        return QStringLiteral("the %1 at %2 does not open again").arg(saveKindName(record.kind), record.package);
    for (const Checks& checks : m_checks)
        if (checks.afterSave)
            if (QString failure = checks.afterSave(*this, record, opened); !failure.isEmpty())
                return QStringLiteral("%1 after the %2 to %3: %4").arg(checks.name, saveKindName(record.kind), record.package, failure);
    m_lastSaves[QDir::cleanPath(record.package)] = record;
    m_lastSaved = record.package;
    return {};
}

QString Engine::save(SaveKind kind) {
    settle();
    SaveRecord record;
    record.kind = kind;
    // Cleared so that only dialogs shown during this save count against it.
    m_failures.clear();
    // Taken before the switch; after the save it supplies the not-stored list and the pages drawn
    // for the record.
    KXProject* project = m_window->project();
    switch (kind) {
    case SaveKind::Save:
        // An untitled document has no file to save to, so Save becomes Save As.
        if (documentFile().isEmpty())
            return save(SaveKind::SaveAs);
        record.package = documentFile();
        m_window->saveAction();
        break;
    case SaveKind::SaveAs:
        record.package = newPackagePath(QStringLiteral("Road"));
        answeringSavePanel(record.package, [this] { m_window->saveAsAction(); });
        break;
    case SaveKind::SaveAsOverOther:
    case SaveKind::SaveToOverOther: {
        // The target must be a package other than the document's own file, so a document already
        // at the other package saves to a new path instead.
        if (documentFile() == m_world.other)
            return save(kind == SaveKind::SaveAsOverOther ? SaveKind::SaveAs : SaveKind::SaveTo);
        // A package of another project whose "Data" holds files of the person's pictures' names, written anew.
        QDir(QFileInfo(m_world.other).path()).removeRecursively();
        QStringList theirs;
        // Collects each file name once: Photos/red.jpg and Photos/trip/red.jpg give one red.jpg,
        // and the two a.jpg likewise, so the eight pictures give six names.
        for (const QString& picture : m_world.pictures)
            if (!theirs.contains(QFileInfo(picture).fileName()))
                theirs << QFileInfo(picture).fileName();
        QStringList files;
        for (const QString& name : theirs) {
            const QString path = QFileInfo(m_world.other).path() + QStringLiteral("/theirs/") + name;
            writeImageFile(path, flatPicture(50, 50, Qt::yellow));
            files << path;
        }
        if (!kxtest::writeTwoPagePackage(m_world.other, files))
            return QStringLiteral("cannot write the other package");
        record.package = m_world.other;
        if (kind == SaveKind::SaveAsOverOther) {
            answeringSavePanel(record.package, [this] { m_window->saveAsAction(); });
        } else if (QString error; !m_document->saveToURL(record.package, kx::SaveToOperation, &error)) {
            return QStringLiteral("the save to failed: ") + error;
        }
        break;
    }
    case SaveKind::SaveTo: {
        record.package = newPackagePath(QStringLiteral("Copy"));
        QString error;
        if (!m_document->saveToURL(record.package, kx::SaveToOperation, &error))
            return QStringLiteral("the save to failed: ") + error;
        break;
    }
    case SaveKind::Autosave: {
        QString error;
        // With no unautosaved changes it returns at once: no save is counted and no check runs.
        if (!m_document->hasUnautosavedChanges())
            return {};  // nothing to autosave
        if (!m_document->autosave(&error))
            return QStringLiteral("the autosave failed: ") + error;
        record.package = m_document->autosavedContentsFileURL();
        break;
    }
    case SaveKind::Template: {
        const QString name = QStringLiteral("Road %1-%2").arg(m_roadNumber).arg(++m_packages);
        // Queued before the action, it runs once events are processed after the sheet shows. It
        // then types the name into every visible template sheet and presses OK.
        QTimer::singleShot(0, [name] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<KXSaveTemplateController*>(widget); sheet && sheet->isVisible()) {
                    sheet->tfName()->setText(name);
                    sheet->OKClicked();
                }
        });
        m_window->saveAsTemplateAction();
        // The template is looked for under the run's data folder, named after the bundle, e.g.
        // data/<bundle name>/My Templates/Road 2-1.tpl.
        record.package = kx::Bundle::main().infoValue(QStringLiteral("CFBundleName")).toString();
        record.package = QDir(m_options.folder).filePath(QStringLiteral("data/%1/My Templates/%2.tpl").arg(record.package, name));
        break;
    }
    }
    settle();
    // Checked in order: no dialog, an info.xml in the package, and for Save, Save As and Save As
    // over another, a clean document now at that package.
    if (!m_failures.isEmpty())
        return QStringLiteral("the %1 showed: %2").arg(saveKindName(kind), m_failures.join(QStringLiteral("; ")));
    if (!QFileInfo(record.package + QStringLiteral("/info.xml")).isFile())
        return QStringLiteral("the %1 wrote no package at %2").arg(saveKindName(kind), record.package);
    if ((kind == SaveKind::Save || kind == SaveKind::SaveAs || kind == SaveKind::SaveAsOverOther) &&
        (m_document->isDocumentEdited() || documentFile() != record.package))
        return QStringLiteral("the %1 left the document unsaved or elsewhere").arg(saveKindName(kind));
    // What the project held right after the save, for checks that compare it with the reopened
    // package; filesGeneration marks whether files changed since.
    record.notStored = project->photosNotStored();
    record.filesGeneration = m_filesGeneration;
    record.pages = drawPages(*project);
    record.pagePictures = picturesOfPages(*project);
    return runChecksAfterSave(record);
}

Result Engine::run() {
    QString error;
    if (!setUpWorld(&error)) {
        m_result.failure = error;
        return m_result;
    }
    // Classes are registered after the world is set up and before any package is opened.
    registerModelClasses();
    registerDocumentClasses();
    if (m_options.standardSteps)
        m_steps = standardSteps();
    m_steps.insert(m_steps.end(), m_options.steps.begin(), m_options.steps.end());
    if (m_options.standardChecks)
        m_checks = standardChecks();
    m_checks.insert(m_checks.end(), m_options.checks.begin(), m_options.checks.end());
    // Weight-0 steps add nothing here, so they are never picked at random; they run only at a
    // road's start.
    int totalWeight = 0;
    for (const Step& step : m_steps)
        totalWeight += step.weight;
    QString failure;
    // For example, firstRoad 4 with roads 2 runs roads 4 and 5.
    const int lastRoad = m_options.firstRoad + m_options.roads - 1;
    for (m_roadNumber = m_options.firstRoad; failure.isEmpty() && m_roadNumber <= lastRoad; ++m_roadNumber) {
        // Each road draws from its own sequence of the seed and its number, so that one road can be run again
        // on its own.
        std::seed_seq roadSeed{m_options.seed, std::uint32_t(m_roadNumber)};
        // Reseeded from the seed and the road number, so the same road draws the same steps
        // whatever roads ran before.
        m_random.seed(roadSeed);
        m_packages = 0;
        // Every road starts from the person's files as they were first written.
        for (const auto& [path, bytes] : m_pristine)
            writeBytes(path, bytes);
        // Backups of the previous road are dropped, so put-back steps see only this road's
        // deletions.
        QDir(m_world.backup).removeRecursively();
        QDir().mkpath(m_world.backup);
        const QString start = newPackagePath(QStringLiteral("Start"));
        if (!kxtest::writeTwoPagePackage(start)) {
            failure = QStringLiteral("cannot write the start package");
            break;
        }
        failure = openDocument(start);
        // The pages a road starts from (the steps of weight 0): objects of every kind with pictures of every
        // origin.
        for (const Step& step : m_steps)
            if (failure.isEmpty() && step.weight == 0)
                failure = step.run(*this);
        if (!failure.isEmpty())
            failure = QStringLiteral("seed %1, road %2, at its start: %3").arg(m_options.seed).arg(m_roadNumber).arg(failure);
        for (int i = 1; failure.isEmpty() && i <= m_options.stepsPerRoad; ++i) {
            // Weighted choice: with weights 0, 2, 1 (total 3) and chosen 2, the subtractions give
            // 2, 0, then -1, so the third step is taken. A chosen value in 0 to 1 would give the
            // second step.
            int chosen = randomInt(0, std::max(0, totalWeight - 1));
            const Step* step = nullptr;
            for (const Step& candidate : m_steps)
                if (!step && (chosen -= candidate.weight) < 0)
                    step = &candidate;
            // Reached only when every weight is 0; the range is then 0 to 0 and no step takes it,
            // so the road stops its steps.
            if (!step)
                break;
            if (m_options.trace)
                std::fprintf(stderr, "road %d step %d: %s\n", m_roadNumber, i, qPrintable(step->name));
            ++m_result.steps;
            ++m_result.stepsTaken[step->name];
            failure = step->run(*this);
            settle();
            // A dialog shown during a step fails it even when the step itself reported nothing.
            if (failure.isEmpty() && !m_failures.isEmpty())
                failure = QStringLiteral("the person was shown: ") + m_failures.join(QStringLiteral("; "));
            // Checks run only while nothing has failed, so the first failure is the one kept.
            for (const Checks& checks : m_checks)
                if (failure.isEmpty() && checks.afterStep)
                    if (QString found = checks.afterStep(*this, step->name); !found.isEmpty())
                        failure = checks.name + QStringLiteral(": ") + found;
            if (!failure.isEmpty())
                failure = QStringLiteral("seed %1, road %2, step %3 (%4): %5")
                              .arg(m_options.seed)
                              .arg(m_roadNumber)
                              .arg(i)
                              .arg(step->name, failure);
        }
        // A road counts only if its start and every step passed; a failure also ends the loop over
        // roads.
        if (failure.isEmpty())
            ++m_result.roads;
        // Each road closes its document and forgets its saves, so lastSaveOf never returns a
        // record from an earlier road.
        closeDocument();
        m_lastSaves.clear();
    }
    // Closes whatever the last road left open, restores the controller's defaults, then removes
    // the environment overrides.
    closeDocument();
    kxtest::closeDocumentsAndRestoreDefaults();
    m_environment.clear();
    m_result.failure = failure;
    // Passing needs every asked road counted, e.g. roads 3 and only 2 counted fails even if
    // failure is somehow empty.
    m_result.passed = failure.isEmpty() && m_result.roads == m_options.roads;
    return m_result;
}

}  // namespace engine

// Each call builds a fresh Engine, so no state carries over between runs.
Result runRoads(const Options& options) {
    return engine::Engine(options).run();
}

}  // namespace kxroads
