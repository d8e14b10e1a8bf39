// A person's keys on the desktop of the suite, as the desktop tests press them: chords through the X server,
// and the keys played into windows that run an event loop of their own (a save panel, a sheet).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

class QWidget;

namespace kxtest {

// The widget's class and name, for a failure's message ("none" for no widget).
std::string named(const QWidget* widget);

// Presses `keys` (xdotool's key names, one chord each) on the desktop.
bool press(const QStringList& keys);

// The widget that has the keyboard.
QWidget* focus();

// The keys a person presses in windows that a key of theirs opened with an event loop of their own (a save
// panel, a sheet): the loop runs inside the key's handling, so these keys are played from a timer. Each step
// waits until its window has the keyboard, then presses its keys; whatever sticks is closed, so that the loop
// always returns.
class ModalKeys : public QObject {
public:
    struct Step {
        const char* what;
        std::function<bool()> ready;
        QStringList xdotool;
    };
    explicit ModalKeys(std::vector<Step> steps);
    // Empty once every step's keys were pressed; else the step that never got the keyboard.
    const std::string& fault() const { return m_fault; }
    bool done() const { return !m_timer.isActive(); }

private:
    void look();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    pid_t m_playing = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::string m_fault;
};

// A file dialog with the keyboard in its name field: the steps that type a name and press Return there.
std::vector<ModalKeys::Step> answerFileDialog(const char* what, const QString& name);

}  // namespace kxtest
