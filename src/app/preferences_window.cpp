/*
 * Shows a single preferences window of four check boxes, each mirroring a boolean in the standard
 * user defaults. A click writes the new value through its setter. Each time the window is shown,
 * and each time a preferences-changed notification arrives, all four boxes are re-read from the
 * store. One box is stored inverted: it is checked when its stored key is false.
 */
#include "app/preferences_window.h"

#include "controls/control_style.h"
#include "controls/window_keys.h"
#include "controls/window_title.h"
#include "app/app_delegate.h"
#include "library/resource_list_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using kx::localized;

namespace {

bool storedBool(const QString& key) {
    return kx::UserDefaults::standard().boolValue(key);
}

void storeBool(const QString& key, bool on) {
    kx::UserDefaults::standard().setValue(key, on);
}

}  // namespace

// Created on the first call and never deleted. Every later call returns the same window.
KXPreferencesWindowController* KXPreferencesWindowController::preferences() {
    // Kept for the process, like the menu that opens it; never parented, so it is a window of its own.
    static KXPreferencesWindowController* shared = new KXPreferencesWindowController;
    return shared;
}

// Re-read before showing, so values changed while the window was hidden appear correctly.
void KXPreferencesWindowController::showPreferences() {
    KXPreferencesWindowController* window = preferences();
    window->synchronizePreferencesState();
    window->show();
    window->raise();
    window->activateWindow();
}

KXPreferencesWindowController::KXPreferencesWindowController() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("PreferencesWindow"));
    setWindowTitle(kx::controls::windowTitleOf(localized("Preferences")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    // Each box is wired to the member setter passed as a pointer. The object name is fixed, so the
    // box can be found by name in any language.
    const auto box = [&](const char* key, const char* name, void (KXPreferencesWindowController::*setter)(bool)) {
        auto* check = new QCheckBox(localized(key), this);
        check->setObjectName(QString::fromLatin1(name));
        layout->addWidget(check);
        // `clicked` comes from the person only, so filling the boxes from the store writes nothing back.
        connect(check, &QCheckBox::clicked, this, [this, setter](bool on) { (this->*setter)(on); });
        return check;
    };
    m_disableAutoSave = box("PreferencesDisableAutoSave", "disableAutoSave", &KXPreferencesWindowController::setDisableAutoSave);
    m_remindExport = box("PreferencesNoExportReminder", "remindExprotSuccessful",
                         &KXPreferencesWindowController::setRemindExprotSuccessful);
    m_imageCopyright = box("PreferencesNoImageCopyright", "notShowImageCopyright",
                           &KXPreferencesWindowController::setNotShowImageCopyright);
    m_notAskDelete = box("PreferencesNoDeleteQuestion", "notAskDeleteResources",
                         &KXPreferencesWindowController::setNotAskDeleteResources);
    layout->addStretch();
    // Closed by its button, by Escape and by Ctrl+W, as a person without a mouse closes it.
    auto* close = new QPushButton(localized("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    kx::controls::closeWindowOnKeys(this, [this] { hide(); });
    // Styled before it is measured: the boxes' title size makes their texts wider.
    kx::controls::restyleFormControls(this);
    kx::controls::setFormTextSize(this);
    // The window is fixed at its natural size, but never narrower than 380 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));

    // Values changed elsewhere while the window is open reach the boxes through this notification.
    m_preferencesObservation = kx::NotificationCenter::defaultCenter().addObserver(
        KXPreferencesChanged, nullptr, [this](const kx::Notification&) { synchronizePreferencesState(); });
    synchronizePreferencesState();
}

KXPreferencesWindowController::~KXPreferencesWindowController() = default;

bool KXPreferencesWindowController::disableAutoSave() const {
    return storedBool(KXDisableAutoSaveKey);
}

// setChecked does not emit `clicked`, so calling a setter from code updates its box without a
// second write.
void KXPreferencesWindowController::setDisableAutoSave(bool on) {
    storeBool(KXDisableAutoSaveKey, on);
    m_disableAutoSave->setChecked(on);
}

bool KXPreferencesWindowController::remindExprotSuccessful() const {
    // Stored inverted. A checked box means KXShowExportingTip is false, and unchecking it stores
    // true.
    return !storedBool(KXShowExportingTip);
}

void KXPreferencesWindowController::setRemindExprotSuccessful(bool on) {
    // Checking the box (on true) stores false under KXShowExportingTip.
    storeBool(KXShowExportingTip, !on);
    m_remindExport->setChecked(on);
}

bool KXPreferencesWindowController::notShowImageCopyright() const {
    return storedBool(KXNotShowSearchImageAlert);
}

void KXPreferencesWindowController::setNotShowImageCopyright(bool on) {
    storeBool(KXNotShowSearchImageAlert, on);
    m_imageCopyright->setChecked(on);
}

bool KXPreferencesWindowController::notAskDeleteResources() const {
    return storedBool(KXNotAskDeleteCustomResource);
}

void KXPreferencesWindowController::setNotAskDeleteResources(bool on) {
    storeBool(KXNotAskDeleteCustomResource, on);
    m_notAskDelete->setChecked(on);
}

void KXPreferencesWindowController::synchronizePreferencesState() {
    // All four are read again: any of them may have been changed elsewhere (the resource list's delete
    // question, the export sheet's own check box).
    m_disableAutoSave->setChecked(disableAutoSave());
    m_remindExport->setChecked(remindExprotSuccessful());
    m_imageCopyright->setChecked(notShowImageCopyright());
    m_notAskDelete->setChecked(notAskDeleteResources());
}
