/*
 * Implements the save panel that treats package folders as single items. The constructor switches
 * to Qt's own dialog and turns off its overwrite prompt, so accept() does all the checking.
 * accept() builds a path from the typed name through typedPath(), then enters an ordinary folder,
 * refuses a place the refusal callback names, and asks before replacing; only after that does it
 * record m_chosenPath. When the dialog walks into a package folder, directoryWasEntered steps back
 * out, types the package's name and calls accept(), so a double-clicked package passes the same
 * checks as a typed one.
 */
#include "controls/save_panel.h"

#include "controls/control_accessibility.h"
#include "controls/package_icon_provider.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace kx {

namespace {

// True only when the first button, Replace, answered; defaultButton 1 makes Cancel the default, so
// Return alone never replaces.
bool askToReplace(QWidget* panel, const QString& path) {
    Alert alert;
    alert.message = localized("ReplaceExisting").arg(QFileInfo(path).fileName());
    alert.informative = localized("ReplaceExistingTip");
    alert.buttons = {{localized("Replace"), AlertButton::Role::Destructive}, {localized("Cancel"), AlertButton::Role::Reject}};
    alert.defaultButton = 1;
    return desktop().alert(panel, alert).button == 0;
}

}  // namespace

SavePanel::SavePanel(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("SavePanel"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Packages are folders: our own dialog tells them apart. It asks before replacing, packages included.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    // A package is listed as the document it is, with its type name and icon, never as a folder.
    setIconProvider(packageIconProvider());
    connect(this, &QFileDialog::directoryEntered, this, &SavePanel::directoryWasEntered);
    controls::readFileDialogAsOurs(this);
}

bool SavePanel::hasPackageExtension(const QString& path) const {
    const QString extension = QFileInfo(path).suffix();
    return !extension.isEmpty() && m_packageExtensions.contains(extension, Qt::CaseInsensitive);
}

bool SavePanel::isPackage(const QString& path) const {
    return hasPackageExtension(path) && QFileInfo(path).isDir();
}

QString SavePanel::typedPath() const {
    // The name field of the non-native dialog is found by its object name; without it the path is
    // empty and accept() does nothing.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString name = edit ? edit->text().trimmed() : QString();
    if (name.isEmpty())
        return {};
    QString path = QDir::isAbsolutePath(name) ? name : directory().filePath(name);
    path = QDir::cleanPath(path);
    // A name without one of our extensions ("Trip", or "Trip 2.0") gets the default one.
    if (!defaultSuffix().isEmpty() && !hasPackageExtension(path) && !QFileInfo(path).isDir())
        path += QLatin1Char('.') + defaultSuffix();
    return path;
}

void SavePanel::setTypedName(const QString& name) {
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(name);
}

void SavePanel::accept() {
    const QString path = typedPath();
    const QFileInfo info(path);
    if (path.isEmpty())
        return;
    // An ordinary folder is a place: the panel goes into it.
    if (info.isDir() && !isPackage(path)) {
        setDirectory(path);
        setTypedName(QString());
        return;
    }
    if (const QString refused = m_refusal ? m_refusal(path) : QString(); !refused.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QString(), refused, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SaveRefusedAlert"));
        box.exec();
        return;
    }
    // QFileInfo::exists follows symlinks, so a dangling link reports false; isSymLink still counts
    // it as something that would be replaced.
    if (m_confirmReplace && (info.exists() || info.isSymLink()) && !askToReplace(this, path))
        return;
    m_chosenPath = path;
    QDialog::accept();
}

void SavePanel::directoryWasEntered(const QString& folder) {
    if (!isPackage(folder))
        return;
    const QFileInfo package(folder);
    // absolutePath is the package's parent folder: the panel leaves the package before the package
    // itself is accepted as the file.
    setDirectory(package.absolutePath());
    setTypedName(package.fileName());
    accept();
}

}  // namespace kx
