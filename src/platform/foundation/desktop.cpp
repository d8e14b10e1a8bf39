/*
 * Keeps the one process-wide Desktop pointer, which DesktopScope sets and restores. While no
 * pointer is set, it answers with a quiet desktop that shows nothing and takes each alert's escape
 * answer.
 */
#include "platform/foundation/desktop.h"

namespace kx {

int escapeButtonIndex(const Alert& alert) {
    if (alert.escapeButton >= 0)
        return alert.escapeButton;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i].role == AlertButton::Role::Reject)
            return int(i);
    // Only an alert with no buttons gets 0 here, for its implied "OK". A non-empty list without a
    // Reject button gives -1. An explicit escapeButton is returned without a range check.
    return alert.buttons.empty() ? 0 : -1;
}

namespace {

// The desktop of a program without windows: nothing is shown, so every question takes its escape answer.
class QuietDesktop final : public Desktop {
public:
    AlertAnswer alert(QObject*, const Alert& alert) override {
        AlertAnswer answer;
        answer.button = escapeButtonIndex(alert);
        // The check box keeps the state the alert started with, since nobody could change it.
        answer.checkboxChecked = alert.checkboxChecked;
        return answer;
    }
    void notice(QObject*, const Alert&) override {}
    int runDialog(QObject*) override { return 0; }
    QStringList chooseFilesToOpen(QObject*, const FileChooser&) override { return {}; }
    QString chooseFileToSave(QObject*, const FileChooser&) override { return {}; }
    bool openAddress(const QUrl&) override { return false; }
    bool revealFile(const QString&) override { return false; }
    std::chrono::milliseconds steadyNow() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};

Desktop*& installed() {
    // Held without a lock. Each DesktopScope restores the pointer it saw when it began, so scopes
    // must end in the reverse order they began.
    static Desktop* desktop = nullptr;
    return desktop;
}

}  // namespace

Desktop& desktop() {
    static QuietDesktop quiet;
    Desktop* current = installed();
    return current ? *current : quiet;
}

DesktopScope::DesktopScope(Desktop& desktop) : m_previous(installed()) {
    installed() = &desktop;
}

DesktopScope::~DesktopScope() {
    installed() = m_previous;
}

}  // namespace kx
