// The hook on the first window being on the screen, and the start-up report built on it.
#include "app/first_window.h"
#include "app/first_window_report.h"
#include "support/environment_override.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QApplication& application() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

TEST(FirstWindowTest, ActionsWaitForTheFirstWindowAndRunOnceInTheirOrder) {
    std::vector<int> calls;
    callWhenFirstWindowShown(application(), [&] { calls.push_back(1); });
    callWhenFirstWindowShown(application(), [&] { calls.push_back(2); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty()) << "nothing is on the screen yet";

    auto first = std::make_unique<QWidget>();
    first->resize(200, 100);
    first->show();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // Later windows, and the first one shown again, call nothing more.
    auto second = std::make_unique<QWidget>();
    second->show();
    first->hide();
    first->show();
    kxtest::processEventsUntil([&] { return second->windowHandle() && second->windowHandle()->isExposed(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(FirstWindowTest, AnActionGivenAfterTheFirstWindowWaitsForTheNextExpose) {
    auto shown = std::make_unique<QWidget>();
    shown->show();
    kxtest::processEventsUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); });
    int calls = 0;
    callWhenFirstWindowShown(application(), [&] { ++calls; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    auto next = std::make_unique<QWidget>();
    next->show();
    EXPECT_TRUE(kxtest::processEventsUntil([&] { return calls == 1; }));
}

// An action that passes over a window waits for the next one, and keeps its place among the actions that
// come due on that window.
TEST(FirstWindowTest, AnActionPassingOverAWindowWaitsForTheNextInItsOrder) {
    std::vector<int> calls;
    auto passedOver = std::make_unique<QWidget>();
    const auto overFirst = [&](const QWindow* window) { return topLevelWidgetOfWindow(window) == passedOver.get(); };
    callWhenFirstWindowShown(application(), [&] { calls.push_back(1); }, overFirst);
    callWhenFirstWindowShown(application(), [&] { calls.push_back(2); });
    callWhenFirstWindowShown(application(), [&] { calls.push_back(3); }, overFirst);
    passedOver->resize(200, 100);
    passedOver->show();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !calls.empty(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<int>{2}));

    // An action given now waits for the next window too, and comes after those given before it.
    callWhenFirstWindowShown(application(), [&] { calls.push_back(4); });
    auto next = std::make_unique<QWidget>();
    next->resize(200, 100);
    next->show();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return calls.size() >= 4; }));
    EXPECT_EQ(calls, (std::vector<int>{2, 1, 3, 4}));
}

// Runs the event loop and expects the report to be printed and the loop to end normally: the figures, one a
// line, then the report line. A guard against a report that never comes ends the loop anyway, and the report
// is then missing. Gives the figures' lines.
QStringList expectReportAndEnd() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    testing::internal::CaptureStdout();
    const int status = QCoreApplication::exec();
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(output.endsWith(QStringLiteral("\n") + kFirstWindowReportLine + "\n")) << output.toStdString();
    QStringList figures = output.split(u'\n', Qt::SkipEmptyParts);
    figures.removeLast();
    // The first figure is the program's resident memory, in KiB: a Qt program holds megabytes.
    EXPECT_FALSE(figures.isEmpty());
    const QStringList resident = figures.value(0).split(u' ');
    EXPECT_EQ(resident.value(0), kFirstWindowResidentFigure);
    EXPECT_GT(resident.value(1).toDouble(), 1024) << output.toStdString();
    return figures;
}

TEST(FirstWindowReportTest, NothingIsInstalledUnlessTheEnvironmentAsks) {
    const kxtest::EnvironmentOverride unset(kFirstWindowReportVariable, QByteArray());
    EXPECT_FALSE(installFirstWindowReportIfRequested(application()));
}

TEST(FirstWindowReportTest, TheReportComesOnceTheFirstWindowIsShownWithTheProgramsFiguresAndTheLoopEnds) {
    const kxtest::EnvironmentOverride set(kFirstWindowReportVariable, "1");
    ASSERT_TRUE(installFirstWindowReportIfRequested(application(), [] {
        return std::vector<std::pair<std::string, double>>{{"pause_ms", 101.25}};
    }));
    auto window = std::make_unique<QWidget>();
    QTimer::singleShot(0, window.get(), [&] { window->show(); });
    const QStringList figures = expectReportAndEnd();
    EXPECT_EQ(figures.size(), 3);
    // The second is the most the program held until then: at least what it holds now.
    const QStringList peak = figures.value(1).split(u' ');
    EXPECT_EQ(peak.value(0), kFirstWindowPeakResidentFigure);
    EXPECT_GE(peak.value(1).toDouble(), figures.value(0).split(u' ').value(1).toDouble());
    EXPECT_EQ(figures.value(2), "pause_ms 101.250");
}

// Asked for a window class, the report waits past a first window of another kind (a progress window) for
// the first window of that class.
TEST(FirstWindowReportTest, AClassNameWaitsForTheFirstWindowOfThatClass) {
    const kxtest::EnvironmentOverride set(kFirstWindowReportVariable, "QMainWindow");
    ASSERT_TRUE(installFirstWindowReportIfRequested(application()));
    auto progress = std::make_unique<QWidget>();
    auto main = std::make_unique<QMainWindow>();
    bool mainShown = false;
    QTimer::singleShot(0, progress.get(), [&] { progress->show(); });
    // Shown well after the progress window has been exposed and painted.
    QTimer::singleShot(300, main.get(), [&] {
        mainShown = true;
        main->show();
    });
    expectReportAndEnd();
    EXPECT_TRUE(mainShown);
}

}  // namespace
