#include "app/last_window.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

KXLastWindowQuit::KXLastWindowQuit(std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)) {
    qApp->installEventFilter(this);
}

KXLastWindowQuit::~KXLastWindowQuit() {
    qApp->removeEventFilter(this);
}

bool KXLastWindowQuit::keepsApplicationRunning(const QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

bool KXLastWindowQuit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Hide || type == QEvent::Close) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        lookAgain();
    return false;
}

void KXLastWindowQuit::lookAgain() {
    if (m_looking)
        return;
    m_looking = true;
    // After the event: a window that hides while another takes its place (the loading window giving way to
    // the document window, the template chooser to its document) has been replaced by then.
    QTimer::singleShot(0, this, [this] {
        m_looking = false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return keepsApplicationRunning(w); }))
            return;
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
    });
}
