/*
 * Offers a widget-based file dialog filtered to project extensions, in which packages (folders)
 * are opened instead of browsed. accept() and directoryWasEntered resolve a path to a package into
 * m_chosen, and accept() falls back to single-file archives. projectOpenPanelFolder picks the
 * start folder. runProjectOpenPanel builds the panel quietly, runs it and remembers the folder of
 * the project chosen.
 */
#include "library/project_open_panel.h"

#include "controls/control_accessibility.h"
#include "controls/quiet_building.h"
#include "images/file_utilities.h"
#include "library/template_alerts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

KXProjectOpenPanel::KXProjectOpenPanel(QWidget* parent) : QFileDialog(parent) {
    // The icon provider and the label text apply to the widget dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(packageIconProvider());
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    kx::controls::readFileDialogAsOurs(this);
    setWindowTitle(kx::localized(QStringLiteral("Choose a Project")));
    setLabelText(QFileDialog::Accept, kx::localized(QStringLiteral("Open")));
    QStringList patterns;
    for (const QString& extension : openableProjectExtensions())
        patterns << QStringLiteral("*.") + extension;
    // With extensions "a" and "b", the filter reads "Projects (*.a *.b)", with the label
    // localized.
    setNameFilter(kx::localized(QStringLiteral("Projects")) + QStringLiteral(" (") + patterns.join(u' ') +
                  u')');
    connect(this, &QFileDialog::directoryEntered, this, &KXProjectOpenPanel::directoryWasEntered);
}

void KXProjectOpenPanel::accept() {
    const QStringList selected = selectedFiles();
    // A path that resolves to a package accepts the dialog at once. Calling QDialog::accept skips
    // QFileDialog::accept, which would browse into the folder.
    if (!selected.isEmpty())
        if (const QString package = openablePackageForPath(selected.first()); !package.isEmpty()) {
            m_chosen = package;
            QDialog::accept();
            return;
        }
    // QFileDialog::accept may only enter a directory without accepting, so the result is checked
    // before the path is kept.
    QFileDialog::accept();
    // A project kept as one file (an archive) is opened as it is.
    if (result() == QDialog::Accepted && m_chosen.isEmpty() && !selectedFiles().isEmpty()) {
        const QFileInfo file(selectedFiles().first());
        // The suffix is lowercased before it is compared with the openable extensions.
        if (file.isFile() && openableProjectExtensions().contains(file.suffix().toLower()))
            m_chosen = file.absoluteFilePath();
    }
}

void KXProjectOpenPanel::directoryWasEntered(const QString& folder) {
    // A package is a document: entering it opens it.
    const QString package = openablePackageForPath(folder);
    if (package.isEmpty())
        return;
    m_chosen = package;
    QDialog::accept();
}

QString projectOpenPanelFolder(const QWidget* parent) {
    // Beside the project of the window the panel is opened from (or of the window that one belongs to).
    for (const QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        const QString project = widget->windowFilePath();
        if (project.isEmpty())
            continue;
        const QString folder = QFileInfo(project).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
        break;
    }
    const QString last = kx::UserDefaults::standard().stringValue(KXLastProjectFolder);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString runProjectOpenPanel(QWidget* parent) {
    // The optional lets the panel be built inside the quiet scope and still outlive it.
    std::optional<KXProjectOpenPanel> panel;
    {
        // The dialog fills its lists as it is made: a listener hears it once it is shown.
        const kx::controls::QuietWhileBuilding quiet;
        panel.emplace(parent);
        panel->setDirectory(projectOpenPanelFolder(parent));
    }
    // An accepted panel with no chosen path counts as cancelled.
    if (kx::desktop().runDialog(&*panel) != QDialog::Accepted || panel->chosenPath().isEmpty())
        return {};
    // The folder that holds the package is stored. For example, choosing "/p/A" stores "/p".
    kx::UserDefaults::standard().setValue(KXLastProjectFolder, QFileInfo(panel->chosenPath()).absolutePath());
    return panel->chosenPath();
}
