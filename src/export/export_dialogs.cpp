#include "export/export_dialogs.h"

#include "controls/control_accessibility.h"
#include "controls/quiet_building.h"
#include "controls/window_title.h"
#include "controls/package_icon_provider.h"
#include "export/export_accessory_view.h"
#include "export/export_choices.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/user_defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <optional>

using kx::localized;

namespace {

// How long the window system is given to put a window just shown on the screen before it is drawn anyway.
constexpr qint64 kShowingWaitMs = 300;

// Draws a window just shown, so that it is on the screen before the caller holds the main thread with other
// work: the window system's answers are taken in (no input of the person's) until the window shows, then it
// is painted.
void drawShownWindowNow(QWidget* window) {
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < kShowingWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Where a save panel with no folder of its own starts: the documents folder, or home where there is none.
QString exportDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

KXExportSavePanel::KXExportSavePanel(const KXSavePanelRequest& request)
    : QFileDialog(request.parent), m_request(request) {
    setOption(QFileDialog::DontUseNativeDialog);
    // Project packages in the folder are listed as the documents they are, not as folders.
    setIconProvider(packageIconProvider());
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setLabelText(QFileDialog::Accept, request.prompt);
    kx::controls::readFileDialogAsOurs(this);
    setDirectory(request.directory.isEmpty() ? exportDocumentsFolder() : request.directory);
    selectFile(request.name);
    applyTypes(request.allowedTypes);
    if (request.accessory) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(request.accessory, grid->rowCount(), 0, 1, grid->columnCount());
        m_follow = connect(request.accessory, &KXExportAccessoryView::allowedFileTypesChanged, this,
                           [this](const QStringList& types) { applyTypes(types); });
    }
}

KXExportSavePanel::~KXExportSavePanel() {
    if (m_request.accessory) {
        // The accessory belongs to its controller and outlives the panel.
        disconnect(m_follow);
        m_request.accessory->setParent(nullptr);
    }
}

QString KXExportSavePanel::chosenPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

void KXExportSavePanel::accept() {
    const QStringList files = selectedFiles();
    if (m_allowedTypes.value(0) == KXFolderFileType && !files.isEmpty() && QFileInfo(files.constFirst()).isDir()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

void KXExportSavePanel::applyTypes(const QStringList& types) {
    m_allowedTypes = types;
    if (types.value(0) == KXFolderFileType) {
        // A folder of numbered files: the typed name becomes a folder, so no extension is added.
        setDefaultSuffix({});
        setNameFilter(kx::Bundle::main().localizedString(QStringLiteral("ExportFolder")) + QStringLiteral(" (*)"));
        return;
    }
    QStringList patterns;
    for (const QString& type : types)
        patterns.append(QStringLiteral("*.") + type);
    setDefaultSuffix(types.value(0));
    setNameFilters({patterns.join(u' '), QStringLiteral("* (*)")});
}

QString exportPanelFolder(const QString& suggested) {
    const QString last = kx::UserDefaults::standard().stringValue(KXLastExportFolder);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return suggested;
}

QString runSavePanel(const KXSavePanelRequest& request) {
    KXSavePanelRequest shown = request;
    shown.directory = exportPanelFolder(request.directory);
    QString path;
    {
        std::optional<KXExportSavePanel> panel;
        {
            // The dialog fills its lists as it is made: a listener hears it once it is shown.
            const kx::controls::QuietWhileBuilding quiet;
            panel.emplace(shown);
        }
        if (kx::desktop().runDialog(&*panel) == QDialog::Accepted)
            path = panel->chosenPath();
    }
    // The next export's panel opens where this one was saved (beside a folder chosen as the target).
    if (!path.isEmpty())
        kx::UserDefaults::standard().setValue(KXLastExportFolder, QFileInfo(path).absolutePath());
    return path;
}

void runInformationalAlert(QWidget* parent, const QString& message, const QString& informative) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Warning;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {{kx::Bundle::main().localizedString(QStringLiteral("OK")), kx::AlertButton::Role::Accept}};
    kx::desktop().alert(parent, alert);
}

void presentSheet(QDialog* sheet, QWidget* parent, bool wait) {
    // Its title reads whole in its frame, however little the sheet holds.
    kx::controls::fitWidthToTitle(sheet);
    QWidget* top = parent ? parent->window() : nullptr;
    if (top && top->windowHandle()) {
        sheet->winId();  // makes the native window, so that it can be tied to the parent
        sheet->windowHandle()->setTransientParent(top->windowHandle());
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setWindowModality(Qt::ApplicationModal);
    }
    if (wait)
        sheet->exec();
    else
        sheet->open();
}

void presentRenderingProgress(KXProgressBarController& progress, QWidget* parent, int pages) {
    progress.showWindow();
    if (pages > 1) {
        progress.setPagesDone(0, pages);
    } else {
        progress.setIndeterminate(true);
        progress.setTip(localized("Rendering"));
    }
    presentSheet(progress.window(), parent, false);
    // The run's preparations (copies of the pages) hold the main thread; the sheet is drawn before them.
    drawShownWindowNow(progress.window());
}

KXExportControl exportControlOfSheet(KXProgressBarController& progress) {
    KXProgressBarController* sheet = &progress;
    KXExportControl control;
    control.isCancelled = [sheet] { return sheet->isCancelled(); };
    control.waitWhilePausing = [sheet] { sheet->waitWhilePausing(); };
    control.pageDone = [sheet](int done, int total) {
        QMetaObject::invokeMethod(
            sheet, [sheet, done, total] { sheet->setPagesDone(done, total); }, Qt::QueuedConnection);
    };
    return control;
}

void closeProgress(KXProgressBarController& progress) {
    progress.stopAnimation();
    progress.window()->hide();
}

void addSheetButtons(QDialog* sheet, QBoxLayout* column, QObject* receiver, std::function<void()> ok,
                     std::function<void()> cancel) {
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(localized("Cancel"), sheet);
    auto* okButton = new QPushButton(localized("OK"), sheet);
    okButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    column->addLayout(buttons);
    QObject::connect(okButton, &QPushButton::clicked, receiver, std::move(ok));
    QObject::connect(cancelButton, &QPushButton::clicked, receiver, std::move(cancel));
}
