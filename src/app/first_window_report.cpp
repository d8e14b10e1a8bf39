#include "app/first_window_report.h"

#include "app/first_window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

// A "<field>: <value> kB" line of the system's status of this process (VmRSS, VmHWM), in KiB; -1 without it.
double statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string start = field + ':';
    while (std::getline(status, line))
        if (line.rfind(start, 0) == 0)
            return std::stod(line.substr(start.size()));
    return -1;
}

KXFirstWindowFigures& moreFigures() {
    static KXFirstWindowFigures figures;
    return figures;
}

void report() {
    std::vector<std::pair<std::string, double>> figures{{kFirstWindowResidentFigure, statusKiB("VmRSS")},
                                                          {kFirstWindowPeakResidentFigure, statusKiB("VmHWM")}};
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

}  // namespace

bool installFirstWindowReportIfRequested(QApplication& application, KXFirstWindowFigures figures) {
    if (qEnvironmentVariableIsEmpty(kFirstWindowReportVariable))
        return false;
    moreFigures() = std::move(figures);
    const QByteArray wanted = qgetenv(kFirstWindowReportVariable);
    // A class name begins with a letter; "1" asks for the first window of any kind.
    if (!wanted.isEmpty() && std::isalpha(static_cast<unsigned char>(wanted.front()))) {
        // Windows of other classes (a progress window, the welcome window) are passed over.
        callWhenFirstWindowShown(application, [] { report(); }, [wanted](const QWindow* window) {
            const QWidget* widget = topLevelWidgetOfWindow(window);
            return !widget || !widget->inherits(wanted.constData());
        });
        return true;
    }
    callWhenFirstWindowShown(application, [] { report(); });
    return true;
}
