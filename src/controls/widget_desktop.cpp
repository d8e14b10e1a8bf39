/*
 * Carries out the desktop's requests with Qt widgets. Alerts become message boxes, or a box with a
 * check box when the alert has check box text. Choosers become file dialogs, built quietly and
 * then run modally. Addresses and folders go to QDesktopServices, and a file is first revealed
 * through the file manager's D-Bus interface. Without a QApplication an alert is only logged and
 * answered as if escaped.
 */
#include "controls/widget_desktop.h"

#include "controls/checkbox_alert.h"
#include "controls/control_accessibility.h"
#include "controls/quiet_building.h"
#include "controls/save_panel.h"
#include "images/app_info.h"
#include "platform/foundation/bundle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>

namespace kx {

namespace {

// The widget an alert or chooser belongs to: the window given, else the active one.
QWidget* parentWidget(QObject* window) {
    if (auto* widget = qobject_cast<QWidget*>(window))
        return widget->window();
    return QApplication::activeWindow();
}

// Maps each role to its message-box role; a value outside the three cases falls through to the
// accept role.
QMessageBox::ButtonRole buttonRole(AlertButton::Role role) {
    switch (role) {
    case AlertButton::Role::Accept:
        return QMessageBox::AcceptRole;
    case AlertButton::Role::Destructive:
        return QMessageBox::DestructiveRole;
    case AlertButton::Role::Reject:
        return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

// Fills the box with the alert's texts and buttons; answers the buttons in the alert's order.
std::vector<QAbstractButton*> fillBox(QMessageBox& box, const Alert& alert) {
    box.setIcon(alert.style == Alert::Style::Warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(alert.title.isEmpty() ? bundleName() : alert.title);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    // QMessageBox offers the detailed text behind its Show Details button.
    if (!alert.details.isEmpty())
        box.setDetailedText(alert.details);
    std::vector<QAbstractButton*> buttons;
    // An alert without buttons gets a single OK at index 0, so a default or escape index of 0
    // still finds it.
    if (alert.buttons.empty())
        buttons.push_back(box.addButton(Bundle::main().localizedString(QStringLiteral("OK")), QMessageBox::AcceptRole));
    for (const AlertButton& button : alert.buttons)
        buttons.push_back(box.addButton(button.title, buttonRole(button.role)));
    // An index out of range, or one that lands on a button that is not a push button, leaves Qt's
    // own default.
    if (alert.defaultButton >= 0 && alert.defaultButton < int(buttons.size()))
        if (auto* push = qobject_cast<QPushButton*>(buttons[std::size_t(alert.defaultButton)]))
            box.setDefaultButton(push);
    const int escape = escapeButtonIndex(alert);
    if (escape >= 0 && escape < int(buttons.size()))
        box.setEscapeButton(buttons[std::size_t(escape)]);
    return buttons;
}

// The clicked button's place in the alert's order, or -1 when it is null or not one of the
// buttons.
int indexOf(const std::vector<QAbstractButton*>& buttons, QAbstractButton* clicked) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            return int(i);
    return -1;
}

// Asks the file manager over the session bus to show the file selected: ShowItems takes a list of
// file URIs and a start-up id, left empty here. The call blocks for up to five seconds and answers
// false when there is no bus, the answer is an error, or none comes in time.
bool showItemsOverDBus(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

AlertAnswer WidgetDesktop::alert(QObject* window, const Alert& alert) {
    AlertAnswer answer;
    // Without a QApplication no widget can be shown: the alert goes to the log and is answered as
    // if escaped, with the check box as the alert gave it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s %s %s", qUtf8Printable(alert.message), qUtf8Printable(alert.informative),
                 qUtf8Printable(alert.details));
        answer.button = escapeButtonIndex(alert);
        answer.checkboxChecked = alert.checkboxChecked;
        return answer;
    }
    QWidget* parent = parentWidget(window);
    if (alert.checkboxText.isEmpty()) {
        QMessageBox box(parent);
        const std::vector<QAbstractButton*> buttons = fillBox(box, alert);
        // With a parent the box blocks only its window; without one it blocks the whole
        // application.
        box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
        answer.button = indexOf(buttons, box.clickedButton());
        return answer;
    }
    KXCheckBoxAlert box(parent);
    const std::vector<QAbstractButton*> buttons = fillBox(box, alert);
    box.setShowsCheckbox(true);
    box.setCheckboxText(alert.checkboxText);
    box.setCheckboxState(alert.checkboxChecked ? 1 : 0);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.QMessageBox::exec();
    answer.button = indexOf(buttons, box.clickedButton());
    // The check box reads as checked only when its state is 1.
    answer.checkboxChecked = box.checkboxState() == 1;
    return answer;
}

void WidgetDesktop::notice(QObject* window, const Alert& alert) {
    // Only a widget can carry a sheet; for anything else, null included, the notice becomes a
    // modal alert on the active window.
    QWidget* parent = qobject_cast<QWidget*>(window);
    if (!parent) {
        this->alert(nullptr, alert);
        return;
    }
    // A sheet on the window: the person goes on where they were.
    auto* box = new QMessageBox(parent);
    fillBox(*box, alert);
    box->setObjectName(QStringLiteral("AutosaveFailedAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open returns at once, and the box deletes itself when it closes, so nothing here keeps it.
    box->open();
}

// A QDialog runs modally and its result is returned; anything else answers 0 without being shown,
// which reads as QDialog::Rejected.
int WidgetDesktop::runDialog(QObject* dialog) {
    auto* widget = qobject_cast<QDialog*>(dialog);
    return widget ? widget->exec() : 0;
}

QStringList WidgetDesktop::chooseFilesToOpen(QObject* window, const FileChooser& chooser) {
    // Held in an optional so the dialog can be made inside the quiet scope below and still outlive
    // it: the scope ends before exec shows it.
    std::optional<QFileDialog> panel;
    {
        // The dialog fills its lists as it is made: a listener hears it once it is shown.
        const controls::QuietWhileBuilding quiet;
        // The name filters are joined with the double semicolon that QFileDialog reads between
        // filters.
        panel.emplace(parentWidget(window), chooser.title, chooser.folder, chooser.nameFilters.join(QStringLiteral(";;")));
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(chooser.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        controls::readFileDialogAsOurs(&*panel);
    }
    if (panel->exec() != QDialog::Accepted)
        return {};
    return panel->selectedFiles();
}

QString WidgetDesktop::chooseFileToSave(QObject* window, const FileChooser& chooser) {
    std::optional<SavePanel> panel;
    {
        // The dialog fills its lists as it is made: a listener hears it once it is shown.
        const controls::QuietWhileBuilding quiet;
        panel.emplace(parentWidget(window));
        // Only the settings the chooser gives are applied; an empty title, filter list, folder or
        // name leaves the panel's own.
        if (!chooser.title.isEmpty())
            panel->setWindowTitle(chooser.title);
        panel->setDefaultSuffix(chooser.defaultSuffix);
        if (!chooser.nameFilters.isEmpty())
            panel->setNameFilters(chooser.nameFilters);
        panel->setPackageExtensions(chooser.packageSuffixes);
        panel->setConfirmReplace(chooser.confirmReplace);
        panel->setRefusal(chooser.refusal);
        if (!chooser.folder.isEmpty())
            panel->setDirectory(chooser.folder);
        if (!chooser.name.isEmpty())
            panel->selectFile(chooser.name);
    }
    if (panel->exec() != QDialog::Accepted)
        return {};
    return panel->chosenPath();
}

bool WidgetDesktop::openAddress(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

bool WidgetDesktop::revealFile(const QString& path) {
    if (showItemsOverDBus(path))
        return true;
    // No file manager answered: the file's folder opens with the desktop's default handler.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Milliseconds since the steady clock's own epoch: it never goes back, and only differences
// between two readings mean anything.
std::chrono::milliseconds WidgetDesktop::steadyNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QDateTime WidgetDesktop::currentDateTime() const {
    return QDateTime::currentDateTime();
}

}  // namespace kx
