#include "app/first_window_report.h"

#include "app/first_window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

double residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    return -1;
}

KXFirstWindowFigures& moreFigures() {
    static KXFirstWindowFigures figures;
    return figures;
}

void report() {
    std::vector<std::pair<std::string, double>> figures{{kFirstWindowResidentFigure, residentKiB()}};
    if (moreFigures()) {
        const auto more = moreFigures()();
        figures.insert(figures.end(), more.begin(), more.end());
    }
    for (const auto& [name, value] : figures)
        std::fprintf(stdout, "%s %.3f\n", name.c_str(), value);
    std::fputs(kFirstWindowReportLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
}

// Waits for the first expose of a top-level window whose widget is of the class; reports once that expose
// has been handled (the window has painted its contents).
class ClassWindowWatcher : public QObject {
public:
    ClassWindowWatcher(QByteArray className, QObject* parent) : QObject(parent), className_(std::move(className)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QWindow* window = fired_ ? nullptr : exposedTopLevelWindow(watched, event);
        if (!window)
            return false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window && widget->inherits(className_.constData())) {
                fired_ = true;
                QMetaObject::invokeMethod(this, [] { report(); }, Qt::QueuedConnection);
                break;
            }
        }
        return false;
    }

private:
    QByteArray className_;
    bool fired_ = false;
};

}  // namespace

bool installFirstWindowReportIfRequested(QApplication& application, KXFirstWindowFigures figures) {
    if (qEnvironmentVariableIsEmpty(kFirstWindowReportVariable))
        return false;
    moreFigures() = std::move(figures);
    const QByteArray wanted = qgetenv(kFirstWindowReportVariable);
    // A class name begins with a letter; "1" asks for the first window of any kind.
    if (!wanted.isEmpty() && std::isalpha(static_cast<unsigned char>(wanted.front()))) {
        application.installEventFilter(new ClassWindowWatcher(wanted, &application));
        return true;
    }
    callWhenFirstWindowShown(application, [] { report(); });
    return true;
}
