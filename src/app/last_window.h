// Quitting when the application has no window left. Windows here mostly leave by being hidden (a closed
// document's window, the welcome window's Close button), which Qt's own quit-on-last-window rule does not
// count, so a process without any window would go on running unseen. This watcher looks again each time a
// window of the application hides or closes and quits once none that a person works in is left on the
// screen: tool windows and pop-ups (popovers, the colour dialog, floating panels) do not count.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class KXLastWindowQuit : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application; `quit` ends it (the application's quit() unless given).
    explicit KXLastWindowQuit(std::function<void()> quit = {}, QObject* parent = nullptr);
    ~KXLastWindowQuit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a window counts as one the application is running for: a normal window or a dialog on the
    // screen, not a tool window or a pop-up.
    static bool keepsApplicationRunning(const QWidget* window);
    void lookAgain();

    std::function<void()> m_quit;
    bool m_looking = false;
};
