/*
 * Presses keys on the test desktop through xdotool, and ModalKeys plays key steps from a 50 ms
 * timer so they reach a window that runs its own event loop. On each tick, ModalKeys first waits
 * for the previous step's xdotool process to end. It then presses the next step once that step's
 * ready() holds. A step that stays unready for 15 seconds records a fault, stops the timer and
 * rejects the active modal dialog, so the dialog's loop returns. answerFileDialog builds three
 * steps: select the name field, type the name, then press Return.
 */
#include "desktop/desktop_keys.h"

#include "desktop/desktop_session.h"
#include "support/xdotool_input.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>

#include <sys/wait.h>

namespace kxtest {

std::string named(const QWidget* widget) {
    if (!widget)
        return "none";
    const std::string name = widget->objectName().toStdString();
    return std::string(widget->metaObject()->className()) + (name.empty() ? "" : " \"" + name + "\"");
}

bool press(const QStringList& keys) {
    // "--delay 40" makes xdotool wait 40 ms between the chords in `keys`.
    return playInput(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

QWidget* focus() {
    return QApplication::focusWidget();
}

ModalKeys::ModalKeys(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start();
    m_clock.start();
}

void ModalKeys::look() {
    // One step's keys at a time: the next ones wait until xdotool has pressed them all.
    if (m_playing > 0) {
        int status = 0;
        // With WNOHANG, waitpid answers 0 while xdotool still runs, so this tick does nothing and
        // the next tick checks again.
        if (waitpid(m_playing, &status, WNOHANG) == 0)
            return;
        m_playing = -1;
    }
    if (m_next == m_steps.size()) {
        m_timer.stop();
        return;
    }
    const Step& step = m_steps[m_next];
    if (step.ready()) {
        m_playing = startXdotool(step.xdotool);
        ++m_next;
        // The 15 s limit counts from the previous step's start, so each step gets its own 15 s.
        m_clock.restart();
    } else if (m_clock.elapsed() > 15000) {
        m_fault = std::string(step.what) + ": not reached (active window " + named(QApplication::activeWindow()) +
                  ", focus " + named(focus()) + ")";
        m_timer.stop();
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    }
}

std::vector<ModalKeys::Step> answerFileDialog(const char* what, const QString& name) {
    const auto inField = [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isActiveWindow() && qobject_cast<QLineEdit*>(focus()) && focus()->window() == dialog;
    };
    // Ctrl+A selects any name already in the field, so the typed name replaces it.
    return {{what, inField, {QStringLiteral("key"), QStringLiteral("ctrl+a")}},
            {what, inField, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), name}},
            {what,
             [inField, name] { return inField() && static_cast<QLineEdit*>(focus())->text() == name; },
             {QStringLiteral("key"), QStringLiteral("Return")}}};
}

}  // namespace kxtest
