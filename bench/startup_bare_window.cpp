// The yardstick of the start-up benchmark: a bare Qt Widgets program that shows one empty main window of
// the application window's size, with a menu bar of a few menus as a desktop program has, and reports when
// it is on the screen.
#include "app/first_window_report.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installFirstWindowReportIfRequested(app);
    QMainWindow window;
    for (const char* title : {"File", "Edit", "View", "Window", "Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("Item"));
    }
    window.resize(1280, 860);
    window.show();
    return app.exec();
}
