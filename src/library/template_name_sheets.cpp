/*
 * Two modal name sheets for the user's own templates share one check, confirmTemplateName, which
 * sanitizes the typed text, refuses an unacceptable name with an alert and asks before replacing a
 * template already at that path. The save sheet records acceptance in m_isOK and builds
 * templatePath from the sanitized name only after that. The rename sheet closes itself and hands
 * the raw typed text to its delegate, which does the renaming. Both sheets close through their own
 * stopModal, which calls done() and then hide().
 */
#include "library/template_name_sheets.h"

#include "controls/window_title.h"
#include "library/template_alerts.h"
#include "library/user_templates.h"
#include "platform/foundation/bundle.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx::templates {

bool confirmTemplateName(QWidget* parent, const QString& typed) {
    const QString name = sanitizedTemplateName(typed);
    if (!isAcceptableTemplateName(name)) {
        runAlert(parent, localized(QStringLiteral("FileEmpty")), localized(QStringLiteral("FileEmptyTip")),
                 {localized(QStringLiteral("OK"))});
        return false;
    }
    const QString path = userTemplatePathForName(name);
    // The symlink test also counts a dangling link as taken, because QFileInfo::exists follows
    // links and reports false for a broken one.
    if (!path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        // A translation may leave the name out.
        QString message = localized(QStringLiteral("FileExisted"));
        // QString::arg warns when the string has no placeholder, so it is applied only when "%1"
        // is present.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(name);
        const int answer = runAlert(parent, message,
                                    localized(QStringLiteral("FileExistedTip")),
                                    {localized(QStringLiteral("Replace")), localized(QStringLiteral("Cancel"))});
        // Replace is the first button, so index 0 means the user agreed; any other answer keeps
        // the name from being used.
        return answer == 0;
    }
    return true;
}

}  // namespace kx::templates

using kx::localized;

namespace {

// Returns the created button so that callers can keep it and connect its clicked signal
// themselves.
QPushButton* addButton(QDialogButtonBox* box, const char* key, QDialogButtonBox::ButtonRole role) {
    return box->addButton(localized(QString::fromLatin1(key)), role);
}

}  // namespace

KXSaveTemplateController::KXSaveTemplateController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveTemplate"));
    setWindowTitle(localized(QStringLiteral("Save as Template")));
    auto* layout = new QVBoxLayout(this);
    m_tfTitle = new QLabel(localized(QStringLiteral("Save as Template")), this);
    QFont heading = m_tfTitle->font();
    heading.setBold(true);
    m_tfTitle->setFont(heading);
    layout->addWidget(m_tfTitle);
    auto* form = new QFormLayout;
    m_nameLabel = new QLabel(localized(QStringLiteral("Name")), this);
    m_tfName = new QLineEdit(localized(QStringLiteral("Untitled")), this);
    // With the whole default selected, the first keystroke replaces "Untitled".
    m_tfName->selectAll();
    m_nameLabel->setBuddy(m_tfName);
    form->addRow(m_nameLabel, m_tfName);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    m_btCancel = addButton(buttons, "Cancel", QDialogButtonBox::RejectRole);
    m_btOK = addButton(buttons, "OK", QDialogButtonBox::AcceptRole);
    m_btOK->setDefault(true);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // The buttons are wired to clicked rather than to the box's accepted and rejected signals, so
    // OKClicked can keep the sheet open after a refused name.
    connect(m_btOK, &QPushButton::clicked, this, &KXSaveTemplateController::OKClicked);
    connect(m_btCancel, &QPushButton::clicked, this, &KXSaveTemplateController::cancelClicked);
    kx::controls::fitWidthToTitle(this);
}

void KXSaveTemplateController::setName(const QString& name) {
    m_tfName->setText(name);
    m_tfName->selectAll();
}

QString KXSaveTemplateController::name() const {
    return m_tfName->text();
}

QString KXSaveTemplateController::templatePath() const {
    // Empty until OK was accepted; the sanitized name gives the same path that confirmTemplateName
    // checked.
    return m_isOK ? kx::templates::userTemplatePathForName(kx::templates::sanitizedTemplateName(name())) : QString();
}

void KXSaveTemplateController::OKClicked() {
    // On a refused or unreplaced name the sheet stays open for another try.
    if (!kx::templates::confirmTemplateName(this, name()))
        return;
    m_isOK = true;
    stopModal();
}

void KXSaveTemplateController::cancelClicked() {
    m_isOK = false;
    stopModal();
}

void KXSaveTemplateController::stopModal() {
    // The result code follows m_isOK, which each button handler sets before calling here.
    done(m_isOK ? QDialog::Accepted : QDialog::Rejected);
    hide();
}

KXRenameTemplateController::KXRenameTemplateController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RenameTemplateWindow"));
    setWindowTitle(localized(QStringLiteral("Rename Template")));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_tfName = new QLineEdit(this);
    auto* nameLabel = new QLabel(localized(QStringLiteral("Name")), this);
    nameLabel->setBuddy(m_tfName);
    form->addRow(nameLabel, m_tfName);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = addButton(buttons, "Cancel", QDialogButtonBox::RejectRole);
    QPushButton* ok = addButton(buttons, "OK", QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &KXRenameTemplateController::okAction);
    connect(cancel, &QPushButton::clicked, this, &KXRenameTemplateController::cancelAction);
    kx::controls::fitWidthToTitle(this);
}

void KXRenameTemplateController::setName(const QString& name) {
    m_originalName = name;
    m_tfName->setText(name);
    m_tfName->selectAll();
}

void KXRenameTemplateController::okAction() {
    const QString typed = m_tfName->text();
    // Keeping the name is no replacement of another template.
    const bool unchanged = kx::templates::sanitizedTemplateName(typed) == m_originalName;
    if (!unchanged && !kx::templates::confirmTemplateName(this, typed))
        return;
    // The sheet is closed before the delegate runs, so any alert the delegate raises is not shown
    // over it.
    stopModal();
    if (m_delegate)
        m_delegate->renameTempalteWithName(typed);
}

void KXRenameTemplateController::cancelAction() {
    stopModal();
}

void KXRenameTemplateController::stopModal() {
    // Always Rejected: the outcome reaches the delegate, not the dialog's result code.
    done(QDialog::Rejected);
    hide();
}
